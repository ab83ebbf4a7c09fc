// Template expansion. A template is copied character by character into the scratch buffer
// (so a blank after a blank is dropped) while "$" variables append their values; values are
// appended as text and never expanded again, so names holding "$", "!" or "(" stay as they are.
// The variables are one table of rows, name and appending routine.
#include "driver/run/templates.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "driver/run/driver_state.h"
#include "driver/options/error_flag.h"
#include "driver/options/message.h"
#include "driver/run/scratch_buffer.h"

namespace {

// Appends a value: a blank after a blank is dropped, except inside a double-quoted stretch of
// the value, so a quoted "-D" value keeps its blanks wherever it stands in an option string.
void put(const std::string &text) {
  // Text outside quotes goes in one character at a time, and a quoted stretch goes in as one
  // piece. In -DA="x  y", the part up to = passes the blank rule, and "x  y" then keeps both
  // blanks.
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      // A quote escaped by a backslash opens no stretch. Both characters are copied here,
      // otherwise the text after it would be taken as quoted.
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
        sbuf_append_char('\\');
        i++;
      }
      sbuf_append_char(text[i++]);
      continue;
    }
    // Inside a stretch a backslash takes the next character with it, so an escaped quote does not
    // close it. That step can pass the end of the text, hence the clamp below; an unclosed stretch
    // runs to the end.
    size_t close = i + 1;
    while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
    close = close < text.size() ? close + 1 : text.size();
    // The piece begins with a quote, which makes sbuf_append copy it unchanged.
    sbuf_append(text.substr(i, close - i));
    i = close;
  }
}


// An index outside the list, on either side, means that no input is current; temp_base then names
// its file after the output or the first input.
bool has_input() {
  return drv.cur_input >= 0 && drv.cur_input < static_cast<int>(drv.inputs.size());
}

const FileEntry *current_input() { return has_input() ? &drv.inputs[drv.cur_input] : nullptr; }

bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Text that contains a blank is enclosed in double quotes.
void append_quoted_if_blank(const std::string &text) {
  // Only a plain blank brings quotes; a tab or a protected blank does not.
  if (text.find(' ') != std::string::npos)
    put("\"" + text + "\"");
  else
    put(text);
}

// A tool slot's program: searched in the slot's directory list when it has one, used as
// written otherwise (a bare name is then found along PATH when it is started).
void append_program(int slot, bool by_language) {
  FamilyRow &row = drv_row();
  ToolSlot &t = row.slots[slot];
  // Set even when the slot names no program, because $fixed, $user, $post and $sys read the slot
  // chosen last. A tool variable must therefore stand before them in a template.
  drv.cur_slot = slot;
  // A C++ input falls back to the C program when the slot has no separate C++ one.
  const std::string &prog =
      by_language && drv.cur_lang == 1 && !t.prog_cxx.empty() ? t.prog_cxx : t.prog_c;
  if (prog.empty()) return;
  append_quoted_if_blank(t.dirs.empty() ? prog : find_tool(t.dirs, prog));
}

void append_pair(int pair) {
  const FilePair &p = drv_row().pairs[pair];
  // link_setup drops a library from the link line by clearing its pair, which then expands to
  // nothing here.
  if (p.name.empty()) return;
  append_quoted_if_blank(p.dirs.empty() ? p.name : find_tool(p.dirs, p.name));
}

ToolSlot *current_slot() {
  return drv.cur_slot >= 0 ? &drv_row().slots[drv.cur_slot] : nullptr;
}

std::string base_of_current() {
  const FileEntry *f = current_input();
  // The directory and the base are joined without a separator, so object_dir has to bring its own.
  return f == nullptr ? std::string() : drv.object_dir + f->base;
}

std::string first_base() {
  return drv.inputs.empty() ? std::string() : drv.object_dir + drv.inputs[0].base;
}

bool assembly_file_removed() { return !drv.hold && !drv.keep_temps; }

void v_cpp() {
  // Expanding $cpp also redirects a role: later role_append calls for ROLE_PREP_FE reach the
  // preprocessor slot for C++ and the C front-end slot otherwise.
  drv_row().roles[ROLE_PREP_FE] = drv.cur_lang == 1 ? SLOT_CPP : SLOT_FE;
  append_program(SLOT_CPP, true);
}
void v_fe() {
  drv.cur_tool = TOOL_C_FE;
  append_program(SLOT_FE, true);
}
void v_cxfe() {
  drv.cur_tool = TOOL_CXX_FE;
  append_program(SLOT_CXFE, false);
  if (!drv.p_text.empty()) {
    sbuf_append_char(' ');
    put(drv.p_text);
  }
}
void v_be() {
  drv.cur_tool = TOOL_BE;
  append_program(SLOT_BE, true);
}
void v_as() {
  drv.cur_tool = TOOL_AS;
  append_program(SLOT_AS, false);
}
void v_cvt() {
  drv.cur_tool = TOOL_CVT;
  append_program(SLOT_CVT, false);
}
// Selects the tool and its slot but appends no text; $mnch appends the program of the same slot.
void v_ipa() {
  drv.cur_tool = TOOL_IPA;
  drv.cur_slot = SLOT_IPA;
}
void v_mnch() { append_program(SLOT_IPA, false); }
void v_ptch() { append_program(SLOT_PTCH, false); }
void v_bd() { append_program(SLOT_BD, false); }
void v_ld() {
  drv.cur_tool = TOOL_LD;
  append_program(SLOT_LD, false);
}
void v_fixed() {
  if (ToolSlot *t = current_slot()) put(drv.cur_lang == 1 ? t->fixed_cxx : t->fixed_c);
}
void v_user() {
  // Depends on $cxfe having been expanded earlier, since that sets cur_tool. The trailing blank
  // merges with a leading one in the user options.
  if (drv.family == FAMILY_PPC && drv.cur_tool == TOOL_CXX_FE) put("-RC ");
  if (ToolSlot *t = current_slot()) put(t->user);
}
void v_post() {
  if (ToolSlot *t = current_slot()) put(t->post);
}
void v_sys() {
  if (ToolSlot *t = current_slot()) put(t->sys);
}
void v_prep() { put(drv.prep_options); }
void v_curr() {
  if (const FileEntry *f = current_input()) put(f->name);
}
void v_base() { put(base_of_current()); }
void v_first() { put(first_base()); }
void v_suffi() {
  if (const FileEntry *f = current_input()) put(f->suffix);
}
void v_src() { put(drv.src_suffix); }
void v_obj() { put(drv.obj_suffix); }
void v_exe() { put(drv.exe_suffix); }
void v_i() { put(drv.cur_lang == 1 ? "ixx" : "i"); }
void v_all() {
  bool first = true;
  for (const FileEntry &f : drv.inputs) {
    if (!first) sbuf_append_char(' ');
    first = false;
    // Inputs that were compiled appear as their objects: base main with object directory out/ and
    // suffix o gives out/main.o. Other inputs keep their names.
    if (compiled_class(f.cls))
      put(drv.object_dir + f.base + "." + drv.obj_suffix);
    else
      put(f.name);
  }
}
void v_temp() { put(temp_base()); }
void v_htemp() {
  if (assembly_file_removed()) put(temp_base());
}
void v_hsrc() {
  if (assembly_file_removed()) put("." + drv.src_suffix);
}
void v_hhtmp() {
  // With keep_temps, temp_base already gives the input's own base, so only a held file without
  // keep_temps needs the explicit choice.
  put(drv.hold && !drv.keep_temps ? base_of_current() : temp_base());
}
void v_list() {
  if (drv.cxx_listing && drv.mode == 1) put("+l" + temp_base() + ".tr");
}
void v_rm() {
  // The mark is set by the expansion itself, whether or not the command is run afterwards.
  drv.removal_mark = true;
  put("del ");
}
void v_hrm() {
  if (assembly_file_removed()) v_rm();
}
void v_mv() { put("mv -f "); }
void v_cat() { put("cat "); }
void v_st1() { append_pair(PAIR_ST1); }
void v_st2() { append_pair(PAIR_ST2); }
void v_lib00() { append_pair(PAIR_LIB00); }
void v_lib01() { append_pair(PAIR_LIB01); }
void v_lib1() { append_pair(PAIR_LIB1); }
void v_lib2() { append_pair(PAIR_LIB2); }
void v_lib3() { append_pair(PAIR_LIB3); }
void v_cmd() { append_pair(PAIR_CMD); }
void v_bld() { append_pair(PAIR_BLD); }
void v_bntmp() { put(temp_base() + ".cmd"); }
void v_bind() {
  if (drv.command_file.empty()) put("buildfile");
}

struct VariableRow {
  const char *name;
  void (*append)();
};

// Names are matched whole, so row order does not matter. A name longer than five characters could
// never match, because expand_variable cuts what it reads to five.
const VariableRow kVariables[] = {
    {"cpp", v_cpp},     {"fe", v_fe},       {"cxfe", v_cxfe},   {"be", v_be},
    {"as", v_as},       {"cvt", v_cvt},     {"ipa", v_ipa},     {"mnch", v_mnch},
    {"ptch", v_ptch},   {"bd", v_bd},       {"ld", v_ld},       {"fixed", v_fixed},
    {"user", v_user},   {"post", v_post},   {"sys", v_sys},     {"prep", v_prep},
    {"curr", v_curr},   {"base", v_base},   {"first", v_first}, {"suffi", v_suffi},
    {"src", v_src},     {"obj", v_obj},     {"exe", v_exe},     {"i", v_i},
    {"all", v_all},     {"temp", v_temp},   {"htemp", v_htemp}, {"hsrc", v_hsrc},
    {"hhtmp", v_hhtmp}, {"list", v_list},   {"rm", v_rm},       {"irm", v_rm},
    {"hrm", v_hrm},     {"mv", v_mv},       {"cat", v_cat},     {"st1", v_st1},
    {"st2", v_st2},     {"lib00", v_lib00}, {"lib01", v_lib01}, {"lib1", v_lib1},
    {"lib2", v_lib2},   {"lib3", v_lib3},   {"cmd", v_cmd},     {"bld", v_bld},
    {"bntmp", v_bntmp}, {"bind", v_bind},
};

// The cast matters because isalnum is undefined for negative values other than EOF, and a
// protected blank (0xFF) is negative where char is signed.
bool is_name_char(char c) { return isalnum(static_cast<unsigned char>(c)) != 0; }

// Reads one variable name at templ[i] (after the "$"), appends its value and returns the
// position after the name. Up to 5 letters or digits make the name; further ones are skipped.
size_t expand_variable(const std::string &templ, size_t i) {
  // $suffix is read as suffi. In $temp.cmd the dot ends the name, so .cmd is copied as text; a
  // letter or digit directly after a variable would be swallowed.
  std::string name;
  while (i < templ.size() && is_name_char(templ[i])) {
    if (name.size() < 5) name += templ[i];
    i++;
  }
  // An unknown name appends nothing and raises no error.
  for (const VariableRow &v : kVariables)
    if (name == v.name) {
      v.append();
      break;
    }
  return i;
}

}  // namespace

std::string path_base_name(const std::string &path) {
  size_t cut = path.find_last_of("/\\:");
  std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
  // The dot is sought after the directory is cut off, so dots in directory names do not count:
  // out.d/a.b.elf gives a.b.
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string quoted_dir(const std::string &dir) {
  return dir.find(' ') != std::string::npos ? "\"" + dir + "\"" : dir;
}

std::string temp_base() {
  // The exception serves place_link_file: past the inputs, $temp.cmd must then land in the run
  // directory, or it would be the same file as the command file copied into it.
  if (drv.keep_temps && !(drv.link_file_in_run_dir && !has_input())) {
    if (has_input()) return base_of_current();
    return drv.output_name.empty() ? first_base() : path_base_name(drv.output_name);
  }
  std::string dir = drv.run_dir.empty() ? drv.temp_dir : quoted_dir(drv.run_dir);
  std::string text = dir;
  char last = dir.empty() ? 0 : dir.back();
  // For a quoted directory the character before the closing quote decides. A slash that is needed
  // goes after the quote, as in "/tmp/my dir"/17.
  if (last == '"' && dir.size() >= 2) last = dir[dir.size() - 2];
  if (last != '/' && last != ':' && last != '\\') text += "/";
  if (has_input()) return text + std::to_string(drv.stem);
  // Past the inputs the name is a file inside the directory, never a path below it.
  std::string name = drv.output_name.empty()
                         ? (drv.inputs.empty() ? std::string() : drv.inputs[0].base)
                         : path_base_name(drv.output_name);
  return text + name;
}

std::string find_tool(const std::string &dirs, const std::string &name) {
  std::string last;
  size_t i = 0;
  while (i <= dirs.size()) {
    size_t end = dirs.find_first_of(";\t", i);
    if (end == std::string::npos) end = dirs.size();
    std::string entry = dirs.substr(i, end - i);
    i = end + 1;
    size_t lead = entry.find_first_not_of(" \t");
    // Blank entries are skipped without touching the last candidate. For the list "/a; /b/" and
    // the name ld, /a/ld is tried first, then /b/ld.
    if (lead == std::string::npos) continue;
    entry.erase(0, lead);
    char e = entry.back();
    last = entry + (e == '/' || e == ':' || e == '\\' ? "" : "/") + name;
    if (file_exists(last)) return last;
  }
  if (last.empty()) last = name;
  if (drv.dry_run) return last;
  // The flag is tested before it is set below, so the first failure is reported and later ones
  // stay quiet under verbosity 3.
  if (drv_error() == 0 || drv.verbosity >= 3)
    drv_message("(F) cannot find %s; search path: %s\n", name.c_str(), dirs.c_str());
  drv_set_error();
  return last;
}

std::string expand_template(const std::string &templ, bool name_outputs) {
  // The buffer is shared with strvar_append, so no variable routine may append to an option string
  // during an expansion; that would wipe the command built so far.
  sbuf_clear();
  size_t i = 0;
  while (i < templ.size()) {
    char c = templ[i++];
    switch (c) {
      case '$': i = expand_variable(templ, i); break;
      case '!': break;
      case '(':
        // With output name a.elf, -o ($first.$exe) becomes -o a.elf and the bracketed variables
        // are not expanded at all. Without one, only the brackets vanish. If the closing bracket
        // is absent, the rest of the template is skipped.
        if (name_outputs && !drv.output_name.empty()) {
          size_t close = templ.find(')', i);
          i = close == std::string::npos ? templ.size() : close + 1;
          put(drv.output_name);
        }
        break;
      case ')': break;
      case '*':
        // The next character loses its special meaning, so *$ gives a plain dollar sign. A star at
        // the very end vanishes.
        if (i < templ.size()) sbuf_append_char(templ[i++]);
        break;
      case '-':
        // These option spellings are replaced only in the template's own text; the same letters
        // inside a variable's value pass through put unchanged.
        if (drv.older_tools && templ.compare(i, 2, "RP") == 0) {
          put("-o");
          i += 2;
        } else if (drv.family >= 1 && drv.family <= 4 && templ.compare(i, 2, "RF") == 0) {
          put("-F");
          i += 2;
        } else {
          sbuf_append_char('-');
        }
        break;
      default: sbuf_append_char(c); break;
    }
  }
  std::string out = sbuf_dup();
  // A leading blank in the template marks a fragment, such as the " -c $cmd" that link_setup
  // appends to the linker options, so its expansion is kept.
  bool lead_blank = !templ.empty() && templ[0] == ' ';
  if (!lead_blank && (out.empty() || out[0] == ' ' || out[0] == '\t')) return std::string();
  return out;
}
