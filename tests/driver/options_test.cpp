// Table tests of the driver's option vocabulary: each row is a command line, the fields of the
// driver state that it changes and the messages it prints. Every field a row does not name must
// keep the value it has after an empty command line, so an option that writes into the wrong
// tool slot or setting fails its row.
#include <gtest/gtest.h>

#include <map>

#include "tests/driver/driver_harness.h"

using drvtest::kArgv0;
using drvtest::parse;
using drvtest::snapshot;

namespace {

// One command line and its expected effect. The names in changes are those that snapshot() gives
// the fields, and a row lists only what differs from an empty command line. An empty list
// therefore means that the words are accepted or refused without any effect on the state.
struct OptionRow {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> changes;
  std::string messages;
  const char *argv0 = kArgv0;
};

// Running the driver under this name changes the defaults: with -c, a file of unknown suffix is
// taken as C++ instead of C, and options such as -f and -p also reach cpp.
const char kVxk[] = "/opt/vx/bin/vxkppc";

// Puts each word in brackets, so that an empty word or one with blanks can be told apart in a
// failure message.
std::string label(const OptionRow &row) {
  std::string s = row.argv0;
  for (const std::string &a : row.args) s += " [" + a + "]";
  return s;
}

// Takes the state after an empty command line, overlays the row's changes and compares every field
// with the result. The base is taken anew for each row under that row's program name, because the
// name alone can alter the defaults.
void check_rows(const std::vector<OptionRow> &rows) {
  for (const OptionRow &row : rows) {
    parse({}, row.argv0);
    auto base_snap = snapshot();
    std::map<std::string, std::string> expected(base_snap.begin(), base_snap.end());
    for (const auto &c : row.changes) {
      // Without this check a misspelt field name would go unnoticed: the assignment below would
      // add an entry that the final loop over the snapshot does not visit.
      EXPECT_TRUE(expected.count(c.first)) << label(row) << ": no field " << c.first;
      expected[c.first] = c.second;
    }
    // The snapshot below reads the state this call leaves, so no other parse may come between
    // them.
    std::string messages = parse(row.args, row.argv0);
    EXPECT_EQ(messages, row.messages) << label(row);
    for (const auto &kv : snapshot())
      EXPECT_EQ(kv.second, expected[kv.first]) << label(row) << ": field " << kv.first;
  }
}

// What the linker gets when the run is verbose. It is added once whatever the level, as -Vdii
// shows with verbosity 3, and not at all while timing is on.
const char kLdVi[] = " -Vi";

}  // namespace

// Options that only pass text on to the tools.
TEST(DriverOptions, PassOnToTools) {
  // Most of these go to both fe and cxfe; the exceptions are what the rows guard. -C, -U and -x
  // also reach cpp, -Qwo goes to be alone and -m to ld alone. A map name without a directory is
  // put into the object directory, so "-o /tmp -mmap" gives -m/tmp/map, while d/map is left as it
  // is. Some letters take the whole rest of the word: -O3g stays one option, but -gA becomes -g
  // and -A.
  check_rows({
      {{"-A"}, {{"fe", " -A"}, {"cxfe", " -A"}}, ""},
      {{"-Bdynamic"}, {{"fe", " -Bdynamic"}, {"cxfe", " -Bdynamic"}}, ""},
      {{"-C"}, {{"cpp", " -C"}, {"fe", " -C"}, {"cxfe", " -C"}}, ""},
      {{"-F", "a b"}, {{"fe", " \"-Fa b\""}, {"cxfe", " \"-Fa b\""}}, ""},
      {{"-Fx"}, {{"fe", " -Fx"}, {"cxfe", " -Fx"}}, ""},
      {{"-G8"}, {{"fe", " -G8"}, {"cxfe", " -G8"}}, ""},
      {{"-L"}, {{"fe", " -L"}, {"cxfe", " -L"}}, ""},
      {{"-Ml"}, {{"fe", " -Ml"}, {"cxfe", " -Ml"}}, ""},
      {{"-N", "x"}, {{"fe", " -Nx"}, {"cxfe", " -Nx"}}, ""},
      {{"-O"}, {{"fe", " -O"}, {"cxfe", " -O"}}, ""},
      {{"-O3g"}, {{"fe", " -O3g"}, {"cxfe", " -O3g"}}, ""},
      {{"-Qx"}, {{"fe", " -Qx"}, {"cxfe", " -Qx"}}, ""},
      {{"-Qwo"}, {{"be", " -Qwo"}}, ""},
      {{"-Ux"}, {{"cpp", " -Ux"}, {"fe", " -Ux"}, {"cxfe", " -Ux"}}, ""},
      {{"-X9"}, {{"fe", " -X9"}, {"cxfe", " -X9"}}, ""},
      {{"-Z", "z"}, {{"fe", " -Zz"}, {"cxfe", " -Zz"}}, ""},
      {{"-ax"}, {{"fe", " -ax"}, {"cxfe", " -ax"}}, ""},
      {{"-ux"}, {{"fe", " -ux"}, {"cxfe", " -ux"}}, ""},
      {{"-g"}, {{"fe", " -g"}, {"cxfe", " -g"}}, ""},
      {{"-h"}, {{"fe", " -h"}, {"cxfe", " -h"}, {"help", "1"}}, ""},
      {{"-ifoo"}, {{"fe", " -ifoo"}, {"cxfe", " -ifoo"}}, ""},
      {{"-x"}, {{"cpp", " -x"}, {"fe", " -x"}, {"cxfe", " -x"}}, ""},
      {{"-lout"}, {{"fe", " -lout"}, {"cxfe", " -lout"}}, ""},
      {{"-la b"}, {{"fe", " -l\"a" PB "b\""}, {"cxfe", " -l\"a" PB "b\""}}, ""},
      {{"-lx"}, {{"cxfe", " -lx"}, {"cxxlist", "1"}}, "", kVxk},
      {{"-mmap"}, {{"ld", " -mmap"}}, ""},
      {{"-o", "/tmp", "-mmap"}, {{"ld", " -m/tmp/map"}, {"objdir", "/tmp/"}}, ""},
      {{"-o", "/tmp", "-md/map"}, {{"ld", " -md/map"}, {"objdir", "/tmp/"}}, ""},
      // Stacked letters: each letter is an option until one uses the rest of the word.
      {{"-cg"}, {{"stop", "7"}, {"fe", " -g"}, {"cxfe", " -g"}}, ""},
      {{"-gA"}, {{"fe", " -g -A"}, {"cxfe", " -g -A"}}, ""},
      {{"-gOx"}, {{"fe", " -g -Ox"}, {"cxfe", " -g -Ox"}}, ""},
  });
}

// These options are collected in one string of their own, in command-line order, instead of in a
// tool's slot.
TEST(DriverOptions, PreprocessorOptions) {
  // A -D word that holds a blank, a tab or a single quote is put in double quotes as a whole. A
  // double quote inside it gets a backslash unless it already has one, so -DX="a b" becomes
  // "-DX=\"a b\"" and an escaped value is not escaped twice. Directories of -I and -J are not
  // quoted; their blank is replaced by another byte.
  check_rows({
      {{"-D", "X=1"}, {{"prep", " -DX=1"}}, ""},
      {{"-DX", "-DY=2"}, {{"prep", " -DX -DY=2"}}, ""},
      {{"-DX=a b"}, {{"prep", " \"-DX=a b\""}}, ""},
      {{"-DX=a\tb"}, {{"prep", " \"-DX=a\tb\""}}, ""},
      {{"-DX='a'"}, {{"prep", " \"-DX='a'\""}}, ""},
      {{"-DX=\"a\""}, {{"prep", " -DX=\\\"a\\\""}}, ""},
      {{"-DX=\\\"a\\\""}, {{"prep", " -DX=\\\"a\\\""}}, ""},
      {{"-DX=\"a b\""}, {{"prep", " \"-DX=\\\"a b\\\"\""}}, ""},
      // Two blanks inside a quoted value stay, also when later options are appended.
      {{"-DX=a  b", "-DY"}, {{"prep", " \"-DX=a  b\" -DY"}}, ""},
      {{"-I/inc dir"}, {{"prep", " -I/inc" PB "dir"}}, ""},
      {{"-I", "a", "-J", "b c"}, {{"prep", " -Ia -Jb" PB "c"}}, ""},
  });
}

// The last stop option wins, and a different one before it draws a warning; repeating the same
// option does not. A negation withdraws the earlier choice, so "-c -nc -S" has no conflict left to
// report.
TEST(DriverOptions, StopPhases) {
  // Unnamed fields matter here. "-E -c" does not list cxfe, so an overridden -E must leave no text
  // there, whereas "-E -nE" does keep it. -Efoo sets no stop phase and is only passed on, and it
  // too vanishes when -c follows. In -nEc the negation takes just the E, and c is read as an
  // option. An output name ending in .lib, in either case, selects phase 8, but an explicit -S
  // takes precedence without a warning.
  check_rows({
      {{"-E", "x.c"}, {{"stop", "1"}, {"cxfe", " -E"}, {"inputs", "x.c:0"}}, ""},
      {{"-Efoo"}, {{"fe", " -Efoo"}, {"cxfe", " -Efoo"}}, ""},
      {{"-Esx"}, {{"stop", "1"}, {"fe", " -Esx"}, {"cxfe", " -Esx"}}, ""},
      {{"-Efoo", "-c"}, {{"stop", "7"}}, ""},
      {{"-P"}, {{"stop", "2"}, {"cxfe", " -P"}}, ""},
      {{"-y"}, {{"stop", "3"}}, ""},
      {{"-Rf"}, {{"stop", "5"}}, ""},
      {{"-S"}, {{"stop", "6"}}, ""},
      {{"-c"}, {{"stop", "7"}}, ""},
      {{"-S", "-S"}, {{"stop", "6"}}, ""},
      {{"-c", "-S"}, {{"stop", "6"}}, "(W) option -S conflicts with option -c; -S overrides\n"},
      {{"-S", "-c"}, {{"stop", "7"}}, "(W) option -c conflicts with option -S; -c overrides\n"},
      {{"-E", "-c"}, {{"stop", "7"}}, "(W) option -c conflicts with option -E; -c overrides\n"},
      {{"-y", "-Rf"}, {{"stop", "5"}}, "(W) option -Rf conflicts with option -y; -Rf overrides\n"},
      {{"-Rf", "-P"},
       {{"stop", "2"}, {"cxfe", " -P"}},
       "(W) option -P conflicts with option -Rf; -P overrides\n"},
      {{"-E", "-nE", "x.c"}, {{"cxfe", " -E"}, {"inputs", "x.c:0"}}, ""},
      {{"-c", "-nc", "-S"}, {{"stop", "6"}}, ""},
      {{"-nEc"}, {{"stop", "7"}}, ""},
      {{"-o", "x.lib", "-S"}, {{"stop", "6"}, {"out", "x.lib"}}, ""},
      {{"-o", "x.LIB"}, {{"stop", "8"}, {"out", "x.LIB"}}, ""},
      {{"-S", "-nS"}, {{"stop", "9"}}, ""},
      {{"-y", "-ny"}, {{"stop", "9"}}, ""},
      {{"-P", "-nP"}, {{"stop", "9"}, {"cxfe", " -P"}}, ""},
      {{"-Rf", "-nRf"}, {{"stop", "9"}}, ""},
  });
}

// The argument is looked up on disk: an existing directory becomes the object directory, with one
// slash at its end, and other names become the output file. The rows rely on /tmp existing and on
// nodir being absent from the working directory.
TEST(DriverOptions, OutputName) {
  // A blank in the name is replaced, but a name that arrives in quotes is kept as given. On a
  // missing directory only the error field is set and the output name stays unset. An empty
  // argument counts as a missing one, and it is used up: the x.c after it is still read as an
  // input.
  check_rows({
      {{"-o", "out"}, {{"out", "out"}}, ""},
      {{"-oout"}, {{"out", "out"}}, ""},
      {{"-o", "my prog"}, {{"out", "my" PB "prog"}}, ""},
      {{"-o", "\"my prog\""}, {{"out", "\"my prog\""}}, ""},
      {{"-o", "x.lib"}, {{"out", "x.lib"}, {"stop", "8"}}, ""},
      {{"-o", "/tmp/"}, {{"objdir", "/tmp/"}}, ""},
      {{"-o", "/tmp/x.abs"}, {{"out", "/tmp/x.abs"}}, ""},
      {{"-o", "/"}, {{"objdir", "/"}}, ""},
      {{"-o"}, {}, "(W) option -o requires an argument; ignored\n"},
      {{"-o", "nodir/x"}, {{"error", "1"}}, "(E) directory \"nodir\" does not exist\n"},
      // A link selection does not excuse a missing directory.
      {{"-RGL", "-o", "nodir/x"},
       {{"error", "1"}, {"linksel", "L"}, {"linkcmd", "1"}, {"linklibs", "1"}},
       "(E) directory \"nodir\" does not exist\n"},
      // A following word that begins with "-" is read as options of its own.
      {{"-o", "-cg"},
       {{"stop", "7"}, {"fe", " -g"}, {"cxfe", " -g"}},
       "(W) option -o requires an argument; ignored\n"},
      {{"-o", "", "x.c"}, {{"inputs", "x.c:0"}}, "(W) option -o requires an argument; ignored\n"},
  });
}

// An option and its negation must cancel in the settings, while both texts still go to the tools
// in the order given.
TEST(DriverOptions, FloatEndianLibraryAndQ) {
  // In "-f -nf" the forced field is not listed, so -nf must take back the 1 that -f put there.
  // -nfg is split into -nf and -g, but -zeg is passed whole and does not count as -ze. -nz
  // followed by a letter also reaches cpp; -nz alone does not. The q field takes 1 from -qf0 and 0
  // from -nq, and -qf1 or -q brings back its starting value.
  check_rows({
      {{"-f"}, {{"forced", "1"}, {"fe", " -f"}, {"cxfe", " -f"}}, ""},
      {{"-f"}, {{"forced", "1"}, {"fe", " -f"}, {"cxfe", " -f"}, {"cpp", " -f"}}, "", kVxk},
      {{"-nf"}, {{"float", "0"}, {"fe", " -nf"}, {"cxfe", " -nf"}}, ""},
      {{"-f", "-nf"}, {{"float", "0"}, {"fe", " -f -nf"}, {"cxfe", " -f -nf"}}, ""},
      {{"-nfg"}, {{"float", "0"}, {"fe", " -nf -g"}, {"cxfe", " -nf -g"}}, ""},
      {{"-nKE"}, {{"bigend", "0"}, {"fe", " -nKE"}, {"cxfe", " -nKE"}}, ""},
      {{"-nKE", "-KE"}, {{"fe", " -nKE -KE"}, {"cxfe", " -nKE -KE"}}, ""},
      {{"-Kq"}, {{"kq", "1"}, {"float", "0"}, {"fe", " -Kq"}, {"cxfe", " -Kq"}}, ""},
      {{"-Kq", "-nKq"}, {{"fe", " -Kq -nKq"}, {"cxfe", " -Kq -nKq"}}, ""},
      {{"-Kspe"}, {{"spe", "1"}, {"fe", " -Kspe"}, {"cxfe", " -Kspe"}}, ""},
      {{"-Kspe", "-nKspe"}, {{"fe", " -Kspe -nKspe"}, {"cxfe", " -Kspe -nKspe"}}, ""},
      {{"-ze"}, {{"libe", "1"}, {"fe", " -ze"}, {"cxfe", " -ze"}}, ""},
      {{"-ze", "-nze"},
       {{"fe", " -ze -nze"}, {"cxfe", " -ze -nze"}, {"cpp", " -nze"}},
       ""},
      {{"-zq"}, {{"fe", " -zq"}, {"cxfe", " -zq"}}, ""},
      {{"-zeg"}, {{"fe", " -zeg"}, {"cxfe", " -zeg"}}, ""},
      {{"-nzx"}, {{"fe", " -nzx"}, {"cxfe", " -nzx"}, {"cpp", " -nzx"}}, ""},
      {{"-nz"}, {{"fe", " -nz"}, {"cxfe", " -nz"}}, ""},
      {{"-q"}, {}, ""},
      {{"-qf0"}, {{"q", "1"}}, ""},
      {{"-qf0", "-qf1"}, {}, ""},
      {{"-nq"}, {{"q", "0"}}, ""},
      {{"-nq", "-q"}, {}, ""},
      {{"-qx"}, {}, "(W) invalid option \"-qx\"; ignored\n"},
      {{"-nRT", "-p603"},
       {{"desc", "0"}, {"proc", "603"}, {"fe", " -p603"}, {"cxfe", " -p603"}, {"ld", " -p603"}},
       ""},
      {{"-nRT", "-p", "750"},
       {{"desc", "0"}, {"proc", "750"}, {"fe", " -p750"}, {"cxfe", " -p750"}, {"cpp", " -p750"},
        {"ld", " -p750"}},
       "",
       kVxk},
      {{"-e", "my.cmd"}, {{"cmdfile", "my.cmd"}}, ""},
  });
}

// Letters after -V are read one at a time and their effects add up: -Vdii sets the dry run with
// verbosity 1, and each i raises it by one, to 3.
TEST(DriverOptions, VerbosityAndVersions) {
  // An unknown letter ends the word: -Vixd keeps the i, warns about -Vx and never reaches the d.
  // -Vt sets verbosity back to 1, even after -Vii. "-Vt -nVt" clears the timing but leaves that 1,
  // and the linker then gets its -Vi, so this text follows from the final state and not from the
  // option itself. A plain -nV clears timing and verbosity but not the dry run.
  check_rows({
      {{"-V"}, {{"vlist", "1"}}, ""},
      {{"-Vw"}, {{"vlist", "1"}}, ""},
      {{"-RVw"}, {{"vlist", "1"}}, ""},
      {{"-RV"}, {}, ""},
      {{"-Vb"}, {{"vbanner", "1"}, {"fe", " -Vb"}, {"cxfe", " -Vb"}}, ""},
      {{"-Vd"}, {{"dry", "1"}, {"verbosity", "1"}, {"ld", kLdVi}}, ""},
      {{"-Vi"}, {{"verbosity", "1"}, {"ld", kLdVi}}, ""},
      {{"-Vdii"}, {{"dry", "1"}, {"verbosity", "3"}, {"ld", kLdVi}}, ""},
      {{"-Vt"}, {{"timing", "1"}, {"verbosity", "1"}}, ""},
      {{"-Vii", "-Vt"}, {{"timing", "1"}, {"verbosity", "1"}}, ""},
      {{"-Vx"}, {}, "(W) invalid option \"-Vx\"; ignored\n"},
      {{"-Vixd"}, {{"verbosity", "1"}, {"ld", kLdVi}}, "(W) invalid option \"-Vx\"; ignored\n"},
      {{"-Vv"},
       {{"banner", "1"}},
       "PowerPC C/C++ compiler V3.5.11\nCopyright (c) 1995-2008\n"},
      {{"-Rv"},
       {{"banner", "1"}, {"buildlines", "1"}},
       "Varnel compiler driver V2.3  081104\n"},
      {{"-Vdt", "-nV"}, {{"dry", "1"}, {"fe", " -nV"}, {"cxfe", " -nV"}}, ""},
      {{"-V", "-Vb", "-nVb"}, {{"fe", " -Vb -nVb"}, {"cxfe", " -Vb -nVb"}}, ""},
      {{"-V", "-nVw"}, {{"fe", " -nVw"}, {"cxfe", " -nVw"}}, ""},
      {{"-Vd", "-nVd"}, {}, ""},
      {{"-Vi", "-nVi"}, {}, ""},
      {{"-Vt", "-nVt"}, {{"verbosity", "1"}, {"ld", kLdVi}}, ""},
      {{"-nVx"}, {{"fe", " -nVx"}, {"cxfe", " -nVx"}}, ""},
  });
}

// The letter picks the tool and the rest is its text, with commas separating arguments: -Wl,-M,map
// hands ld "-M map". A blank inside an argument is replaced, so "-x y" stays one argument.
TEST(DriverOptions, ToolOptionsW) {
  // The comma after the letter may be missing. A known letter without text is silently ignored,
  // while an unknown one draws a warning that names only the letter. 0 means cxfe alone here,
  // unlike in -Y, where it means fe as well.
  check_rows({
      {{"-Wa,-l,-x"}, {{"as", " -l -x"}}, ""},
      {{"-Wa,-x y"}, {{"as", " -x" PB "y"}}, ""},
      {{"-Wa"}, {}, ""},
      {{"-Wa-x"}, {{"as", " -x"}}, ""},
      {{"-W0,x"}, {{"cxfe", " x"}}, ""},
      {{"-W1,x"}, {{"be", " x"}}, ""},
      {{"-W2,x"}, {{"be", " x"}}, ""},
      {{"-WF,x"}, {{"cxfe", " x"}}, ""},
      {{"-Wb,x"}, {{"bd", " x"}}, ""},
      {{"-Wc,x"}, {{"cvt", " x"}}, ""},
      {{"-Wl,-M,map"}, {{"ld", " -M map"}}, ""},
      {{"-Wo,x"}, {{"ipa", " x"}}, ""},
      {{"-Wp,x"}, {{"fe", " x"}}, ""},
      {{"-Wq,x"}, {}, "(W) invalid option \"-Wq\"; ignored\n"},
      {{"-W"}, {}, "(W) option -W requires an argument; ignored\n"},
  });
}

// Several letters may stand before the comma, and each of them gets the directory: -Yo1,/d sets
// both ipa and be.
TEST(DriverOptions, ToolDirectoriesY) {
  const std::string all = "/d";
  // The pairs field prints each entry as [directories|name]. The library path goes only to entries
  // that have a name, so the empty ones stay [|]. The -Yd directory ends in exactly one slash,
  // whether or not it was given with one. -YS is accepted without effect. With no letter at all,
  // as in -Y,/d, the directory goes to every tool, the library path and dvsprog.
  check_rows({
      {{"-Ya,/d"}, {{"as.dirs", "/d"}}, ""},
      {{"-Y0,/d"}, {{"fe.dirs", "/d"}, {"cxfe.dirs", "/d"}}, ""},
      {{"-YF,/d"}, {{"cxfe.dirs", "/d"}}, ""},
      {{"-Yo1,/d"}, {{"ipa.dirs", "/d"}, {"be.dirs", "/d"}}, ""},
      {{"-Y2bcl,/d"}, {{"be.dirs", "/d"}, {"bd.dirs", "/d"}, {"cvt.dirs", "/d"}, {"ld.dirs", "/d"}},
       ""},
      {{"-Yp,/d"}, {{"cpp.dirs", "/d"}, {"fe.dirs", "/d"}}, ""},
      {{"-YS,/d"}, {}, ""},
      {{"-YL,/l"},
       {{"libpath", "/l"}, {"pairs", "[|][|][/l|vxcxx][|][/l|vxsys][/l|vxrt][|][/l|p603.cmd][|]"}},
       ""},
      {{"-Yd,/x"}, {{"dvsprog", "/x/"}}, ""},
      {{"-Yd,/x/"}, {{"dvsprog", "/x/"}}, ""},
      {{"-Y,/d"},
       {{"cpp.dirs", all}, {"fe.dirs", all}, {"be.dirs", all}, {"as.dirs", all},
        {"cvt.dirs", all}, {"ipa.dirs", all}, {"bd.dirs", all}, {"ld.dirs", all},
        {"cxfe.dirs", all}, {"libpath", all}, {"dvsprog", "/d/"},
        {"pairs", "[|][|][/d|vxcxx][|][/d|vxsys][/d|vxrt][|][/d|p603.cmd][|]"}},
       ""},
  });
}

// After -R the next letter chooses the sub-option, and it also decides what happens to the rest of
// the word.
TEST(DriverOptions, RSubOptions) {
  // -Rkg goes on to read -g, whereas -Rtg and -ROx swallow the rest without effect. -RU ends the
  // reading altogether: the -g in the next word is not passed on. For a replaced program, a name
  // with a slash clears the tool's directory list, so /x/fe2 is not searched for there, while
  // plain fe2 keeps the list; -Rp clears it in both cases. -nRTfk drops the fk, so no -f may show
  // up in fe. Unknown letters, as in -Rzap, go to the front ends unchanged.
  check_rows({
      {{"-Rcd"}, {{"cxfe", " -Rcd"}}, ""},
      {{"-Rcx"}, {}, ""},
      {{"-Rcdg"}, {{"cxfe", " -Rcd -g"}, {"fe", " -g"}}, ""},
      {{"-Rd"}, {{"argfiles", "1"}}, ""},
      {{"-Re"}, {}, ""},
      {{"-Rex"}, {}, ""},
      {{"-Re=err.txt"}, {{"stderr", "err.txt"}}, ""},
      {{"-Rk"}, {{"keep", "1"}}, ""},
      {{"-Rkg"}, {{"keep", "1"}, {"fe", " -g"}, {"cxfe", " -g"}}, ""},
      {{"-Rk", "-nRk"}, {}, ""},
      {{"-R", "k"}, {{"keep", "1"}}, ""},
      {{"-R"}, {}, "(W) option -R requires an argument; ignored\n"},
      {{"-R", "-g"},
       {{"fe", " -g"}, {"cxfe", " -g"}},
       "(W) option -R requires an argument; ignored\n"},
      {{"-Rtg"}, {}, ""},
      {{"-ROx"}, {}, ""},
      {{"-Rp/x/pp"}, {{"cpp.prog", "/x/pp"}, {"cpp.progx", "/x/pp"}, {"cpp.dirs", ""},
                      {"fe.prog", "/x/pp"}, {"fe.progx", "/x/pp"}, {"fe.dirs", ""}}, ""},
      {{"-Rppp"}, {{"cpp.prog", "pp"}, {"cpp.progx", "pp"}, {"cpp.dirs", ""},
                   {"fe.prog", "pp"}, {"fe.progx", "pp"}, {"fe.dirs", ""}}, ""},
      {{"-R0/x/fe2"}, {{"cxfe.prog", "/x/fe2"}, {"cxfe.progx", "/x/fe2"}, {"cxfe.dirs", ""}}, ""},
      {{"-R0fe2"}, {{"cxfe.prog", "fe2"}, {"cxfe.progx", "fe2"}}, ""},
      {{"-RFfe3"}, {{"cxfe.prog", "fe3"}, {"cxfe.progx", "fe3"}}, ""},
      {{"-Ro/i"}, {{"ipa.prog", "/i"}, {"ipa.progx", "/i"}, {"ipa.dirs", ""}}, ""},
      {{"-R1/b"}, {{"be.prog", "/b"}, {"be.progx", "/b"}, {"be.dirs", ""}}, ""},
      {{"-R2b2"}, {{"be.prog", "b2"}, {"be.progx", "b2"}}, ""},
      {{"-Ra./as"}, {{"as.prog", "./as"}, {"as.dirs", ""}}, ""},
      {{"-Rbmylib"}, {{"bd.prog", "mylib"}, {"bd.progx", "mylib"}}, ""},
      {{"-Rlld2"}, {{"ld.prog", "ld2"}}, ""},
      {{"-Ra"}, {}, "(W) option -Ra requires an argument; ignored\n"},
      {{"-RGC"}, {{"linksel", "C"}, {"linkcmd", "1"}}, ""},
      {{"-RGL"}, {{"linksel", "L"}, {"linkcmd", "1"}, {"linklibs", "1"}}, ""},
      {{"-RGx"}, {{"linksel", "x"}}, ""},
      {{"-RH"}, {{"fe", " -RH"}, {"cxfe", " -RH"}}, ""},
      {{"-RT"}, {{"desc", "2"}}, ""},
      {{"-RTT"}, {{"desc", "2"}}, ""},
      {{"-RT", "-nRT"}, {{"desc", "0"}}, ""},
      {{"-nRT", "-RT"}, {}, ""},
      {{"-nRTfk", "-c"}, {{"desc", "0"}, {"stop", "7"}}, ""},
      {{"-nRt"}, {{"be", " -nRt"}, {"fe", " -nRt"}, {"cxfe", " -nRt"}}, ""},
      {{"-nRx"}, {{"fe", " -nRx"}, {"cxfe", " -nRx"}}, ""},
      {{"-RU", "-g"}, {{"upgrade", "1"}}, ""},
      {{"-Rzap"}, {{"fe", " -Rzap"}, {"cxfe", " -Rzap"}}, ""},
      {{"-RLce"}, {{"fechoice", "1212"}}, ""},
      {{"-RLcx"}, {{"fechoice", "2222"}}, ""},
      {{"-RLpx"}, {}, ""},
      {{"-RLzz"}, {{"fe", " -RLzz"}, {"cxfe", " -RLzz"}}, ""},
  });
}

// A negation with a setting of its own, such as -nH, changes that setting; many others are just
// passed on to fe and cxfe.
TEST(DriverOptions, Negations) {
  // -nfoo shows how far a negation reaches: it takes only the f, and the remaining "oo" is read as
  // -o with the argument "o", hence the output name. -nAg splits in the same way, but -nO2 and
  // -nQx keep their tail. A bare -nQ is the one case here where the two front ends get different
  // text, -nQ and -nQA.
  check_rows({
      {{"-H"}, {{"hold", "1"}}, ""},
      {{"-H", "-nH"}, {}, ""},
      {{"-nH", "-H"}, {{"hold", "1"}}, ""},
      {{"-cH"}, {{"stop", "7"}, {"hold", "1"}}, ""},
      {{"-nGx"}, {{"fe", " -nGx"}, {"cxfe", " -nGx"}}, ""},
      {{"-nO"}, {{"fe", " -nO"}, {"cxfe", " -nO"}}, ""},
      {{"-nO2"}, {{"fe", " -nO2"}, {"cxfe", " -nO2"}}, ""},
      {{"-nAg"}, {{"fe", " -nA -g"}, {"cxfe", " -nA -g"}}, ""},
      {{"-nC"}, {{"fe", " -nC"}, {"cxfe", " -nC"}}, ""},
      {{"-nL"}, {{"fe", " -nL"}, {"cxfe", " -nL"}}, ""},
      {{"-ng"}, {{"fe", " -ng"}, {"cxfe", " -ng"}}, ""},
      {{"-nh"}, {{"fe", " -nh"}, {"cxfe", " -nh"}}, ""},
      {{"-nl"}, {{"fe", " -nl"}, {"cxfe", " -nl"}}, ""},
      {{"-nm"}, {{"fe", " -nm"}, {"cxfe", " -nm"}}, ""},
      {{"-nx"}, {{"fe", " -nx"}, {"cxfe", " -nx"}}, ""},
      {{"-nQ"}, {{"fe", " -nQ"}, {"cxfe", " -nQA"}}, ""},
      {{"-nQx"}, {{"fe", " -nQx"}, {"cxfe", " -nQx"}}, ""},
      {{"-nfoo"}, {{"float", "0"}, {"fe", " -nf"}, {"cxfe", " -nf"}, {"out", "o"}}, ""},
      {{"-nj"}, {{"fe", " -nj"}, {"cxfe", " -nj"}}, ""},
      {{"-n"}, {}, "(W) option -n requires an argument; ignored\n"},
  });
}

// The number after the colon of an input is the kind chosen for it: 0 for C, 2 for C++, 9 for a
// file that goes to the linker.
TEST(DriverOptions, DefaultActionAndOddWords) {
  // A letter without an entry of its own is passed on, but -b is refused together with the rest of
  // its word, so -gbx keeps -g and warns about -bx. Single quotes around a word are removed, while
  // a lone quote is an ordinary file name. In -2g the g is dropped. A C++ suffix is stored in
  // lower case, and it also applies to files named before it, as in "x.foo +zfoo".
  check_rows({
      {{"-#"}, {{"fe", " -#"}, {"cxfe", " -#"}}, ""},
      {{"-~x"}, {{"fe", " -~x"}, {"cxfe", " -~x"}}, ""},
      {{"-\xff"}, {{"fe", " -\xff"}, {"cxfe", " -\xff"}}, ""},
      {{"-j7"}, {{"fe", " -j7"}, {"cxfe", " -j7"}}, ""},
      {{"-g#x"}, {{"fe", " -g -#x"}, {"cxfe", " -g -#x"}}, ""},
      {{"-b"}, {}, "(W) invalid option \"-b\"; ignored\n"},
      {{"-gbx"}, {{"fe", " -g"}, {"cxfe", " -g"}}, "(W) invalid option \"-bx\"; ignored\n"},
      {{"-"}, {}, ""},
      {{""}, {}, ""},
      {{"-1"}, {}, ""},
      {{"-2"}, {{"pass", "0"}}, ""},
      {{"-2g"}, {{"pass", "0"}}, ""},
      {{"'-g'"}, {{"fe", " -g"}, {"cxfe", " -g"}}, ""},
      {{"'"}, {{"inputs", "':9"}}, "(W) file with unknown suffix (') passed to linker\n"},
      {{"''"}, {}, ""},
      {{"+E"}, {}, ""},
      {{"+Eerr.txt"}, {{"stderr", "err.txt"}}, ""},
      {{"+q"}, {}, "(W) invalid option \"+q\"; ignored\n"},
      {{"+"}, {}, ""},
      {{"-T=cpp"}, {}, "(W) invalid option \"-T=cpp\"; ignored\n"},
      {{"-Tfoo"}, {}, "(W) invalid option \"-Tfoo\"; ignored\n"},
      {{"-Tfoo=cpp", "x.foo"}, {{"cxxsfx", "foo"}, {"inputs", "x.foo:2"}}, ""},
      {{"-TCU=cpp", "x.cu"}, {{"cxxsfx", "cu"}, {"inputs", "x.cu:2"}}, ""},
      {{"+zfoo", "x.foo"}, {{"cxxsfx", "foo"}, {"inputs", "x.foo:2"}}, ""},
      {{"+z", "x.c"}, {{"cxxsfx", "c"}, {"inputs", "x.c:2"}}, ""},
      {{"x.foo", "+zfoo"}, {{"cxxsfx", "foo"}, {"inputs", "x.foo:2"}}, ""},
  });
}

// Some settings are worked out only after all words have been read, so the order of the options
// must not change them.
TEST(DriverOptions, FixUps) {
  // The -Vi for the linker is appended at that point too, behind the -p603 that the option itself
  // passed on. With -Vt the verbosity starts at 1 and -Vi raises it to 2, but the timing keeps -Vi
  // away from ld.
  check_rows({
      // -Kq switches float off after the main pass, whatever came later.
      {{"-Kq", "-f"},
       {{"kq", "1"}, {"float", "0"}, {"forced", "1"}, {"fe", " -Kq -f"}, {"cxfe", " -Kq -f"}},
       ""},
      {{"-nRT", "-p603", "-Vi"},
       {{"desc", "0"}, {"proc", "603"}, {"verbosity", "1"}, {"fe", " -p603"}, {"cxfe", " -p603"},
        {"ld", " -p603 -Vi"}},
       ""},
      {{"-Vt", "-Vi"}, {{"timing", "1"}, {"verbosity", "2"}}, ""},
  });
}

// The kind of such a file depends on whether the run reaches the link, which is known only once
// every option has been seen; hence "-c x.foo" and "x.foo -c" must agree.
TEST(DriverOptions, UnknownSuffixesAreDecidedAfterTheCommandLine) {
  // A library as output also makes them sources, though no stop option is given. Warnings and
  // inputs keep the command-line order, and b.c, whose suffix is known, draws none. In d.x/noext
  // the dot belongs to the directory, so the file has no suffix.
  check_rows({
      {{"x.foo"}, {{"inputs", "x.foo:9"}}, "(W) file with unknown suffix (x.foo) passed to linker\n"},
      {{"x.foo", "-c"}, {{"stop", "7"}, {"inputs", "x.foo:0"}},
       "(W) file with unknown suffix (x.foo) assumed C source\n"},
      {{"-c", "x.foo"}, {{"stop", "7"}, {"inputs", "x.foo:0"}},
       "(W) file with unknown suffix (x.foo) assumed C source\n"},
      {{"-c", "x.foo"}, {{"stop", "7"}, {"inputs", "x.foo:2"}},
       "(W) file with unknown suffix (x.foo) assumed C++ source\n", kVxk},
      {{"a.x", "b.c", "c.y", "-o", "p.lib"},
       {{"stop", "8"}, {"out", "p.lib"}, {"inputs", "a.x:0 b.c:0 c.y:0"}},
       "(W) file with unknown suffix (a.x) assumed C source\n"
       "(W) file with unknown suffix (c.y) assumed C source\n"},
      {{"my file.s", "d.x/noext", "-S"},
       {{"stop", "6"}, {"inputs", "my" PB "file.s:7 d.x/noext:0"}},
       "(W) file with unknown suffix (d.x/noext) assumed C source\n"},
  });
}

// Directory lists and option strings have no length limit.
TEST(DriverOptions, LongValuesAreKeptWhole) {
  // The value holds no blank or quote, so it must come back character for character, without
  // quoting or replacement.
  std::string dir(100000, 'd');
  dir[0] = '/';
  // All four go through a single parse, so one long value must not cut short or spill into
  // another.
  parse({"-Ya," + dir, "-YL," + dir, "-D" + dir, "-Wl," + dir});
  EXPECT_EQ(drvtest::field("as.dirs"), dir);
  EXPECT_EQ(drvtest::field("libpath"), dir);
  EXPECT_EQ(drvtest::field("prep"), " -D" + dir);
  EXPECT_EQ(drvtest::field("ld"), " " + dir);
  // -Ya concerns only as, so fe must still begin with its default directory; 13 is the length of
  // the text compared.
  EXPECT_EQ(drvtest::field("fe.dirs").substr(0, 13), "/opt/vx/bin; ");
}
