// Relocation choice through data words and halfwords: the type, offset, symbol and addend of
// every operator and shape, the messages of refused shapes, and the rule that only written
// sections get relocations. The choice for instruction fields is checked through choose_reloc
// directly.
#include "object_harness.h"

#include "assembler/object/relocations.h"
#include "assembler/object/object_output.h"
#include "assembler/statements/pass1.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

#include <gtest/gtest.h>

namespace {

// gs and gs2 are defined in .sdata and .sdata2 so that the small-data operators have symbols to
// work on. Anything added to the .data part moves the offsets, addends and contents expected in
// the table below.
const char *prelude =
    " .extern x\n"
    " .globl gs, gs2\n"
    " .sect .sdata\n"
    "gs: .long 1\n"
    " .sect .sdata2\n"
    "gs2: .long 2\n"
    " .sect .data\n"
    " .long 0\n";  // the statement under test starts at offset 4

// offset and addend count from the start of .data, so they include the four bytes of the prelude.
// type, symbol and addend describe the relocation entry, while contents is what the section itself
// holds.
struct RelocCase {
    const char *name;
    const char *statement;
    uint32_t offset;
    int type;
    const char *symbol;
    uint32_t addend;
    const char *contents;  // the bytes of the statement in .data (after offset 4)
};

// A 16-bit relocation in a big-endian word points at its low half, hence offset 6 instead of 4. A
// local label is expressed through its section: lab is at 4, so lab+4 becomes .data with addend 8,
// and 4-lab leaves 0. For sectoff the addend is 4 + 0x12345 = 0x12349, of which the word keeps the
// low half, 0x2349.
const RelocCase reloc_cases[] = {
    {"word_label", "lab: .long lab+4\n", 4, R_PPC_ADDR32, ".data", 8, "00000008"},
    {"word_negated", "lab: .long 4-lab\n", 4, R_PPC_EMB_NADDR32, ".data", 0, "00000000"},
    {"word_external", " .long x+8\n", 4, R_PPC_ADDR32, "x", 8, "00000008"},
    {"word_minus_external", " .long 12-x\n", 4, R_PPC_EMB_NADDR32, "x", 12, "0000000c"},
    {"word_ha", " .long ha(x+8)\n", 6, R_PPC_ADDR16_HA, "x", 8, "00000000"},
    {"word_hi", " .long hi(x)\n", 6, R_PPC_ADDR16_HI, "x", 0, "00000000"},
    {"word_lo", " .long lo(x)\n", 6, R_PPC_ADDR16_LO, "x", 0, "00000000"},
    {"word_ha_negated", " .long ha(4-x)\n", 6, R_PPC_EMB_NADDR16_HA, "x", 4, "00000000"},
    {"word_hi_negated", " .long hi(4-x)\n", 6, R_PPC_EMB_NADDR16_HI, "x", 4, "00000000"},
    {"word_lo_negated", " .long lo(-x)\n", 6, R_PPC_EMB_NADDR16_LO, "x", 0, "00000000"},
    {"half_plain", " .short x+2\n", 4, R_PPC_ADDR16, "x", 2, "0002"},
    {"half_negated", " .short 4-x\n", 4, R_PPC_EMB_NADDR16, "x", 4, "0004"},
    {"half_lo", " .short lo(x)\n", 4, R_PPC_ADDR16_LO, "x", 0, "0000"},
    {"sdaaddr", " .long sdaaddr(gs)\n", 6, R_PPC_EMB_SDAI16, "gs", 0, "00000000"},
    {"sda2addr", " .long sda2addr(gs2)\n", 6, R_PPC_EMB_SDA2I16, "gs2", 0, "00000000"},
    {"sdabase", " .long sdabase(gs)\n", 6, R_PPC_SDAREL16, "gs", 0, "00000000"},
    {"sda2base", " .long sda2base(gs2)\n", 6, R_PPC_EMB_SDA2REL, "gs2", 0, "00000000"},
    {"sdaoff", " .long sdaoff(gs)\n", 6, R_PPC_EMB_RELSDA, "gs", 0, "00000000"},
    {"sectoff", "lab: .long sectoff(lab+0x12345)\n", 6, R_PPC_EMB_RELSEC16, ".data", 0x12349, "00002349"},
    {"sectha", " .long sectha(gs+4)\n", 6, R_PPC_EMB_RELST_HA, "gs", 0, "00000000"},
    {"secthi", " .long secthi(gs)\n", 6, R_PPC_EMB_RELST_HI, "gs", 0, "00000000"},
    {"sectlo", " .long sectlo(gs)\n", 6, R_PPC_EMB_RELST_LO, "gs", 0, "00000000"},
};

class Relocations : public ::testing::TestWithParam<RelocCase> {};

TEST_P(Relocations, TypeOffsetSymbolAddend) {
    const RelocCase &c = GetParam();
    ObjectRun run = assemble_object(std::string(prelude) + c.statement);
    ASSERT_EQ(run.result.err, "");
    ASSERT_TRUE(run.obj.ok);
    std::vector<ObjReloc> data;
    for (const ObjReloc &r : run.obj.relocs)
        if (r.section == ".data") data.push_back(r);
    // Has to stop the test on failure, because the checks below index the first entry.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].offset, c.offset);
    EXPECT_EQ(data[0].type, c.type);
    ASSERT_LT(data[0].symbol, run.obj.symbols.size());
    EXPECT_EQ(run.obj.symbols[data[0].symbol].name, c.symbol);
    EXPECT_EQ(data[0].addend, c.addend);
    // Skips eight hex digits, the prelude's zero word. The rest is compared to its end, so extra
    // bytes after the statement would fail too.
    EXPECT_EQ(run.obj.hex(".data").substr(8), c.contents);
}

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores and requires each name to be unique.
INSTANTIATE_TEST_SUITE_P(Table, Relocations, ::testing::ValuesIn(reloc_cases),
                         [](const ::testing::TestParamInfo<RelocCase> &i) { return std::string(i.param.name); });

// One word takes a pair of 16-bit relocations, high half at 4 and low half at 6. The count covers
// all sections, so it also shows that the prelude adds none.
TEST(RelocationsMore, SectofGivesTwoRelocations) {
    ObjectRun run = assemble_object(std::string(prelude) + " .long sectof(gs)\n");
    ASSERT_EQ(run.result.err, "");
    ASSERT_EQ(run.obj.relocs.size(), 2u);
    EXPECT_EQ(run.obj.relocs[0].type, R_PPC_EMB_RELST_HI);
    EXPECT_EQ(run.obj.relocs[0].offset, 4u);
    EXPECT_EQ(run.obj.relocs[1].type, R_PPC_EMB_RELST_LO);
    EXPECT_EQ(run.obj.relocs[1].offset, 6u);
    EXPECT_EQ(run.obj.relocs[0].addend, 0u);
}

// In a little-endian word the low half comes first, so ha(x) is relocated at 4 instead of 6. The
// sectof word at 8 has its high half at 10 and its low half at 8; the high entry still comes first
// in the list.
TEST(RelocationsMore, LittleEndianWordOperatorsUseTheWordOffset) {
    ObjectRun run = assemble_object(std::string(prelude) + " .long ha(x)\n .long sectof(gs)\n",
                                    [] { g_asm.little_endian = true; });
    ASSERT_EQ(run.result.err, "");
    ASSERT_EQ(run.obj.relocs.size(), 3u);
    EXPECT_FALSE(run.obj.big);
    EXPECT_EQ(run.obj.relocs[0].offset, 4u);
    EXPECT_EQ(run.obj.relocs[1].type, R_PPC_EMB_RELST_HI);
    EXPECT_EQ(run.obj.relocs[1].offset, 10u);
    EXPECT_EQ(run.obj.relocs[2].offset, 8u);
}

// message is looked up as a part of the error text: "#A0722" pins one message, while "#A0" accepts
// any whose number starts with that 0.
struct RefusedCase {
    const char *statement;
    const char *message;
    size_t relocations;  // R_PPC_NONE entries that still appear
};

TEST(RelocationsMore, RefusedShapes) {
    const RefusedCase rows[] = {
        {" .long sda(gs)\n", "#A0722", 0},
        {" .long x+x\n", "#A0", 0},
        {" .long ha(x+x)\n", "#A0", 0},
        {" .short x-x-x\n", "#A0", 0},
        {" .long sdaaddr(gs+4)\n", "#A0503", 0},
        {" .byte x\n", "#A0540", 0},
    };
    for (const RefusedCase &r : rows) {
        ObjectRun run = assemble_object(std::string(prelude) + r.statement, [] { g_asm.keep_object = true; });
        EXPECT_NE(run.result.err.find(r.message), std::string::npos) << r.statement << run.result.err;
        EXPECT_EQ(run.result.status, 1) << r.statement;
        size_t in_data = 0;
        // The comparison adds 0 or 1, which counts the entries belonging to .data.
        for (const ObjReloc &rel : run.obj.relocs) in_data += rel.section == ".data";
        EXPECT_EQ(in_data, r.relocations) << r.statement;
    }
}

// Both words name the external x, but neither a dummy section nor .bss has contents in the object,
// so they are passed over without a relocation and without a message.
TEST(RelocationsMore, OnlyWrittenSectionsGetRelocations) {
    ObjectRun run = assemble_object(" .extern x\n .dsect d\n .long x\n .sect .bss\n .long x\n");
    EXPECT_EQ(run.result.err, "");
    EXPECT_TRUE(run.obj.relocs.empty());
}

// Instruction fields, through choose_reloc itself: pass 1 defines the symbols, the object is
// begun by hand, and each row adds its relocation for a field at offset 4 of .text.
expr_item *symbol_list(ExprList &list, const char *name, uint32_t addend, int op = 0) {
    // The symbol must already be defined by pass 1. The list keeps its address as an integer, so
    // the symbol table has to outlive the list.
    asm_symbol *s = find_symbol(name);
    // Items start at index 1, and an operator follows its operand. With op 0 the list is symbol,
    // end; otherwise symbol, operator, end. The caller owns the array that is returned.
    list[1] = expr_item{ITEM_SYMBOL, 0, addend, reinterpret_cast<uintptr_t>(s)};
    int n = 2;
    if (op) list[n++] = expr_item{ITEM_OPERATOR, 0, static_cast<uint32_t>(op), 0};
    list[n] = expr_item{EXPR_END, 0, 0, 0};
    return list;
}

// code is the return value of choose_reloc, 0 when the shape is accepted. A refused shape may
// still leave an R_PPC_NONE entry, so code and type are separate; with type -1, offset and
// field_value are not looked at.
struct FieldRow {
    int kind;
    bool relative, low_half, negate;
    int hint;
    int op;
    uint32_t addend;
    int code;
    int type;         // -1: no relocation
    uint32_t offset;  // of the relocation, for a field at 4 of a big-endian object
    uint32_t field_value;
};

TEST(RelocationsMore, InstructionFieldKinds) {
    // The addends show how the field value is cut to its field. An absolute 26-bit branch turns
    // 0x101 into 0x100 by clearing the low two bits; a 14-bit one turns 0x10006 into 4, keeping 16
    // bits and then clearing two; a half turns 0x10003 into 3. A row with low_half set moves the
    // relocation from 4 to 6, except for the SDA21 type, which is expected at 5.
    const FieldRow rows[] = {
        {FIELD_BRANCH26, true, false, false, HINT_NONE, 0, 8, 0, R_PPC_REL24, 4, 8},
        {FIELD_BRANCH26, false, false, false, HINT_NONE, 0, 0x101, 0, R_PPC_ADDR24, 4, 0x100},
        {FIELD_BRANCH14, true, false, false, HINT_TAKEN, 0, 0, 0, R_PPC_REL14_BRTAKEN, 4, 0},
        {FIELD_BRANCH14, true, false, false, HINT_NOT_TAKEN, 0, 0, 0, R_PPC_REL14_BRNTAKEN, 4, 0},
        {FIELD_BRANCH14, true, false, false, HINT_NONE, 0, 0x10006, 0, R_PPC_REL14, 4, 4},
        {FIELD_BRANCH14, false, false, false, HINT_TAKEN, 0, 0, 0, R_PPC_ADDR14_BRTAKEN, 4, 0},
        {FIELD_BRANCH14, false, false, false, HINT_NOT_TAKEN, 0, 0, 0, R_PPC_ADDR14_BRNTAKEN, 4, 0},
        {FIELD_BRANCH14, false, false, false, HINT_NONE, 0, 0, 0, R_PPC_ADDR14, 4, 0},
        {FIELD_HALF16, false, true, false, HINT_NONE, OP_HA, 8, 0, R_PPC_ADDR16_HA, 6, 0},
        {FIELD_HALF16, false, true, true, HINT_NONE, OP_LO, 0, 0, R_PPC_EMB_NADDR16_LO, 6, 0},
        {FIELD_HALF16, false, true, true, HINT_NONE, 0, 0, 0, R_PPC_EMB_NADDR16, 6, 0},
        {FIELD_HALF16, false, false, false, HINT_NONE, 0, 0x10003, 0, R_PPC_ADDR16, 4, 3},
        {FIELD_HALF16, false, true, true, HINT_NONE, OP_SDAOFF, 0, 5, R_PPC_NONE, 6, 0},
        {FIELD_HALF16, false, false, false, HINT_NONE, OP_SECTOF, 0, 231, R_PPC_NONE, 4, 0},
        {FIELD_HALF16, false, true, false, HINT_NONE, OP_SDA, 0, 0, R_PPC_EMB_SDA21, 5, 0},
        {FIELD_BRANCH26, true, false, true, HINT_NONE, 0, 0, 229, -1, 0, 0},
        {FIELD_BRANCH14, true, false, true, HINT_NONE, 0, 0, 230, -1, 0, 0},
        {FIELD_WORD32, false, false, true, HINT_NONE, 0, 0, 228, -1, 0, 0},
    };
    FILE *out, *err;
    harness_begin(out, err);
    FILE *src = tmpfile();
    // Three words give .text twelve bytes, so the field at offset 4 lies inside the section.
    const char *text = " .extern x\n .sect .text\n .long 0,0,0\n";
    fputs(text, src);
    // The stream has just been written, and C requires a repositioning before it is read; pass 1
    // also has to start at the first line.
    rewind(src);
    g_asm.source = src;
    g_asm.source_name = "t.s";
    // The order matters: the sections exist before pass 1 uses them, the records are rewound once
    // pass 1 has written them, and the object is begun only after the equates are resolved.
    create_predefined_sections();
    pass1();
    rec_rewind();
    resolve_equates();
    FILE *object = tmpfile();
    obj_begin(object, false);
    // A branch to 4 minus a label has no sum form: 729 and 730, and no relocation.
    for (int kind : {FIELD_BRANCH26, FIELD_BRANCH14}) {
        ExprList list;
        symbol_list(list, "x", 4);
        // Here the minus is in the item itself and f.negate keeps its default, whereas the rows
        // below refuse the same branches through the negate flag. Both ways must give the same
        // codes.
        list[1].kind = ITEM_NEGATED;
        RelocField f;
        f.kind = kind;
        f.relative = true;
        uint32_t value = 0;
        set_current_section(1, 0);
        EXPECT_EQ(choose_reloc(list, 4, f, value), kind == FIELD_BRANCH26 ? 229 : 230);
    }
    std::vector<int> expected_types;
    for (const FieldRow &r : rows) {
        ExprList list;
        symbol_list(list, "x", r.addend, r.op);
        RelocField f;
        f.kind = r.kind;
        f.relative = r.relative;
        f.low_half = r.low_half;
        f.negate = r.negate;
        f.hint = r.hint;
        // Set for every row, although only the OP_SDA row asks for that operator.
        f.sda_allowed = true;
        set_current_section(1, 0);
        // No row expects 99, so a field value that choose_reloc leaves unset shows up as a
        // mismatch.
        uint32_t value = 99;
        EXPECT_EQ(choose_reloc(list, 4, f, value), r.code) << "row " << (&r - rows);
        if (r.type >= 0) {
            EXPECT_EQ(value, r.field_value) << "row " << (&r - rows);
            // Collects R_PPC_NONE as well, since those entries are also written to the object.
            expected_types.push_back(r.type);
        }
    }
    // The object has to be finished before its bytes are read back from the same stream.
    obj_finish();
    std::vector<uint8_t> raw;
    rewind(object);
    // An int, so that a byte of 0xff is not taken for EOF.
    int c;
    while ((c = getc(object)) != EOF) raw.push_back(static_cast<uint8_t>(c));
    fclose(object);
    harness_end(out, err, 0);
    ObjFile obj = parse_object(raw);
    ASSERT_TRUE(obj.ok);
    // Stops here on a wrong count, because the loop below indexes by position. It also catches an
    // entry added by one of the refused branches.
    ASSERT_EQ(obj.relocs.size(), expected_types.size());
    // Advances only for rows with a relocation, which pairs each of them with its entry; this
    // relies on the object keeping the order of the calls.
    size_t k = 0;
    for (const FieldRow &r : rows) {
        if (r.type < 0) continue;
        EXPECT_EQ(obj.relocs[k].type, r.type) << "row " << (&r - rows);
        EXPECT_EQ(obj.relocs[k].offset, r.offset) << "row " << (&r - rows);
        EXPECT_EQ(obj.symbols[obj.relocs[k].symbol].name, "x");
        ++k;
    }
}

}  // namespace
