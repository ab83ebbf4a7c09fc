// Operator codes and opcode rows: table counts and identities, the telling rows word for word,
// the codes of the macro and generic rows, the small tables, row lookup with the model test,
// Op_Name and its ring, and the stop on the unknown contents of a placeholder row.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/md/op_map.h"
#include "core/md/opcodes.h"
#include "core/ir/type_codes.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

// Pins the opcode tables to literal expected numbers, so that an edit to a row, a code or a count
// shows up as a mismatch. The tests walk the three row tables directly and also reach rows through
// Opdt_Row, which ties the lookup to the storage. Whether a row is valid depends on the global
// Cur_Model_Mask, so ModelMask swaps a mask in for one scope and puts the old value back on exit,
// which lets scopes nest. The tables and the mask are process-wide state, so a test that changes
// one has to restore it before it ends.
struct ModelMask {
    uint32_t saved;
    explicit ModelMask(uint32_t m) : saved(Cur_Model_Mask) { Cur_Model_Mask = m; }
    ~ModelMask() { Cur_Model_Mask = saved; }
};

TEST(Opcodes, NameTableAndRowCounts) {
    int filled = 0;
    // Slots without a name hold null, so this counts the names and not the slots; the table is
    // sparse, with 0 and 682 among the gaps.
    for (int c = 0; c < OP_NAME_SLOTS; c++) filled += Op_Name_Table[c] != nullptr;
    EXPECT_EQ(filled, 511);
    EXPECT_EQ(Op_Name_Table[0], nullptr);
    EXPECT_EQ(Op_Name_Table[682], nullptr);
    EXPECT_STREQ(Op_Name_Table[780], "OP_LAST");
    EXPECT_STREQ(Op_Name_Table[367], "OP_IADD");

    for (const OPDT &r : Machine_Rows) EXPECT_EQ(OPDT_Kind(&r), OPP_MACHINE) << r.OPDT_name;
    for (const OPDT &r : Macro_Rows) EXPECT_EQ(OPDT_Kind(&r), OPP_MACRO) << r.OPDT_name;
    for (const OPDT &r : Generic_Rows) EXPECT_EQ(OPDT_Kind(&r), OPP_GENERIC) << r.OPDT_name;

    int tqir_macro = 0, tqir_generic = 0, mac = 0, gen = 0;
    for (const OPDT &r : Macro_Rows) {
        // Codes below 781 share their numbering with the name table, while 781 and up belong to
        // the MOP_, MAC_ and GEN_ rows. Counting by code and by prefix separately catches a row
        // whose name and number disagree about its group.
        if (OPDT_Opcode(&r) < 781) tqir_macro++;
        if (!strncmp(r.OPDT_name, "MAC_", 4)) mac++;
    }
    for (const OPDT &r : Generic_Rows) {
        if (OPDT_Opcode(&r) < 781) tqir_generic++;
        if (!strncmp(r.OPDT_name, "GEN_", 4)) gen++;
    }
    EXPECT_EQ(tqir_macro, 104);
    EXPECT_EQ(mac, 137);
    EXPECT_EQ(tqir_generic, 63);
    EXPECT_EQ(gen, 21);
    for (const OPDT &r : Machine_Rows) EXPECT_EQ(strncmp(r.OPDT_name, "MOP_", 4), 0) << r.OPDT_name;
}

TEST(Opcodes, EveryMachineDescriptionCodeHasOneRowAndNamesAreUnique) {
    // Both containers live across the three visit calls, so a code or name used in two different
    // tables is caught as well as a repeat within one.
    std::map<int, int> rows_per_code;
    std::set<std::string> names;
    auto visit = [&](const OPDT *rows, int n) {
        for (int i = 0; i < n; i++) {
            rows_per_code[OPDT_Opcode(&rows[i])]++;
            EXPECT_TRUE(names.insert(rows[i].OPDT_name).second) << rows[i].OPDT_name;
            // Compares addresses, not contents: the lookup must hand out the table's own row, so
            // that a change made in the table is seen through it.
            EXPECT_EQ(Opdt_Row(OPDT_Opcode(&rows[i])), &rows[i]);
            if (i) { EXPECT_LT(OPDT_Opcode(&rows[i - 1]), OPDT_Opcode(&rows[i])); }  // code order
        }
    };
    visit(Machine_Rows, MACHINE_ROW_COUNT);
    visit(Macro_Rows, MACRO_ROW_COUNT);
    visit(Generic_Rows, GENERIC_ROW_COUNT);
    // Codes 781 to 1152 must be dense. Indexing the map with a code that has no row inserts a
    // zero, which then fails the comparison with 1.
    for (int c = 781; c <= 1152; c++) EXPECT_EQ(rows_per_code[c], 1) << c;
    // Codes below 781 may lack a row, so only duplicates are an error here.
    for (auto &e : rows_per_code) EXPECT_LE(e.second, 1) << e.first;
    // Rows of TQIR opcodes bear the name table's names.
    for (auto &e : rows_per_code)
        if (e.first < 781) { EXPECT_STREQ(Opdt_Row(e.first)->OPDT_name, Op_Name_Table[e.first]); }
    EXPECT_EQ(Opdt_Row(0), nullptr);
    EXPECT_EQ(Opdt_Row(-1), nullptr);
    // 1152 is the last code with a row; the lookup answers null on both sides of the range instead
    // of reading beyond it.
    EXPECT_EQ(Opdt_Row(1153), nullptr);
}

TEST(Opcodes, MacroAndGenericCodes) {
    const std::pair<const char *, int> codes[] = {
        {"MAC_ADD64", 984},    {"MAC_ADD64IMM", 985}, {"MAC_SUB64", 986},  {"MAC_BRDCCLE", 1130},
        {"GEN_UCMP", 1131},    {"GEN_ICALL", 1150},   {"GEN_BREQ0", 1097}, {"OP_FNEGATESS", 443},
        {"OP_FNEGATEDD", 446}, {"OP_FNEG_ABSDD", 485}, {"OP_FNEG_ABSSS", 490},
    };
    for (auto &c : codes) {
        const OPDT *r = Opdt_Row(c.second);
        // A fatal check, because the next line dereferences the row.
        ASSERT_NE(r, nullptr) << c.first;
        EXPECT_STREQ(r->OPDT_name, c.first);
    }
    EXPECT_EQ(OPDT_Kind(Opdt_Row(443)), OPP_MACRO);
    EXPECT_EQ(MAC_ADD64, 984);
    EXPECT_EQ(GEN_ICALL, 1150);
}

// Expected contents of one row with the packed words split into their parts. The test packs nres,
// nopnd and code, and width and format, back together, so a shifted field in the table fails even
// if each part looks plausible.
struct Telling {
    int code;
    uint32_t nres, nopnd;
    uint32_t opnd[4];
    uint32_t res, props, flags, width, format;
    // Null for macro and generic rows, which skips the mnemonic comparison.
    const char *mnemonic;  // machine rows
};

TEST(Opcodes, TellingRowsWordForWord) {
    const Telling rows[] = {
        {781, 1, 2, {D_REG(1), D_REG(1), 0, 0}, D_REG(1), 0x1, 0xF02, 32, 3, "addc"},
        {856, 1, 2, {D_REG(1), D_IMM(4), 0, 0}, D_REG(1), 0x21, 0xF00, 32, 8, "lwz"},
        {952, 0, 3, {D_REG(1), D_REG(1), D_IMM(4), 0}, 0, 0x41, 0xF00, 32, 10, "stw"},
        {803, 0, 4, {D_REG(11), D_IMM(6), D_IMM(2), D_IMM(7)}, 0, 0x101, 0xF04, 0, 17, "bc"},
        {831, 1, 2, {D_REG(3), D_REG(3), 0, 0}, D_REG(3), 0x1, 0xF40, 64, 3, "fadd"},
        {1151, 0, 1, {D_ANY, 0, 0, 0}, 0, 0x11, 0xF00, 0, 12, ".line"},
        {636, 1, 1, {D_REG(2), 0, 0, 0}, D_REG(1), 0xA, 0xF00, 32, 2, nullptr},
        {984, 1, 2, {D_REG(2), D_ANY, 0, 0}, D_REG(2), 0xA, 0xF00, 64, 3, nullptr},
        {367, 1, 2, {D_REG(4), D_ANY, 0, 0}, D_REG(4), 0x4, 0xF00, 32, 3, nullptr},
        {1097, 0, 2, {D_REG(4), D_IMM(7), 0, 0}, 0, 0x104, 0xF00, 0, 13, nullptr},
    };
    for (const Telling &t : rows) {
        const OPDT *r = Opdt_Row(t.code);
        ASSERT_NE(r, nullptr) << t.code;
        // Result count from bit 24, operand count from bit 16, opcode in the low 16 bits. For 856
        // (0x358) with one result and two operands the word is 0x01020358.
        EXPECT_EQ(r->OPDT_code, (t.nres << 24) | (t.nopnd << 16) | uint32_t(t.code)) << t.code;
        // All four slots are compared, so the ones beyond nopnd must be zero.
        for (int i = 0; i < 4; i++) EXPECT_EQ(r->OPDT_opnd[i], t.opnd[i]) << t.code << " operand " << i;
        EXPECT_EQ(r->OPDT_res, t.res) << t.code;
        EXPECT_EQ(r->OPDT_props, t.props) << t.code;
        EXPECT_EQ(r->OPDT_flags, t.flags) << t.code;
        // Width sits in the upper half and format in the lower: 64 and 3 for fadd give 0x00400003.
        EXPECT_EQ(r->OPDT_form, (t.width << 16) | t.format) << t.code;
        EXPECT_EQ(r->OPDT_unknown & OPDT_UNKNOWN_DESC, 0) << t.code;
        if (t.mnemonic) { EXPECT_STREQ(r->OPDT_mnemonic, t.mnemonic); }
        // The checked readers agree with the words.
        EXPECT_EQ(OPDT_Opnd_Count(r), t.nopnd);
        EXPECT_EQ(OPDT_Res_Count(r), t.nres);
        EXPECT_EQ(OPDT_Width(r), t.width);
        EXPECT_EQ(OPDT_Format(r), t.format);
    }
}

// Derives the expected bits from the spelling of the mnemonic instead of listing them per row. A
// new machine row is therefore checked at once, and its mnemonic has to fit these rules.
TEST(Opcodes, MachineRowBitsByRule) {
    for (const OPDT &r : Machine_Rows) {
        std::string mn = r.OPDT_mnemonic;
        std::string name = r.OPDT_name;
        // Any mnemonic starting with l counts as a load and any starting with st as a store. A row
        // spelled li, for example, would fail here unless it carried OPP_LOAD.
        bool load = mn[0] == 'l', store = mn.compare(0, 2, "st") == 0;
        EXPECT_EQ(bool(r.OPDT_props & OPP_LOAD), load) << name;
        EXPECT_EQ(bool(r.OPDT_props & OPP_STORE), store) << name;
        // The update forms end in u or ux: lwzu matches the first test, lwzux the second. The load
        // or store condition comes first so that other mnemonics ending in u are not taken for
        // updates.
        bool update = (load || store) && (mn.back() == 'u' || mn.compare(mn.size() - 2, 2, "ux") == 0);
        EXPECT_EQ(bool(r.OPDT_flags & OPF_UPDATE), update) << name;
        // Checked in one direction only: a trailing dot requires the flag, but a row without the
        // dot may set it too.
        if (!mn.empty() && mn.back() == '.') { EXPECT_TRUE(r.OPDT_flags & OPF_SETS_CR) << name; }
        // D_REG(3) is the operand word for register class 3, the floating registers, so the flag
        // has to follow the result class exactly.
        EXPECT_EQ(bool(r.OPDT_flags & OPF_FLOAT_RESULT), r.OPDT_res == D_REG(3)) << name;
        // Machine rows use no property bit from 18 upward, and the next check adds bits 7, 11, 13
        // and 14 to the ones that must stay clear.
        EXPECT_EQ(r.OPDT_props & 0xFFFC0000u, 0u) << name;
        EXPECT_EQ(r.OPDT_props & ((1u << 7) | (1u << 11) | (1u << 13) | (1u << 14)), 0u) << name;
        // A row without a model bit could not be valid on any model.
        EXPECT_NE(r.OPDT_flags & OPF_MODEL_MASK, 0u) << name;
    }
    // The MOP_ name and the mnemonic can differ, which is why the rules above read the mnemonic.
    EXPECT_STREQ(Opdt_Row(MOP_lux)->OPDT_mnemonic, "lwzux");
    EXPECT_STREQ(Opdt_Row(MOP_sm)->OPDT_mnemonic, "stmw");
    EXPECT_EQ(OPDT_Format(Opdt_Row(MOP_sfi)), 3u);  // "subfic rt,ra,si"
    EXPECT_EQ(Opdt_Row(MOP_bl)->OPDT_props, 0x301u);
    EXPECT_EQ(Opdt_Row(MOP_rlimi)->OPDT_props & OPP_INSERT, OPP_INSERT);
    EXPECT_EQ(Opdt_Row(MOP_divs_guarded)->OPDT_flags, 0x2F10u);
    EXPECT_EQ(Opdt_Row(MOP_gdiv_trap_call)->OPDT_flags, 0x2F00u);
    EXPECT_EQ(Opdt_Row(MOP_adde)->OPDT_flags, 0xF08u);
    EXPECT_EQ(Opdt_Row(MOP_abs)->OPDT_flags, 0x100u);
}

TEST(Opcodes, MacroAndGenericRowsCarryTheirNamedBits) {
    // Comparing with the full mask demands both bits; a plain truth test would pass with one of
    // them.
    EXPECT_EQ(Opdt_Row(OP_CALL)->OPDT_props & (OPP_BRANCH | OPP_CALL), OPP_BRANCH | OPP_CALL);
    EXPECT_EQ(Opdt_Row(MAC_REG_CALL)->OPDT_props & OPP_CALL, OPP_CALL);
    EXPECT_EQ(Opdt_Row(OP_INTSS)->OPDT_props & OPP_CALL, OPP_CALL);
    EXPECT_EQ(Opdt_Row(OP_LINENO)->OPDT_props & OPP_MARKER, OPP_MARKER);
    EXPECT_EQ(Opdt_Row(OP_LOAD)->OPDT_props & OPP_SPECIAL, OPP_SPECIAL);
    EXPECT_EQ(Opdt_Row(MAC_REG_CALL)->OPDT_props & OPP_SPECIAL, OPP_SPECIAL);
    EXPECT_EQ(Opdt_Row(GEN_UCMP)->OPDT_flags & OPF_SETS_CR, OPF_SETS_CR);
    EXPECT_EQ(Opdt_Row(MAC_MASK_BIT_CC)->OPDT_flags & OPF_SETS_CR, OPF_SETS_CR);
    EXPECT_EQ(Opdt_Row(OP_LOAD_UPDATE)->OPDT_flags & OPF_UPDATE, OPF_UPDATE);
    // Every row is complete: no placeholder mark stops the checked readers any more.
    for (const OPDT *rows : {Macro_Rows, Generic_Rows}) {
        int n = rows == Macro_Rows ? MACRO_ROW_COUNT : GENERIC_ROW_COUNT;
        for (int i = 0; i < n; i++) EXPECT_EQ(rows[i].OPDT_unknown, 0) << rows[i].OPDT_name;
    }
    // A macro row is valid only where all its instructions are.
    EXPECT_EQ(Opdt_Row(MAC_SEXT14H)->OPDT_flags & OPF_MODEL_MASK, 0x200u);
    EXPECT_EQ(Opdt_Row(MAC_SEXT14S)->OPDT_flags & OPF_MODEL_MASK, 0xF00u);
    EXPECT_EQ(Opdt_Row(OP_INEGABS)->OPDT_flags & OPF_MODEL_MASK, 0x100u);
}

TEST(Opcodes, CompleteRowsReadThroughTheCheckedReaders) {
    const OPDT *r = Opdt_Row(MAC_IMPY5);
    EXPECT_EQ(OPDT_Opnd_Count(r), 2u);
    EXPECT_EQ(OPDT_Prop(r, OPP_LOAD), 0u);
    // The low 16 bits hold the number of expansion entries, so the upper half is masked off before
    // comparing.
    EXPECT_EQ(OPDT_Expansion(r) & 0xFFFF, 2u);  // MOP_sli, MOP_a
    EXPECT_EQ(OPDT_Expansion(Opdt_Row(MAC_ADD64)), 0u);  // special expansion: no entries
    EXPECT_EQ(OPDT_Alt_Count(Opdt_Row(OP_IADD)), 5u);
    // The alternatives are found by index: OPDT_Alt_First gives the position in Op_Map of the
    // first one, here MOP_a out of five for OP_IADD.
    EXPECT_EQ(Op_Map[OPDT_Alt_First(Opdt_Row(OP_IADD))].opcode, MOP_a);
}

TEST(Opcodes, SmallTables) {
    EXPECT_EQ(ASM_FORMAT_COUNT, 26);
    EXPECT_EQ(IMM_KIND_COUNT, 38);
    EXPECT_EQ(ADDR_MODE_COUNT, 7);
    EXPECT_EQ(BETYPE_ROW_COUNT, 12);
    EXPECT_EQ(Asm_Formats[ASM_FORMAT_COUNT - 1].number, 25);
    // Number and array index must agree, since the tables are indexed directly by number.
    for (int i = 0; i < ASM_FORMAT_COUNT; i++) EXPECT_EQ(Asm_Formats[i].number, i);
    EXPECT_EQ(Asm_Format_Printed(&Asm_Formats[20]), 3);
    EXPECT_EQ(Asm_Formats[20].nsrc, 4);
    EXPECT_EQ(Asm_Format_Printed(&Asm_Formats[7]), 5);
    EXPECT_EQ(Asm_Format_Printed(&Asm_Formats[25]), 1);
    // Starts at 1, leaving entry 0 out of both the numbering and the range check.
    for (int i = 1; i < IMM_KIND_COUNT; i++) {
        EXPECT_EQ(Imm_Kinds[i].kind, i);
        EXPECT_LE(Imm_Kinds[i].smallest, Imm_Kinds[i].largest);
    }
    EXPECT_STREQ(Imm_Kinds[37].name, "VAL_NEG");
    EXPECT_EQ(Imm_Kinds[9].smallest, INT32_MIN);
    for (int i = 0; i < ADDR_MODE_COUNT; i++) EXPECT_EQ(Addr_Modes[i].number, i);
    EXPECT_EQ(Desc_Value(Addr_Modes[1].disp), 4u);
    EXPECT_EQ(Addr_Modes[6].flags, 0x1000000u);
    // Columns are log2 of the size, the register width and the container, in bits: {3, 5, 5} is an
    // 8-bit value in a 32-bit register, as 2^3 = 8 and 2^5 = 32. No entry exceeds 6 although
    // BETYPE_R16 has a reg_width of 128, so a width cannot always be rebuilt from its log.
    const int logs[BETYPE_ROW_COUNT][3] = {{0, 0, 0}, {3, 5, 5}, {4, 5, 5}, {5, 5, 5}, {6, 6, 6}, {3, 5, 5},
                                           {4, 5, 5}, {5, 5, 5}, {6, 6, 6}, {5, 5, 5}, {6, 6, 6}, {6, 6, 6}};
    for (int i = 0; i < BETYPE_ROW_COUNT; i++) {
        const BETYPE_ROW &b = BEType_Rows[i];
        EXPECT_EQ(b.code, i);
        EXPECT_EQ(b.container_width, b.reg_width);
        EXPECT_EQ(b.log2_size, logs[i][0]) << b.name;
        EXPECT_EQ(b.log2_reg_width, logs[i][1]) << b.name;
        EXPECT_EQ(b.log2_container, logs[i][2]) << b.name;
    }
    EXPECT_EQ(BEType_Rows[BETYPE_I1].reg_width, 32);
    EXPECT_EQ(BEType_Rows[BETYPE_R16].reg_width, 128);
    EXPECT_EQ(BEType_Rows[BETYPE_BAD].reg_width, 0);
    EXPECT_STREQ(BEType_Rows[BETYPE_U8].name, "BETYPE_U8");
}

TEST(Opcodes, LookupAndOpName) {
    {
        ModelMask none(0);
        EXPECT_EQ(Opdt_Valid_Row(MOP_a), nullptr);  // nothing is valid before configuration
    }
    // Stays in force to the end of the test, except inside the nested block below that switches to
    // 0x100.
    ModelMask ppc(0x200);
    EXPECT_STREQ(Op_Name(0), "OP_<0>");
    // Slot 780 of the name table does hold a string, yet Op_Name prints the number, so the result
    // is not a plain read of that table.
    EXPECT_STREQ(Op_Name(780), "OP_<780>");
    EXPECT_STREQ(Op_Name(781), "MOP_a");
    EXPECT_STREQ(Op_Name(785), "OP_<785>");  // MOP_abs: POWER only
    EXPECT_STREQ(Op_Name(367), "OP_IADD");
    EXPECT_STREQ(Op_Name(-1), "OP_<-1>");
    EXPECT_STREQ(Op_Name(1153), "OP_<1153>");
    EXPECT_STREQ(Op_Name(32767), "OP_<32767>");
    EXPECT_EQ(Opdt_Valid_Row(MOP_abs), nullptr);
    EXPECT_EQ(Opdt_Valid_Row(MOP_fadds), Opdt_Row(MOP_fadds));
    {
        ModelMask pwr(0x100);
        EXPECT_STREQ(Op_Name(785), "MOP_abs");
        // The same lookup gives the opposite answers under 0x100 and 0x200, so validity is decided
        // at the time of the call.
        EXPECT_EQ(Opdt_Valid_Row(MOP_fadds), nullptr);
    }
    // Formatted names come from a ring of ten buffers. Codes 2000 to 2009 use one each, and the
    // eleventh call, for 3000, returns to the first and overwrites it. A caller must use or copy
    // such a name before ten more are formatted; the test works from any starting position in the
    // ring.
    const char *first = Op_Name(2000);
    for (int i = 1; i < 10; i++) EXPECT_NE(Op_Name(2000 + i), first);
    const char *eleventh = Op_Name(3000);
    EXPECT_EQ(eleventh, first);
    EXPECT_STREQ(first, "OP_<3000>");
}

TEST(Opcodes, RootRecordAndWritableMnemonics) {
    EXPECT_EQ(MD_Root.op_map, Op_Map);
    EXPECT_EQ(MD_Root.op_map_count, 511);
    ASSERT_NE(MD_Root.rclass_copy, nullptr);
    EXPECT_EQ(MD_Root.rclass_copy[1][8], MOP_mtcr);
    ASSERT_NE(MD_Root.opcode_index, nullptr);
    EXPECT_EQ(MD_Root.opcode_index[MOP_a], &Machine_Rows[0]);
    // A code without a row has a null entry in the index.
    EXPECT_EQ(MD_Root.opcode_index[780], nullptr);
    OPDT *l = &Machine_Rows[0];
    const char *saved = l->OPDT_mnemonic;
    l->OPDT_mnemonic = "a";  // configuration may respell a machine row
    EXPECT_STREQ(Opdt_Row(MOP_a)->OPDT_mnemonic, "a");
    // Other tests read this same row, so the spelling has to go back. The check above is a
    // non-fatal EXPECT, which guarantees that this line is still reached when it fails.
    l->OPDT_mnemonic = saved;
}

}  // namespace
