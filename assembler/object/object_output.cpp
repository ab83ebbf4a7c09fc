// The object file of a run: layout (null, ".strtab" for section and symbol names, ".symtab",
// the emitted sections in section-number order, then one ".rela" section per relocated
// section in the order of first relocation) and the symbol order (file symbol, section
// symbols, locals, absolute locals, undefined/external/common, globals).
#include "assembler/object/object_output.h"

#include "assembler/frame/asm_state.h"
#include "assembler/object/elf_writer.h"
#include "assembler/frame/messages.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

#include <cstring>
#include <vector>

// Builds one ELF32 object in the shared state `obj` through the ELF writer. obj_begin creates the
// tables and sections and gives each collected symbol its index, so relocations can name symbols
// before their entries exist. During pass 2, obj_section_data, obj_skip and obj_add_reloc send
// contents and relocations, tracking a position per section. obj_finish then writes the collected
// symbols in the order in which they were numbered, pads the sections and has the file written.
// Writer results go through elf_check, which gives up the object on a failure.
std::string obj_file_name;

namespace {

struct SectionOut {
    int elf_index = 0;         // 0: not emitted
    uint32_t output = 0;       // bytes sent so far
    uint32_t expected = 0;     // where the next contiguous byte belongs
};

// Replaced as a whole by object_output_reset and obj_begin, so nothing carries over from one
// object to the next.
struct ObjectState {
    bool active = false;
    bool little = false;
    int strtab = 0;
    int symtab = 0;
    uint32_t counter = 0;  // the last symbol index given out
    // Filled by classify in symbol-table walk order. obj_begin numbers these four lists and
    // obj_finish writes them, and both must visit them in the same order.
    std::vector<asm_symbol *> locals, absolute_locals, externals, globals;
    std::vector<std::pair<int, int>> rela;  // {target ELF index, its relocation section}
    std::vector<int> elf_of_symbol;         // section symbol index -> ELF index
    std::vector<SectionOut> sections;       // by assembler section number
    // The section the last seek was for; -1 makes select_section seek before the next write.
    int last_section = -1;
    bool positions_set = false;
};
ObjectState obj;

const uint32_t FILL_WORD = 0x48000004u;

bool emitted(const asm_section *sec) { return sec && sec->used && !sec->dropped && sec->real; }

// The section of a symbol of kind 1..200 when it is written with the object.
asm_section *written_section(const asm_symbol *s) {
    if (s->kind < 1 || s->kind > MAX_SECTIONS) return nullptr;
    asm_section *sec = section_by_number(s->kind);
    if (!emitted(sec) || sec->type == SECTION_TYPE_NONLOADABLE) return nullptr;
    return sec;
}

const char *object_name(const asm_symbol *s) { return s->external_name ? s->external_name : s->name; }

bool starts_digit(const char *name, const char *prefix) {
    size_t n = strlen(prefix);
    return strncmp(name, prefix, n) == 0 && name[n] >= '0' && name[n] <= '9';
}

// Puts a symbol on at most one list; a symbol that lands on none gets no index in obj_begin and no
// entry in obj_finish.
void classify(asm_symbol *s) {
    uint32_t f = s->flags;
    bool defined = f & SF_DEFINED, global = f & SF_GLOBAL, external = f & SF_EXTERNAL,
         set = f & SF_SET, common = f & SF_COMMON;
    if (s->kind == SYM_ABSOLUTE && defined) {
        if (!global && !set && !external) {
            obj.absolute_locals.push_back(s);
            return;
        }
        // An external symbol with value 0 that is not common is a plain reference. One that is
        // also global with a nonzero value joins the same list, where write_symbol makes it a
        // common entry if SF_COMMON is set.
        if (external && !set && ((s->value == 0 && !common) || (global && s->value != 0))) {
            obj.externals.push_back(s);
            return;
        }
        // Common storage that is not global is kept with the locals, so it gets local binding.
        if (external && common && !global && !set) obj.locals.push_back(s);
        return;
    }
    if (!defined) {
        // Other undefined symbols are left out; only those used by a section operator need an
        // entry.
        if (f & (SF_SIZEOF | SF_STARTOF | SF_SECTION_OP)) obj.externals.push_back(s);
        return;
    }
    if (external || !written_section(s)) return;
    if (global) {
        obj.globals.push_back(s);
    } else if (!set && (g_asm.flags[FLAG_K] || !is_compiler_label(object_name(s)))) {
        obj.locals.push_back(s);
    }
}

long name_offset(const asm_symbol *s) {
    long off = elf_add_string(obj.strtab, object_name(s));
    elf_check(off);
    return off;
}

void write_symbol(asm_symbol *s, int binding) {
    long name = name_offset(s);
    long r;
    bool external = s->kind == SYM_ABSOLUTE && (s->flags & SF_EXTERNAL);
    // References without storage here become untyped entries in section index 0, the ELF mark for
    // undefined.
    if (!(s->flags & SF_DEFINED) || (external && (s->value == 0 || !(s->flags & SF_COMMON)))) {
        r = elf_add_symbol(obj.symtab, static_cast<uint32_t>(name), 0, 0, 0, binding, 0);
    } else if (external) {
        // An ELF common entry (0xFFF2) carries its alignment in the value field and its length in
        // the size field. The length is taken from s->value, and a zero aux means an alignment of
        // 4.
        uint32_t align = static_cast<uint32_t>(s->aux) ? static_cast<uint32_t>(s->aux) : 4u;
        r = elf_add_symbol(obj.symtab, static_cast<uint32_t>(name), 0xFFF2, align, s->value,
                           binding, 1);
    } else if (s->kind == SYM_ABSOLUTE || !written_section(s)) {
        // 0xFFF1 is the ELF index for absolute values, which belong to no section.
        r = elf_add_symbol(obj.symtab, static_cast<uint32_t>(name), 0xFFF1, s->value, 0, binding, 0);
    } else {
        // Type 2 is a function and type 1 a data object in ELF.
        int type = sym_data_type(s) == SYM_TYPE_CODE ? 2 : 1;
        r = elf_add_symbol(obj.symtab, static_cast<uint32_t>(name),
                           static_cast<uint32_t>(obj.sections[s->kind].elf_index), s->value, s->size,
                           binding, type);
    }
    elf_check(r);
}

// Seeks only when the section changes, since consecutive writes to one section continue where the
// last one ended. Code that moves `output` without writing must set last_section to -1.
void select_section(int section) {
    if (obj.last_section == section) return;
    obj.last_section = section;
    elf_check(elf_seek(obj.sections[section].elf_index, obj.sections[section].output, 0));
}

void write_bytes(int section, const void *bytes, uint32_t count) {
    SectionOut &out = obj.sections[section];
    elf_check(elf_write(out.elf_index, bytes, count));
    out.output += count;
    out.expected += count;
}

void set_positions() {
    if (obj.positions_set) return;
    obj.positions_set = true;
    for (SectionOut &out : obj.sections) out.output = out.expected = 0;
}

}  // namespace

// Matches fixed names, prefixes, and prefixes that must be followed by a digit: "LS.12" is a
// compiler label, "LS.x" is not. "L..VS." needs its own entry because "L.." accepts only a digit
// next. "CLRET." needs at least one more character.
bool is_compiler_label(const char *n) {
    static const char *const exact[] = {"CLDATA.", "CLRDATA.", "CONSTDATA.", "STRINGDATA.",
                                        "SDATA.", "SDATA2.", "__KVDCPP", "__KVDJAVA"};
    for (const char *e : exact)
        if (strcmp(n, e) == 0) return true;
    if (strncmp(n, "..L", 3) == 0 || strncmp(n, "..d", 3) == 0 || strncmp(n, "..t", 3) == 0) return true;
    if (strncmp(n, "CLRET.", 6) == 0 && n[6] != '\0') return true;
    static const char *const numbered[] = {"Nst.", "LS.", "LV.", "L..", "L..VS.", "L..LB.", "LCSW."};
    for (const char *p : numbered)
        if (starts_digit(n, p)) return true;
    return false;
}

// Collects the digits from the lowest up and then reverses them: 305 is gathered as 5, 0, 3 and
// stored as "305", with result 3. The do loop makes 0 yield one digit, and ten places hold the
// largest 32-bit value.
int utoa_dec(uint32_t number, char *buffer) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number);
    for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
    return n;
}

void elf_check(long code) {
    // A read that hits the end is not fatal, and neither are values below the last defined code.
    if (code >= 0 || code < -24 || code == ELF_E_READ_END) return;
    int n;
    switch (code) {
    case ELF_E_BINDING: n = 3; break;
    case ELF_E_SYMBOL_TYPE: n = 4; break;
    case ELF_E_ORDER: n = 5; break;
    case ELF_E_RELOC_TYPE: n = 6; break;
    case ELF_E_NO_SECTION: n = 7; break;
    case ELF_E_EXISTS: n = 8; break;
    case ELF_E_STRING_LONG: n = 9; break;
    case ELF_E_WRITE: n = 1; break;
    case ELF_E_NOMEM: n = 2; break;
    default: n = 0; break;
    }
    // The writer is released and the object made inactive before the message, so later output
    // calls return at once.
    elf_abandon();
    obj.active = false;
    fatal_object_error(n);
}

void object_output_reset() {
    elf_abandon();
    obj = ObjectState();
    obj_file_name.clear();
}

bool obj_active() { return obj.active; }

void obj_begin(FILE *file, bool little_endian) {
    obj = ObjectState();
    obj.little = little_endian;
    obj.sections.assign(MAX_SECTIONS + 1, SectionOut());
    // Section symbols follow the file symbol, so their indices start at 2 and reach at most
    // MAX_SECTIONS + 1.
    obj.elf_of_symbol.assign(MAX_SECTIONS + 3, 0);
    // Class 1 is 32-bit and machine 20 is PowerPC.
    int strtab = elf_begin(file, 1, 20, ".strtab", little_endian ? 1 : 2);
    elf_check(strtab);
    obj.active = true;
    obj.strtab = strtab;
    obj.symtab = elf_new_section(".symtab", ELF_SHT_SYMTAB, 0, 0, 0, 4, static_cast<uint32_t>(strtab), 0, 16);
    elf_check(obj.symtab);
    const std::string &file_symbol = obj_file_name.empty() ? g_asm.source_name : obj_file_name;
    long name = elf_add_string(strtab, file_symbol.c_str());
    elf_check(name);
    // Type 4 marks the file symbol. It takes index 1, after the null entry that ELF reserves,
    // hence the counter's start value.
    elf_check(elf_add_symbol(obj.symtab, static_cast<uint32_t>(name), 0xFFF1, 0, 0, 0, 4));
    obj.counter = 1;

    for (int i = 1; i <= section_count(); ++i) {
        asm_section *sec = section_by_number(i);
        if (!emitted(sec)) continue;
        // A nonloadable section gets no flags at all, whatever its write and execute attributes
        // are.
        bool loadable = sec->type != SECTION_TYPE_NONLOADABLE;
        uint32_t flags = 0;
        if (loadable) {
            flags = ELF_SHF_ALLOC;
            if (sec->attributes & SECT_W) flags |= ELF_SHF_WRITE;
            if (sec->attributes & SECT_X) flags |= ELF_SHF_EXECINSTR;
        }
        uint32_t type = (sec->attributes & SECT_A) ? ELF_SHT_PROGBITS : ELF_SHT_NOBITS;
        const char *sname = sec->symbol ? sec->symbol->name : sec->name.c_str();
        int index = elf_new_section(sname, type, flags, 0, sec->highest, sec->alignment, 0, 0, 0);
        elf_check(index);
        long soff = elf_add_string(strtab, sname);
        elf_check(soff);
        // Section symbols (type 3) are written now rather than in obj_finish, because
        // obj_add_reloc reads them back to name relocation sections.
        elf_check(elf_add_symbol(obj.symtab, static_cast<uint32_t>(soff), static_cast<uint32_t>(index), 0,
                                 sec->highest, 0, 3));
        ++obj.counter;
        sec->object_index = static_cast<uint8_t>(obj.counter);
        if (sec->symbol) sec->symbol->object_index = obj.counter;
        obj.sections[i].elf_index = index;
        obj.elf_of_symbol[obj.counter] = index;
    }

    // Numbers the remaining symbols ahead of writing them. With three emitted sections the counter
    // stands at 4, so the first local gets index 5. Both local lists come before the externals and
    // globals because ELF wants local bindings first.
    for (asm_symbol *s = sym_next(nullptr); s; s = sym_next(s)) classify(s);
    for (auto *list : {&obj.locals, &obj.absolute_locals, &obj.externals, &obj.globals})
        for (asm_symbol *s : *list) s->object_index = ++obj.counter;
}

void obj_section_data(const uint8_t *bytes, uint32_t count, int section, bool zero_fill) {
    if (!obj.active || section < 1 || section > MAX_SECTIONS) return;
    asm_section *sec = section_by_number(section);
    SectionOut &out = obj.sections[section];
    if (!sec || out.elf_index == 0 || elf_section_type(out.elf_index) == ELF_SHT_NOBITS) return;
    set_positions();
    select_section(section);
    if (bytes) {
        // Closes a gap left by an earlier move of the location: with `expected` at 6 and the
        // location at 8, two zero bytes go out before the data.
        if (zero_fill && out.expected < sec->location) write_bytes(section, nullptr, sec->location - out.expected);
        write_bytes(section, bytes, count);
        return;
    }
    uint32_t size = sec->highest;
    // Aligns the position first, so that the fill pattern below starts on a word boundary. With
    // output 5 and size 4110, three zeros reach 8, then one buffer of 4096 and a last piece of 6
    // bytes follow.
    while (out.output < size && out.output % 4 != 0) {
        uint8_t zero = 0;
        write_bytes(section, &zero, 1);
    }
    // Whole words from here on, written a buffer at a time.
    uint8_t fill[4096];
    // Lays the fill word out in the object's byte order: 48 00 00 04 for big-endian, 04 00 00 48
    // for little-endian. Other sections are filled with zeros.
    for (size_t i = 0; i < sizeof fill; ++i)
        fill[i] = (sec->attributes & SECT_X)
                      ? static_cast<uint8_t>(FILL_WORD >> (obj.little ? 8 * (i % 4) : 8 * (3 - i % 4)))
                      : 0;
    while (out.output < size) {
        uint32_t n = size - out.output;
        write_bytes(section, fill, n < sizeof fill ? n : static_cast<uint32_t>(sizeof fill));
    }
}

void obj_skip(int section, uint32_t count, bool backwards) {
    if (!obj.active || section < 1 || section > MAX_SECTIONS) return;
    SectionOut &out = obj.sections[section];
    if (out.elf_index == 0) return;
    set_positions();
    asm_section *sec = section_by_number(section);
    if (backwards) {
        out.output -= count;
        // The test takes the location as already including `count`. Moved by 16 to 32 with
        // `expected` at 16, both positions advance to 32. With `expected` at 8 a gap is still
        // open, so nothing moves and a later zero-filling write covers the whole distance.
        out.expected -= count;
    } else if (sec && sec->location - count <= out.expected) {
        out.output += count;
        out.expected += count;
    } else {
        return;
    }
    obj.last_section = -1;  // the next write seeks again
}

void obj_add_reloc(uint32_t target_symbol, uint32_t offset, uint32_t symbol, int type,
                   uint32_t addend) {
    if (!obj.active) return;
    int target = target_symbol < obj.elf_of_symbol.size() ? obj.elf_of_symbol[target_symbol] : 0;
    // An index that belongs to no emitted section is reported as a missing section.
    if (target == 0) elf_check(ELF_E_NO_SECTION);
    int relsec = 0;
    for (const auto &pair : obj.rela)
        if (pair.first == target) relsec = pair.second;
    // The first relocation against a section creates its relocation section. The name comes from
    // the section symbol's entry and the string table, so ".text" gives ".rela.text". The new
    // section links to the symbol table, and its info field names the section it applies to.
    if (relsec == 0) {
        ElfSymbolEntry entry;
        elf_check(elf_seek(obj.symtab, target_symbol, 0));
        elf_check(elf_read_symbol(obj.symtab, entry));
        char name[ELF_BLOCK_SIZE];
        elf_check(elf_seek(obj.strtab, entry.name, 0));
        elf_check(elf_read_string(obj.strtab, name, sizeof name));
        std::string rela_name = std::string(".rela") + name;
        relsec = elf_new_section(rela_name.c_str(), ELF_SHT_RELA, 0, 0, 0, 4,
                                 static_cast<uint32_t>(obj.symtab), static_cast<uint32_t>(target), 12);
        elf_check(relsec);
        obj.rela.emplace_back(target, relsec);
        obj.last_section = -1;
    }
    elf_check(elf_add_reloc(relsec, offset, symbol, static_cast<uint32_t>(type), addend));
}

void obj_finish() {
    if (!obj.active) return;
    // Must follow the numbering order of obj_begin, or relocations already added would point at
    // the wrong symbols.
    for (asm_symbol *s : obj.locals) write_symbol(s, 0);
    for (asm_symbol *s : obj.absolute_locals) write_symbol(s, 0);
    for (asm_symbol *s : obj.externals) write_symbol(s, 1);
    for (asm_symbol *s : obj.globals) write_symbol(s, 1);
    for (int i = 1; i <= section_count(); ++i) {
        asm_section *sec = section_by_number(i);
        // Padding has to happen while the object is still active, since obj_section_data does
        // nothing afterwards.
        if (emitted(sec) && (sec->attributes & SECT_A)) obj_section_data(nullptr, 0, i, false);
    }
    obj.active = false;
    elf_check(elf_write_file());
}
