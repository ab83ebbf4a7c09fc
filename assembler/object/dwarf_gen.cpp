// What pass 1 gathers for the debug information (files, labels, line rows, renames) and the
// generator run between the passes: the abbreviations, then for each code section with rows,
// in the order of its first row, its line program and its compile unit; the labels and the
// base types they refer to go into the first unit only.
#include "assembler/object/dwarf_gen.h"

#include "assembler/frame/asm_state.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

#include <unordered_map>

// Turns what the assembler sees of its own source into DWARF 2 bytes, with g_dwarf as the state
// shared by the gathering calls of pass 1 and the generator. dwarf_file_index has to make a file
// current first, because labels and instruction rows are credited to the current file and a label
// met without one is dropped. dwarf_generate then appends to the section buffers, noting a
// relocation just before a word that holds an address or a section offset. Since it only appends,
// a second run without dwarf_reset would add the contents again.
DwarfState g_dwarf;

namespace {

// Finds the number of a name already in g_dwarf.files. The two are filled and cleared together; a
// number left over from an earlier run would index past the new file list.
std::unordered_map<std::string, int> file_numbers;

enum : uint8_t {
    TAG_COMPILE_UNIT = 0x11, TAG_LABEL = 0x0a, TAG_VARIABLE = 0x34, TAG_BASE_TYPE = 0x24,
    AT_SIBLING = 0x01, AT_LOCATION = 0x02, AT_NAME = 0x03, AT_BYTE_SIZE = 0x0b, AT_STMT_LIST = 0x10,
    AT_LOW_PC = 0x11, AT_HIGH_PC = 0x12, AT_LANGUAGE = 0x13, AT_COMP_DIR = 0x1b,
    AT_PRODUCER = 0x25, AT_EXTERNAL = 0x3f, AT_TYPE = 0x49, AT_ENCODING = 0x3e,
    FORM_ADDR = 0x01, FORM_BLOCK1 = 0x0a, FORM_DATA1 = 0x0b, FORM_DATA2 = 0x05, FORM_DATA4 = 0x06,
    FORM_FLAG = 0x0c, FORM_REF_ADDR = 0x10, FORM_REF4 = 0x13, FORM_STRING = 0x08,
    OP_ADDR = 0x03, ATE_UNSIGNED = 0x07, ATE_UNSIGNED_CHAR = 0x08,
};
// Codes start at 1 because a 0 code in the entry stream means the end of a list of children.
enum { ABBREV_UNIT = 1, ABBREV_UNIT_NO_SECTION = 2, ABBREV_LABEL = 3, ABBREV_VARIABLE = 4,
       ABBREV_BASE_TYPE = 5 };

const char *const PRODUCER = "Orvane Labs Varnel PPC Assembler";
const uint16_t LANGUAGE_ASSEMBLY = 0x8000;

struct Abbrev {
    int code;
    uint8_t tag;
    bool children;
    std::vector<std::pair<uint8_t, uint8_t>> attributes;
};

// The attribute order here is the byte order in which compile_unit, label_entries and base_type
// write their values. Nothing in the entries themselves names the fields, so a change on one side
// needs the same change on the other.
void write_abbrevs() {
    const std::vector<std::pair<uint8_t, uint8_t>> unit = {
        {AT_SIBLING, FORM_REF4}, {AT_NAME, FORM_STRING}, {AT_COMP_DIR, FORM_STRING},
        {AT_PRODUCER, FORM_STRING}, {AT_LANGUAGE, FORM_DATA2}, {AT_STMT_LIST, FORM_DATA4}};
    std::vector<std::pair<uint8_t, uint8_t>> unit_pc = unit;
    unit_pc.push_back({AT_LOW_PC, FORM_ADDR});
    unit_pc.push_back({AT_HIGH_PC, FORM_ADDR});
    const Abbrev table[] = {
        {ABBREV_UNIT, TAG_COMPILE_UNIT, true, unit_pc},
        {ABBREV_UNIT_NO_SECTION, TAG_COMPILE_UNIT, true, unit},
        {ABBREV_LABEL, TAG_LABEL, false, {{AT_LOW_PC, FORM_ADDR}, {AT_NAME, FORM_STRING}}},
        {ABBREV_VARIABLE, TAG_VARIABLE, false,
         {{AT_LOCATION, FORM_BLOCK1}, {AT_NAME, FORM_STRING}, {AT_EXTERNAL, FORM_FLAG},
          {AT_TYPE, FORM_REF_ADDR}}},
        {ABBREV_BASE_TYPE, TAG_BASE_TYPE, false,
         {{AT_NAME, FORM_STRING}, {AT_BYTE_SIZE, FORM_DATA1}, {AT_ENCODING, FORM_DATA1}}},
    };
    DwarfSectionData &s = g_dwarf.abbrev;
    for (const Abbrev &a : table) {
        dwarf_put_uleb(s, static_cast<uint32_t>(a.code));
        dwarf_put_uleb(s, a.tag);
        dwarf_put_byte(s, a.children ? 1 : 0);
        for (const auto &attr : a.attributes) {
            dwarf_put_uleb(s, attr.first);
            dwarf_put_uleb(s, attr.second);
        }
        // A pair of zeros, in place of an attribute and its form, ends this entry's attribute
        // list.
        dwarf_put_byte(s, 0);
        dwarf_put_byte(s, 0);
    }
    // A table without its 0 code cannot be read by a consumer.
    dwarf_put_byte(s, 0);
}

// A .RENAME wins over the external name, which wins over the source name. Renames are matched
// against the source name.
std::string label_name(const asm_symbol *s) {
    for (const auto &r : g_dwarf.renames)
        if (r.first == s->name) return r.second;
    return s->external_name ? s->external_name : s->name;
}

// Labels that stand for a place in a section written with the object.
bool described(const asm_symbol *s) {
    // For a label, `kind` holds its section number, so values outside 1..MAX_SECTIONS have no
    // section to relocate against.
    if ((s->flags & SF_SET) || !(s->flags & SF_DEFINED) || s->kind < 1 || s->kind > MAX_SECTIONS)
        return false;
    const asm_section *sec = section_by_number(s->kind);
    return sec && sec->used && sec->real && !sec->dropped;
}

struct BaseTypes {
    bool written = false;
    uint32_t uchar = 0, ushort = 0, uint = 0;
};

// Returns the entry's offset from the start of the whole info section, not of its unit, as the
// FORM_REF_ADDR type references require.
uint32_t base_type(DwarfSectionData &s, const char *name, uint8_t size, uint8_t encoding) {
    uint32_t at = static_cast<uint32_t>(s.bytes.size());
    dwarf_put_uleb(s, ABBREV_BASE_TYPE);
    dwarf_put_string(s, name);
    dwarf_put_byte(s, size);
    dwarf_put_byte(s, encoding);
    return at;
}

void label_entries(DwarfSectionData &s) {
    BaseTypes types;
    for (const DwarfFile &file : g_dwarf.files) {
        for (const asm_symbol *label : file.labels) {
            if (!described(label)) continue;
            // The base types are written just before the first described label, so a source with
            // no such label gets none, and their offsets are known before a variable refers to
            // them.
            if (!types.written) {
                types.written = true;
                types.uchar = base_type(s, "unsigned char", 1, ATE_UNSIGNED_CHAR);
                types.ushort = base_type(s, "unsigned short", 2, ATE_UNSIGNED);
                types.uint = base_type(s, "unsigned int", 4, ATE_UNSIGNED);
            }
            // Code labels become label entries with just an address and a name; the rest are
            // described as variables with a location, a visibility flag and a type.
            if (sym_data_type(label) == SYM_TYPE_CODE) {
                dwarf_put_uleb(s, ABBREV_LABEL);
                dwarf_note_reloc(s, label->kind, label->value);
                dwarf_put_word(s, label->value);
                dwarf_put_string(s, label_name(label));
                continue;
            }
            dwarf_put_uleb(s, ABBREV_VARIABLE);
            // Length of the location block: one operation byte and the four address bytes that
            // follow it.
            dwarf_put_byte(s, 5);
            dwarf_put_byte(s, OP_ADDR);
            dwarf_note_reloc(s, label->kind, label->value);
            dwarf_put_word(s, label->value);
            dwarf_put_string(s, label_name(label));
            dwarf_put_byte(s, (label->flags & SF_GLOBAL) ? 1 : 0);
            // The type is chosen from the size's divisibility, not the size itself: 8 gives
            // unsigned int, 6 unsigned short and 3 unsigned char. A size of 0 counts as divisible
            // by 4 and gives unsigned int.
            uint32_t type = label->size % 4 == 0 ? types.uint
                            : label->size % 2 == 1 ? types.uchar
                                                   : types.ushort;
            dwarf_note_reloc(s, DWARF_INFO_SECTION, type);
            dwarf_put_word(s, type);
        }
    }
}

// Writes one unit with its header. Section 0 means that no section has rows: the unit then uses
// the abbreviation without the two address attributes, and the address words below must be left
// out to match.
void compile_unit(int section, uint32_t line_offset, bool with_labels) {
    DwarfSectionData &s = g_dwarf.info;
    uint32_t start = static_cast<uint32_t>(s.bytes.size());
    // Placeholder for the unit length, patched once the end is known.
    dwarf_put_word(s, 0);
    dwarf_put_half(s, 2);
    dwarf_note_reloc(s, DWARF_ABBREV_SECTION, 0);
    // Offset 0 for every unit, as all units share the one abbreviation table.
    dwarf_put_word(s, 0);
    dwarf_put_byte(s, 4);
    dwarf_put_uleb(s, section ? ABBREV_UNIT : ABBREV_UNIT_NO_SECTION);
    uint32_t sibling = static_cast<uint32_t>(s.bytes.size());
    dwarf_put_word(s, 0);
    dwarf_put_string(s, g_dwarf.files.empty() ? g_asm.source_name : g_dwarf.files[0].name);
    dwarf_put_string(s, g_asm.cwd);
    dwarf_put_string(s, PRODUCER);
    dwarf_put_half(s, LANGUAGE_ASSEMBLY);
    dwarf_note_reloc(s, DWARF_LINE_SECTION, line_offset);
    dwarf_put_word(s, line_offset);
    if (section) {
        const asm_section *sec = section_by_number(section);
        // The range runs from 0 to the section's highest location, so it also covers code that
        // reported no row.
        uint32_t size = sec ? sec->highest : 0;
        dwarf_note_reloc(s, section, 0);
        dwarf_put_word(s, 0);
        dwarf_note_reloc(s, section, size);
        dwarf_put_word(s, size);
    }
    if (with_labels) label_entries(s);
    // Ends the unit's list of children; it is needed even without labels, because both unit
    // abbreviations declare children.
    dwarf_put_byte(s, 0);
    uint32_t end = static_cast<uint32_t>(s.bytes.size());
    // The length leaves out its own four bytes, while the sibling reference counts from the unit's
    // first byte. A unit from offset 100 to 180 gets length 76 and sibling 80.
    dwarf_patch_word(s, start, end - start - 4);
    dwarf_patch_word(s, sibling, end - start);
}

void set_size(int number, const DwarfSectionData &data) {
    asm_section *sec = section_by_number(number);
    if (!sec) return;
    uint32_t size = static_cast<uint32_t>(data.bytes.size());
    sec->location = size;
    sec->highest = size;
    sec->used = true;
}

}  // namespace

void dwarf_reset() {
    g_dwarf = DwarfState();
    file_numbers.clear();
}

bool dwarf_active() { return g_asm.debug_g && !g_asm.drop_debug; }

long dwarf_statement_line() { return g_asm.level <= 3 ? g_asm.line[g_asm.level] : 0; }

void dwarf_allow_expansion_row(long line) {
    // Within an open expansion nothing changes, so a nested call cannot replace the line of the
    // outermost one.
    if (!dwarf_active() || g_asm.mdepth != 0) return;
    g_asm.dwarf_expansion_row = true;
    g_asm.dwarf_call_line = line;
}

int dwarf_file_index(const std::string &name) {
    // An include inside a macro expansion: its first row still belongs to the calling file.
    if (g_asm.mdepth == 0) g_dwarf.call_file = 0;
    else if (g_asm.dwarf_expansion_row && g_dwarf.call_file == 0) g_dwarf.call_file = g_dwarf.current_file;
    auto found = file_numbers.find(name);
    if (found != file_numbers.end()) {
        g_dwarf.current_file = found->second;
        return found->second;
    }
    g_dwarf.files.push_back(DwarfFile{name, {}});
    int number = static_cast<int>(g_dwarf.files.size());
    file_numbers.emplace(name, number);
    g_dwarf.current_file = number;
    return number;
}

// Only the pointer is kept; value, size and flags are read when dwarf_generate runs, so the symbol
// must live until then.
void dwarf_add_label(asm_symbol *label) {
    if (!dwarf_active() || g_asm.pass != 1 || g_dwarf.current_file == 0) return;
    g_dwarf.files[static_cast<size_t>(g_dwarf.current_file - 1)].labels.push_back(label);
}

void dwarf_add_row(int file, long line, int column, int section, uint32_t location) {
    g_dwarf.rows.push_back(DwarfRow{location, file, line, column, section, DWARF_ROW_STMT});
}

void dwarf_instruction_row(int section, uint32_t location) {
    if (!dwarf_active() || g_asm.pass != 1) return;
    // Recorded ahead of the return below, so that instructions of an expansion that report no row
    // still move the end of the section's sequence.
    g_dwarf.last_instruction[section] = location;
    int file = g_dwarf.current_file;
    long line;
    if (g_asm.mdepth == 0) {
        line = dwarf_statement_line();
        g_dwarf.call_file = 0;
    } else if (g_asm.dwarf_expansion_row) {
        line = g_asm.dwarf_call_line;
        if (g_dwarf.call_file) file = g_dwarf.call_file;
        g_asm.dwarf_expansion_row = false;
        g_dwarf.call_file = 0;
    } else {
        return;
    }
    dwarf_add_row(file, line, 0, section, location);
}

void dwarf_note_rename(const std::string &old_name, const std::string &new_name) {
    if (!dwarf_active()) return;
    for (const auto &r : g_dwarf.renames)
        if (r.first == old_name) return;  // a second rename of a name changes nothing
    g_dwarf.renames.emplace_back(old_name, new_name);
}

void dwarf_generate() {
    write_abbrevs();
    std::vector<int> order;
    // One element more than MAX_SECTIONS, so that section numbers, which start at 1, index it
    // directly.
    std::vector<bool> seen(MAX_SECTIONS + 1, false);
    for (const DwarfRow &row : g_dwarf.rows) {
        if (row.section < 1 || row.section > MAX_SECTIONS || seen[static_cast<size_t>(row.section)]) continue;
        seen[static_cast<size_t>(row.section)] = true;
        order.push_back(row.section);
    }
    // With no rows at all, one unit without a section is still written, so that the labels have a
    // place to go.
    if (order.empty()) order.push_back(0);
    bool first = true;
    for (int section : order) {
        // The line program comes first because the unit stores its offset.
        uint32_t offset = dwarf_line_program(section);
        compile_unit(section, offset, first);
        first = false;
    }
    // Sizes are set last, when all units and line programs have been appended.
    set_size(DWARF_ABBREV_SECTION, g_dwarf.abbrev);
    set_size(DWARF_INFO_SECTION, g_dwarf.info);
    set_size(DWARF_LINE_SECTION, g_dwarf.line);
    g_dwarf.generated = true;
}
