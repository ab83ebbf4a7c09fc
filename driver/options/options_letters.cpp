// The option letters of the main pass, one handler per letter and one table row per letter.
// Most options only pass text on to tools: they append to the user options of a role of the
// current family row. Letters without a row take the default action.
#include <sys/stat.h>

#include <cstring>

#include "driver/options/banners.h"
#include "driver/options/command_line.h"
#include "driver/run/driver_state.h"
#include "driver/target/family_row.h"
#include "driver/options/message.h"
#include "driver/target/processor.h"
#include "driver/run/scratch_buffer.h"

namespace {

using Handler = void (*)(ArgCursor &c);

bool has_any(const std::string &s, const char *chars) {
  return s.find_first_of(chars) != std::string::npos;
}

// " " + q + option + argument + q, q being a double quote when the argument holds a blank, a
// tab or a single quote. The quoted form is appended whole, so its blanks are kept.
std::string quoted_option(const char *option, const std::string &arg) {
  // The quotes go round the option letter as well as the argument: "-F" with the argument "a b"
  // gives "-Fa b" inside one pair of double quotes, while "-F" with "ab" stays bare.
  const char *q = has_any(arg, " \t'") ? "\"" : "";
  return q + std::string(option) + arg + q;
}

// An option letter with an argument that goes to both front ends as " -<letter>" + argument.
void fe_with_argument(ArgCursor &c, const char *letter) {
  std::string arg;
  if (opt_argument(c, letter, arg)) fe_append({std::string(" -") + letter + arg});
}

// The handler steps back one character to pick up the option letter again, so the front ends get
// the word as it was typed. It therefore needs c.pos to stand just after the letter.
void default_action(ArgCursor &c) {
  std::string rest = take_rest(c, c.pos - 1);
  fe_append({" -" + rest});
}

void opt_A(ArgCursor &) { fe_append({" -A"}); }

void opt_B(ArgCursor &c) { fe_append({" -B" + take_rest(c, c.pos)}); }

// The rest of the word is not taken here, so letters after "C" stay in the cursor and can be read
// as further options.
void opt_C(ArgCursor &) {
  role_append(ROLE_CPP, {" -C"});
  role_append(ROLE_PREP_FE, {" -C"});
  role_append(ROLE_CXX_FE, {" -C"});
}

// The definition goes into the same prep_options string as -I and -J, which keeps these options in
// command-line order.
void opt_D(ArgCursor &c) {
  std::string arg;
  if (!opt_argument(c, "D", arg)) return;
  std::string value;
  for (size_t i = 0; i < arg.size(); i++) {
    // A double quote gets a backslash unless one already stands before it, so N="x" becomes
    // N=\"x\" and an escaped quote is not escaped twice. The test reads arg and not value, so a
    // backslash added here cannot affect a later character.
    if (arg[i] == '"' && (i == 0 || arg[i - 1] != '\\')) value += '\\';
    value += arg[i];
  }
  strvar_append(drv.prep_options, {" ", quoted_option("-D", value)});
}

// -E and -P: "-E" alone stops after preprocessing; "-E<text>" passes the text on when E was
// the last stop-phase letter of the early scan, and stops only for a text beginning "s".
void preprocess_option(ArgCursor &c, char letter, int phase) {
  // Text after the letter decides the path. With none, the stop phase is always requested, but the
  // C++ front end gets the option only if this letter won the early scan. With text, passing it on
  // depends on the early scan, and stopping depends only on a leading "s", so "-Esx" can stop
  // without being passed on.
  std::string rest = take_rest(c, c.pos);
  const char name[2] = {letter, 0};
  bool last = drv.early_stop_letter == letter;
  if (rest.empty()) {
    stop_phase_option(name, phase);
    if (last) role_append(ROLE_CXX_FE, {std::string(" -") + letter});
    return;
  }
  if (last) fe_append({std::string(" -") + letter + rest});
  if (rest[0] == 's') stop_phase_option(name, phase);
}

void opt_E(ArgCursor &c) { preprocess_option(c, 'E', STOP_E); }
void opt_P(ArgCursor &c) { preprocess_option(c, 'P', STOP_P); }

// The separating blank is a piece of its own, outside the quotes, so a quoted option still starts
// a new word.
void opt_F(ArgCursor &c) {
  std::string arg;
  if (opt_argument(c, "F", arg)) fe_append({" ", quoted_option("-F", arg)});
}

void opt_G(ArgCursor &c) { fe_with_argument(c, "G"); }

void opt_H(ArgCursor &) { drv.hold = true; }

// Blanks in the path are replaced by the protected character instead of being quoted, so the path
// stays one word when the option string is split at blanks. drv_message turns them back into
// blanks for display.
void include_option(ArgCursor &c, const char *letter) {
  std::string arg;
  if (opt_argument(c, letter, arg))
    strvar_append(drv.prep_options, {std::string(" -") + letter + protect_blanks(arg)});
}

void opt_I(ArgCursor &c) { include_option(c, "I"); }
void opt_J(ArgCursor &c) { include_option(c, "J"); }

// The text reaches the front ends for every family; the marks below are set for FAMILY_PPC alone.
// The prefix tests also work on an argument shorter than the prefix, which simply compares
// unequal.
void opt_K(ArgCursor &c) {
  std::string arg;
  if (!opt_argument(c, "K", arg)) return;
  fe_append({" -K" + arg});
  if (drv.family != FAMILY_PPC) return;
  if (arg.compare(0, 1, "q") == 0) drv.kq_mark = true;
  // Processor data may have set 2 already; -Kspe only marks an SPE unit that nothing marked.
  if (arg.compare(0, 3, "spe") == 0 && drv.spe_mark == 0) drv.spe_mark = 1;
  if (arg.compare(0, 1, "E") == 0) drv.big_endian = true;
}

void opt_L(ArgCursor &) { fe_append({" -L"}); }
void opt_M(ArgCursor &c) { fe_with_argument(c, "M"); }
void opt_N(ArgCursor &c) { fe_with_argument(c, "N"); }
void opt_O(ArgCursor &c) { fe_append({" -O" + take_rest(c, c.pos)}); }

// Only the exact argument "wo" on FAMILY_PPC is sent to the back end, and then the front ends do
// not see it. Any other text, such as "w", goes to the front ends.
void opt_Q(ArgCursor &c) {
  std::string arg;
  if (!opt_argument(c, "Q", arg)) return;
  if (drv.family == FAMILY_PPC && arg == "wo")
    role_append(ROLE_BE, {" -Qwo"});
  else
    fe_append({" -Q" + arg});
}

void opt_S(ArgCursor &) { stop_phase_option("S", STOP_S); }

void opt_T(ArgCursor &c) {
  std::string arg;
  if (!opt_argument(c, "T", arg)) return;
  const std::string tail = "=cpp";
  // The size must exceed that of the tail, so "-T=cpp", which names no suffix, gets the warning.
  // "-Tc++=cpp" has 7 characters after the letter; dropping the last 4 registers "c++".
  if (arg.size() > tail.size() && arg.compare(arg.size() - tail.size(), tail.size(), tail) == 0)
    add_cxx_suffix(arg.substr(0, arg.size() - tail.size()));
  else
    drv_message("(W) invalid option \"%s\"; ignored\n", ("-T" + arg).c_str());
}

void opt_U(ArgCursor &c) {
  std::string arg;
  if (!opt_argument(c, "U", arg)) return;
  role_append(ROLE_CPP, {" -U" + arg});
  role_append(ROLE_PREP_FE, {" -U" + arg});
  role_append(ROLE_CXX_FE, {" -U" + arg});
}

void opt_X(ArgCursor &c) { fe_with_argument(c, "X"); }
void opt_Z(ArgCursor &c) { fe_with_argument(c, "Z"); }
void opt_a(ArgCursor &c) { fe_with_argument(c, "a"); }

// The whole word is taken, so the letters after "b" appear in the warning and are not read as
// options of their own.
void opt_b(ArgCursor &c) {
  std::string rest = take_rest(c, c.pos - 1);
  drv_message("(W) invalid option \"%s\"; ignored\n", ("-" + rest).c_str());
}

void opt_c(ArgCursor &) { stop_phase_option("c", STOP_C); }

void opt_d(ArgCursor &c) {
  std::string path;
  if (opt_argument(c, "d", path)) main_option_file(path);
}

void opt_e(ArgCursor &c) {
  std::string arg;
  if (opt_argument(c, "e", arg)) drv.command_file = arg;
}

// float_on holds the setting and float_forced records that the user asked for it: 1 here, -1 for
// "-nf".
void opt_f(ArgCursor &) {
  drv.float_on = 1;
  drv.float_forced = 1;
  fe_append({" -f"});
  if (drv.mode == 1) role_append(ROLE_CPP, {" -f"});
}

void opt_g(ArgCursor &) { fe_append({" -g"}); }

void opt_h(ArgCursor &) {
  fe_append({" -h"});
  drv.help = true;
}

void opt_i(ArgCursor &c) { fe_append({" -i" + take_rest(c, c.pos)}); }

void opt_l(ArgCursor &c) {
  std::string rest = take_rest(c, c.pos);
  // A name with a blank is both quoted and blank-protected, so it survives splitting at blanks and
  // still reaches the tool inside quotes.
  if (rest.find(' ') != std::string::npos) rest = "\"" + protect_blanks(rest) + "\"";
  if (drv.mode == 0) {
    fe_append({" -l", rest});
    if (drv.verbosity >= 3) drv_message("-l%s\n", rest.c_str());
  } else {
    role_append(ROLE_CXX_FE, {" -l", rest});
    drv.cxx_listing = true;
  }
}

// The linker's map file; a bare name goes into the object directory.
void opt_m(ArgCursor &c) {
  // object_dir is read at this moment, so a directory given by "-o" counts only if it comes
  // earlier on the command line. After "-o out", with out a directory, "-mp.map" becomes "
  // -mout/p.map"; a name with a separator is left alone.
  std::string rest = take_rest(c, c.pos);
  bool names_dir = rest.find_first_of("/\\") != std::string::npos;
  role_append(ROLE_LD, {" -m" + (names_dir ? std::string() : drv.object_dir) + rest});
}

// A path that cannot be examined counts as no directory. stat follows symbolic links, so a link to
// a directory counts as one.
bool is_directory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name plays one of two parts: an existing directory sets object_dir and leaves output_name
// unchanged, while anything else becomes the output file, provided its directory exists.
void opt_o(ArgCursor &c) {
  std::string name;
  if (!opt_argument(c, "o", name)) return;
  // One trailing separator is dropped before the directory test, but a lone "/" is kept so that
  // the root does not become an empty name.
  if (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  if (is_directory(name)) {
    // object_dir is stored with a closing "/", which lets opt_m join a file name to it directly.
    drv.object_dir = name.back() == '/' ? name : name + "/";
    return;
  }
  size_t sep = name.find_last_of("/\\");
  if (sep != std::string::npos) {
    // For a file directly under the root, such as "/a.o", the separator is at index 0 and the
    // directory is "/" itself, not an empty string.
    std::string dir = sep == 0 ? name.substr(0, 1) : name.substr(0, sep);
    if (!is_directory(dir)) {
      // A missing directory fails the run whatever else was asked for.
      drv_message("(E) directory \"%s\" does not exist\n", dir.c_str());
      drv.error_flag = 1;
      return;
    }
  }
  drv.output_name = name[0] == '"' ? name : protect_blanks(name);
  size_t dot = name.rfind('.');
  // The dot must follow the last separator, so "v1.lib/prog" has no suffix. A suffix "lib" in
  // upper or lower case turns the run into a library build.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    std::string suffix = name.substr(dot + 1);
    for (char &ch : suffix)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (suffix == "lib") drv.stop_phase = STOP_LIB;
  }
}

void opt_p(ArgCursor &c) {
  std::string name;
  if (!opt_argument(c, "p", name)) return;
  // The lookup runs before the appends and the family tests, so those work with whatever driver
  // state it leaves.
  int forced = proc_lookup(name);
  drv.processor = name;
  fe_append({" -p" + name});
  if (drv.mode == 1) role_append(ROLE_CPP, {" -p" + name});
  // On FAMILY_PPC the lookup result also picks a floating-point option for the C++ front end: 1
  // adds "-f", 0 adds "-nf", and any other value adds nothing.
  if (drv.family == FAMILY_PPC && forced == 1) role_append(ROLE_CXX_FE, {" -f"});
  if (drv.family == FAMILY_PPC && forced == 0) role_append(ROLE_CXX_FE, {" -nf"});
}

// The level is 2 for "-q" and "-qf1", 1 for "-qf0", and 0 after "-nq". Other text gives a warning
// and leaves the level as it was.
void opt_q(ArgCursor &c) {
  std::string rest = take_rest(c, c.pos);
  if (rest.empty() || rest == "f1")
    drv.q_level = 2;
  else if (rest == "f0")
    drv.q_level = 1;
  else
    drv_message("(W) invalid option \"%s\"; ignored\n", ("-q" + rest).c_str());
}

void opt_u(ArgCursor &c) { fe_with_argument(c, "u"); }

void opt_x(ArgCursor &) {
  fe_append({" -x"});
  role_append(ROLE_CPP, {" -x"});
}

void opt_y(ArgCursor &) { stop_phase_option("y", STOP_Y); }

void opt_z(ArgCursor &c) {
  // Only "e" as the entire remainder is special; "-zeb" goes through the default action like any
  // other -z text.
  if (c.word.compare(c.pos, std::string::npos, "e") != 0) {
    default_action(c);
    return;
  }
  // The result is dropped on purpose: the call uses up the "e", which would otherwise be read as
  // the option -e.
  take_rest(c, c.pos);
  fe_append({" -ze"});
  drv.lib_e = true;
}

struct LetterRow {
  char letter;
  Handler handler;
};

// The first row with a matching letter wins, so each letter needs just one row. The handlers named
// option_ parse sub-letters and are defined outside this table's namespace.
const LetterRow kLetters[] = {
    {'A', opt_A},
    {'B', opt_B},
    {'C', opt_C},
    {'D', opt_D},
    {'E', opt_E},
    {'F', opt_F},
    {'G', opt_G},
    {'H', opt_H},
    {'I', opt_I},
    {'J', opt_J},
    {'K', opt_K},
    {'L', opt_L},
    {'M', opt_M},
    {'N', opt_N},
    {'O', opt_O},
    {'P', opt_P},
    {'Q', opt_Q},
    {'R', option_R},
    {'S', opt_S},
    {'T', opt_T},
    {'U', opt_U},
    {'V', option_V},
    {'W', option_W},
    {'X', opt_X},
    {'Y', option_Y},
    {'Z', opt_Z},
    {'a', opt_a},
    {'b', opt_b},
    {'c', opt_c},
    {'d', opt_d},
    {'e', opt_e},
    {'f', opt_f},
    {'g', opt_g},
    {'h', opt_h},
    {'i', opt_i},
    {'l', opt_l},
    {'m', opt_m},
    {'n', option_n},
    {'o', opt_o},
    {'p', opt_p},
    {'q', opt_q},
    {'u', opt_u},
    {'x', opt_x},
    {'y', opt_y},
    {'z', opt_z},
};

}  // namespace

// On entry c.pos must already be past the letter, because default_action and opt_b step back by
// one to recover it. Handlers that do not take the rest leave the cursor on the next letter.
void option_letter(char letter, ArgCursor &c) {
  for (const LetterRow &row : kLetters) {
    if (row.letter == letter) {
      row.handler(c);
      return;
    }
  }
  default_action(c);
}
