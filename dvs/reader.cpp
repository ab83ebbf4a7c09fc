// Description files and their reader. A variant is the file "<name>.dvs" in the "../dvs"
// directory beside the program (found ignoring case); reading it follows its "requires" and
// "same-as" children depth-first, each file at most once per load, and fills the descriptor.
// Broken descriptions reach the program through dvs_bad_data, which may return.
#include "dvs/reader.h"

#include "dvs/program_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One node of the set of files already read in the current load. The node owns its path string.
struct loaded_file {
  char *path;
  loaded_file *next;
};

// State shared by the functions below. The strings are malloc'd and owned here, and they change
// only through replace_string, which frees the former value.
struct reader_state {
  char *directory;  // the "../dvs" directory, null when not found
  char *family;     // upper-cased family word
  char *top_file;   // chosen by the last successful selection
  loaded_file *loaded;
};

reader_state reader;

}  // namespace

// --- Allocation --------------------------------------------------------------------------

void *dvs_alloc(size_t size) {
  // A size of 0 is raised to 1, because calloc may return null for an empty request and null must
  // mean failure only. The abort stops the program should the hook return.
  void *p = std::calloc(1, size == 0 ? 1 : size);
  if (p == nullptr) {
    dvs_no_memory();
    std::abort();
  }
  return p;
}

char *dvs_strdup(const char *text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text) + 1;
  char *s = static_cast<char *>(dvs_alloc(n));
  std::memcpy(s, text, n);
  return s;
}

static char *upper_copy(const char *text) {
  char *s = dvs_strdup(text);
  for (char *p = s; *p != '\0'; p++) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return s;
}

// Takes ownership of value, which must be malloc'd or null; null just clears the field. Callers
// build the new copy in the argument, so it exists before the old string is freed.
static void replace_string(char **field, char *value) {
  std::free(*field);
  *field = value;
}

// --- Directory and files -----------------------------------------------------------------

char *dvs_join_path(const char *directory, const char *name) {
  // Puts a '/' between the two parts unless the directory already ends in one: "/t/dvs" and
  // "/t/dvs/" both join with "a.dvs" to "/t/dvs/a.dvs". A null or empty directory counts as the
  // root.
  std::string path = directory ? directory : "";
  if (path.empty() || path.back() != '/') path += '/';
  path += name ? name : "";
  return dvs_strdup(path.c_str());
}

static bool is_directory(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static bool is_readable_file(const char *path) {
  struct stat st;
  // Directories are refused here because on Linux fopen can open one for reading. Opening the file
  // then checks the actual permission.
  if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  FILE *f = std::fopen(path, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The family word is stored and the old directory dropped before the steps that can fail. A return
// of 0 for the program name or directory therefore leaves the new family in place and no
// directory, so dvs_file_path finds nothing.
int dvs_set_dir(const char *family, const char *program_name) {
  if (family == nullptr) return 0;
  replace_string(&reader.family, upper_copy(family));
  replace_string(&reader.directory, nullptr);
  if (program_name == nullptr || program_name[0] == '\0') return 0;
  std::string path = find_program_path(program_name);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return 0;
  // For a program at "/t/bin/as" the part up to the last slash is "/t/bin/", giving
  // "/t/bin/../dvs". The ".." stays in the text and is resolved by the system when the path is
  // used.
  char *directory = dvs_join_path(path.substr(0, slash + 1).c_str(), "../dvs");
  if (!is_directory(directory)) {
    std::free(directory);
    return 0;
  }
  reader.directory = directory;
  return 1;
}

void dvs_init(const char *family, const char *program_name) { dvs_set_dir(family, program_name); }

const char *dvs_get_dir() { return reader.directory; }

static bool equal_ignoring_case(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; a++, b++) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == '\0' && *b == '\0';
}

// Tries the lower-cased name first, so "Ab" looks for "ab.dvs", and scans the directory only when
// that file cannot be read. The caller must free the result.
char *dvs_file_path(const char *variant_name) {
  if (reader.directory == nullptr) return nullptr;
  std::string file = variant_name ? variant_name : "";
  for (char &c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  file += ".dvs";
  char *path = dvs_join_path(reader.directory, file.c_str());
  if (is_readable_file(path)) return path;
  std::free(path);

  // Files on disk may be written in any case: take the first match in byte order.
  DIR *dir = opendir(reader.directory);
  if (dir == nullptr) return nullptr;
  std::string best;
  bool found = false;
  while (struct dirent *entry = readdir(dir)) {
    if (!equal_ignoring_case(entry->d_name, file.c_str())) continue;
    std::string candidate = reader.directory;
    if (candidate.back() != '/') candidate += '/';
    candidate += entry->d_name;
    if (!is_readable_file(candidate.c_str())) continue;
    // readdir promises no order, so the smallest name is kept to make the choice repeatable. With
    // "Ab.dvs" and "AB.dvs" on disk the second wins, since 'B' (66) sorts before 'b' (98).
    if (!found || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
    found = true;
  }
  closedir(dir);
  return found ? dvs_join_path(reader.directory, best.c_str()) : nullptr;
}

// On failure the previous top_file stays selected, so a caller must check the result before
// loading, as dvs_query_variant does.
int dvs_select_file(const char *variant_name) {
  if (variant_name == nullptr || variant_name[0] == '\0') variant_name = "default";
  char *path = dvs_file_path(variant_name);
  if (path == nullptr) return 0;
  replace_string(&reader.top_file, path);
  return 1;
}

const char *dvs_top_file() { return reader.top_file; }

// Paths are compared as text, so the set relies on the same file being reached under the same
// spelling. dvs_file_path helps by building paths from the one stored directory. A null or empty
// path is not noted.
int dvs_note_file(const char *path) {
  if (path == nullptr || path[0] == '\0') return 0;
  for (loaded_file *f = reader.loaded; f != nullptr; f = f->next) {
    if (std::strcmp(f->path, path) == 0) return 1;
  }
  loaded_file *f = static_cast<loaded_file *>(dvs_alloc(sizeof(loaded_file)));
  f->path = dvs_strdup(path);
  f->next = reader.loaded;
  reader.loaded = f;
  return 0;
}

// Takes the next pointer before freeing a node, and leaves the set empty for the next load.
void dvs_forget_files() {
  while (reader.loaded != nullptr) {
    loaded_file *next = reader.loaded->next;
    std::free(reader.loaded->path);
    std::free(reader.loaded);
    reader.loaded = next;
  }
}

void dvs_reader_reset() {
  dvs_forget_files();
  replace_string(&reader.directory, nullptr);
  replace_string(&reader.family, nullptr);
  replace_string(&reader.top_file, nullptr);
}

// --- Records -----------------------------------------------------------------------------

void dvs_free_instruction(dvs_instruction *form) {
  // Frees one form only; form->next is not followed, so a caller walking a list must save it
  // first. An operand whose reading failed halfway still has null strings from the zeroed
  // allocation, which free accepts.
  if (form == nullptr) return;
  while (form->operands != nullptr) {
    dvs_operand *next = form->operands->next;
    std::free(form->operands->name);
    std::free(form->operands->type_name);
    std::free(form->operands);
    form->operands = next;
  }
  std::free(form->mnemonic);
  std::free(form);
}

void dvs_free_register(dvs_register *reg) {
  if (reg == nullptr) return;
  std::free(reg->name);
  std::free(reg->type_name);
  std::free(reg);
}

static void free_instruction_list(dvs_instruction *list) {
  while (list != nullptr) {
    dvs_instruction *next = list->next;
    dvs_free_instruction(list);
    list = next;
  }
}

// Follows next_by_name, the link that dvs_read_registers and dvs_load_file use to build the list.
static void free_register_list(dvs_register *list) {
  while (list != nullptr) {
    dvs_register *next = list->next_by_name;
    dvs_free_register(list);
    list = next;
  }
}

// --- Element readers ---------------------------------------------------------------------

static bool has_all(const xml_node *e, const char *const *names) {
  for (; *names != nullptr; names++) {
    if (!xml_has_attr(e, *names)) return false;
  }
  return true;
}

static bool is_named(const xml_node *e, const char *name) {
  return std::strcmp(xml_name(e), name) == 0;
}

// Having a child element or lacking the number is not an error: the version then keeps its former
// value and the result is still 1.
int dvs_read_version(dvs_variant *variant, const xml_node *element) {
  if (element->child != nullptr || !xml_has_attr(element, "version-number")) return 1;
  replace_string(&variant->version, dvs_strdup(xml_attr(element, "version-number")));
  return 1;
}

// Values taken before a faulty child stay in the descriptor when this returns 0. The three special
// outputs are written only if an "is-special" child is met, so the caller must set their starting
// values.
int dvs_read_defaults(dvs_variant *variant, const xml_node *element, int top,
                      char **special_type, uint32_t *special_mask, int *has_special) {
  static const char *const identification[] = {"name", "value", nullptr};
  static const char *const name_only[] = {"name", nullptr};
  static const char *const size_only[] = {"size", nullptr};
  static const char *const value_only[] = {"value", nullptr};
  static const char *const special[] = {"type", "mask", nullptr};
  for (const xml_node *c = element->child; c != nullptr; c = c->next) {
    if (is_named(c, "identification")) {
      if (!has_all(c, identification)) return 0;
      // The attributes are checked in every file, but only the top file may identify the variant;
      // a required file must not rename it.
      if (!top) continue;
      replace_string(&variant->ident_name, dvs_strdup(xml_attr(c, "name")));
      variant->ident_value = static_cast<uint32_t>(xml_attr_num(c, "value"));
      // Replaces the 2 that dvs_query_variant stores before loading. Only the presence of the
      // attribute matters, not its value.
      variant->has_float = xml_has_attr(c, "has-float") ? 1 : 0;
    } else if (is_named(c, "command-file")) {
      if (!has_all(c, name_only)) return 0;
      // The first value found wins, here and for the next two settings. A file's defaults are read
      // before its hierarchy, so the top file takes precedence over the files it requires. For the
      // numeric settings 0 means not set yet.
      if (variant->command_file == nullptr) variant->command_file = dvs_strdup(xml_attr(c, "name"));
    } else if (is_named(c, "data-bus")) {
      if (!has_all(c, size_only)) return 0;
      if (variant->data_bus == 0) variant->data_bus = xml_attr_num(c, "size");
    } else if (is_named(c, "spe-fpu")) {
      if (!has_all(c, value_only)) return 0;
      if (variant->spe_fpu == 0) variant->spe_fpu = xml_attr_num(c, "value");
    } else if (is_named(c, "is-special")) {
      if (!has_all(c, special)) return 0;
      *special_type = const_cast<char *>(xml_attr(c, "type"));
      *special_mask = static_cast<uint32_t>(xml_attr_num(c, "mask"));
      *has_special = 1;
      // The mask goes out to the caller for this file's own forms, but only the top file's mask is
      // recorded for the variant as a whole.
      if (top) variant->special_mask = *special_mask;
    }
  }
  return 1;
}

// These three fields are what dvs_load_variant demands of an identified variant, besides its name.
static bool identification_known(const dvs_variant *v) {
  return v->ident_name != nullptr && v->command_file != nullptr && v->data_bus != 0;
}

static void add_hierarchy_entry(dvs_variant *variant, const char *name, int kind) {
  dvs_hierarchy_entry *h = static_cast<dvs_hierarchy_entry *>(dvs_alloc(sizeof(dvs_hierarchy_entry)));
  h->name = dvs_strdup(name);
  h->kind = kind;
  // Walks to the end of the list so that entries keep document order.
  dvs_hierarchy_entry **tail = &variant->hierarchy;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = h;
}

static int read_required_file(dvs_variant *variant, const char *name, int with_instructions,
                              int no_float) {
  char *path = dvs_file_path(name);
  if (path == nullptr) return 0;
  // Read as a non-top file outside a probe. need_identification is passed as 1 because
  // dvs_load_file would otherwise leave out the hierarchy when instructions are wanted, and nested
  // "requires" would not be followed. A file already read in this load returns 1, so two files may
  // require the same third one.
  int ok = dvs_load_file(variant, path, 0, with_instructions, 1, no_float, 0);
  std::free(path);
  return ok;
}

// A probe only records the names of the children and opens no further file; other reads load each
// child at once, before the caller reads its own instructions. A 0 stops at the first child that
// fails, with everything loaded until then kept.
int dvs_read_hierarchy(dvs_variant *variant, const xml_node *element, int with_instructions,
                       int *same_as, int no_float, int probe) {
  for (const xml_node *c = element->child; c != nullptr; c = c->next) {
    if (is_named(c, "requires")) {
      if (!xml_has_attr(c, "file")) return 0;
      if (probe) {
        add_hierarchy_entry(variant, xml_attr(c, "file"), DVS_HIER_REQUIRES);
        continue;
      }
      if (!read_required_file(variant, xml_attr(c, "file"), with_instructions, no_float)) return 0;
    } else if (is_named(c, "same-as")) {
      if (!xml_has_attr(c, "variant")) return 0;
      if (probe) {
        add_hierarchy_entry(variant, xml_attr(c, "variant"), DVS_HIER_SAME_AS);
      } else if (!read_required_file(variant, xml_attr(c, "variant"), with_instructions, no_float)) {
        return 0;
      }
      *same_as = 1;
      // Applies only when the variant was asked for without a name, since the query stores a given
      // name before loading.
      if (variant->name == nullptr) variant->name = dvs_strdup(xml_attr(c, "variant"));
      // "same-as" has to stand alone: with any sibling the result is 0 and the caller reports the
      // file. same_as is already set by then, so the caller also refuses instructions and
      // registers in that file.
      return xml_child_count(element) == 1 ? 1 : 0;
    }
    // Once the identification is complete an identification-only read needs no more files.
    if (!probe && !with_instructions && identification_known(variant)) return 1;
  }
  return 1;
}

// Pattern text: an optional "0x"/"0X", then at least one hexadecimal digit; low 32 bits.
static bool read_pattern(const char *text, uint32_t *pattern) {
  // For "0x7C" the prefix is skipped, 7 gives 7, then C gives 7 * 16 + 12 = 124. A bare "0x" fails
  // because no digit follows. Reading stops at the first character that is not a digit.
  const char *p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  uint32_t value = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*p)); p++) {
    int c = std::tolower(static_cast<unsigned char>(*p));
    // Unsigned arithmetic wraps, so of "123456789" the low 32 bits 0x23456789 remain.
    value = value * 16u + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  *pattern = value;
  return true;
}

int dvs_read_operand(const xml_node *element, dvs_instruction *form) {
  static const char *const required[] = {"name", "type", "startbit", "size", nullptr};
  // Linked first, so that a failure frees it with the form.
  dvs_operand *op = static_cast<dvs_operand *>(dvs_alloc(sizeof(dvs_operand)));
  // The operand goes to the front of the list, so the caller has to visit operands from last to
  // first. On a 0 it stays linked and the caller frees it with the form.
  op->next = form->operands;
  form->operands = op;
  if (!has_all(element, required)) return 0;
  op->name = dvs_strdup(xml_attr(element, "name"));
  op->type_name = dvs_strdup(xml_attr(element, "type"));
  op->start_bit = static_cast<uint8_t>(xml_attr_num(element, "startbit"));
  op->size = static_cast<uint8_t>(xml_attr_num(element, "size"));
  op->maybe_reloc = xml_has_attr(element, "maybe-reloc") ? 1 : 0;
  return 1;
}

// The form is handed out only when it is complete; on a 0 *form is null and nothing is left for
// the caller to free.
int dvs_read_instruction(const xml_node *element, dvs_instruction **form) {
  static const struct {
    const char *name;
    uint32_t bit;
  } flags[] = {
      {"supervisor", DVS_INS_SUPERVISOR},
      {"pseudo", DVS_INS_PSEUDO},
      {"prediction", DVS_INS_PREDICTION},
      {"allow-sdaop", DVS_INS_ALLOW_SDAOP},
      {"pexp-required", DVS_INS_PEXP_REQUIRED},
      {"pexp-default", DVS_INS_PEXP_DEFAULT},
      {"generic", DVS_INS_GENERIC},
  };
  *form = nullptr;
  uint32_t pattern = 0;
  // The name and pattern are checked before the allocation, so these two exits have nothing to
  // free.
  if (!xml_has_attr(element, "name") || !xml_has_attr(element, "pattern")) return 0;
  if (!read_pattern(xml_attr(element, "pattern"), &pattern)) return 0;
  dvs_instruction *f = static_cast<dvs_instruction *>(dvs_alloc(sizeof(dvs_instruction)));
  f->mnemonic = upper_copy(xml_attr(element, "name"));
  f->pattern = pattern;
  for (const auto &flag : flags) {
    // The presence of the attribute sets the bit, whatever its value.
    if (xml_has_attr(element, flag.name)) f->flags |= flag.bit;
  }
  if (xml_has_attr(element, "action")) f->action = xml_attr_num(element, "action");
  // Children from last to first, each operand put in front: the list ends in document order.
  for (int i = xml_child_count(element) - 1; i >= 0; i--) {
    const xml_node *c = xml_child(element, i);
    if (!is_named(c, "operand")) continue;
    if (!dvs_read_operand(c, f)) {
      dvs_free_instruction(f);
      return 0;
    }
    // Counts only operands that were read and linked. One failure discards the whole form, so the
    // count matches the list length.
    f->operand_count++;
  }
  *form = f;
  return 1;
}

// All or nothing: one faulty form frees those read before it and leaves *forms null. Children with
// other names are skipped.
int dvs_read_instructions(const xml_node *element, dvs_instruction **forms) {
  *forms = nullptr;
  for (const xml_node *c = element->child; c != nullptr; c = c->next) {
    if (!is_named(c, "instruction")) continue;
    dvs_instruction *f;
    if (!dvs_read_instruction(c, &f)) {
      free_instruction_list(*forms);
      *forms = nullptr;
      return 0;
    }
    f->next = *forms;  // reverse document order
    *forms = f;
  }
  return 1;
}

// Needs name, value and type; checking them before the allocation means a failure leaves nothing
// to free. The name is upper-cased while the type name keeps its spelling.
int dvs_read_register(const xml_node *element, dvs_register **reg) {
  static const char *const required[] = {"name", "value", "type", nullptr};
  static const struct {
    const char *name;
    uint32_t bit;
  } flags[] = {
      {"not-readable", DVS_REG_NOT_READABLE},
      {"not-writeable", DVS_REG_NOT_WRITEABLE},
      {"supervisor", DVS_REG_SUPERVISOR},
      {"generic", DVS_REG_GENERIC},
      {"timebase", DVS_REG_TIMEBASE},
  };
  *reg = nullptr;
  if (!has_all(element, required)) return 0;
  dvs_register *r = static_cast<dvs_register *>(dvs_alloc(sizeof(dvs_register)));
  r->name = upper_copy(xml_attr(element, "name"));
  r->type_name = dvs_strdup(xml_attr(element, "type"));
  r->value = static_cast<uint16_t>(xml_attr_num(element, "value"));
  for (const auto &flag : flags) {
    if (xml_has_attr(element, flag.name)) r->flags |= flag.bit;
  }
  *reg = r;
  return 1;
}

// Works like dvs_read_instructions, but links through next_by_name: a faulty register discards the
// whole list of this element.
int dvs_read_registers(const xml_node *element, dvs_register **registers) {
  *registers = nullptr;
  for (const xml_node *c = element->child; c != nullptr; c = c->next) {
    if (!is_named(c, "register")) continue;
    dvs_register *r;
    if (!dvs_read_register(c, &r)) {
      free_register_list(*registers);
      *registers = nullptr;
      return 0;
    }
    r->next_by_name = *registers;  // reverse document order
    *registers = r;
  }
  return 1;
}

// --- Loading -----------------------------------------------------------------------------

int dvs_load_file(dvs_variant *variant, const char *path, int top, int with_instructions,
                  int need_identification, int no_float, int probe) {
  if (dvs_note_file(path)) return 1;  // read once per load; this also ends cycles
  xml_node *root = xml_parse_file(path);
  if (root == nullptr) return 0;
  if (!is_named(root, "dvs")) {
    // Clearing the identification makes a query that needs one return null, even when the wrong
    // root is in a required file and the top file was identified.
    replace_string(&variant->ident_name, nullptr);
    return 0;
  }
  const xml_node *version = nullptr, *defaults = nullptr, *hierarchy = nullptr;
  const xml_node *instructions = nullptr, *registers = nullptr;
  // The sections are collected first and then handled in a fixed order, whatever their order in
  // the file. If a section occurs twice, the last one is used.
  for (const xml_node *c = root->child; c != nullptr; c = c->next) {
    if (is_named(c, "version")) version = c;
    else if (is_named(c, "defaults")) defaults = c;
    else if (is_named(c, "hierarchy")) hierarchy = c;
    else if (is_named(c, "instructions")) instructions = c;
    else if (is_named(c, "registers")) registers = c;
  }
  if (top && version != nullptr) dvs_read_version(variant, version);

  char *special_type = nullptr;  // points into the parse tree, which is never released
  uint32_t special_mask = 0;
  int has_special = 0;
  bool defaults_ok = true;
  if (defaults != nullptr &&
      !dvs_read_defaults(variant, defaults, top, &special_type, &special_mask, &has_special)) {
    // Bad defaults are reported, not fatal: should the hook return, loading goes on with the other
    // sections, and the two early exits below are skipped.
    dvs_bad_data(path);
    defaults_ok = false;
  }
  if (defaults_ok) {
    if (top && need_identification && !probe && variant->ident_name == nullptr) return 0;
    // With no_float a file marked special for "float" is left out with its hierarchy, instructions
    // and registers. It still counts as a success, so the file requiring it carries on. Its other
    // defaults have already been taken.
    if (no_float && has_special && std::strcmp(special_type, "float") == 0) return 1;
  }

  bool read_hierarchy = true;
  // Without need_identification and outside a probe, a read with instructions takes this file
  // alone. A read without them stops if the identification is complete, and otherwise searches the
  // hierarchy for what is missing.
  if (!need_identification && !probe) {
    if (with_instructions) read_hierarchy = false;
    else if (identification_known(variant)) return 1;
  }
  int same_as = 0;
  // A failure here is reported, but this file's own instructions and registers are still read
  // afterwards.
  if (read_hierarchy && hierarchy != nullptr &&
      !dvs_read_hierarchy(variant, hierarchy, with_instructions, &same_as, no_float, probe)) {
    dvs_bad_data(path);
  }
  if (!with_instructions) return 1;

  if (instructions != nullptr) {
    dvs_instruction *forms = nullptr;
    // A "same-as" file takes its contents from the other variant, so instructions of its own are
    // reported and ignored. The same holds for registers below.
    if (same_as) {
      dvs_bad_data(path);
    } else if (!dvs_read_instructions(instructions, &forms)) {
      dvs_bad_data(path);
    } else if (forms != nullptr) {
      dvs_instruction *last = forms;
      // Stamps each form with this file's mask, 0 when it has no "is-special", and finds the tail
      // for the splice in the same pass.
      for (dvs_instruction *f = forms; f != nullptr; f = f->next) {
        f->special_mask = special_mask;
        last = f;
      }
      // Puts this file's forms in front of those from its hierarchy, which are already in the
      // list. If the top file holds A, B and requires a file with C, D, the list is first D, C and
      // then B, A, D, C, so a search from the head meets the top file's forms first.
      last->next = variant->instructions;
      variant->instructions = forms;
    }
  }
  if (registers != nullptr) {
    dvs_register *regs = nullptr;
    if (same_as) {
      dvs_bad_data(path);
    } else if (!dvs_read_registers(registers, &regs)) {
      dvs_bad_data(path);
    } else if (regs != nullptr) {
      dvs_register *last = regs;
      while (last->next_by_name != nullptr) last = last->next_by_name;
      // The same splice as for instructions, so this file's registers come before those of the
      // files it requires.
      last->next_by_name = variant->registers;
      variant->registers = regs;
    }
  }
  return 1;
}

void dvs_load_variant(dvs_variant *variant, int with_instructions, int need_identification,
                      int no_float, int probe) {
  // Must come first: paths noted by an earlier load would make dvs_load_file return 1 without
  // reading anything.
  dvs_forget_files();
  int ok = dvs_load_file(variant, reader.top_file, 1, with_instructions, need_identification,
                         no_float, probe);
  // Runs before the check below, which also demands a name; a variant asked for without one may
  // take it from its identification.
  if (ok && variant->name == nullptr && variant->ident_name != nullptr)
    variant->name = dvs_strdup(variant->ident_name);
  if (need_identification && !probe &&
      (variant->name == nullptr || variant->ident_name == nullptr ||
       variant->command_file == nullptr || variant->data_bus == 0)) {
    // A null ident_name is the failure signal: this function returns nothing, and
    // dvs_query_variant tests that field when identification is needed.
    replace_string(&variant->ident_name, nullptr);
    return;
  }
  // The descriptor gets its own copy because dvs_release_variant frees it, while the reader keeps
  // its word for later loads. With no family stored the copy is "".
  replace_string(&variant->family, dvs_strdup(reader.family));
}

// Released with the descriptor by the query.
void dvs_free_variant_lists(dvs_variant *variant) {
  // Each list head is set to null after freeing, so a second call finds nothing to free.
  free_instruction_list(variant->instructions);
  variant->instructions = nullptr;
  free_register_list(variant->registers);
  variant->registers = nullptr;
  while (variant->hierarchy != nullptr) {
    dvs_hierarchy_entry *next = variant->hierarchy->next;
    std::free(variant->hierarchy->name);
    std::free(variant->hierarchy);
    variant->hierarchy = next;
  }
}
