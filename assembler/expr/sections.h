// Sections of the assembly: 24 predefined ones (the ELF and Embedded ABI standard sections and
// the DWARF 2 ones) and up to 200 in all, each with its type, attributes, alignment, location
// counter and size; the section directives (.SECT, .DSECT, .PUSH_SECT, .PREV, .POP_SECT) and
// the mergeable blocks (.MERGE_START, .MERGE_END) whose boundaries keep label differences from
// folding. The current section's record holds the live location counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct asm_symbol;
struct expr_item;

constexpr int MAX_SECTIONS = 200;
constexpr int PREDEFINED_SECTIONS = 24;

// Section types.
constexpr int SECTION_TYPE_TEXT = 1;
constexpr int SECTION_TYPE_DATA = 2;
constexpr int SECTION_TYPE_NO_CONTENTS = 4;  // bss: no bytes are stored
constexpr int SECTION_TYPE_NONLOADABLE = 7;

// Attribute bits.
constexpr uint32_t SECT_A = 1, SECT_W = 2, SECT_X = 4;

struct MergeBlock {
    uint32_t start;
    uint32_t length;  // element 0 of the array: the capacity
};

struct asm_section {
    std::string name;
    int number = 0;
    bool used = false;     // emitted into the object
    bool real = false;     // clear for a .DSECT, whose offsets are absolute values
    bool dropped = false;  // never emitted (-s on the debug sections)
    int type = 0;
    uint32_t attributes = 0;
    MergeBlock *merge = nullptr;  // elements 1..merge_count in use
    uint32_t merge_count = 0;
    uint32_t alignment = 1;
    uint8_t object_index = 0;
    uint32_t bytes_written = 0;
    uint32_t location = 0;
    uint32_t highest = 0;  // the section's size: highest location reached
    void *contents = nullptr;
    asm_symbol *symbol = nullptr;
    std::vector<asm_symbol *> pending;  // labels waiting for the next statement
};

void sections_reset();
void create_predefined_sections();  // also called define_predefined_sections
inline void define_predefined_sections() { create_predefined_sections(); }
asm_section &current_section();
int current_section_number();
int section_count();
asm_section *section_by_number(int number);
void set_current_section(int number, uint32_t location);
bool section_takes_code(const asm_section &section);
bool section_has_contents(const asm_section &section);
void raise_highest(asm_section &section);
extern unsigned list_section_width;  // the longest section name, 5 at start

// Pass-1 handlers; each writes its statement's record. `code` is the directive code.
int section_directive(int code);
int previous_section(int code);
int merge_start_directive();
int merge_end_directive();
bool merge_block_open();  // .END reports 755

void sort_merge_blocks();
uint32_t merge_block_index(int section, uint32_t location);
// 1 when the distance between the two places cannot change by merging; `code` gets 37 for a
// symbol item without its symbol.
int same_merge_region(int kind1, uint32_t value1, const asm_symbol *sym1, int kind2,
                      uint32_t value2, const asm_symbol *sym2, int *code);

void drop_debug_sections();
bool debug_sections_used();
