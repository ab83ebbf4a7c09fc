// The assembler's instruction-set tables: the mnemonic and register-name hash tables and the
// register-number table, with their lookups. New entries go in front of their chains, so a
// lookup meets the last-entered record first.
#include "dvs/iset/tables.h"

#include "dvs/reader.h"

#include <cstdlib>
#include <cstring>

dvs_mnemonic *dvs_mnemonic_table[DVS_HASH_BUCKETS];
dvs_register *dvs_register_names[DVS_HASH_BUCKETS];
dvs_register *dvs_register_numbers[DVS_REGISTER_NUMBERS];

// Bytes count as signed 8-bit values; unsigned arithmetic gives the 32-bit wrap-around.
int dvs_hash(const char *name) {
  uint32_t n = static_cast<uint32_t>(std::strlen(name));
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i])));
    sum += (n - i) * c + i;
    sum += (c + 1u) * i;
  }
  return static_cast<int>((17u * sum) % DVS_HASH_BUCKETS);
}

namespace {

// A second index of the mnemonics for the lookups of every statement: open addressing on a
// strong hash of the name, so a lookup costs one hash and usually one comparison instead of a
// walk along a chain of the 253-bucket table. It always holds exactly the table's entries.
struct MnemonicIndex {
  dvs_mnemonic **slots = nullptr;
  uint32_t mask = 0;  // slot count - 1; no slots before the first entry
  uint32_t count = 0;
};
MnemonicIndex mnemonic_index;

uint32_t name_hash(const char *name) {
  uint32_t h = 2166136261u;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

void index_insert(dvs_mnemonic **slots, uint32_t mask, dvs_mnemonic *m) {
  uint32_t i = name_hash(m->name) & mask;
  while (slots[i] != nullptr) i = (i + 1) & mask;
  slots[i] = m;
}

void index_add(dvs_mnemonic *m) {
  MnemonicIndex &x = mnemonic_index;
  if (2 * (x.count + 1) > x.mask + 1) {
    uint32_t size = x.mask ? 2 * (x.mask + 1) : 1024;
    auto **slots = static_cast<dvs_mnemonic **>(dvs_alloc(size * sizeof(dvs_mnemonic *)));
    for (uint32_t i = 0; x.mask && i <= x.mask; ++i)
      if (x.slots[i] != nullptr) index_insert(slots, size - 1, x.slots[i]);
    std::free(x.slots);
    x.slots = slots;
    x.mask = size - 1;
  }
  index_insert(x.slots, x.mask, m);
  ++x.count;
}

void index_clear() {
  std::free(mnemonic_index.slots);
  mnemonic_index = MnemonicIndex();
}

}  // namespace

void dvs_clear_tables() {
  index_clear();
  std::memset(dvs_mnemonic_table, 0, sizeof dvs_mnemonic_table);
  std::memset(dvs_register_names, 0, sizeof dvs_register_names);
  std::memset(dvs_register_numbers, 0, sizeof dvs_register_numbers);
}

// Every installed register sits on exactly one name chain, every form on one mnemonic.
void dvs_free_tables() {
  for (dvs_mnemonic *m : dvs_mnemonic_table) {
    while (m != nullptr) {
      dvs_mnemonic *next = m->next;
      while (dvs_instruction *f = m->forms) {
        m->forms = f->next;
        dvs_free_instruction(f);
      }
      std::free(m->name);
      std::free(m);
      m = next;
    }
  }
  for (dvs_register *r : dvs_register_names) {
    while (r != nullptr) {
      dvs_register *next = r->next_by_name;
      dvs_free_register(r);
      r = next;
    }
  }
  dvs_clear_tables();
}

dvs_mnemonic *find_mnemonic(const char *name) {
  const MnemonicIndex &x = mnemonic_index;
  if (x.mask == 0) return nullptr;
  for (uint32_t i = name_hash(name) & x.mask; x.slots[i] != nullptr; i = (i + 1) & x.mask) {
    if (std::strcmp(x.slots[i]->name, name) == 0) return x.slots[i];
  }
  return nullptr;
}

dvs_mnemonic *enter_mnemonic(const char *name) {
  dvs_mnemonic *m = find_mnemonic(name);
  if (m != nullptr) return m;
  m = static_cast<dvs_mnemonic *>(dvs_alloc(sizeof(dvs_mnemonic)));
  m->name = dvs_strdup(name);
  int bucket = dvs_hash(name);
  m->next = dvs_mnemonic_table[bucket];
  dvs_mnemonic_table[bucket] = m;
  index_add(m);
  return m;
}

dvs_register *find_register_name(const char *name) {
  for (dvs_register *r = dvs_register_names[dvs_hash(name)]; r != nullptr; r = r->next_by_name) {
    if (std::strcmp(r->name, name) == 0) return r;
  }
  return nullptr;
}

dvs_register *find_register_number(uint32_t number) {
  return number < DVS_REGISTER_NUMBERS ? dvs_register_numbers[number] : nullptr;
}

dvs_register *find_register_operand(uint32_t number, int written_as_name, int type_code,
                                    int for_reading) {
  dvs_register *r = find_register_number(number);
  while (r != nullptr && r->type_code != type_code) r = r->next_by_number;
  if (r == nullptr) return nullptr;
  uint32_t forbidden = for_reading ? DVS_REG_NOT_READABLE : DVS_REG_NOT_WRITEABLE;
  if (!written_as_name) return (r->flags & forbidden) ? nullptr : r;
  // By name: prefer a record usable outside supervisor mode.
  dvs_register *first_supervisor = nullptr;
  for (dvs_register *s = dvs_register_names[dvs_hash(r->name)]; s != nullptr; s = s->next_by_name) {
    if (std::strcmp(s->name, r->name) != 0 || s->type_code != type_code || (s->flags & forbidden))
      continue;
    if (!(s->flags & DVS_REG_SUPERVISOR)) return s;
    if (first_supervisor == nullptr) first_supervisor = s;
  }
  return first_supervisor;
}

int is_timebase_register(uint32_t number) {
  dvs_register *r = find_register_number(number);
  return r != nullptr && (r->flags & DVS_REG_TIMEBASE) ? 1 : 0;
}
