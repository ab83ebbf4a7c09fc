// Install of a processor variant: its registers and instruction forms move from the descriptor
// into the assembler's tables. A form met first wins over a later one with the same mnemonic
// and operand count; registers go in front of their chains. Also the assembler's install state.
#include "dvs/iset/install.h"

#include "dvs/iset/tables.h"
#include "dvs/query.h"
#include "dvs/reader.h"

#include <cstdlib>

dvs_install_state dvs_install;

void dvs_install_reset() {
  std::free(dvs_install.selected_name);
  dvs_install = dvs_install_state{};
}

void dvs_set_selected_variant(const char *name) {
  std::free(dvs_install.selected_name);
  dvs_install.selected_name = name ? dvs_strdup(name) : nullptr;
}

void dvs_set_float_wanted(int on) { dvs_install.float_wanted = on; }
void dvs_set_no_float(int on) { dvs_install.no_float = on; }
void dvs_set_selftest_mode(int mode) { dvs_install.selftest_mode = mode; }

int dvs_need_identification() {
  return dvs_install.selftest_mode == 1 || dvs_install.selftest_mode == 2 ? 0 : 1;
}

// Each record stays on the descriptor's list until it is entered, so a fatal message that
// unwinds (as the tests' stand-in does) leaves nothing unowned.
static void install_registers(dvs_variant *v) {
  while (dvs_register *r = v->registers) {
    r->type_code = static_cast<uint8_t>(operand_type_code(r->type_name));
    bool usable = true;
    if (r->type_code == 0) {
      fatal_msg(771);
      usable = false;
    } else if (r->value >= DVS_REGISTER_NUMBERS) {
      // The number table has no entry for it: the description is refused.
      dvs_bad_data(dvs_top_file());
      usable = false;
    }
    v->registers = r->next_by_name;
    if (!usable) {
      dvs_free_register(r);
      continue;
    }
    int bucket = dvs_hash(r->name);
    r->next_by_name = dvs_register_names[bucket];
    dvs_register_names[bucket] = r;
    r->next_by_number = dvs_register_numbers[r->value];
    dvs_register_numbers[r->value] = r;
  }
}

static void install_forms(dvs_variant *v) {
  dvs_instruction *f = v->instructions;
  v->instructions = nullptr;
  while (f != nullptr) {
    dvs_instruction *next = f->next;
    f->next = nullptr;
    dvs_mnemonic *m = enter_mnemonic(f->mnemonic);
    dvs_instruction **tail = &m->forms;
    bool duplicate = false;
    for (; *tail != nullptr; tail = &(*tail)->next) {
      if ((*tail)->operand_count == f->operand_count) duplicate = true;
    }
    if (duplicate) {
      dvs_free_instruction(f);
    } else {
      for (dvs_operand *op = f->operands; op != nullptr; op = op->next)
        op->type_code = static_cast<uint8_t>(operand_type_code(op->type_name));
      *tail = f;
    }
    f = next;
  }
}

dvs_variant *install_variant(const char *name) {
  dvs_variant *v = dvs_get_variant(name, dvs_need_identification(), dvs_install.no_float);
  if (v == nullptr) {
    fatal_msg(772);
    return nullptr;
  }
  install_registers(v);
  install_forms(v);
  return v;
}

void install_cpu_variant() {
  dvs_variant *v = install_variant(dvs_install.selected_name);
  if (v == nullptr) return;
  dvs_install.proc_flags = v->ident_value;
  dvs_install.installed = 1;
  dvs_install.max_data_align = v->data_bus / 8;
  if (dvs_install.selected_name == nullptr) dvs_install.selected_name = dvs_strdup(v->name);
  if (dvs_install.float_wanted) install_variant("float");
}
