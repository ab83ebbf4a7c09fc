// Damaged IR files: each row of the table is a fixture with its damage and the report the
// reader must give (message number and the text of its position line or fatal message); damaged
// files found by fuzzing are kept byte for byte beside them. Every such file and every fuzz seed
// also goes through irdump and vxcgen with every dump switch. Then every cut of glob.B and every
// byte of it changed to four values, read in-process: a normal read or a reported failure, never
// a crash, a hang or a sanitizer report.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>

#include "core/diag/diag.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "tests/core/ir/ir_test_util.h"
#include "tests/support/test_support.h"

namespace {

// One way of damaging a file. The fixture text is lines for irt::fixture, joined by newlines
// within the string; the final newline is added by the tests, so a row leaves it out.
struct BadRow {
    // Shown through SCOPED_TRACE when a check fails; nothing is compared with it.
    const char *what;
    const char *fixture;
    int status;        // 1048 fatal, 1049 internal
    const char *text;  // must appear on the diagnostic stream
};

// In a set line, #n picks the nth field of that name in file order, counting from 1, not a kind of
// field: marker#3 is the -67 marker when the chunks flag adds one, but the -69 marker when only
// maps is on. Indexes in the global part are negative: the first type a row adds is -12 and the
// next -13, so Q of=S with S declared after it points forward and is refused. A string's stored
// length is one more than its characters, so 200 is reported as 199 characters and 0 is below the
// least length, 1.
const BadRow bad_rows[] = {
    {"wrong magic", "set magic 0x12345678", 1048, "t.B is not in proper format."},
    {"control count 152", "set CONTROL_MAX_CONTROL 152", 1049, "Inconsistent number of controls 152 != 153"},
    {"glob_stab_location 0", "glob 0", 1048, "No symbol tbl:  probably incomplete file t.B"},
    {"glob_stab_location negative", "glob -4", 1048, "No symbol tbl:  probably incomplete file t.B"},
    {"glob_stab_location beyond the end", "glob 100000", 1049, "Failed to seek to 100000 in file t.B"},
    {"marker after the symbols", "set marker#1 7", 1049, "Marker -65 expected . got 7"},
    {"marker after the types", "set marker#2 -65", 1049, "Marker -66 expected . got -65"},
    {"marker after the chunks", "flags chunks\nchunk first=1 last=2 line=1 file=\"a.c\"\nset marker#3 0", 1049,
     "Marker -67 expected . got 0"},
    {"marker after the maps", "flags maps\nmap seq=1 col=2\nset marker#3 -67", 1049, "Marker -69 expected . got -67"},
    {"weak identifiers, after the macro records", "flags weak\nmacro \"1 A 1\"", 1049,
     "MBFF_WEAK_IDENTIFIERS without IMPLEMENT_WEAK_IDENTIFIERS"},
    {"end of file in the header", "cut 40", 1049, "offset 40: unexpected end of IR file"},
    {"end of file in a string", "file \"abcdef\"\ncut 68", 1049, "offset 66: unexpected end of IR file"},
    {"0xFF string length 0", "wide front end version number\nsetlen front end version number 0", 1049,
     "string length 0 below 1"},
    {"0xFF string length negative", "wide file name\nsetlen file name -3", 1049, "string length -3 below 1"},
    {"string longer than the file", "setlen file name 200\ncut 100", 1049,
     "offset 66: unexpected end of IR file: string of 199 characters longer than the rest of the file"},
    {"0xFF string longer than the file", "setlen file name 5000000", 1049, "longer than the rest of the file"},
    {"negative STC_csz word", "const c bytes=01 wide\nset STC_csz#2 -5", 1049, "negative STC_csz -5"},
    {"constant bytes beyond the file", "const c bytes=01 wide\nset STC_csz#2 100000", 1049,
     "100000 constant bytes longer than the rest of the file"},
    {"positive N_Global_Syms", "set N_Global_Syms 3", 1049, "N_Global_Syms 3 is positive"},
    {"positive N_Global_Types", "set N_Global_Types 1", 1049, "N_Global_Types 1 is positive"},
    {"positive N_Global_Flds", "set N_Global_Flds 2", 1049, "N_Global_Flds 2 is positive"},
    {"N_Global_Syms beyond the file", "set N_Global_Syms -100000000", 1049, "N_Global_Syms 100000000 does not fit"},
    {"N_Global_Types at its most negative", "set N_Global_Types -2147483648", 1049, "does not fit"},
    {"negative TPDEF count", "set TPDEF count -1", 1049, "negative TPDEF count -1"},
    {"TPDEF count beyond the file", "set TPDEF count 1000", 1049, "TPDEF count 1000 does not fit"},
    {"negative ST_n_params", "sym f class=func\nset ST_n_params -1", 1049, "negative ST_n_params -1"},
    {"negative num_enum_consts", "set num_enum_consts#3 -2", 1049, "negative num_enum_consts -2"},
    {"negative ASM_str_count", "flags asm\nset ASM_str_count -1", 1049, "negative ASM_str_count -1"},
    {"ASM_str_count beyond the file", "flags asm\nset ASM_str_count 100000", 1049, "ASM_str_count 100000 does not fit"},
    {"negative N_Source_Chunks", "flags chunks\nset N_Source_Chunks -1", 1049, "negative N_Source_Chunks -1"},
    {"negative N_Location_Maps", "flags maps\nset N_Location_Maps -7", 1049, "negative N_Location_Maps -7"},
    {"negative array dimensions", "type A kind=array of=I4\nset TY_AR_ndims -1", 1049, "negative TY_AR_ndims -1"},
    {"num fld -2", "type S kind=struct\nset num fld -2", 1049, "negative num fld -2"},
    {"negative num_pu_cnt", "units -1", 1049, "negative num_pu_cnt -1"},
    {"type index below -n", "sym v class=var symtype=I4\nset ST_type#9 -99", 1049, "ST_type: type index -99 names no type"},
    {"positive type index in the global part", "sym v class=var symtype=I4\nset ST_type#9 1", 1049,
     "ST_type: type index 1 names no type"},
    {"section symbol index beyond the table", "set Data_Sym -9", 1049, "Data_Sym: symbol index -9 names no symbol"},
    {"ST_base index 0", "sym v class=var base=sym:0", 1049, "ST_base: symbol index 0 names no symbol"},
    {"ST_cform positive", "sym v class=var form=cform ofst=cform:5", 1049, "ST_cform: symbol index 5 names no symbol"},
    {"ST_cform 0", "sym v class=var form=cform ofst=cform:0", 1049, "ST_cform: symbol index 0 names no symbol"},
    {"unassigned offset of a CFORM symbol", "sym v class=var form=cform ofst=unassigned", 1049,
     "ST_ofst: a symbol of form CFORM takes its constant form, not an offset"},
    {"offset word of a CFORM symbol", "sym v class=var form=cform ofst=44", 1049,
     "ST_ofst: a symbol of form CFORM takes its constant form, not an offset"},
    {"constant form of a MEM symbol", "sym v class=var ofst=cform:-1", 1049, "ST_cform: a symbol of form MEM has no constant form"},
    {"constant form of a REG symbol", "sym v class=var form=reg ofst=cform:-1", 1049,
     "ST_cform: a symbol of form REG has no constant form"},
    {"unknown base selector", "sym v class=var flags=0xA00000", 1049, "unknown base selector 10"},
    {"const tab index 1014", "const c type=I4 value=1 bucket=1014", 1049, "const tab index 1014 outside 0 to 1013"},
    {"const tab index -1", "const c type=I4 value=1 bucket=-1", 1049, "const tab index -1 outside 0 to 1013"},
    {"filename_idx of the chunk itself", "flags chunks\nchunk first=1 last=2 line=1 share=0", 1049,
     "filename_idx 0 names no earlier chunk"},
    {"filename_idx negative", "flags chunks\nchunk first=1 last=2 line=1 file=\"a\"\nchunk first=3 last=4 line=1 share=-1",
     1049, "filename_idx -1 names no earlier chunk"},
    {"chunk ending before it begins", "flags chunks\nchunk first=5 last=4 line=1 file=\"a\"", 1049,
     "source chunk 0 ends at IR line 4 before it begins at 5"},
    {"chunks out of order", "flags chunks\nchunk first=5 last=9 line=1 file=\"a\"\nchunk first=4 last=9 line=1 file=\"b\"",
     1049, "source chunk 1 begins before the chunk before it"},
    {"FLD_num beyond the table", "type S kind=struct\nfield field name=\"a\" type=I4 num=-2", 1049,
     "FLD_num: field index -2 names no field"},
    {"FLD_num 0", "type S kind=struct\nfield field name=\"a\" type=I4 num=0", 1049, "FLD_num: field index 0 names no field"},
    {"FLD_num filled twice",
     "type S kind=struct\nfield field name=\"a\" type=I4 num=-1\nfield field name=\"b\" type=I4 num=-1", 1049,
     "FLD_num -1 names a field already read"},
    {"first-fld not yet read", "type T kind=struct share=-1\ntype S kind=struct\nfield field name=\"a\" type=I4", 1049,
     "first-fld -1 names a field not yet read"},
    {"first-fld 0", "type T kind=struct share=0\ntype S kind=struct\nfield field name=\"a\" type=I4", 1049,
     "first-fld: field index 0 names no field"},
    {"qualified variant of a later type", "qual Q of=S const\ntype S kind=struct", 1049, "TY unq num -13 names no type read before -12"},
    {"qualified variant of itself", "qual Q of=Q const", 1049, "TY unq num -12 names no type read before -12"},
    {"qualified variant of nothing", "qual Q of=0 const", 1049, "TY unq num 0 names no type read before -12"},
    {"array bound naming a variable", "type A kind=array of=I4 zofst=Data_Sym", 1049,
     "TY_zofst: symbol is not a constant of 24 value bytes"},
    {"array bound naming a 4-byte constant", "const c4 bytes=01020304\ntype A kind=array of=I4 zofst=c4", 1049,
     "TY_zofst: symbol is not a constant of 24 value bytes"},
    {"array stride beyond the table", "const one type=I4 value=1\ntype A kind=array of=I4 zofst=one\ndim lo=one hi=one stride=-50",
     1049, "stride: symbol index -50 names no symbol"},
};

// Both tests that walk bad_rows put this in front of the row, so they build the same bytes. Rows
// quote absolute offsets (66), type numbers (-12) and occurrence counts (ST_type#9), so records
// added here would shift those and break the rows.
std::string base_fixture() { return "# base\n"; }

// Reads each damaged file inside the test process, so the status is the full message number, not
// the low byte a shell would see. The checks are EXPECTs, so one wrong row doesn't hide the rows
// after it.
TEST(IrBadFile, EachDamageGivesItsReport) {
    for (const BadRow &row : bad_rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bytes = irt::fixture(base_fixture() + row.fixture + "\n");
        irt::ReadResult r = irt::read_bytes(bytes);
        EXPECT_EQ(r.status, row.status) << r.diag;
        // A substring match, so a row may quote just the stable part of a report, as "does not
        // fit" does.
        EXPECT_NE(r.diag.find(row.text), std::string::npos) << r.diag;
        // A 1048 row is held to its status and text alone; the position line is asked for just
        // with 1049. The 12 compared is the length of "IR file t.B,", so both must change together
        // if the name does.
        if (row.status == 1049) {
            // The position line comes before the report, which names the reader's module.
            EXPECT_EQ(r.diag.compare(0, 12, "IR file t.B,"), 0) << r.diag;
            EXPECT_NE(r.diag.find("; btom."), std::string::npos) << r.diag;
        }
    }
    // Called once after the last row, not between rows: read_bytes therefore also has to work
    // straight after a read that failed.
    irt::reset();
}

// Every reference field of the global part, in the fixture that holds every record kind: an
// index beyond its table, and a positive index (which names a unit's row, and no unit is being
// read), are refused with the field's name before any table holds them.
TEST(IrBadFile, EveryGlobalReferenceFieldIsChecked) {
    // The names are the ones the set line of the fixture language takes and also the ones the
    // reader prints, so a renamed field must change here, in the fixture builder and in the reader
    // together. With two indexes each, the 21 names give 42 reads.
    const char *const fields[] = {
        "Data_Sym", "ST_type", "ST_base", "ST_cform", "ST_func_type", "type", "cval", "template",
        "TY_AR_etype", "f_bnd", "TY_pmem_type", "TY_pmem_class", "TY_to_tmpl", "TY_pointed", "TY_ret_type",
        "FLD_member", "FLD_type", "FLD_usertype", "TPDEF_type", "Be_Type_Tbl", "Comp.Res.Type",
    };
    std::string glob = vxtest::read_file(irt::data_dir() + "/fixtures/glob.ir");
    for (const char *field : fields) {
        // -999 has the right sign for the global part but lies beyond the table; 3 has the wrong
        // sign. Together they exercise both ways an index can be out of range.
        for (int32_t index : {-999, 3}) {
            SCOPED_TRACE(std::string(field) + " " + std::to_string(index));
            // The set line goes after the whole of glob.ir, so it changes a field of records
            // already described instead of adding one. For Data_Sym the first pass appends "set
            // Data_Sym -999".
            irt::ReadResult r = irt::read_bytes(irt::fixture(glob + "set " + field + " " + std::to_string(index) + "\n"));
            EXPECT_EQ(r.status, 1049) << r.diag;
            EXPECT_NE(r.diag.find(std::string(field) + ": "), std::string::npos) << r.diag;
            // The text stops before the kind of row, because that differs by field: a symbol for
            // Data_Sym, a type for ST_type. The spaces around the number keep a longer number from
            // matching.
            EXPECT_NE(r.diag.find(" index " + std::to_string(index) + " names no "), std::string::npos) << r.diag;
        }
    }
    irt::reset();
}

// Damaged files found outside the tests (by fuzzing), kept byte for byte in fixtures/.
struct DamagedFile {
    const char *file;
    const char *text;  // the position line the reader must give
};

const DamagedFile damaged_files[] = {
    // A CFORM symbol whose offset selector gives the unassigned offset: that value, read as the
    // constant form, was followed by the symbol dump.
    {"damaged-global-part.B", "offset 1664: ST_ofst: a symbol of form CFORM takes its constant form, not an offset"},
};

// The vector is built from the string's iterators, not from a C string, so zero bytes inside the
// file are kept. The conversion to uint8_t is modulo 256, so a char of -1 becomes 0xFF whether or
// not char is signed.
std::vector<uint8_t> file_bytes(const std::string &path) {
    std::string text = vxtest::read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(IrBadFile, DamagedFilesFromTheField) {
    for (const DamagedFile &d : damaged_files) {
        SCOPED_TRACE(d.file);
        irt::ReadResult r = irt::read_bytes(file_bytes(irt::data_dir() + "/fixtures/" + d.file));
        EXPECT_EQ(r.status, 1049) << r.diag;
        // The expected text includes the offset, so this fails if the reader refuses the file at
        // another place, even with the same complaint.
        EXPECT_NE(r.diag.find(d.text), std::string::npos) << r.diag;
    }
    irt::reset();
}

// Every dump that irdump and vxcgen's trace switches print after a read that succeeded: the
// symbols and types after each phase, the blocks after each phase, the reader's own trace, the
// blocks and TNs right after the reader ("-tpbtom"), block-chain and zone traces, line-number
// instructions and the size checks.
std::string every_phase() {
    std::string list;
    // The comma goes before each number but the first, giving "0,1,2" up to 30 with none at either
    // end. The list is glued directly to -ts and -tr to form one argument each.
    for (int n = 0; n <= 30; n++) list += (n ? "," : "") + std::to_string(n);
    return list;
}

// A file either reads and dumps, or ends with a report and its status; never a signal or a
// sanitizer report.
void expect_dumps_safe(const std::string &path, const std::string &dir) {
    SCOPED_TRACE(path);
    std::vector<std::vector<std::string>> runs = {
        {irt::bin("irdump"), "--units", path},
        {irt::bin("vxcgen"), "-ts" + every_phase(), "-tr" + every_phase(), "-tt7,0x10", "-tpbtom", "-tt6,0x4400",
         "-tt1,0x80", "-ti4", "-b", path, "-s", dir + "/out.s", "-d", dir + "/out.D"},
    };
    for (const auto &argv : runs) {
        vxtest::RunResult r = vxtest::run(argv, dir);
        // Reports end with their message number's low byte (1020, an assertion under -ti4, is
        // 252); a signal shows as 128 + its number and a hang as -1.
        bool signal_or_hang = r.status < 0 || (r.status > 128 && r.status <= 128 + 64);
        EXPECT_FALSE(signal_or_hang) << argv[0] << ": status " << r.status << "\n" << r.err;
        // Failing is allowed, failing silently is not: a nonzero status must come with text on
        // standard error.
        if (r.status != 0) {
            EXPECT_FALSE(r.err.empty()) << argv[0] << ": status " << r.status << " without a report";
        }
        // Searched whatever the status was, since the undefined behaviour sanitizer by default
        // prints its "runtime error" line and lets the program go on to exit with 0.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << argv[0] << "\n" << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << argv[0] << "\n" << r.err;
    }
}

// Takes the inputs of both tables through the programs. What each file reports isn't checked here,
// as the in-process tests do that.
TEST(IrBadFile, DumpsOfTheDamagedFileTableAreSafe) {
    vxtest::TempDir dir;
    for (const DamagedFile &d : damaged_files) expect_dumps_safe(irt::data_dir() + "/fixtures/" + d.file, dir.path);
    for (const BadRow &row : bad_rows) {
        std::vector<uint8_t> bytes = irt::fixture(base_fixture() + row.fixture + "\n");
        // The same t.B is overwritten for each row, so the path that expect_dumps_safe traces
        // can't tell the rows apart; the trace of row.what does.
        std::string b = dir.file("t.B");
        vxtest::write_file(b, std::string(bytes.begin(), bytes.end()));
        SCOPED_TRACE(row.what);
        expect_dumps_safe(b, dir.path);
    }
}

TEST(IrBadFile, DumpsOfTheReaderFuzzCorpusAreSafe) {
    vxtest::TempDir dir;
    std::string corpus = irt::data_dir() + "/fuzz/ir_reader_fuzz_corpus";
    DIR *d = opendir(corpus.c_str());
    // An ASSERT, not an EXPECT, because readdir must not be called with a null directory.
    ASSERT_NE(d, nullptr) << corpus;
    std::vector<std::string> files;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') files.push_back(corpus + "/" + e->d_name);
    closedir(d);
    // Without a lower limit, an empty corpus directory would let the loop below run zero times and
    // the test pass having checked nothing.
    EXPECT_GT(files.size(), 5u);
    for (const std::string &f : files) expect_dumps_safe(f, dir.path);
}

// The same reports as the shell sees them, through the program.
struct ProcessRow {
    const char *what;
    const char *fixture;  // null: no file at all
    int status;
    const char *text;
};

// The texts leave out the file's path, which here lies in a temporary directory; the in-process
// rows can name t.B.
const ProcessRow process_rows[] = {
    {"missing file", nullptr, 24, "Could not open "},
    {"wrong magic", "set magic 0", 24, "is not in proper format."},
    {"control count", "set CONTROL_MAX_CONTROL 152", 25, "Inconsistent number of controls 152 != 153"},
    {"no symbol table", "glob 0", 24, "No symbol tbl:  probably incomplete file "},
    {"seek failure", "glob 99999", 25, "Failed to seek to 99999 in file "},
    {"marker", "set marker#2 1", 25, "Marker -66 expected . got 1"},
    {"weak identifiers", "flags weak\nmacro \"1 W 1\"", 25, "MBFF_WEAK_IDENTIFIERS without IMPLEMENT_WEAK_IDENTIFIERS"},
    {"cut file", "cut 90", 25, "unexpected end of IR file"},
};

TEST(IrBadFile, ProgramStatusesAsTheShellSeesThem) {
    vxtest::TempDir dir;
    for (const ProcessRow &row : process_rows) {
        SCOPED_TRACE(row.what);
        std::string b = dir.file("x.B");
        // The name is used again for each row, so the file of the row before must go first;
        // otherwise a row with a null fixture would find it and not be a missing file. When there
        // is nothing to remove, unlink just fails and the result is ignored.
        unlink(b.c_str());
        if (row.fixture) {
            // base_fixture isn't put in front here, so offsets and counts in these rows refer to
            // the row's own text alone.
            std::vector<uint8_t> bytes = irt::fixture(std::string(row.fixture) + "\n");
            vxtest::write_file(b, std::string(bytes.begin(), bytes.end()));
        }
        vxtest::RunResult r = vxtest::run({irt::bin("vxcgen"), "-b", b, "-s", dir.file("out.s")});
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_NE(r.err.find(row.text), std::string::npos) << r.err;
    }
}

// Standard output to /dev/null while many variants are read and dumped.
struct QuietStdout {
    int saved;
    QuietStdout() {
        // Text still in the stdio buffer belongs to the real output; if it weren't flushed before
        // the switch, it would end up in /dev/null.
        fflush(stdout);
        // Keeps a second descriptor for the real output, because dup2 closes the old descriptor 1
        // when it replaces it.
        saved = dup(1);
        int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        // Descriptor 1 is now its own reference to /dev/null, so the one from open is no longer
        // needed and would otherwise leak.
        close(fd);
    }
    ~QuietStdout() {
        // The reverse of the flush in the constructor: what was buffered while quiet must reach
        // /dev/null before descriptor 1 is the real output again.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// A failure counts as reported just when it has one of the reader's two statuses and also some
// diagnostic text; a read that succeeds has status -1 and so gives false.
bool reported(const irt::ReadResult &r) { return (r.status == 1048 || r.status == 1049) && !r.diag.empty(); }

// Builds the file once, finds where its first macro record begins by adding up field sizes, then
// reads each prefix shorter than that, the empty one included. None of those may read normally.
TEST(IrBadFile, EveryCutOfGlobBeforeItsMacroRecords) {
    irw::Output o = irw::build(vxtest::read_file(irt::data_dir() + "/fixtures/glob.ir"));
    ASSERT_TRUE(o.ok);
    // Starts at the file size, so if no field is called "macro" the ASSERT_LT below stops the test
    // instead of running it over the whole file.
    size_t macro_start = o.bytes.size();
    size_t at = 0;
    for (const irw::Field &f : o.fields) {
        if (f.name == "macro") {
            macro_start = at;
            break;
        }
        // Must match the writer's encoding. A word takes 4 bytes, a byte 1 and a null string 1.
        // Other strings take one length byte plus the characters, and 4 more for a length word
        // when the length is 255 or above or wide is set: "abcdef" takes 7 bytes, or 11 when wide;
        // 253 characters take 254, but 254 take 259. Any other kind counts its raw bytes.
        at += f.kind == 'w' ? 4 : f.kind == 'b' ? 1 : f.kind == 's' ? (f.null ? 1 : f.text.size() + 1 + (f.text.size() + 1 >= 255 || f.wide ? 4 : 0)) : f.bytes.size();
    }
    ASSERT_LT(macro_start, o.bytes.size());
    QuietStdout quiet;
    for (size_t cut = 0; cut < macro_start; cut++) {
        std::vector<uint8_t> b(o.bytes.begin(), o.bytes.begin() + long(cut));
        irt::ReadResult r = irt::read_bytes(b);
        // The magic is a 4-byte word, so cuts 0 to 3 leave it incomplete, and the file is refused
        // as not being an IR file with 1048. From 4 on the magic is whole and the failure is 1049.
        if (cut < 4) {
            EXPECT_EQ(r.status, 1048) << cut;
            EXPECT_NE(r.diag.find("is not in proper format."), std::string::npos) << cut;
            continue;
        }
        EXPECT_EQ(r.status, 1049) << "cut at " << cut << ": " << r.diag;
        bool eof = r.diag.find("unexpected end of IR file") != std::string::npos;
        bool seek = r.diag.find("Failed to seek to") != std::string::npos;
        // Either report is right, depending on the cut: the bytes can run out during a read, or
        // the header can be whole but give a symbol table location that now lies past the end, so
        // that the seek fails first.
        EXPECT_TRUE(eof || seek) << "cut at " << cut << ": " << r.diag;
    }
    irt::reset();
}

// Changes one byte at a time in a fresh copy, so damage never adds up. A variant may still be a
// readable file, so both outcomes are accepted; what isn't is a failure without a proper report.
TEST(IrBadFile, EveryByteOfGlobChangedToFourValues) {
    std::vector<uint8_t> good = irt::fixture_file(irt::data_dir() + "/fixtures/glob.ir");
    // As signed bytes these are zero, the largest, the smallest and -1. In a string's length byte,
    // 0xFF also switches the reader to the 4-byte length.
    const uint8_t values[] = {0x00, 0x7F, 0x80, 0xFF};
    int normal = 0, failed = 0;
    QuietStdout quiet;
    FILE *sink = fopen("/dev/null", "w");
    for (size_t i = 0; i < good.size(); i++) {
        for (uint8_t v : values) {
            // Writing the value already there would just read the good file again and add to the
            // normal count without testing any damage.
            if (good[i] == v) continue;
            std::vector<uint8_t> b = good;
            b[i] = v;
            irt::ReadResult r = irt::read_bytes(b);
            if (r.status == -1) {
                normal++;
                // What was read must also dump without harm.
                Trace_File = sink;
                // The dumps are given no read result, so they print the state that read_bytes has
                // just left; they have to run before the next variant is read.
                Dump_Symtab(3);
                Dump_Types(3);
                // Put back after each dump, so that Trace_File no longer points to sink when the
                // next variant is read or when sink is closed after the loop.
                Trace_File = stdout;
            } else {
                failed++;
                EXPECT_TRUE(reported(r)) << "byte " << i << " = " << int(v) << ": status " << r.status << " " << r.diag;
            }
        }
    }
    fclose(sink);
    // Both counts must be above zero, or one branch of the loop was never taken: no variant was
    // dumped, or no failure was checked for its report.
    EXPECT_GT(normal, 0);
    EXPECT_GT(failed, 0);
    irt::reset();
}

}  // namespace
