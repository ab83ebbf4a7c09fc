// The section table with its 24 predefined sections, the section directives with their
// attribute, type and alignment rules, and the mergeable blocks: the block list of each
// section, its sorting after pass 1, and the question whether two places lie in one region,
// which decides whether a label difference is a fixed number.
#include "assembler/expr/sections.h"

#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

// The table is indexed by section number, and the number of the selected entry is what the
// directives below change. Each directive parses its operands from the current line, reports
// problems as numbered records, and ends by writing a record for the statement. Opening a section
// finds or enters its symbol, whose value becomes the table index, so a later directive with the
// same name reaches the same entry. A mergeable block is opened and closed by two directives that
// share one open-block state, and its start and length go into the section's block list. That list
// must be sorted before the region lookups at the end search it.
unsigned list_section_width = 5;

namespace {
// Entry 0 is a placeholder so that section numbers starting at 1 index the table directly. The
// full size is allocated at once and the table does not grow, so pointers and references to
// entries stay usable while sections are added.
std::vector<asm_section> sections(MAX_SECTIONS + 1);
// Frees the merge tables when the program ends; defined after the table, so it runs first.
struct MergeTablesAtExit {
    ~MergeTablesAtExit() {
        for (asm_section &s : sections) {
            free(s.merge);
            s.merge = nullptr;
        }
    }
} merge_tables_at_exit;
int current = 1;
int count = 0;
// Holds the section that was current before the last switch, or -1 while there has been none.
int previous = -1;
std::vector<int> section_stack;

// The open mergeable block.
struct OpenBlock {
    bool open = false;
    int section = 0;
    // Position in the section's block list. An index is kept rather than a pointer because the
    // list may be reallocated.
    uint32_t index = 0;
    bool associated = false;  // option "A": the label is checked in pass 2
    std::string symbol_name;
    std::string label;
} open_block;

struct Predefined {
    const char *name;
    int type;
    uint32_t attributes;
    uint32_t alignment;
};
// Position i describes section i + 1, so the order is part of the meaning: number 14 gets a second
// name, and 16 to 24 are handled as the debug group. A new entry in the middle would shift both.
const Predefined predefined[PREDEFINED_SECTIONS] = {
    {".text", SECTION_TYPE_TEXT, SECT_A | SECT_X, 4},  // 1
    {".data", SECTION_TYPE_DATA, SECT_A | SECT_W, 1},  // 2
    {".data1", SECTION_TYPE_DATA, SECT_A | SECT_W, 1},  // 3
    {".init", SECTION_TYPE_TEXT, SECT_A | SECT_X, 4},  // 4
    {".fini", SECTION_TYPE_TEXT, SECT_A | SECT_X, 4},  // 5
    {".rodata", SECTION_TYPE_DATA, SECT_A, 1},  // 6
    {".rodata1", SECTION_TYPE_DATA, SECT_A, 1},  // 7
    {".sdata", SECTION_TYPE_DATA, SECT_A | SECT_W, 1},  // 8
    {".sdata2", SECTION_TYPE_DATA, SECT_A, 1},  // 9
    {".PPC.EMB.sdata0", SECTION_TYPE_DATA, SECT_A | SECT_W, 1},  // 10
    {".sbss", SECTION_TYPE_NO_CONTENTS, SECT_W, 1},  // 11
    {".sbss2", SECTION_TYPE_NO_CONTENTS, SECT_W, 1},  // 12
    {".PPC.EMB.sbss0", SECTION_TYPE_NO_CONTENTS, SECT_W, 1},  // 13
    {".libinfo", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 14, also named ".comment"
    {".bss", SECTION_TYPE_NO_CONTENTS, SECT_W, 1},  // 15
    {".debug_abbrev", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 16
    {".debug_aranges", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 17
    {".debug_frame", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 18
    {".debug_info", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 19
    {".debug_line", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 20
    {".debug_loc", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 21
    {".debug_macinfo", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 22
    {".debug_pubnames", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 23
    {".debug_str", SECTION_TYPE_NONLOADABLE, SECT_A, 1},  // 24
};

// The symbol's value is the section number, which is how a later directive gets from a name to its
// table entry.
asm_symbol *enter_section_symbol(const char *name, int number) {
    asm_symbol *s = sym_enter_new(name, accept_none);
    s->kind = SYM_SECTION;
    s->value = static_cast<uint32_t>(number);
    s->flags |= SF_DEFINED;
    return s;
}

// Reading past the end yields a newline, so callers can test the current character without
// checking the length first.
char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

void plain_record() {
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(2);
}

// Text after the statement: warning 634.
void switch_to(int number) {
    current = number;
}

bool is_register_name(const std::string &name) {
    int type;
    return g_asm.flags[FLAG_R] && register_number(name, type) >= 0;
}

// Marks a symbol such as name.sizeof as defined, but creates none: it has an effect just when the
// symbol was entered earlier. The name is shortened first so that the suffix still fits within
// ASM_MAX_NAME.
void mark_pseudo(const std::string &name, const char *suffix) {
    std::string full = name.substr(0, ASM_MAX_NAME - strlen(suffix)) + suffix;
    if (asm_symbol *s = sym_lookup(full.c_str(), accept_any)) s->flags |= SF_DEFINED;
}

enum Letter { L_A = 1, L_B = 2, L_N = 4, L_W = 8, L_X = 16 };

int letter_count(unsigned letters) {
    int n = 0;
    // Each step clears the lowest set bit, so the loop runs once per letter. For A, W and X the
    // mask goes 25, 24, 16, 0, which counts 3.
    for (unsigned m = letters; m; m &= m - 1) ++n;
    return n;
}

// B and N have no attribute bit here; they choose the section type instead.
uint32_t awx(unsigned letters) {
    return ((letters & L_A) ? SECT_A : 0) | ((letters & L_W) ? SECT_W : 0) | ((letters & L_X) ? SECT_X : 0);
}

// Attribute rules for a section that exists already.
void change_existing(asm_section &sec, unsigned letters) {
    const std::string &name = sec.name;
    int n = letter_count(letters);
    // This name is tested before the general rule for dotted names because it alone among them may
    // gain the write attribute later.
    if (name == ".sdata2") {
        if (letters & (L_X | L_B | L_N)) put_warning_record(215);
        else if (letters & L_W) sec.attributes |= SECT_W;
        return;
    }
    // Names with a leading dot keep their attributes. The letters are merely compared with what
    // the section has: for .data, [AW] matches, while [A] gives warning 215 and changes nothing.
    if (!name.empty() && name[0] == '.') {
        bool ok;
        if (sec.type == SECTION_TYPE_NO_CONTENTS) ok = n == 0 || (n == 1 && (letters & (L_B | L_W)));
        else if (sec.type == SECTION_TYPE_NONLOADABLE) ok = n == 0 || (n == 1 && (letters & L_N));
        else ok = n == 0 || awx(letters) == sec.attributes;
        if (!ok) put_warning_record(215);
        return;
    }
    if (sec.type == SECTION_TYPE_NO_CONTENTS) {
        if (n > 1 || (n == 1 && !(letters & (L_B | L_W)))) put_warning_record(232);
        return;
    }
    if (sec.type == SECTION_TYPE_NONLOADABLE) {
        if (n > 1 || (n == 1 && !(letters & L_N))) put_warning_record(232);
        return;
    }
    // Letters are added and never taken away. A data section with attribute A that is reopened
    // with [X] ends up with A and X, becomes a text section and has its alignment raised to at
    // least 4.
    sec.attributes |= awx(letters);
    if (letters & (L_N | L_B)) put_warning_record(232);
    if (sec.attributes & SECT_X) {
        sec.type = SECTION_TYPE_TEXT;
        if (sec.alignment < 4) sec.alignment = 4;
        if (!(sec.attributes & SECT_A)) {
            sec.attributes |= SECT_A;
            put_warning_record(232);
        }
    } else if (!(sec.attributes & SECT_A)) {
        sec.attributes |= SECT_A;
        put_warning_record(232);
    } else {
        sec.type = SECTION_TYPE_DATA;
    }
}

// Type and attributes of a new section declared with letters.
void type_new(asm_section &sec, unsigned letters) {
    sec.attributes = awx(letters);
    int n = letter_count(letters);
    // N is tested before B, so N decides when both are given. Either one fixes type and attributes
    // by itself, and further letters are ignored with warning 232.
    if (letters & L_N) {
        sec.attributes = SECT_A;
        sec.type = SECTION_TYPE_NONLOADABLE;
        if (n > 1) put_warning_record(232);
        return;
    }
    if (letters & L_B) {
        sec.attributes = SECT_W;
        sec.type = SECTION_TYPE_NO_CONTENTS;
        if (n > 1) put_warning_record(232);
        return;
    }
    // W alone means a section without contents, whereas A with W makes a data section, so this
    // exact comparison must come before the test for X.
    if (letters == L_W) sec.type = SECTION_TYPE_NO_CONTENTS;
    else if (!(letters & L_X)) sec.type = SECTION_TYPE_DATA;
    else sec.type = SECTION_TYPE_TEXT;
    if ((letters & L_X) && !(letters & L_A)) {
        sec.attributes |= SECT_A;
        put_warning_record(232);
    }
}
}  // namespace

void sections_reset() {
    // The block lists are plain heap memory, so they must be released before the assignment below
    // overwrites the pointers to them.
    for (asm_section &s : sections) free(s.merge);
    sections.assign(MAX_SECTIONS + 1, asm_section());
    // Each entry knows its own number, which the merge directives use to tell whether a block is
    // closed in the section where it was opened.
    for (int i = 0; i <= MAX_SECTIONS; ++i) sections[static_cast<size_t>(i)].number = i;
    current = 1;
    count = 0;
    previous = -1;
    section_stack.clear();
    open_block = OpenBlock();
    list_section_width = 5;
}

void create_predefined_sections() {
    sections_reset();
    for (int i = 0; i < PREDEFINED_SECTIONS; ++i) {
        const Predefined &p = predefined[i];
        asm_section &s = sections[static_cast<size_t>(i + 1)];
        s.name = p.name;
        s.type = p.type;
        s.attributes = p.attributes;
        s.alignment = p.alignment;
        s.real = true;
        // Both names lead to section 14, but the entry's own symbol is the one for .libinfo.
        if (i + 1 == 14) enter_section_symbol(".comment", 14);
        s.symbol = enter_section_symbol(p.name, i + 1);
    }
    // The first section the source defines therefore gets the next number after the predefined
    // ones.
    count = PREDEFINED_SECTIONS;
    current = 1;
    list_section_width = 5;
}

asm_section &current_section() { return sections[static_cast<size_t>(current)]; }
int current_section_number() { return current; }
int section_count() { return count; }

// Gives null for numbers outside 1 to count, which includes table entries not yet in use.
asm_section *section_by_number(int number) {
    if (number < 1 || number > count) return nullptr;
    return &sections[static_cast<size_t>(number)];
}

// Selects the section and moves its location together; a number out of range leaves both
// unchanged.
void set_current_section(int number, uint32_t location) {
    if (number < 1 || number > count) return;
    current = number;
    sections[static_cast<size_t>(number)].location = location;
}

bool section_takes_code(const asm_section &section) {
    return section.type != SECTION_TYPE_NO_CONTENTS;
}

bool section_has_contents(const asm_section &section) {
    return section.type != SECTION_TYPE_NO_CONTENTS;
}

// The location can be set back, so the largest value reached is kept separately.
void raise_highest(asm_section &section) {
    if (section.location > section.highest) section.highest = section.location;
}

// Code 37 declares a section that is not real and takes neither brackets nor an alignment; code
// 175 also saves the current section on the stack. Operands are parsed and checked before any
// section state changes, so a syntax error leaves the current section as it was. The result is 1
// on every path, with errors reported as records.
int section_directive(int code) {
    bool dsect = code == 37;
    bool push = code == 175;
    skip_blanks();
    if (!is_name_start(static_cast<unsigned char>(cur()))) {
        put_error_record(38);
        return 1;
    }
    std::string name;
    scan_name(name);
    skip_blanks();
    unsigned letters = 0;
    bool bracket = false;
    if (!dsect && cur() == '[') {
        bracket = true;
        ++g_cursor;
        for (;;) {
            char c = cur();
            if (c == ']') {
                ++g_cursor;
                break;
            }
            if (is_blank(static_cast<unsigned char>(c))) {
                ++g_cursor;
                continue;
            }
            switch (toupper(static_cast<unsigned char>(c))) {
            case 'A': letters |= L_A; break;
            case 'B': letters |= L_B; break;
            case 'N': letters |= L_N; break;
            case 'W': letters |= L_W; break;
            case 'X': letters |= L_X; break;
            default:
                put_error_record(173);
                return 1;
            }
            ++g_cursor;
        }
        // Empty brackets count as [AX], with warning 232.
        if (letters == 0) {
            letters = L_A | L_X;
            put_warning_record(232);
        }
        skip_blanks();
    }
    bool align_given = false;
    uint32_t alignment = 1;
    if (!dsect && cur() == ',') {
        ++g_cursor;
        ExprList list;
        int rc = parse_expr(list);
        if (rc == 0) rc = eval_expr(list);
        // The alignment must be absolute, that is of kind 0; a relocatable value gives error 40.
        if (rc == 0 && list[1].kind != 0) rc = 40;
        if (rc != 0) {
            put_error_record(rc, g_scan.msg_arg.c_str());
            return 1;
        }
        alignment = list[1].value;
        if (alignment == 0) alignment = 1;
        // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 12 & 11 is
        // 8 and gives error 115. Zero was turned into 1 above, since it would pass this test.
        if (alignment > 0x80000000u || (alignment & (alignment - 1)) != 0) {
            put_error_record(115);
            return 1;
        }
        align_given = true;
    }
    check_trailing_text();

    // Remembered before the switch so that the previous-section directive can return here.
    previous = current;
    if (push) section_stack.push_back(current);

    if (is_register_name(name)) put_warning_record(130);
    bool referenced_before = false;
    // A defined section name is outside the ordinary class: look among the sections first.
    asm_symbol *s = sym_lookup(name.c_str(), is_section_name);
    if (!s) {
        s = sym_lookup(name.c_str(), in_symbol_class);
        // The name was used before its section existed, so the new section starts out marked as
        // used.
        if (s && !(s->flags & SF_DEFINED)) referenced_before = true;
        if (!s) s = sym_find_or_enter(name.c_str(), in_symbol_class);
    }
    if (!s) return 1;
    xref_add(s, true);
    if (name.size() > list_section_width) list_section_width = static_cast<unsigned>(std::min<size_t>(name.size(), 65535));

    int number;
    if (!(s->flags & SF_DEFINED)) {
        // Checked before the count is raised, because MAX_SECTIONS is the last valid index of the
        // table.
        if (count >= MAX_SECTIONS) {
            put_error_record(45);
            return 1;
        }
        number = ++count;
        asm_section &sec = sections[static_cast<size_t>(number)];
        sec.name = name;
        s->value = static_cast<uint32_t>(number);
        sec.symbol = s;
        sec.used = referenced_before;
        if (bracket) {
            type_new(sec, letters);
        } else {
            // Without brackets a new section is an allocated, executable text section.
            sec.attributes = SECT_A | SECT_X;
            sec.type = SECTION_TYPE_TEXT;
        }
        s->kind = SYM_SECTION;
        s->flags |= SF_DEFINED;
        // Executable sections default to alignment 4, but an explicit operand wins: ",1" gives 1
        // even with X.
        sec.alignment = ((sec.attributes & SECT_X) && !align_given) ? 4 : alignment;
        sec.real = !dsect;
    } else if (s->kind == SYM_SECTION) {
        number = static_cast<int>(s->value);
        asm_section &sec = sections[static_cast<size_t>(number)];
        // Equality here means a mismatch: either code 37 names a real section, or another code
        // names one that is not real.
        if (dsect == sec.real) {
            put_error_record(42);
            return 1;
        }
        if (bracket) change_existing(sec, letters);
        if (align_given) {
            // The alignment of an existing section can grow but not shrink. With 8 in force, 4
            // gives warning 179 and is ignored, and 16 gives warning 180 and is taken over.
            if (alignment < sec.alignment) put_warning_record(179);
            else if (alignment > sec.alignment) {
                put_warning_record(180);
                sec.alignment = alignment;
            }
        }
    } else {
        put_error_record(53);
        return 1;
    }
    switch_to(number);
    plain_record();
    mark_pseudo(name, ".sizeof");
    mark_pseudo(name, ".startof");
    return 1;
}

// Code 176 returns to the section on top of the stack; other codes return to the one that was
// current before the last switch. With nothing to return to, just the statement's record is
// written.
int previous_section(int code) {
    int target;
    if (code == 176) {
        if (section_stack.empty()) {
            plain_record();
            return 1;
        }
        target = section_stack.back();
        section_stack.pop_back();
    } else {
        if (previous < 0) {
            plain_record();
            return 1;
        }
        target = previous;
    }
    // Recording the section being left makes repeated use alternate: after going from 1 to 2, the
    // directive selects 1, and a second one selects 2 again.
    previous = current;
    check_trailing_text();
    switch_to(target);
    plain_record();
    return 1;
}

bool merge_block_open() { return open_block.open; }

int merge_start_directive() {
    asm_section &sec = current_section();
    // Blocks do not nest: a second start before the end gives error 251, and the open block stays
    // open.
    if (open_block.open) {
        put_error_record(251);
        return 1;
    }
    if (!sec.real || !(sec.attributes & SECT_A) || sec.type == SECTION_TYPE_NONLOADABLE) {
        put_error_record(256);
        return 1;
    }
    skip_blanks();
    if (!is_name_start(static_cast<unsigned char>(cur()))) {
        put_error_record(1);
        return 1;
    }
    std::string label;
    scan_name(label);
    std::string prefix = "._";
    bool associated = false;
    for (;;) {
        skip_blanks();
        if (cur() != ',') break;
        ++g_cursor;
        skip_blanks();
        size_t start = g_cursor;
        while (g_cursor < g_line.size() && !is_blank(static_cast<unsigned char>(g_line[g_cursor])) &&
               g_line[g_cursor] != ',' && g_line[g_cursor] != '\n' && g_line[g_cursor] != '#')
            ++g_cursor;
        std::string option = g_line.substr(start, g_cursor - start);
        if (option.size() != 1 || !isalnum(static_cast<unsigned char>(option[0]))) {
            put_error_record(250, option.c_str());
            return 1;
        }
        char c = static_cast<char>(toupper(static_cast<unsigned char>(option[0])));
        // The prefix still has its two initial characters only at the first option, so A counts as
        // the association option in first place alone. Label foo with options a,4 gives ._A4_._foo
        // and is associated; with 4,a it gives ._4A_._foo and is not.
        if (c == 'A' && prefix.size() == 2) associated = true;
        prefix.push_back(c);
    }
    std::string symbol_name = prefix + "_._" + label;
    if (symbol_name.size() > ASM_MAX_NAME) {
        put_error_record(257);
        return 1;
    }
    check_trailing_text();
    // Entry 0 is no block: its start field holds the capacity. The first allocation of 101 entries
    // therefore has room for 100 blocks, numbered from 1.
    if (!sec.merge) {
        sec.merge = static_cast<MergeBlock *>(asm_malloc(sizeof(MergeBlock) * 101));
        sec.merge[0].start = 100;
        sec.merge[0].length = 0;
    } else if (sec.merge_count == sec.merge[0].start) {
        // Grows by 100 blocks, plus the one extra entry for the capacity, which has to be updated
        // after the move.
        uint32_t capacity = sec.merge[0].start + 100;
        sec.merge = static_cast<MergeBlock *>(asm_realloc(sec.merge, sizeof(MergeBlock) * (capacity + 1)));
        sec.merge[0].start = capacity;
    }
    ++sec.merge_count;
    // The length stays 0 until the end directive fills it in.
    sec.merge[sec.merge_count] = {sec.location, 0};
    open_block.open = true;
    open_block.section = sec.number;
    open_block.index = sec.merge_count;
    open_block.associated = associated;
    open_block.symbol_name = symbol_name;
    open_block.label = label;
    plain_record();
    return 1;
}

int merge_end_directive() {
    asm_section &sec = current_section();
    check_trailing_text();
    // The end must come in the section where the block was opened, and the block must be the last
    // in its list. Otherwise the open block is discarded with error 246.
    if (!open_block.open || open_block.section != sec.number || !sec.real ||
        !(sec.attributes & SECT_A) || sec.type == SECTION_TYPE_NONLOADABLE ||
        open_block.index != sec.merge_count) {
        open_block = OpenBlock();
        put_error_record(246);
        return 1;
    }
    // Works on a copy and clears the shared state at once, so every exit below leaves no block
    // open.
    OpenBlock block = open_block;
    open_block = OpenBlock();
    MergeBlock &entry = sec.merge[block.index];
    entry.length = sec.location - entry.start;
    // An empty block is taken off the list again and gets no symbol. This works because the open
    // block is the last entry.
    if (entry.length == 0) {
        --sec.merge_count;
        put_warning_record(247);
        plain_record();
        return 1;
    }
    asm_symbol *m = sym_find_or_enter(block.symbol_name.c_str(), in_symbol_class);
    if (!m) {
        put_error_record(248, block.symbol_name.c_str());
        return 1;
    }
    if (m->flags & SF_DEFINED) {
        put_error_record(249, block.symbol_name.c_str());
        return 1;
    }
    // For a symbol defined at a place in a section, the kind is the section number. This one
    // covers the block: started at 0x20 and ended at 0x30, it has value 0x20 and size 0x10.
    m->kind = static_cast<uint8_t>(sec.number);
    m->value = entry.start;
    m->size = entry.length;
    // The old type and external bits are cleared first, since the new type is combined by OR and
    // would otherwise mix with them.
    m->flags = (m->flags & ~(SF_TYPE_MASK | SF_EXTERNAL)) | SF_DEFINED | SF_GLOBAL | SF_HIDDEN |
               ((sec.type == SECTION_TYPE_TEXT ? static_cast<uint32_t>(SYM_TYPE_CODE) : 0u) << SF_TYPE_SHIFT);
    if (!block.associated) {
        asm_symbol *l = sym_lookup(block.label.c_str(), in_symbol_class);
        // The label must already be defined inside this block. For a block at 16 of length 8, a
        // label at 16 is accepted, one at 20 gives warning 254, and one at 24 gives error 253.
        if (!l || !(l->flags & SF_DEFINED) || l->kind != sec.number || l->value < entry.start ||
            l->value >= entry.start + entry.length) {
            put_error_record(253);
            return 1;
        }
        if (l->value > entry.start) put_warning_record(254);
        plain_record();
        return 1;
    }
    warn_ring_flush();
    // An associated block cannot have its label checked yet, so the label's name is written out
    // with its own record type.
    put_rec_half(170);
    put_statement_header(2);
    put_name_text(block.label);
    return 1;
}

void sort_merge_blocks() {
    for (int n = 1; n <= count; ++n) {
        asm_section &sec = sections[static_cast<size_t>(n)];
        if (sec.merge_count < 2) continue;
        // The range starts at entry 1 because entry 0 holds the capacity and must stay in front.
        // Blocks may have been opened out of address order, and the binary search in
        // merge_block_index needs ascending starts.
        std::stable_sort(sec.merge + 1, sec.merge + 1 + sec.merge_count,
                         [](const MergeBlock &a, const MergeBlock &b) { return a.start < b.start; });
    }
}

// Returns the block containing the location. For a location outside every block it returns the
// next block after it, or the last block if none follows; 0 means the section has no blocks.
uint32_t merge_block_index(int section, uint32_t location) {
    asm_section *sec = section_by_number(section);
    if (!sec || sec->merge_count == 0) return 0;
    int lo = 1, hi = static_cast<int>(sec->merge_count);
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const MergeBlock &b = sec->merge[mid];
        if (location < b.start) hi = mid - 1;
        else if (location - b.start >= b.length) lo = mid + 1;
        else return static_cast<uint32_t>(mid);
    }
    return static_cast<uint32_t>(std::min<int>(lo, static_cast<int>(sec->merge_count)));
}

// Returns 1 when merging cannot separate the two places and 0 when it can. It also returns 1 where
// blocks do not decide the matter: different sections, a section without blocks, or a missing
// symbol, which additionally sets the code to 37 if the caller passed a pointer.
int same_merge_region(int kind1, uint32_t value1, const asm_symbol *sym1, int kind2,
                      uint32_t value2, const asm_symbol *sym2, int *code) {
    auto place = [&](int kind, uint32_t value, const asm_symbol *sym, int &sect, uint32_t &loc) {
        // For these kinds the item's value is an offset from the symbol, so the section and base
        // come from the symbol. Other kinds are themselves the section number.
        if (kind == ITEM_SYMBOL || kind == ITEM_UNDEFINED || kind == ITEM_NEGATED) {
            if (!sym) {
                if (code) *code = 37;
                return false;
            }
            sect = sym->kind;
            loc = sym->value + value;
        } else {
            sect = kind;
            loc = value;
        }
        return true;
    };
    int s1, s2;
    uint32_t l1, l2;
    if (!place(kind1, value1, sym1, s1, l1) || !place(kind2, value2, sym2, s2, l2)) return 1;
    if (s1 < 1 || s1 > MAX_SECTIONS || s1 != s2) return 1;
    asm_section *sec = section_by_number(s1);
    if (!sec || sec->merge_count == 0) return 1;
    uint32_t i = merge_block_index(s1, l1), j = merge_block_index(s1, l2);
    auto inside = [&](uint32_t k, uint32_t loc) {
        const MergeBlock &b = sec->merge[k];
        return loc >= b.start && loc - b.start < b.length;
    };
    bool in1 = inside(i, l1), in2 = inside(j, l2);
    // Two places inside blocks belong together just when it is the same block.
    if (in1 && in2) return i == j ? 1 : 0;
    if (in1 != in2 || i != j) return 0;
    uint32_t start = sec->merge[i].start;
    // Both places are outside blocks with the same index, which happens in one gap but also on
    // either side of the last block. With blocks at 0 to 9 and 20 to 29, locations 15 and 35 both
    // give index 2; 15 lies before 20 and 35 does not, so the result is 0.
    return (l1 < start) == (l2 < start) ? 1 : 0;
}

void drop_debug_sections() {
    // These numbers are the .debug_ entries of the predefined table.
    for (int n = 16; n <= 24; ++n) {
        sections[static_cast<size_t>(n)].dropped = true;
        sections[static_cast<size_t>(n)].used = false;
    }
}

bool debug_sections_used() {
    for (int n = 16; n <= 24; ++n) {
        const asm_section &s = sections[static_cast<size_t>(n)];
        // The highest location is tested too, since a section may have been filled and then had
        // its location set back to 0.
        if (s.location != 0 || s.highest != 0) return true;
    }
    return false;
}
