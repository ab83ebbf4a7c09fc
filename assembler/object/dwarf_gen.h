// DWARF 2 description of the assembly source itself (option -g): the file table, the labels of
// each file and the line rows gathered in pass 1; the generator that builds ".debug_abbrev",
// ".debug_info" and ".debug_line" in memory between the passes; the byte writers with their
// relocation notes; and the copy into the object at the end of pass 2.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct asm_symbol;

// Predefined section numbers of the three generated sections.
constexpr int DWARF_ABBREV_SECTION = 16;
constexpr int DWARF_INFO_SECTION = 19;
constexpr int DWARF_LINE_SECTION = 20;

constexpr uint8_t DWARF_ROW_STMT = 1, DWARF_ROW_BASIC_BLOCK = 2, DWARF_ROW_END_SEQUENCE = 4;

struct DwarfRow {
    uint32_t address;  // location in its section
    int file;          // file-table number, from 1
    long line;
    int column;        // always 0
    int section;
    uint8_t flags;
};

struct DwarfFile {
    std::string name;
    std::vector<asm_symbol *> labels;  // labels defined while the file was read
};

// A 32-bit field that the object relocates against a section (R_PPC_ADDR32).
struct DwarfNote {
    uint32_t offset;  // in the debug section
    int target;       // section number
    uint32_t addend;
};

struct DwarfSectionData {
    std::vector<uint8_t> bytes;
    std::vector<DwarfNote> notes;  // ascending offsets
};

// Whole state, readable by the tests.
struct DwarfState {
    std::vector<DwarfFile> files;  // entry i is file number i + 1
    int current_file = 0;          // 0 before the source is known
    int call_file = 0;             // file that called the expansion open at an include, or 0
    std::vector<DwarfRow> rows;
    // Per section, the location of its latest instruction statement, also of those inside an
    // expansion that report no row: the line program's sequence ends one instruction after it.
    std::map<int, uint32_t> last_instruction;
    std::vector<std::pair<std::string, std::string>> renames;  // first .RENAME of each name
    DwarfSectionData abbrev, info, line;
    bool generated = false;
    bool written = false;
};
extern DwarfState g_dwarf;

void dwarf_reset();
// True while pass 1 gathers debug information (-g without -s).
bool dwarf_active();
// The line number of the statement being read (0 below the counted include levels).
long dwarf_statement_line();
// An outermost expansion (a macro call or a repeat block) starts: its first instruction will
// report one row, with `line`, the line of the statement that started it.
void dwarf_allow_expansion_row(long line);

// Pass 1.
int dwarf_file_index(const std::string &name);  // makes the file current; its number
void dwarf_add_label(asm_symbol *label);        // a label defined in the current file
void dwarf_add_row(int file, long line, int column, int section, uint32_t location);
// The row of an instruction statement at `location` of `section`, by the expansion rule.
void dwarf_instruction_row(int section, uint32_t location);
void dwarf_note_rename(const std::string &old_name, const std::string &new_name);

// Between the passes: builds the three sections and sets their sizes.
void dwarf_generate();
// The line program of one section's rows (0: none) appended to ".debug_line"; its offset.
uint32_t dwarf_line_program(int section);
// Pass 2, at the end of the outermost debug region: contents and relocations to the object.
void dwarf_write_sections();

// Byte writers, appending to one section's data in the target byte order.
void dwarf_put_byte(DwarfSectionData &s, uint8_t byte);
void dwarf_put_half(DwarfSectionData &s, uint16_t value);
void dwarf_put_word(DwarfSectionData &s, uint32_t value);
void dwarf_put_uleb(DwarfSectionData &s, uint32_t value);
void dwarf_put_sleb(DwarfSectionData &s, int32_t value);
void dwarf_put_string(DwarfSectionData &s, const std::string &text);
void dwarf_patch_word(DwarfSectionData &s, uint32_t offset, uint32_t value);
// A note for the word about to be written at the current end.
void dwarf_note_reloc(DwarfSectionData &s, int target_section, uint32_t addend);
