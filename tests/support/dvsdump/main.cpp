// dvsdump: shows what the description layer reads. "dvsdump NAME" queries a variant as the
// driver does and prints its descriptor; "dvsdump -i NAME[/f|/nf]" installs it as the assembler
// does and prints every form and register; "dvsdump -x FILE..." prints the markup trees.
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/query.h"
#include "dvs/reader.h"
#include "dvs/xml.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Host hooks of this tool: one line naming the problem, status 2.
void dvs_no_memory() {
  std::fprintf(stderr, "dvsdump: out of memory\n");
  std::exit(2);
}

void dvs_bad_data(const char *path) {
  std::fprintf(stderr, "dvsdump: bad description file %s\n", path ? path : "(none)");
  std::exit(2);
}

void fatal_msg(int code) {
  if (code == 772) {
    std::printf("no variant found\n");
    std::exit(1);
  }
  std::fprintf(stderr, "dvsdump: fatal message %d\n", code);
  std::exit(2);
}

static void print_descriptor(const dvs_variant *v) {
  auto text = [](const char *s) { return s ? s : "(none)"; };
  std::printf("name: %s\n", text(v->name));
  std::printf("identification name: %s\n", text(v->ident_name));
  std::printf("identification value: 0x%x\n", static_cast<unsigned>(v->ident_value));
  std::printf("version: %s\n", text(v->version));
  std::printf("command file: %s\n", text(v->command_file));
  std::printf("data bus: %d\n", v->data_bus);
  std::printf("has float: %d\n", v->has_float);
  std::printf("spe fpu: %d\n", v->spe_fpu);
  std::printf("special mask: 0x%x\n", static_cast<unsigned>(v->special_mask));
}

// Mnemonics sorted by name, forms in table order; registers by name, then value.
static void print_tables() {
  std::vector<const dvs_mnemonic *> mnemonics;
  for (const dvs_mnemonic *m : dvs_mnemonic_table)
    for (; m != nullptr; m = m->next) mnemonics.push_back(m);
  std::sort(mnemonics.begin(), mnemonics.end(), [](const dvs_mnemonic *a, const dvs_mnemonic *b) {
    return std::strcmp(a->name, b->name) < 0;
  });
  for (const dvs_mnemonic *m : mnemonics) {
    for (const dvs_instruction *f = m->forms; f != nullptr; f = f->next) {
      std::printf("form: %s %u 0x%08x action %d flags 0x%x", m->name, f->operand_count,
                  static_cast<unsigned>(f->pattern), static_cast<int>(f->action),
                  static_cast<unsigned>(f->flags));
      for (const dvs_operand *op = f->operands; op != nullptr; op = op->next)
        std::printf(" [%u %u %u %u]", op->type_code, op->start_bit, op->size, op->maybe_reloc);
      std::printf("\n");
    }
  }
  std::vector<const dvs_register *> registers;
  for (const dvs_register *r : dvs_register_names)
    for (; r != nullptr; r = r->next_by_name) registers.push_back(r);
  std::stable_sort(registers.begin(), registers.end(),
                   [](const dvs_register *a, const dvs_register *b) {
                     int c = std::strcmp(a->name, b->name);
                     return c != 0 ? c < 0 : a->value < b->value;
                   });
  for (const dvs_register *r : registers)
    std::printf("register: %s %u type %u flags 0x%x\n", r->name, r->value, r->type_code,
                static_cast<unsigned>(r->flags));
}

// One line per element and per attribute, indented by depth; the differential test prints
// Python's tree the same way.
static void print_tree(const xml_node *e, int depth) {
  for (; e != nullptr; e = e->next) {
    std::printf("%*s<%s>\n", depth * 2, "", e->tag);
    for (const xml_attribute *a = e->attrs; a != nullptr; a = a->next)
      std::printf("%*s@%s=%s\n", depth * 2 + 2, "", a->name, a->value);
    print_tree(e->child, depth + 1);
  }
}

static int usage() {
  std::fprintf(stderr, "usage: dvsdump NAME | dvsdump -i NAME[/f|/nf] | dvsdump -x FILE...\n");
  return 2;
}

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "-x") == 0) {
    for (int i = 2; i < argc; i++) {
      const xml_node *root = xml_parse_file(argv[i]);
      if (argc > 3) std::printf("== %s\n", argv[i]);
      if (root == nullptr) std::printf("cannot open %s\n", argv[i]);
      print_tree(root, 0);
    }
    return 0;
  }
  bool install = argc == 3 && std::strcmp(argv[1], "-i") == 0;
  if (!install && argc != 2) return usage();
  const char *name = argv[argc - 1];

  dvs_init("ppc", argv[0]);
  if (!install) {
    const dvs_variant *v = dvs_query_variant(name, 0, 1, 1, 0);
    if (v == nullptr) {
      std::printf("no variant found: %s\n", name);
      return 1;
    }
    print_descriptor(v);
    return 0;
  }

  // As the assembler's processor selection: lower case, an optional "/f" or "/nf".
  std::string selected = name;
  for (char &c : selected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t slash = selected.find('/');
  if (slash != std::string::npos) {
    std::string suffix = selected.substr(slash + 1);
    if (suffix == "f") dvs_set_float_wanted(1);
    else if (suffix == "nf") dvs_set_no_float(1);
    else return usage();
    selected.erase(slash);
  }
  dvs_clear_tables();
  dvs_set_selected_variant(selected.empty() ? nullptr : selected.c_str());
  install_cpu_variant();
  std::printf("selected: %s\n", dvs_install.selected_name);
  std::printf("processor flags: 0x%x\n", static_cast<unsigned>(dvs_install.proc_flags));
  std::printf("maximum data alignment: %d\n", dvs_install.max_data_align);
  print_tables();
  return 0;
}
