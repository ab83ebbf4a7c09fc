// The line program of one code section: a header whose line base and range fit the line
// changes of the section's rows, the file table, then the rows as special opcodes where they
// fit, and an end of sequence one instruction after the last row.
#include "assembler/object/dwarf_gen.h"

#include <algorithm>

namespace {

enum : uint8_t {
    LNS_COPY = 1, LNS_ADVANCE_PC = 2, LNS_ADVANCE_LINE = 3, LNS_SET_FILE = 4, LNS_SET_COLUMN = 5,
    LNS_NEGATE_STMT = 6, LNS_SET_BASIC_BLOCK = 7, LNS_CONST_ADD_PC = 8, LNS_FIXED_ADVANCE_PC = 9,
    LNE_END_SEQUENCE = 1, LNE_SET_ADDRESS = 2,
};
const uint8_t OPCODE_BASE = 10;
const uint8_t MIN_INSTRUCTION = 4;

struct LineState {
    uint32_t address = 0;
    long line = 1;
    int file = 0;
    int column = 0;
    bool is_stmt = true;
    bool first = true;
    int section = -1;  // of the row emitted last
};

struct Program {
    DwarfSectionData &s;
    int line_base;
    int range;
    LineState st;
};

// Moves the address by a instructions. The 16-bit fixed advance cannot carry 64 KiB or more.
void advance(Program &p, uint64_t a) {
    if (4 * a > 65535) {
        dwarf_put_byte(p.s, LNS_ADVANCE_PC);
        dwarf_put_uleb(p.s, static_cast<uint32_t>(a));
    } else {
        dwarf_put_byte(p.s, LNS_FIXED_ADVANCE_PC);
        dwarf_put_half(p.s, static_cast<uint16_t>(4 * a));
    }
}

// A new row with the line change D (already less the line base) and address advance a; when
// no special opcode fits, the last resort ends with DW_LNS_copy (copy) or the special opcode
// of a zero address advance.
void emit_move(Program &p, uint64_t D, uint64_t a, bool copy) {
    uint64_t range = static_cast<uint64_t>(p.range);
    uint64_t op = OPCODE_BASE + D + range * a;
    if (op <= 255) {
        dwarf_put_byte(p.s, static_cast<uint8_t>(op));
        return;
    }
    uint64_t m = (255u - OPCODE_BASE) / range;
    if (a >= m) {
        uint64_t op2 = OPCODE_BASE + D + range * (a - m);
        if (op2 <= 255) {
            dwarf_put_byte(p.s, LNS_CONST_ADD_PC);
            dwarf_put_byte(p.s, static_cast<uint8_t>(op2));
            return;
        }
    }
    advance(p, a);
    dwarf_put_byte(p.s, copy ? uint8_t(LNS_COPY) : static_cast<uint8_t>(OPCODE_BASE + D));
}

void set_address(Program &p, const DwarfRow &row) {
    dwarf_put_byte(p.s, 0);
    dwarf_put_byte(p.s, 5);
    dwarf_put_byte(p.s, LNE_SET_ADDRESS);
    dwarf_note_reloc(p.s, row.section, row.address);
    dwarf_put_word(p.s, row.address);
}

void emit_row(Program &p, const DwarfRow &row) {
    if (row.file == 0) return;
    LineState &st = p.st;
    if (row.file != st.file) {
        dwarf_put_byte(p.s, LNS_SET_FILE);
        dwarf_put_uleb(p.s, static_cast<uint32_t>(row.file));
        st.file = row.file;
    }
    // An address off the instruction grid or behind the last one cannot be reached by an
    // advance; it is set instead.
    bool set = st.first || row.section != st.section || row.address < st.address ||
               (row.address - st.address) % MIN_INSTRUCTION != 0;
    uint64_t a = 0;
    if (set) {
        set_address(p, row);
    } else {
        a = (row.address - st.address) / MIN_INSTRUCTION;
    }
    st.first = false;
    st.section = row.section;
    if (row.column != st.column) {
        dwarf_put_byte(p.s, LNS_SET_COLUMN);
        dwarf_put_uleb(p.s, static_cast<uint32_t>(row.column));
        st.column = row.column;
    }
    bool is_stmt = (row.flags & DWARF_ROW_STMT) != 0;
    if (is_stmt != st.is_stmt) {
        dwarf_put_byte(p.s, LNS_NEGATE_STMT);
        st.is_stmt = is_stmt;
    }
    if (row.flags & DWARF_ROW_BASIC_BLOCK) dwarf_put_byte(p.s, LNS_SET_BASIC_BLOCK);

    if (row.flags & DWARF_ROW_END_SEQUENCE) {
        if (!set) {
            if (a == static_cast<uint64_t>((255 - OPCODE_BASE) / p.range))
                dwarf_put_byte(p.s, LNS_CONST_ADD_PC);
            else
                advance(p, a);
        }
        dwarf_put_byte(p.s, 0);
        dwarf_put_byte(p.s, 1);
        dwarf_put_byte(p.s, LNE_END_SEQUENCE);
        int section = st.section;
        st = LineState();
        st.section = section;
        return;
    }
    long d = row.line - st.line;
    long D = d - p.line_base;
    if (D >= 0 && D < p.range) {
        emit_move(p, static_cast<uint64_t>(D), a, false);
    } else {
        dwarf_put_byte(p.s, LNS_ADVANCE_LINE);
        dwarf_put_sleb(p.s, static_cast<int32_t>(d));
        if (a == 0) dwarf_put_byte(p.s, LNS_COPY);
        else emit_move(p, static_cast<uint64_t>(-p.line_base), a, true);
    }
    st.line = row.line;
    st.address = row.address;
}

}  // namespace

uint32_t dwarf_line_program(int section) {
    std::vector<DwarfRow> rows;
    if (section)
        for (const DwarfRow &row : g_dwarf.rows)
            if (row.section == section) rows.push_back(row);
    if (!rows.empty()) {
        // The sequence covers the section's last instruction, also when it came from an
        // expansion whose first instruction alone has a row.
        DwarfRow last = rows.back();
        uint32_t end = last.address;
        auto latest = g_dwarf.last_instruction.find(section);
        if (latest != g_dwarf.last_instruction.end() && latest->second > end) end = latest->second;
        rows.push_back(DwarfRow{end + 4, last.file, last.line + 1, 0, section,
                                static_cast<uint8_t>(DWARF_ROW_STMT | DWARF_ROW_END_SEQUENCE)});
    }
    long smallest = 0, largest = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        long d = rows[i].line - rows[i - 1].line;
        if (i == 1 || d < smallest) smallest = d;
        if (i == 1 || d > largest) largest = d;
    }
    long line_base = std::min(0L, smallest);
    long range = std::max(0L, largest) - line_base + 1;
    if (range > 123) {
        range = 123;
        line_base = largest <= 122 ? largest - 122 : -61;
    }

    DwarfSectionData &s = g_dwarf.line;
    uint32_t start = static_cast<uint32_t>(s.bytes.size());
    dwarf_put_word(s, 0);
    dwarf_put_half(s, 2);
    uint32_t header_length_at = static_cast<uint32_t>(s.bytes.size());
    dwarf_put_word(s, 0);
    dwarf_put_byte(s, MIN_INSTRUCTION);
    dwarf_put_byte(s, 1);
    dwarf_put_byte(s, static_cast<uint8_t>(static_cast<int8_t>(line_base)));
    dwarf_put_byte(s, static_cast<uint8_t>(range));
    dwarf_put_byte(s, OPCODE_BASE);
    static const uint8_t lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1};
    for (uint8_t n : lengths) dwarf_put_byte(s, n);
    dwarf_put_byte(s, 0);  // no include directories
    for (const DwarfFile &file : g_dwarf.files) {
        dwarf_put_string(s, file.name);
        dwarf_put_byte(s, 0);
        dwarf_put_byte(s, 0);
        dwarf_put_byte(s, 0);
    }
    dwarf_put_byte(s, 0);
    dwarf_patch_word(s, header_length_at,
                     static_cast<uint32_t>(s.bytes.size()) - (header_length_at + 4));

    Program p{s, static_cast<int>(line_base), static_cast<int>(range), LineState()};
    for (const DwarfRow &row : rows) emit_row(p, row);
    dwarf_patch_word(s, start, static_cast<uint32_t>(s.bytes.size()) - (start + 4));
    return start;
}
