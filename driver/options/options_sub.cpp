// The options whose letters carry sub-letters: -R (driver and tool switches), -n (negations),
// -V (verbosity and versions), -W (options for one tool) and -Y (tool directories). A -R or -n
// sub-letter that does not use the rest of the word hands the next letter back to the main
// letter table, so "-Rkg" is "-Rk -g".
#include <algorithm>

#include "driver/options/banners.h"
#include "driver/options/command_line.h"
#include "driver/run/driver_loop.h"
#include "driver/run/driver_state.h"
#include "driver/target/family_row.h"
#include "driver/options/message.h"
#include "driver/run/scratch_buffer.h"

namespace {

// When this holds, "-Rk" and "-nRk" change only the driver's own keep_temps flag and are not
// passed to a front end.
bool standard_combined() { return drv.combined_fe && !drv.older_tools; }

// -R<x><path>: the role runs another program. A path holding "/" is used as written, so the
// slot's directory list is cleared; a bare name is still searched in it.
void replace_program(int role, char letter, const std::string &path, bool clear_dirs) {
  // An empty path leaves the slot untouched, so the tool chosen earlier still runs.
  if (path.empty()) {
    drv_message("(W) option -R%c requires an argument; ignored\n", letter);
    return;
  }
  ToolSlot &slot = role_slot(role);
  slot.prog_c = path;
  // The C++ program is replaced only where the slot already has one; an empty entry stays empty.
  if (!slot.prog_cxx.empty()) slot.prog_cxx = path;
  if (clear_dirs || path.find('/') != std::string::npos) slot.dirs.clear();
}

// Returns -1 for a letter that names no tool, which makes option_R pass the text on to the front
// ends. Letter "0" follows combined_fe as it stands when the option is read.
int replace_role(char letter) {
  switch (letter) {
    case '0': return drv.combined_fe ? ROLE_CXX_FE : ROLE_C_FE;
    case 'F': return ROLE_CXX_FE;
    case 'o': return ROLE_IPA;
    case '1': return ROLE_BE;
    case '2': return ROLE_BE2;
    case 'a': return ROLE_AS;
    case 'b': return ROLE_BD;
    case 'l': return ROLE_LD;
    default: return -1;
  }
}

void front_end_choice(const std::string &rest) {
  if (rest.empty()) {
    print_fe_choice_line();
  } else if (rest == "ce" || rest == "cx") {
    // "ce" stores 1 and "cx" stores 2 in the first column of both rows. "px" sets the second
    // column, so the two choices can be given together without overwriting each other.
    drv.fe_choice[0][0] = drv.fe_choice[1][0] = rest == "ce" ? 1 : 2;
  } else if (rest == "px") {
    drv.fe_choice[0][1] = drv.fe_choice[1][1] = 2;
  } else {
    fe_append({" -RL" + rest});
  }
}

// "T", "f" and "k" are handled one at a time and the loop goes on; any other letter takes the rest
// of the word. "-nRTkx" lowers desc_flag, clears keep_temps and then passes on " -nRx".
void negate_R(ArgCursor &c) {
  while (c.pos < c.word.size()) {
    char l = c.word[c.pos];
    if (l == 'T') {
      // Each "-RT" adds one and each "-nRT" takes one away, never going below 0, so a surplus
      // negation does not cancel a later "-RT".
      drv.desc_flag = std::max(0, drv.desc_flag - 1);
    } else if (l == 'f') {
      drv.stop_phase = STOP_LINK;
    } else if (l == 'k') {
      drv.keep_temps = false;
      if (!standard_combined()) fe_append({" -nRk"});
    } else {
      if (l == 't') role_append(ROLE_BE, {" -nRt"});
      fe_append({" -nR" + take_rest(c, c.pos)});
      return;
    }
    c.pos++;
  }
  take_rest(c, c.pos);
}

// With no letters, listing, banner, verbosity and timing are all reset, but dry_run keeps its
// value; "-nVd" is what clears it.
void negate_V(ArgCursor &c) {
  std::string letters = take_rest(c, c.pos);
  if (letters.empty()) {
    drv.version_list = drv.version_banner = false;
    drv.verbosity = 0;
    drv.timing = false;
    fe_append({" -nV"});
    return;
  }
  for (char l : letters) {
    switch (l) {
      case 'b':
      case 'w':
        drv.version_list = drv.version_banner = false;
        fe_append({std::string(" -nV") + l});
        break;
      case 'd':
        drv.dry_run = false;
        // Verbosity drops to 0 and not by one step: after "-Vi -Vd" it has risen by 2, and "-nVd"
        // removes both.
        drv.verbosity = 0;
        break;
      case 'i': drv.verbosity = 0; break;
      case 't': drv.timing = false; break;
      default: fe_append({std::string(" -nV") + l}); break;
    }
  }
}

void negate_other(ArgCursor &c) {
  // The step back by one recovers the sub-letter that option_n has already passed.
  std::string rest = take_rest(c, c.pos - 1);
  role_append(ROLE_C_FE, {" -n" + rest});
  // The C++ front end gets "-nQA" for exactly "Q"; longer text starting with "Q" is passed
  // unchanged to both.
  role_append(ROLE_CXX_FE, {rest == "Q" ? " -nQA" : " -n" + rest});
}

}  // namespace

void option_R(ArgCursor &c) {
  if (!sub_letters(c, "R")) return;
  // The cursor moves past the sub-letter first. A case that returns without take_rest therefore
  // leaves it on the next letter, which the main table reads as a new option.
  char s = c.word[c.pos++];
  switch (s) {
    case 'c':
      // The character after "c" is used up whatever it is, but only "d" has an effect.
      if (c.pos < c.word.size() && c.word[c.pos++] == 'd') role_append(ROLE_CXX_FE, {" -Rcd"});
      return;
    case 'd': drv.argfiles_always = true; return;
    case 'e': {
      // The character after "e" is a separator; a name needs at least one more.
      std::string rest = take_rest(c, c.pos);
      // For "-Re=log" the rest is "=log" and the name becomes "log". With the separator alone, the
      // earlier stderr_file stays.
      if (rest.size() >= 2) drv.stderr_file = rest.substr(1);
      return;
    }
    case 'f': stop_phase_option("Rf", STOP_RF); return;
    case 'L': front_end_choice(take_rest(c, c.pos)); return;
    case 'k':
      drv.keep_temps = true;
      if (!standard_combined()) role_append(ROLE_C_FE, {" -Rk"});
      return;
    case 't':
    case 'O':
    case 'G':  // the link selection was read by the early scan
      take_rest(c, c.pos);
      return;
    case 'p': {
      std::string path = take_rest(c, c.pos);
      // Both preprocessing roles get the same program. Their directory lists are cleared even for
      // a bare name, unlike the other replaceable tools, which keep theirs unless the path holds
      // "/".
      replace_program(ROLE_CPP, s, path, true);
      replace_program(ROLE_PREP_FE, s, path, true);
      return;
    }
    case 'H':
      take_rest(c, c.pos);
      fe_append({" -RH"});
      return;
    case 'T':
      take_rest(c, c.pos);
      drv.desc_flag++;
      return;
    case 'U':
      take_rest(c, c.pos);
      drv.upgrade = true;
      return;
    case 'V':
      // Only the first character of the text counts, and the rest is used up without a message.
      if (take_rest(c, c.pos).compare(0, 1, "w") == 0) drv.version_list = true;
      return;
    case 'v':
      take_rest(c, c.pos);
      drv_short_banner();
      drv.banner_shown = drv.build_lines = true;
      return;
    default:
      break;
  }
  int role = replace_role(s);
  if (role >= 0) {
    replace_program(role, s, take_rest(c, c.pos), false);
    return;
  }
  // A sub-letter with no case and no tool is passed on whole, with the step back restoring the
  // letter.
  fe_append({" -R" + take_rest(c, c.pos - 1)});
}

void option_n(ArgCursor &c) {
  if (!sub_letters(c, "n")) return;
  char s = c.word[c.pos++];
  switch (s) {
    case 'E':
    case 'P':
    case 'S':
    case 'c':
    // Any of these returns the run to linking, whichever stop phase was set, so "-S -nc" links
    // too. The rest of the word is not taken: "-nSg" is "-nS" followed by "-g".
    case 'y': drv.stop_phase = STOP_LINK; return;
    case 'H':
      take_rest(c, c.pos);
      drv.hold = false;
      return;
    case 'K': {
      std::string text = take_rest(c, c.pos);
      // The marks are cleared for every family, whereas opt_K sets them only for FAMILY_PPC.
      // spe_mark goes to 0 even from the value 2 that processor data can set.
      if (text.compare(0, 1, "E") == 0) drv.big_endian = false;
      if (text.compare(0, 1, "q") == 0) drv.kq_mark = false;
      if (text.compare(0, 3, "spe") == 0) drv.spe_mark = 0;
      fe_append({" -nK" + text});
      return;
    }
    case 'G':
    case 'O': fe_append({std::string(" -n") + s + take_rest(c, c.pos)}); return;
    case 'R': negate_R(c); return;
    case 'V': negate_V(c); return;
    case 'f':
      drv.float_on = 0;
      drv.float_forced = -1;
      fe_append({" -nf"});
      return;
    case 'q':
      take_rest(c, c.pos);
      drv.q_level = 0;
      return;
    case 'z': {
      // A bare "-nz" leaves the switch and is passed on by negate_other, to the C and C++ front
      // ends only.
      if (c.pos >= c.word.size()) break;
      std::string text = take_rest(c, c.pos);
      if (text == "e") drv.lib_e = false;
      fe_append({" -nz" + text});
      role_append(ROLE_CPP, {" -nz" + text});
      return;
    }
    case 'A':
    case 'C':
    case 'L':
    case 'g':
    case 'h':
    case 'l':
    case 'm':
    case 'x': fe_append({std::string(" -n") + s}); return;
    default: break;
  }
  negate_other(c);
}

// The whole rest of the word is read as sub-letters, so nothing after "-V" returns to the main
// letter table.
void option_V(ArgCursor &c) {
  std::string letters = take_rest(c, c.pos);
  if (letters.empty()) {
    drv.version_list = true;
    return;
  }
  for (char l : letters) {
    switch (l) {
      case 'b':
        drv.version_banner = true;
        fe_append({" -Vb"});
        break;
      case 'd':
        drv.dry_run = true;
        drv.verbosity++;
        break;
      case 'i': drv.verbosity++; break;
      case 't':
        drv.timing = true;
        // Timing sets verbosity to 1 instead of adding to it, so order matters: "-Vti" ends at 2
        // and "-Vit" at 1.
        drv.verbosity = 1;
        break;
      case 'v':
        drv_compiler_banner();
        drv.banner_shown = true;
        break;
      case 'w': drv.version_list = true; break;
      default:
        drv_message("(W) invalid option \"%s\"; ignored\n", (std::string("-V") + l).c_str());
        // The first unknown letter ends the option. Letters before it have taken effect and those
        // after it are not looked at: "-Vbxd" sets the banner but not the dry run.
        return;
    }
  }
}

void option_W(ArgCursor &c) {
  std::string arg;
  if (!opt_argument(c, "W", arg)) return;
  int role;
  switch (arg[0]) {
    case '0': role = drv.combined_fe ? ROLE_CXX_FE : ROLE_C_FE; break;
    case '1': role = ROLE_BE; break;
    case '2': role = ROLE_BE2; break;
    case 'F': role = ROLE_CXX_FE; break;
    case 'a': role = ROLE_AS; break;
    case 'b': role = ROLE_BD; break;
    case 'c': role = ROLE_CVT; break;
    case 'l': role = ROLE_LD; break;
    case 'o': role = ROLE_IPA; break;
    // Here "p" reaches ROLE_PREP_FE alone, while "-Rp" and "-Yp" act on ROLE_CPP as well.
    case 'p': role = ROLE_PREP_FE; break;
    default:
      drv_message("(W) invalid option \"%s\"; ignored\n", ("-W" + arg.substr(0, 1)).c_str());
      return;
  }
  std::string text = arg.substr(1);
  // The comma after the tool letter is optional, so "-Wa,-x" and "-Wa-x" give the assembler the
  // same text.
  if (!text.empty() && text[0] == ',') text.erase(0, 1);
  if (text.empty()) return;
  // Commas separate options and real blanks belong to one option. Both are converted in a single
  // pass, so a blank made from a comma is not protected in turn: "-Wa,-x,-y" appends " -x -y".
  for (char &ch : text) {
    if (ch == ' ')
      ch = PROTECTED_BLANK;
    else if (ch == ',')
      ch = ' ';
  }
  role_append(role, {" " + text});
}

void option_Y(ArgCursor &c) {
  std::string arg;
  if (!opt_argument(c, "Y", arg)) return;
  const std::string all = "0Fo12abclpSLd";
  size_t n = 0;
  while (n < arg.size() && all.find(arg[n]) != std::string::npos) n++;
  // With no leading tool letters the directory applies to every letter in the list. "-Yal,/t" sets
  // the assembler and linker, and "-Y/t" sets all. A directory that begins with a listed letter
  // needs the comma: "-Y,bin" means bin for all, but "-Ybin" means "in" for "b".
  std::string letters = n == 0 ? all : arg.substr(0, n);
  if (n < arg.size() && arg[n] == ',') n++;
  std::string dir = arg.substr(n);
  FamilyRow &row = drv_row();
  for (char l : letters) {
    switch (l) {
      case '0':
        role_slot(ROLE_C_FE).dirs = dir;
        if (drv.combined_fe) role_slot(ROLE_CXX_FE).dirs = dir;
        break;
      case 'F': role_slot(ROLE_CXX_FE).dirs = dir; break;
      case 'o': role_slot(ROLE_IPA).dirs = dir; break;
      case '1': role_slot(ROLE_BE).dirs = dir; break;
      case '2': role_slot(ROLE_BE2).dirs = dir; break;
      case 'a': role_slot(ROLE_AS).dirs = dir; break;
      case 'b': role_slot(ROLE_BD).dirs = dir; break;
      case 'c': role_slot(ROLE_CVT).dirs = dir; break;
      case 'l': role_slot(ROLE_LD).dirs = dir; break;
      case 'p':
        role_slot(ROLE_CPP).dirs = dir;
        role_slot(ROLE_PREP_FE).dirs = dir;
        break;
      case 'S':
        // Pairs whose directory list is empty stay empty; only a list already in use is
        // redirected.
        for (int p : {PAIR_ST1, PAIR_ST2})
          if (!row.pairs[p].dirs.empty()) row.pairs[p].dirs = dir;
        break;
      case 'L':
        for (int p : {PAIR_LIB00, PAIR_LIB01, PAIR_LIB1, PAIR_LIB2, PAIR_LIB3, PAIR_CMD})
          if (!row.pairs[p].dirs.empty()) row.pairs[p].dirs = dir;
        // lib_path is set whether or not any pair above was changed.
        drv.lib_path = dir;
        break;
      case 'd': {
        // The value is stored as a prefix ending in a separator, so "/" is added only when the
        // directory does not already end in "/" or a backslash.
        bool ends_sep = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
        drv.dvs_program = ends_sep ? dir : dir + "/";
        break;
      }
      default: break;
    }
  }
}
