// Input files and their suffix classes. The class picks the flow (C, C++, assembly or none)
// that the run gives each input; unknown suffixes wait until the command line is read.
#include "driver/options/input_files.h"

#include "driver/run/driver_state.h"
#include "driver/options/message.h"
#include "driver/run/scratch_buffer.h"

namespace {

// Suffix table rows; the rows marked "family" are replaced by the family's own suffixes.
const char *const kSuffixes[SUFFIX_CLASS_COUNT] = {
    "c",    //  0 C source
    "i",    //  1 preprocessed C
    "cpp",  //  2 C++ source
    "cc",   //  3 C++ source
    "cxx",  //  4 C++ source
    "ixx",  //  5 preprocessed C++
    "src",  //  6 assembly source (family)
    "s",    //  7 assembly source (family)
    "asm",  //  8 assembly source
    "obj",  //  9 object (family)
    "o",    // 10 object (family)
    "s",    // 11 assembly source, second entry
    "o",    // 12 object, second entry
    "fga",  // 13 linker command input
    "lib",  // 14 library
    "lib",  // 15 library, second entry
    "a",    // 16 library
};

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

void reset_suffix_table(const char *src, const char *asm_s, const char *obj, const char *obj_o) {
  for (int i = 0; i < SUFFIX_CLASS_COUNT; i++) drv.suffix_table[i] = kSuffixes[i];
  drv.suffix_table[6] = src;
  drv.suffix_table[7] = asm_s;
  drv.suffix_table[9] = obj;
  drv.suffix_table[10] = obj_o;
}

int suffix_class(const std::string &suffix) {
  if (suffix.empty()) return CLASS_UNKNOWN;
  for (const std::string &s : drv.cxx_suffixes)
    if (s == suffix) return 2;
  for (int i = 0; i < SUFFIX_CLASS_COUNT; i++)
    if (drv.suffix_table[i] == suffix) return i;
  return CLASS_UNKNOWN;
}

void add_file(const std::string &word) {
  FileEntry f;
  size_t slash = word.find_last_of("/\\");
  size_t dot = word.rfind('.');
  bool has_suffix = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (has_suffix) f.suffix = lower(word.substr(dot + 1));

  size_t cut = word.rfind('/');
  if (cut == std::string::npos) cut = word.rfind('\\');
  if (cut == std::string::npos) cut = word.rfind(':');
  size_t start = cut == std::string::npos ? 0 : cut + 1;
  size_t end = has_suffix && dot >= start ? dot : word.size();
  f.base = protect_blanks(word.substr(start, end - start));
  f.name = protect_blanks(word);
  f.cls = suffix_class(f.suffix);
  drv.inputs.push_back(f);
}

void resolve_unknown_suffixes() {
  for (FileEntry &f : drv.inputs) {
    if (f.cls != CLASS_UNKNOWN) continue;
    const char *decision;
    if (drv.stop_phase == STOP_LINK) {
      decision = "passed to linker";
      f.cls = 9;
    } else if (drv.mode == 0) {
      decision = "assumed C source";
      f.cls = 0;
    } else {
      decision = "assumed C++ source";
      f.cls = 2;
    }
    drv_message("(W) file with unknown suffix (%s) %s\n", f.name.c_str(), decision);
  }
}

bool compiled_class(int cls) { return (cls >= 0 && cls <= 8) || cls == 11; }

int source_count() {
  int n = 0;
  for (const FileEntry &f : drv.inputs)
    if (compiled_class(f.cls)) n++;
  return n;
}
