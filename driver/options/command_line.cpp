// The two passes over the command line and the fix-ups after them. The early scan settles
// what later options depend on (hold flag, pass flag, the last stop-phase letter, link
// selection, C++ suffixes) before the main pass reads the words in order.
#include "driver/options/command_line.h"

#include "driver/run/driver_state.h"
#include "driver/target/family_row.h"
#include "driver/options/input_files.h"
#include "driver/options/message.h"

namespace {

// Turns the argument words into settings in the global drv, in two passes over one word list and a
// closing set of fix-ups. The early scan rewrites words in place, so the main pass reads them with
// single quotes already stripped. The main pass moves one ArgCursor along the list and hands it to
// the option handlers, which take arguments through opt_argument, sub_letters and take_rest and
// thereby decide where reading resumes. The fix-ups come last because they need the final
// processor, family and verbosity.
bool starts_with(const std::string &s, const char *p) {
  return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

void early_scan(std::vector<std::string> &words) {
  for (size_t i = 0; i < words.size(); i++) {
    std::string &w = words[i];
    early_word_text(w, true);
    if (starts_with(w, "-d")) {
      std::string path = w.substr(2);
      // A detached path is stepped over here, so it is not scanned as an option itself. It is
      // rewritten without recording, which leaves the pass flag alone.
      if (path.empty() && i + 1 < words.size() && !words[i + 1].empty() &&
          words[i + 1][0] != '-') {
        early_word_text(words[i + 1], false);
        path = words[++i];
      }
      if (path.empty()) continue;
      // The level is 0 on the command line, so files nested 20 deep are read and the 21st is
      // refused. The level falls again after each file, while early_files only grows.
      if (drv.early_level + 1 > OPTION_FILE_NESTING) {
        if (!drv.nesting_warned) drv_message("(W) reached nesting limit of 20; -d option ignored\n");
        drv.nesting_warned = true;
        continue;
      }
      if (drv.early_files >= OPTION_FILE_TOTAL) {
        if (!drv.files_warned)
          drv_message("(W) reached limit of %d option files; -d option ignored\n", OPTION_FILE_TOTAL);
        drv.files_warned = true;
        continue;
      }
      std::vector<std::string> file_words;
      if (!read_option_file(path, file_words)) continue;  // the main pass reports it
      drv.early_files++;
      drv.early_level++;
      early_scan(file_words);
      drv.early_level--;
      continue;
    }
    if (starts_with(w, "-H")) drv.hold = true;
    if (starts_with(w, "-nH")) drv.hold = false;
    // Only the letter straight after the dash counts, and the last such word wins: "-S" followed
    // by "-c" leaves 'c'.
    if (w.size() >= 2 && w[0] == '-' && std::string("EPySc").find(w[1]) != std::string::npos)
      drv.early_stop_letter = w[1];
    if (starts_with(w, "-RG")) {
      // "-RGLx" selects "Lx" and sets both flags, "-RGC" sets link_cmd alone, and a bare "-RG"
      // clears both.
      drv.link_selection = w.substr(3);
      char first = drv.link_selection.empty() ? 0 : drv.link_selection[0];
      drv.link_cmd = first == 'C' || first == 'L';
      drv.link_libs = first == 'L';
    }
    if (starts_with(w, "+z")) add_cxx_suffix(w.size() > 2 ? w.substr(2) : "c");
    if (starts_with(w, "-nRT")) drv.desc_flag = 0;
  }
}

// "+E<file>" names the standard-error file; "+z" was read by the early scan.
void plus_word(ArgCursor &c) {
  if (c.word.size() < 2) return;
  char letter = c.word[1];
  std::string rest = c.word.substr(2);
  if (letter == 'E') {
    if (!rest.empty()) drv.stderr_file = rest;
  } else if (letter != 'z') {
    // For these two families the word is passed on whole, with a leading blank to part it from
    // text already in the role.
    if (drv.family == 2 || drv.family == 3)
      role_append(ROLE_CXX_FE, {" +" + c.word.substr(1)});
    else
      drv_message("(W) invalid option \"%s\"; ignored\n", c.word.c_str());
  }
}

const char *stop_option_name(int phase) {
  switch (phase) {
    case STOP_E: return "E";
    case STOP_P: return "P";
    case STOP_Y: return "y";
    case STOP_RF: return "Rf";
    case STOP_S: return "S";
    case STOP_C: return "c";
    // Null tells stop_phase_option that the earlier phase has no option name to conflict with.
    default: return nullptr;
  }
}

void fix_ups() {
  if (drv.family == FAMILY_PPC && drv.kq_mark) {
    drv.float_on = 0;
    // This must precede the linker step below, which then passes 5554 instead of the processor
    // chosen earlier.
    if (drv.spe_mark == 2) {
      fe_append({" -p5554"});
      drv.processor = "5554";
    }
  }
  if (drv.link_without_libs && drv.family == FAMILY_PPC && !drv.processor.empty())
    role_append(ROLE_LD, {" -p", drv.processor});
  if (drv.verbosity > 0 && !drv.timing) role_append(ROLE_LD, {" -Vi"});
}

}  // namespace

void early_word_text(std::string &word, bool record) {
  // Quotes go first, so a quoted '-1' is recognised too. The size test keeps a lone quote, which
  // is its own front and back, from being cut.
  if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'')
    word = word.substr(1, word.size() - 2);
  if (starts_with(word, "-1") || starts_with(word, "-2")) {
    if (record) drv.pass_flag = word[1] == '1' ? 1 : 0;
    // A bare dash has no letters left, so the main pass does nothing with it.
    word = "-";
  }
}

void add_cxx_suffix(const std::string &suffix) {
  if (drv.mode == 0 && !drv.combined_fe && drv.family != 2 && drv.family != 3) {
    drv_message("(W) the +z option is a C++ option\n");
    return;
  }
  std::string s = suffix;
  for (char &ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  drv.cxx_suffixes.push_back(s);
}

bool opt_argument(ArgCursor &c, const std::string &option, std::string &arg) {
  if (c.pos < c.word.size()) {
    arg = take_rest(c, c.pos);
    return true;
  }
  std::vector<std::string> &w = *c.words;
  if (c.next < w.size() && !w[c.next].empty() && w[c.next][0] != '-') {
    arg = w[c.next++];
    c.consumed = true;
    return true;
  }
  drv_message("(W) option -%s requires an argument; ignored\n", option.c_str());
  // After the warning an empty word is skipped, but a dash word is loaded with pos past its dash.
  // Clearing consumed lets main_pass's inner loop carry on with its letters.
  if (c.next < w.size()) {
    if (w[c.next].empty()) {
      c.next++;
    } else {
      c.word = w[c.next++];
      c.pos = 1;
      c.consumed = false;
    }
  }
  return false;
}

bool sub_letters(ArgCursor &c, const std::string &option) {
  if (c.pos < c.word.size()) return true;
  std::vector<std::string> &w = *c.words;
  if (c.next < w.size() && !w[c.next].empty() && w[c.next][0] != '-') {
    c.word = w[c.next++];
    // The new word has no leading dash, so reading starts at its first character.
    c.pos = 0;
    c.consumed = false;
    return true;
  }
  std::string unused;
  // The cursor already failed the same tests, so this call cannot find an argument; it is made for
  // its warning and for moving on to the next word.
  opt_argument(c, option, unused);
  return false;
}

std::string take_rest(ArgCursor &c, size_t from) {
  std::string rest = from < c.word.size() ? c.word.substr(from) : std::string();
  c.pos = c.word.size();
  c.consumed = true;
  return rest;
}

void stop_phase_option(const char *option, int phase) {
  // The first stop option only arms the check, so replacing the initial phase gives no warning.
  // Repeating the same option is silent as well.
  if (!drv.stop_check_armed) {
    drv.stop_check_armed = true;
  } else {
    const char *old = stop_option_name(drv.stop_phase);
    if (old != nullptr && std::string(old) != option)
      drv_message("(W) option -%s conflicts with option -%s; -%s overrides\n", option, old, option);
  }
  drv.stop_phase = phase;
}

void main_pass(std::vector<std::string> &words) {
  ArgCursor c;
  c.words = &words;
  while (c.next < words.size() && !drv.upgrade) {
    c.word = words[c.next++];
    c.pos = 0;
    c.consumed = false;
    if (c.word.empty()) continue;
    if (c.word[0] == '-') {
      c.pos = 1;
      while (!c.consumed && c.pos < c.word.size() && !drv.upgrade) {
        // The cursor moves past the letter before dispatch, so a handler finds its argument at
        // pos.
        char letter = c.word[c.pos++];
        option_letter(letter, c);
      }
    } else if (c.word[0] == '+') {
      plus_word(c);
    } else {
      add_file(c.word);
    }
  }
}

void parse_command_line(int argc, const char *const *argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.push_back(argv[i]);
  early_scan(words);
  main_pass(words);
  // An upgrade request ends the main pass early, so the state is incomplete and the remaining
  // steps are skipped.
  if (drv.upgrade) return;
  fix_ups();
  resolve_unknown_suffixes();
}
