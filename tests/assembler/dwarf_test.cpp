// The DWARF 2 description of assembly source: the LEB128 writers, line programs decoded back
// into their rows (special opcodes, long gaps, addresses off the word grid), the rule that an
// expansion reports one row, and whole -g runs read back from the object.
#include "object_harness.h"

#include "assembler/object/dwarf_gen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One row of the line table, used both for what a test expects and for what decode_line finds. The
// row with end set closes a sequence: its address is the first one after the code.
struct LineRow {
    uint32_t address;
    int file;
    long line;
    bool end;
    bool operator==(const LineRow &o) const {
        return address == o.address && file == o.file && line == o.line && end == o.end;
    }
};
// Lets GoogleTest print a row in readable form when a comparison fails.
std::ostream &operator<<(std::ostream &os, const LineRow &r) {
    return os << "{" << r.address << ", file " << r.file << ", line " << r.line << (r.end ? ", end" : "") << "}";
}

// A cursor over bytes with a sticky failure flag. A read past the end returns 0 and sets bad, so a
// decoder can read several fields and test the flag once afterwards. The vector is held by
// reference and must outlive the reader.
struct Reader {
    const std::vector<uint8_t> &b;
    size_t at;
    bool big;
    bool bad = false;
    uint8_t u8() {
        if (at >= b.size()) {
            bad = true;
            return 0;
        }
        return b[at++];
    }
    // The initializers of x and y run in the order they are written, so x is the byte at the lower
    // offset in either byte order.
    uint32_t u16() {
        uint32_t x = u8(), y = u8();
        return big ? (x << 8 | y) : (y << 8 | x);
    }
    uint32_t u32() {
        // A braced list is evaluated from left to right, which makes v[0] the first byte in the
        // data. With function arguments the order of the four reads would not be fixed.
        uint32_t v[4] = {u8(), u8(), u8(), u8()};
        return big ? (v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3]) : (v[3] << 24 | v[2] << 16 | v[1] << 8 | v[0]);
    }
    // Seven bits per byte, lowest group first, with the top bit set while more bytes follow. For
    // e5 8e 26 that is 101 + (14 << 7) + (38 << 14) = 624485. The limit on shift ends the loop
    // after ten bytes even if the top bit is still set.
    uint64_t uleb() {
        uint64_t r = 0;
        int shift = 0;
        uint8_t c;
        do {
            c = u8();
            r |= uint64_t(c & 0x7f) << shift;
            shift += 7;
        } while ((c & 0x80) && !bad && shift < 64);
        return r;
    }
    int64_t sleb() {
        int64_t r = 0;
        int shift = 0;
        uint8_t c;
        do {
            c = u8();
            r |= int64_t(c & 0x7f) << shift;
            shift += 7;
        } while ((c & 0x80) && !bad && shift < 64);
        // Bit 0x40 of the last byte is the sign, and subtracting one step above the bits read
        // extends it. For bf 7f the groups give 63 + (127 << 7) = 16319 and shift is 14, so the
        // result is 16319 - 16384 = -65.
        if (shift < 64 && (c & 0x40)) r -= int64_t(1) << shift;
        return r;
    }
    // Reads up to a zero byte and consumes it. At the end of the data u8 also returns 0, so an
    // unterminated string stops there with bad set.
    std::string str() {
        std::string s;
        while (uint8_t c = u8()) s.push_back(static_cast<char>(c));
        return s;
    }
};

// The result of decode_line. ok stays false on every early return, and the fields filled up to
// that point are kept.
struct LineProgram {
    bool ok = false;
    int8_t line_base = 0;
    uint8_t line_range = 0;
    std::vector<std::string> files;
    std::vector<uint8_t> opcodes;  // the statements after the header
    std::vector<LineRow> rows;
    size_t end = 0;  // offset after the program
};

// A DWARF 2 line program decoded as a consumer does.
LineProgram decode_line(const std::vector<uint8_t> &bytes, size_t at, bool big) {
    LineProgram p;
    Reader r{bytes, at, big};
    uint32_t length = r.u32();
    // The length field does not count its own four bytes, so the end is measured from the position
    // after it.
    size_t end = r.at + length;
    if (end > bytes.size() || r.u16() != 2) return p;
    uint32_t header_length = r.u32();
    // The header length likewise counts from the byte after itself. It is kept to be compared with
    // the place where the header tables really end.
    size_t program = r.at + header_length;
    uint8_t min_insn = r.u8();
    r.u8();  // default is_stmt
    p.line_base = static_cast<int8_t>(r.u8());
    p.line_range = r.u8();
    uint8_t opcode_base = r.u8();
    // The table of operand counts has one entry for each standard opcode, numbered from 1 to
    // opcode_base - 1.
    for (int i = 1; i < opcode_base; ++i) r.u8();
    // The include directories end with an empty string. Running out of data gives an empty string
    // as well, so the loop cannot hang.
    while (!r.str().empty()) {
    }
    for (;;) {
        std::string name = r.str();
        if (name.empty() || r.bad) break;
        p.files.push_back(name);
        // Three LEB128 numbers follow each file name: directory index, modification time and
        // length. They are read to reach the next entry and are not kept.
        r.uleb();
        r.uleb();
        r.uleb();
    }
    // The statements must begin exactly where the file table stopped. A line_range of 0 is refused
    // here because the special opcodes below divide by it.
    if (r.at != program || r.bad || p.line_range == 0) return p;
    p.opcodes.assign(bytes.begin() + static_cast<long>(program), bytes.begin() + static_cast<long>(end));
    // The starting state that DWARF prescribes for a sequence. It is restored after each end of
    // sequence.
    uint32_t address = 0;
    long line = 1;
    int file = 1;
    auto emit = [&](bool last) { p.rows.push_back(LineRow{address, file, line, last}); };
    while (r.at < end && !r.bad) {
        uint8_t op = r.u8();
        if (op >= opcode_base) {
            // A special opcode moves address and line together and adds a row. With opcode_base
            // 10, line_base 0 and line_range 2, opcode 13 gives adj 3: 3 / 2 is one instruction,
            // or four bytes, and 3 % 2 is one line.
            int adj = op - opcode_base;
            address += static_cast<uint32_t>(adj / p.line_range) * min_insn;
            line += p.line_base + adj % p.line_range;
            emit(false);
            continue;
        }
        switch (op) {
        case 0: {
            uint64_t n = r.uleb();
            // The length of an extended opcode covers the sub-opcode and its operands. The end is
            // computed before the sub-opcode is read, so sub-opcodes that are not handled here can
            // be stepped over.
            size_t next = r.at + n;
            uint8_t sub = r.u8();
            if (sub == 1) {
                // The closing row takes the address reached so far, so it has to be emitted before
                // the state is reset.
                emit(true);
                address = 0;
                line = 1;
                file = 1;
            } else if (sub == 2) {
                address = r.u32();
            }
            r.at = next;
            break;
        }
        case 1: emit(false); break;
        case 2: address += static_cast<uint32_t>(r.uleb()) * min_insn; break;
        case 3: line += static_cast<long>(r.sleb()); break;
        case 4: file = static_cast<int>(r.uleb()); break;
        case 5: r.uleb(); break;
        case 6: case 7: break;
        // Moves the address as special opcode 255 would, without changing the line or adding a
        // row.
        case 8: address += static_cast<uint32_t>((255 - opcode_base) / p.line_range) * min_insn; break;
        // The operand is a plain 16-bit byte count and is not multiplied by the instruction
        // length. This is how an address that is not a multiple of four can be reached with a
        // relative step.
        case 9: address += r.u16(); break;
        // The operands of an unknown standard opcode cannot be skipped reliably here, so decoding
        // stops with ok still false.
        default: return p;
        }
    }
    // The last statement must end exactly at the stated length. An operand that runs over it
    // leaves r.at beyond end.
    p.ok = !r.bad && r.at == end;
    p.end = end;
    return p;
}

// Runs a writer on an empty section and returns the bytes it produced, so that a test can compare
// them directly.
std::vector<uint8_t> bytes_of(const std::function<void(DwarfSectionData &)> &write) {
    DwarfSectionData s;
    write(s);
    return s.bytes;
}

TEST(DwarfWriters, Leb128) {
    struct Case {
        // Wide enough for both 0xffffffff and INT32_MIN. The value is narrowed to the type the
        // writer takes at the moment of the call.
        int64_t value;
        bool is_signed;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, false, {0x00}}, {127, false, {0x7f}}, {128, false, {0x80, 0x01}},
        {624485, false, {0xe5, 0x8e, 0x26}}, {0xffffffffll, false, {0xff, 0xff, 0xff, 0xff, 0x0f}},
        {0, true, {0x00}}, {-1, true, {0x7f}}, {63, true, {0x3f}}, {64, true, {0xc0, 0x00}},
        {-64, true, {0x40}}, {-65, true, {0xbf, 0x7f}}, {300, true, {0xac, 0x02}},
        {-123456, true, {0xc0, 0xbb, 0x78}}, {INT32_MIN, true, {0x80, 0x80, 0x80, 0x80, 0x78}},
    };
    for (const Case &c : cases) {
        auto got = bytes_of([&](DwarfSectionData &s) {
            if (c.is_signed) dwarf_put_sleb(s, static_cast<int32_t>(c.value));
            else dwarf_put_uleb(s, static_cast<uint32_t>(c.value));
        });
        EXPECT_EQ(got, c.bytes) << c.value << (c.is_signed ? " signed" : " unsigned");
    }
}

TEST(DwarfWriters, WordsFollowTheByteOrderAndNotesStaySorted) {
    asm_reset();
    g_asm.little_endian = true;
    DwarfSectionData s;
    dwarf_put_word(s, 0x01020304);
    dwarf_put_half(s, 0x0506);
    // The patch covers bytes 2 to 5, the upper half of the word and the whole half-word after it.
    // Only 04 03 is left of the first write.
    dwarf_patch_word(s, 2, 0xaabbccdd);
    EXPECT_EQ(s.bytes, (std::vector<uint8_t>{0x04, 0x03, 0xdd, 0xcc, 0xbb, 0xaa}));
    dwarf_patch_word(s, 4, 1);  // would run past the end: nothing changes
    EXPECT_EQ(s.bytes.size(), 6u);
    // A note for a field written before the last noted one goes in its place.
    dwarf_note_reloc(s, 1, 0);  // offset 6
    // A note takes the current size of the section as its offset, so resizing chooses where the
    // next one falls. The notes are made at 6, 2, 4 and 9: one goes to the front, one into the
    // middle and one to the end.
    s.bytes.resize(2);
    dwarf_note_reloc(s, 2, 0);
    s.bytes.resize(4);
    dwarf_note_reloc(s, 3, 0);
    s.bytes.resize(9);
    dwarf_note_reloc(s, 4, 0);
    std::vector<uint32_t> offsets;
    for (const DwarfNote &n : s.notes) offsets.push_back(n.offset);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{2, 4, 6, 9}));
    asm_reset();
}

// Rows of one section through a line program and a decoder.
LineProgram round_trip(const std::vector<LineRow> &rows, bool little) {
    asm_reset();
    g_asm.little_endian = little;
    // File numbers start at 1, so rows with file 1 belong to a.s and those with file 2 to b.inc.
    g_dwarf.files = {DwarfFile{"a.s", {}}, DwarfFile{"b.inc", {}}};
    for (const LineRow &r : rows) dwarf_add_row(r.file, r.line, 0, 1, r.address);
    // The returned value is the offset of the new program within g_dwarf.line, and decoding starts
    // there.
    uint32_t at = dwarf_line_program(1);
    LineProgram p = decode_line(g_dwarf.line.bytes, at, !little);
    // The decoded program owns copies of its rows, names and opcodes, so clearing the global state
    // does not touch the result.
    asm_reset();
    return p;
}

TEST(DwarfLines, RowsSurviveTheLineProgram) {
    // A long deterministic sequence with every kind of step.
    std::vector<LineRow> mixed;
    // The arithmetic is unsigned and wraps in a defined way, so the same 600 rows are produced on
    // each run and each platform.
    uint32_t seed = 12345, address = 0;
    long line = 1;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t pick = (seed >> 16) % 10;
        // Six picks in ten move one instruction. Two move up to 399 instructions, or none, so rows
        // may share an address. One moves 280000 bytes, more than a 16-bit advance can hold, and
        // the last moves 6 bytes, which leaves the word grid.
        address += pick < 6 ? 4 : pick < 8 ? 4 * ((seed >> 8) % 400) : pick < 9 ? 70000 * 4 : 6;
        // Half of the picks go to the next line and the others move between -350 and 349 lines.
        // The clamp that follows keeps the line from dropping below 1.
        line += pick < 5 ? 1 : static_cast<long>((seed >> 4) % 700) - 350;
        if (line < 1) line = 1;
        mixed.push_back(LineRow{address, 1 + int(pick % 2), line, false});
    }
    // Two cases sit at limits of the encoding. 65532 is the largest multiple of four that fits in
    // 16 bits. The const_add_pc step is (255 - opcode_base) / line_range instructions, which is
    // 122 for base 10 and range 2, and that case uses gaps of 122, 123 and 123 instructions.
    struct Case {
        const char *name;
        std::vector<LineRow> rows;
    } cases[] = {
        {"consecutive lines", {{0, 1, 10, false}, {4, 1, 11, false}, {8, 1, 12, false}}},
        {"a jump of 300 lines", {{0, 1, 1, false}, {4, 1, 301, false}, {8, 1, 302, false}}},
        {"lines going back", {{0, 1, 500, false}, {4, 1, 20, false}, {8, 1, 21, false}, {12, 1, 700, false}}},
        {"a gap of 70000 bytes", {{0, 1, 1, false}, {70004, 1, 3, false}, {70008, 1, 4, false}}},
        {"a gap of exactly 65532", {{0, 1, 1, false}, {65532, 1, 1, false}, {65536 + 65532, 1, 2, false}}},
        {"gaps around the const_add_pc step",
         {{0, 1, 1, false}, {4 * 122, 1, 2, false}, {4 * 245, 1, 2, false}, {4 * 368, 1, 40, false}}},
        {"an address off the word grid", {{0, 1, 1, false}, {4, 1, 2, false}, {9, 1, 4, false}, {13, 1, 5, false}}},
        {"an address going back", {{0x100, 1, 1, false}, {0x10, 1, 2, false}, {0x14, 1, 3, false}}},
        {"two files", {{0, 1, 1, false}, {4, 2, 1, false}, {8, 2, 2, false}, {12, 1, 3, false}}},
        {"line 0 first", {{0, 1, 0, false}, {4, 1, 5, false}}},
        {"one row", {{40, 1, 7, false}}},
        {"many rows", mixed},
    };
    for (const Case &c : cases) {
        std::vector<LineRow> want = c.rows;
        // The program must close its sequence one instruction after the last row and in the same
        // file. Its line is given as 0 and the decoded one is set to 0 below, so the two compare
        // equal.
        want.push_back(LineRow{c.rows.back().address + 4, c.rows.back().file, 0, true});
        for (bool little : {false, true}) {
            LineProgram p = round_trip(c.rows, little);
            // These are assertions because the loop below indexes p.rows by the size of want.
            ASSERT_TRUE(p.ok) << c.name;
            ASSERT_EQ(p.rows.size(), want.size()) << c.name;
            for (size_t i = 0; i < want.size(); ++i) {
                LineRow got = p.rows[i];
                if (want[i].end) got.line = 0;  // the end row's line is not part of the mapping
                EXPECT_EQ(got, want[i]) << c.name << " row " << i << (little ? " little" : " big");
            }
            EXPECT_EQ(p.files, (std::vector<std::string>{"a.s", "b.inc"}));
        }
    }
}

TEST(DwarfLines, SpecialOpcodesAndLineAdvance) {
    LineProgram p = round_trip({{0, 1, 10, false}, {4, 1, 11, false}, {8, 1, 12, false}}, false);
    ASSERT_TRUE(p.ok);
    // The steps between rows are 0 or 1 line, which a base of 0 and a range of 2 cover exactly.
    EXPECT_EQ(p.line_base, 0);
    EXPECT_EQ(p.line_range, 2);
    // set_file 1, set_address 0, advance_line 9 + copy, then special opcode 13 twice.
    std::vector<uint8_t> want = {4, 1, 0, 5, 2, 0, 0, 0, 0, 3, 9, 1, 13, 13, 9, 0, 4, 0, 1, 1};
    // The expected bytes close with 9, 0, 4, a fixed advance of four bytes past the last
    // instruction, and 0, 1, 1, the end of the sequence.
    EXPECT_EQ(p.opcodes, want);

    p = round_trip({{0, 1, 1, false}, {4, 1, 301, false}}, false);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.line_range, 123);
    // The 300 lines go into DW_LNS_advance_line, the address into a special opcode that moves
    // no line.
    const std::vector<uint8_t> jump = {3, 0xac, 0x02};
    auto at = std::search(p.opcodes.begin(), p.opcodes.end(), jump.begin(), jump.end());
    ASSERT_NE(at, p.opcodes.end());
    ASSERT_LT(at + 3, p.opcodes.end());
    // The byte after the operand is the special opcode, and 10 is the opcode base. The quotient
    // must be one instruction and the remainder must cancel line_base, because the lines have
    // already been moved.
    int adj = at[3] - 10;
    EXPECT_EQ(p.line_base + adj % p.line_range, 0);
    EXPECT_EQ(adj / p.line_range, 1);
}

TEST(DwarfLines, EmptyProgramHasOnlyAHeader) {
    asm_reset();
    g_dwarf.files = {DwarfFile{"a.s", {}}};
    // Without rows there is not even an end of sequence. The header still needs a nonzero
    // line_range, since decode_line refuses a program that has 0 there.
    uint32_t at = dwarf_line_program(0);
    LineProgram p = decode_line(g_dwarf.line.bytes, at, true);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_TRUE(p.opcodes.empty());
    EXPECT_EQ(p.line_range, 1);
    asm_reset();
}

TEST(DwarfRows, OneRowPerOutermostExpansion) {
    // Each step: the macro depth, whether a call set the expansion row, and the row expected
    // (line, or 0 for none).
    struct Step {
        int mdepth;
        bool call;  // a call at depth 0 just allowed one row
        const char *include;  // an include begins before the instruction
        long want_line;
        int want_file;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"outside expansions every instruction", {{0, false, nullptr, 7, 1}, {0, false, nullptr, 7, 1}}},
        {"first instruction of an expansion only", {{1, true, nullptr, 3, 1}, {1, false, nullptr, 0, 0}, {1, false, nullptr, 0, 0}}},
        {"nested expansions add nothing", {{1, true, nullptr, 3, 1}, {2, false, nullptr, 0, 0}}},
        {"nested expansion first", {{2, true, nullptr, 3, 1}, {1, false, nullptr, 0, 0}}},
        {"an include inside the expansion", {{1, true, "inc.s", 3, 1}, {1, false, nullptr, 0, 0}}},
        {"a second call reports again", {{1, true, nullptr, 3, 1}, {0, false, nullptr, 7, 1}, {1, true, nullptr, 3, 1}}},
    };
    for (const Case &c : cases) {
        asm_reset();
        g_asm.debug_g = true;
        g_asm.pass = 1;
        g_asm.line[0] = 7;
        dwarf_file_index("t.s");
        for (const Step &s : c.steps) {
            g_asm.mdepth = s.mdepth;
            // Plays the part of a macro call at depth 0, which permits one row and records the
            // line of the call.
            if (s.call) {
                g_asm.dwarf_expansion_row = true;
                g_asm.dwarf_call_line = 3;
            }
            // Registers another file before the instruction. The row must still name file 1, where
            // the call stands.
            if (s.include) dwarf_file_index(s.include);
            size_t before = g_dwarf.rows.size();
            dwarf_instruction_row(1, 0);
            if (s.want_line == 0) {
                EXPECT_EQ(g_dwarf.rows.size(), before) << c.name;
                continue;
            }
            ASSERT_EQ(g_dwarf.rows.size(), before + 1) << c.name;
            EXPECT_EQ(g_dwarf.rows.back().line, s.want_line) << c.name;
            EXPECT_EQ(g_dwarf.rows.back().file, s.want_file) << c.name;
            // Writing the row uses up the permission. That is why later instructions of the same
            // expansion add nothing, even when the row was written at depth 2 and control has
            // returned to depth 1.
            EXPECT_FALSE(g_asm.dwarf_expansion_row) << c.name;
        }
    }
    asm_reset();
}

// Debug information entries of the object, read through its abbreviation table.
struct Die {
    int code = 0;
    int tag = 0;
    std::string name;
    uint32_t address = 0;  // low_pc, or the address of a location block
    uint32_t high = 0;
    uint32_t type = 0;
    // The value -1 means that the entry has no external attribute, which is how labels differ from
    // variables with 0 or 1.
    int external = -1;
    uint32_t sibling = 0;
    uint32_t stmt_list = 0;
    int size = 0, encoding = 0;
    uint32_t offset = 0;
};
struct Unit {
    uint32_t offset = 0;
    // The length as stored, without the four bytes of the field itself. The unit therefore ends at
    // offset + length + 4.
    uint32_t length = 0;
    std::vector<Die> dies;  // the unit entry first
};
struct Info {
    bool ok = false;
    bool abbrev_terminated = false;
    std::vector<Unit> units;
    // Entries of all units, keyed by their offset in .debug_info, so that the type reference of a
    // variable can be followed to the entry it names.
    std::map<uint32_t, Die> by_offset;
};

// Reads the abbreviation table first, because the entries in .debug_info cannot be split into
// fields without it. The table is read once from offset 0 and serves all units. Anything
// unexpected returns early with ok false.
Info read_info(const ObjFile &o) {
    Info info;
    const ObjSection *ab = o.section(".debug_abbrev");
    const ObjSection *in = o.section(".debug_info");
    if (!ab || !in) return info;
    struct Abbrev {
        int tag;
        bool children;
        std::vector<std::pair<int, int>> attrs;
    };
    std::map<int, Abbrev> abbrevs;
    Reader a{ab->data, 0, o.big};
    for (;;) {
        int code = static_cast<int>(a.uleb());
        if (a.bad) return info;
        if (code == 0) break;
        Abbrev e;
        e.tag = static_cast<int>(a.uleb());
        e.children = a.u8() != 0;
        for (;;) {
            // The two declarators are evaluated in order, so the attribute is read before its
            // form. A pair of zeros ends the list.
            int at = static_cast<int>(a.uleb()), form = static_cast<int>(a.uleb());
            if (a.bad) return info;
            if (at == 0 && form == 0) break;
            e.attrs.push_back({at, form});
        }
        abbrevs[code] = e;
    }
    // True when the zero code that ends the table is also the last byte of the section.
    info.abbrev_terminated = a.at == ab->data.size();
    Reader r{in->data, 0, o.big};
    while (r.at < in->data.size()) {
        Unit u;
        u.offset = static_cast<uint32_t>(r.at);
        u.length = r.u32();
        size_t end = r.at + u.length;
        if (r.u16() != 2) return info;
        // The abbreviation offset and then the address size are read past and not checked.
        r.u32();
        r.u8();
        while (r.at < end && !r.bad) {
            Die d;
            d.offset = static_cast<uint32_t>(r.at);
            d.code = static_cast<int>(r.uleb());
            // A zero code closes a list of children and has no fields. Skipping it leaves the
            // entries of a unit in one flat list.
            if (d.code == 0) continue;
            auto found = abbrevs.find(d.code);
            if (found == abbrevs.end()) return info;
            d.tag = found->second.tag;
            for (auto attr : found->second.attrs) {
                uint32_t v = 0;
                std::string s;
                switch (attr.second) {
                // These forms (address, data4, ref_addr and ref4) are all four bytes wide here, so
                // they share one read.
                case 0x01: case 0x06: case 0x10: case 0x13: v = r.u32(); break;
                case 0x05: v = r.u16(); break;
                case 0x0b: case 0x0c: v = r.u8(); break;
                case 0x08: s = r.str(); break;
                case 0x0a: {
                    uint8_t n = r.u8();
                    // A block of five bytes that starts with 3, DW_OP_addr, is a fixed location,
                    // and the remaining four bytes are the address.
                    if (n == 5 && r.u8() == 3) {
                        v = r.u32();
                    } else {
                        r.at += n;
                    }
                    break;
                }
                // The size of an unknown form is not known, so nothing after it could be read
                // correctly.
                default: return info;
                }
                // Location (0x02) and low_pc (0x11) both go into address, which lets a test
                // compare labels and variables the same way. Attributes that are not listed have
                // already been consumed above and are dropped.
                switch (attr.first) {
                case 0x01: d.sibling = v; break;
                case 0x02: d.address = v; break;
                case 0x03: d.name = s; break;
                case 0x0b: d.size = static_cast<int>(v); break;
                case 0x10: d.stmt_list = v; break;
                case 0x11: d.address = v; break;
                case 0x12: d.high = v; break;
                case 0x3e: d.encoding = static_cast<int>(v); break;
                case 0x3f: d.external = static_cast<int>(v); break;
                case 0x49: d.type = v; break;
                default: break;
                }
            }
            u.dies.push_back(d);
            info.by_offset[d.offset] = d;
        }
        // The entries must fill the unit exactly, which checks the stored length against the
        // contents.
        if (r.bad || r.at != end) return info;
        info.units.push_back(u);
    }
    info.ok = true;
    return info;
}

// A setup function to hand to assemble_object. It turns on the generated debug information.
void debug_on() { g_asm.debug_g = true; }

// Returns the first entry with that name, or nullptr. The pointer refers into u.dies and is valid
// as long as the unit is not changed.
const Die *find_die(const Unit &u, const std::string &name) {
    for (const Die &d : u.dies)
        if (d.name == name) return &d;
    return nullptr;
}

TEST(DwarfRun, UnitLabelsAndVariables) {
    // Three labels are in .text and five are in .data, with sizes from one to eight bytes. The
    // symbol from .set and the label inside .dsect must not be described, and loop must appear
    // under its new name.
    const char *source =
        "start:  addi 3,3,1\n"
        "        .globl gd\n"
        "        .set st,5\n"
        "loop:   b loop\n"
        "        .rename loop,\"the_loop\"\n"
        "        .sect .data\n"
        "b1:     .byte 1\n"
        "h2:     .short 2\n"
        "gd:     .long 4\n"
        "f4:     .float 1.0\n"
        "d8:     .double 2.0\n"
        "        .dsect tmpl\n"
        "field:  .long 0\n"
        "        .sect .text\n"
        "tail:   blr\n";
    for (bool little : {false, true}) {
        ObjectRun run = assemble_object(source, [&] {
            debug_on();
            g_asm.little_endian = little;
        });
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        ASSERT_TRUE(run.obj.ok);
        Info info = read_info(run.obj);
        ASSERT_TRUE(info.ok);
        EXPECT_TRUE(info.abbrev_terminated);
        ASSERT_EQ(info.units.size(), 1u);
        const Unit &u = info.units[0];
        const Die &cu = u.dies[0];
        EXPECT_EQ(cu.code, 1);
        EXPECT_EQ(cu.tag, 0x11);
        EXPECT_EQ(cu.name, "t.s");
        EXPECT_EQ(cu.address, 0u);
        EXPECT_EQ(cu.high, 12u);
        // The unit begins at offset 0, so the offset just past it equals its length plus the four
        // bytes of the length field.
        EXPECT_EQ(cu.sibling, u.length + 4);
        struct Want {
            const char *name;
            int tag;
            uint32_t address;
            const char *type;
            int external;
        } wants[] = {
            {"start", 0x0a, 0, nullptr, -1}, {"the_loop", 0x0a, 4, nullptr, -1},
            {"tail", 0x0a, 8, nullptr, -1},
            {"b1", 0x34, 0, "unsigned char", 0}, {"h2", 0x34, 2, "unsigned short", 0},
            {"gd", 0x34, 4, "unsigned int", 1}, {"f4", 0x34, 8, "unsigned int", 0},
            {"d8", 0x34, 12, "unsigned int", 0},
        };
        for (const Want &w : wants) {
            const Die *d = find_die(u, w.name);
            ASSERT_NE(d, nullptr) << w.name;
            EXPECT_EQ(d->tag, w.tag) << w.name;
            EXPECT_EQ(d->address, w.address) << w.name;
            EXPECT_EQ(d->external, w.external) << w.name;
            if (w.type) {
                EXPECT_EQ(info.by_offset[d->type].name, w.type) << w.name;
            }
        }
        for (const char *absent : {"st", "loop", "field"}) EXPECT_EQ(find_die(u, absent), nullptr) << absent;
        // Every address field is relocated, in offset order, against a section symbol.
        uint32_t last = 0;
        int count = 0;
        for (const ObjReloc &r : run.obj.relocs) {
            if (r.section != ".debug_info") continue;
            EXPECT_EQ(r.type, 1);
            EXPECT_GE(r.offset, last);
            last = r.offset;
            ++count;
        }
        // The 3 stands for the labels, with one address each, and 5 * 2 for the variables, with
        // two relocated fields each. Adding a label or a variable to the source changes this sum.
        EXPECT_EQ(count, 1 + 1 + 2 + 3 + 5 * 2);
        LineProgram p = decode_line(run.obj.section(".debug_line")->data, 0, !little);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.rows, (std::vector<LineRow>{{0, 1, 1, false}, {4, 1, 4, false}, {8, 1, 15, false}, {12, 1, 15, true}}));
    }
}

TEST(DwarfRun, UnitsPerCodeSectionInOrderOfFirstRow) {
    // The source enters .init twice. Its second instruction must continue at address 4 in the same
    // unit instead of opening another, and .data, which has no instruction, gets no unit.
    ObjectRun run = assemble_object(
        "        .sect .data\nv:      .long 1\n        .sect .init\n        addi 1,1,1\n"
        "        .sect .text\nt:      addi 2,2,2\n        addi 2,2,3\n        .sect .init\n        addi 1,1,2\n",
        debug_on);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    Info info = read_info(run.obj);
    ASSERT_TRUE(info.ok);
    ASSERT_EQ(info.units.size(), 2u);
    const std::vector<uint8_t> &lines = run.obj.section(".debug_line")->data;
    // Each unit entry holds the offset of its own program in .debug_line.
    LineProgram first = decode_line(lines, info.units[0].dies[0].stmt_list, true);
    LineProgram second = decode_line(lines, info.units[1].dies[0].stmt_list, true);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(first.rows, (std::vector<LineRow>{{0, 1, 4, false}, {4, 1, 9, false}, {8, 1, 9, true}}));
    EXPECT_EQ(second.rows, (std::vector<LineRow>{{0, 1, 6, false}, {4, 1, 7, false}, {8, 1, 7, true}}));
    EXPECT_EQ(info.units[0].dies[0].high, 8u);
    EXPECT_EQ(info.units[1].dies[0].high, 8u);
    // The labels are described once, in the first unit.
    EXPECT_NE(find_die(info.units[0], "v"), nullptr);
    EXPECT_NE(find_die(info.units[0], "t"), nullptr);
    // The unit entry itself is all the second unit contains.
    EXPECT_EQ(info.units[1].dies.size(), 1u);
    // Each unit relocates its range against its own section.
    std::vector<std::string> range_targets;
    for (const ObjReloc &r : run.obj.relocs) {
        bool range = false;
        for (const Unit &u : info.units) {
            // code, sibling, "t.s", the (empty) directory, the producer, language, stmt_list
            uint32_t low = u.dies[0].offset + 1 + 4 + 4 + 1 + 33 + 2 + 4;
            range = range || r.offset == low || r.offset == low + 4;
        }
        if (r.section == ".debug_info" && range) range_targets.push_back(run.obj.symbols[r.symbol].name);
    }
    EXPECT_EQ(range_targets, (std::vector<std::string>{".init", ".init", ".text", ".text"}));
}

TEST(DwarfRun, NoInstructionGivesOneUnitWithoutRange) {
    ObjectRun run = assemble_object("        .sect .data\nx:      .long 1\n", debug_on);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    Info info = read_info(run.obj);
    ASSERT_TRUE(info.ok);
    ASSERT_EQ(info.units.size(), 1u);
    // Code 2 is the other form of the unit entry, used when there is no code to give a range for.
    // Units with instructions have code 1.
    EXPECT_EQ(info.units[0].dies[0].code, 2);
    EXPECT_NE(find_die(info.units[0], "x"), nullptr);
    LineProgram p = decode_line(run.obj.section(".debug_line")->data, 0, true);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.rows.empty());
}

TEST(DwarfRun, DebugSectionsOfTheSource) {
    // The source brings its own .debug_abbrev section. With -g this is a fatal error and no object
    // is written, with drop_debug the section is left out, and with neither it is kept and nothing
    // is generated beside it.
    const char *source = "        .sect .debug_abbrev\n        .byte 1\n        .sect .text\n        blr\n";
    ObjectRun refused = assemble_object(source, debug_on);
    EXPECT_EQ(refused.result.status, 1);
    EXPECT_NE(refused.result.err.find("(F) #A0506 The -g option was used on assembly file containing "
                                      "high-level debug information."),
              std::string::npos)
        << refused.result.err;
    EXPECT_FALSE(refused.exists);
    ObjectRun dropped = assemble_object(source, [] { g_asm.drop_debug = true; });
    ASSERT_EQ(dropped.result.status, 0) << dropped.result.err;
    EXPECT_EQ(dropped.obj.section(".debug_abbrev"), nullptr);
    EXPECT_EQ(dropped.obj.section(".debug_info"), nullptr);
    ObjectRun kept = assemble_object(source);
    ASSERT_EQ(kept.result.status, 0);
    EXPECT_NE(kept.obj.section(".debug_abbrev"), nullptr);
    EXPECT_EQ(kept.obj.section(".debug_info"), nullptr);
}

TEST(DwarfRun, IncludeFiles) {
    vxtest::TempDir dir;
    // File numbers above 127 need two LEB128 bytes, so 300 files exercise both lengths.
    const int files = 300;
    std::string source = "        addi 3,3,1\n";
    for (int i = 1; i <= files; ++i) {
        std::string name = dir.file("f" + std::to_string(i) + ".inc");
        vxtest::write_file(name, "\n        addi 4,4," + std::to_string(i % 100) + "\n");
        source += "        .include \"" + name + "\"\n";
    }
    source += "        addi 3,3,2\n";
    // .END inside an include file still ends every debug region.
    vxtest::write_file(dir.file("end.inc"), "l_end:  blr\n        .end\n");
    // The instruction after this include follows an .end and must not appear, which the row count
    // below confirms.
    source += "        .include \"" + dir.file("end.inc") + "\"\n        addi 9,9,9\n";
    ObjectRun run = assemble_object(source, [] {
        debug_on();
        g_asm.include_opening = true;
    });
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    Info info = read_info(run.obj);
    ASSERT_TRUE(info.ok);
    EXPECT_NE(find_die(info.units[0], "l_end"), nullptr);
    LineProgram p = decode_line(run.obj.section(".debug_line")->data, 0, true);
    ASSERT_TRUE(p.ok);
    // The 300 include files, t.s and end.inc. The vector counts from 0 and file numbers from 1, so
    // f300.inc is at index 300 and has number 301.
    ASSERT_EQ(p.files.size(), size_t(files + 2));
    EXPECT_EQ(p.files[0], "t.s");
    EXPECT_EQ(p.files[files], dir.file("f300.inc"));
    // One row for the first instruction, 300 for the include files, one for the instruction after
    // them, one for end.inc and the end of the sequence.
    ASSERT_EQ(p.rows.size(), size_t(files + 4));
    EXPECT_EQ(p.rows[0], (LineRow{0, 1, 1, false}));
    for (int i = 1; i <= files; ++i)
        EXPECT_EQ(p.rows[size_t(i)], (LineRow{uint32_t(4 * i), i + 1, 2, false})) << i;
    // After the last include the rows belong to the source again.
    EXPECT_EQ(p.rows[files + 1], (LineRow{uint32_t(4 * (files + 1)), 1, long(files + 2), false}));
    // end.inc has file number 302, and its instruction is on its first line.
    EXPECT_EQ(p.rows[files + 2], (LineRow{uint32_t(4 * (files + 2)), files + 2, 1, false}));
}

}  // namespace
