// Read_PU on units laid out here word by word behind a global part written by the fixture
// writer: a small unit with a local array type, a label, an entry block, one instruction and
// the parameter-TN block, read once and twice in a row; and a table of damaged fields, each
// stopping with the reader's report instead of a wrong unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/ir/ir_fields.h"
#include "core/ir/ir_index.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "tests/core/ir/ir_test_util.h"
#include "tests/support/test_support.h"

namespace {

int32_t BB_label_number_of(const ST &label) { return *reinterpret_cast<const int32_t *>(label.ST_name); }

// Words and strings of a unit, with the offset of the first field of each name.
struct UnitBytes {
    std::vector<uint8_t> bytes;
    std::map<std::string, size_t> at;
    void word(int64_t v, const std::string &name = "") {
        if (!name.empty() && !at.count(name)) at[name] = bytes.size();
        uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(u >> (8 * i)));
    }
    void str(const std::string &s, const std::string &name = "") {
        if (!name.empty() && !at.count(name)) at[name] = bytes.size();
        bytes.push_back(uint8_t(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());  // length + 1, no terminator
    }
    void none() { bytes.push_back(0); }
};

constexpr int32_t F_SYM = -9;     // the global function f (after the eight section symbols)
constexpr int32_t FIVE_SYM = -10; // the global constant 5
constexpr int32_t I4_TY = -3;
constexpr int32_t PARM_RUN = 28;  // software floating point
constexpr int32_t SUM_TN = 2 + PARM_RUN;

const char *GLOBAL_PART =
    "units 1\n"
    "sym f class=func sclass=defined\n"
    "const five type=I4 value=5\n";

// int f(int a, int b) { return a + b; }, with an unused local array int[5] and a label.
UnitBytes add_unit() {
    UnitBytes u;
    u.word(0, "next_pu_loc");
    u.word(1, "num_entry_points");
    u.str("f", "entry point name");
    u.word(0, "Cur_PU_Species");
    u.word(-44, "controls end");
    u.word(1, "Cur_Pu_Scope");
    u.word(2, "BB_Count");
    u.word(SUM_TN + 1, "Current_TN");
    u.word(2, "Current_Literal_TN");
    u.word(0, "Actual_Arg_Size");
    u.word(2, "PU flags");
    u.word(16, "Reserved_Spill_Space");
    u.word(8, "Reserved_Spill_Offset");
    u.word(0, "Symbolic_Debug_Mode");
    u.word(4, "numast");
    // Local tables: four segment symbols, a and b, one label, one entry, one array type.
    u.word(6, "N_Local_Syms");
    u.word(1, "N_Local_Labels");
    u.word(1, "num entries");
    u.word(1, "N_Local_Types");
    u.word(0, "N_Local_Flds");
    for (int32_t i = 1; i <= 4; i++) u.word(i, i == 1 ? "Stack_Sym" : "");
    u.word(64, "Stack_Size");
    u.word(32, "Frame_Size");
    u.word(8, "Formal_Size");
    u.word(4, "Frame_Len");
    u.word(0, "Reg_Save_Buf");
    u.word(0, "ST_n_params");
    const char *names[6] = {"Stack", "Frame", "Formal", "Frame_Len", "a", "b"};
    for (int32_t i = 0; i < 6; i++) {
        bool formal = i >= 4;
        // Class VAR; segments: local, based on themselves at offset 0; formals: FORMAL, register
        // form, offset selector 2 with the parameter TN's number.
        uint32_t flags = formal ? (2u << 4) | (2u << 8) | (2u << 24) | (2u << 20) : (1u << 4) | (1u << 20) | (2u << 24);
        u.word(flags, i == 4 ? "a flags" : "");
        u.word(1);
        u.word(i + 1);
        u.word(0);
        u.word(CLASS_VAR, i == 4 ? "a class" : "");
        u.word(0);
        u.str(names[i]);
        u.none();
        u.word(formal ? I4_TY : 0, i == 4 ? "a type" : "");
        u.word(formal ? 2 + (i - 4) : 0);  // offset
        u.word(0, i == 4 ? "a copy TN" : "");
    }
    u.word(-61, "marker -61");
    u.word(-7, "STL_val");
    u.str("done");
    u.word(0);
    u.word(9);
    u.word(0);
    u.word(CLASS_VAR, "STL_moreflags");  // forced to LABEL
    u.word(0);
    u.word(0);
    u.word(-62);
    u.word(F_SYM, "Entry_point");
    u.word(-90);
    // Local type 1: int[5], its upper bound the tree of node 1.
    u.word(1, "TY_tag");
    u.word(20);
    u.word(4);
    u.word(1);
    u.str("arr");
    u.none();
    u.word(KIND_ARRAY);
    u.word(I4_TY);
    u.word(1, "TY_AR_ndims");
    u.word(TK_INT_CONST, "bound node");
    u.word(FIVE_SYM, "bound dec");
    u.word(-55);
    u.word(0);
    u.word(0);
    u.word(1, "t_bnd");
    u.word(0);
    u.word(-63);
    u.word(-31, "marker -31");
    // Trees: node 2 = OP_IADD over nodes 3 and 4.
    u.word((2 << 16) | OP_IADD, "add header");
    u.word(3, "ND_kid0");
    u.word(TK_ID, "a leaf");
    u.word(5, "a dec");
    u.word(TK_ID | (1u << 31));
    u.word(6);
    u.word(-55);
    u.word(-32);
    // Block 1: entry block ending in RETURN of the sum.
    u.word(1, "BB_flag");
    u.word(0);
    u.word(BB_RETURN, "BB_ending_type");
    u.word((3 << 16) | 4, "BB lines");
    u.word(0);
    u.word(F_SYM, "BB_entry_name");
    u.word(3);
    u.word(4);
    u.word(7, "BB_label");
    u.word(1, "BB_firstINSCH");
    u.word(SUM_TN, "BB_return_tn");
    u.word(0);
    u.word(0);
    u.word(-33);
    u.word(0, "num_unique_ins");
    u.word(1, "num_ins");
    u.word(1, "ins number");
    u.word((2 << 16) | OP_IADD, "INS_opnds");
    u.word(0);
    u.word(2, "INS_opnd");
    u.word(3);
    u.word(SUM_TN, "INS_TN");
    u.word(2, "INS_AST");
    u.word(-34);
    u.word(1, "ins in BB");
    u.word((3 << 16) | 9, "linenum,zone");
    u.word(-35);
    u.word(SUM_TN, "First_Regular_TN");
    // TNs: literal 7 at -1, the parameter block 2..29, the sum 30 defined by instruction 1.
    u.word(0x3 | (1u << 20), "TN-1_flags");
    u.word(7, "TN_litvalue");
    for (int32_t i = 2; i < SUM_TN; i++) {
        bool pair = i >= 10 && i < 18;
        u.word(pair ? (3u << 19) : (1u << 20), i == 2 ? "TN2_flags" : "");
    }
    u.word((1u << 20) | (1u << 18) | (1u << 17), "sum flags");
    u.word(1, "TN_to_INS");
    u.word(5, "new XTN");
    u.word(0, "XTN_match");
    u.word(3, "XTN_ipa_num");
    u.word(-36);
    u.word(2, "Parm_TNs");
    for (int32_t i = 0; i < 17; i++) u.word(0, i == 0 ? "Zero_TN" : "");
    u.word(-99);
    u.word(2, "CFC_count");
    u.word(5);
    u.word(6);
    u.word(-98, "marker -98");
    return u;
}

// The global part with units spliced in front of it: the header word that names the global
// part is found where a fixed value changes the file, and moved on by the units' size.
std::vector<uint8_t> file_with(const std::vector<uint8_t> &units) {
    std::vector<uint8_t> plain = irt::fixture(GLOBAL_PART);
    std::vector<uint8_t> marked = irt::fixture(std::string(GLOBAL_PART) + "glob 0x7A5A5A5A\n");
    size_t at = 0;
    while (at < plain.size() && plain[at] == marked[at]) at++;
    EXPECT_LT(at + 4, plain.size());
    uint32_t glob = 0;
    for (int i = 0; i < 4; i++) glob |= uint32_t(plain[at + size_t(i)]) << (8 * i);
    uint32_t moved = glob + uint32_t(units.size());
    for (int i = 0; i < 4; i++) plain[at + size_t(i)] = uint8_t(moved >> (8 * i));
    plain.insert(plain.begin() + glob, units.begin(), units.end());
    return plain;
}

using irt::UnitRead;

// Reads the header and global part of a whole file, then units from the given positions.
UnitRead read_file(const std::vector<uint8_t> &file, const std::vector<int32_t> &positions) {
    UnitRead out = irt::read_units_at(file, positions);
    EXPECT_TRUE(out.global_read) << out.diag;
    return out;
}

UnitRead read_units(const std::vector<uint8_t> &units, int32_t count) {
    return read_file(file_with(units), std::vector<int32_t>(size_t(count), 0));
}

TEST(ReadPU, OneUnitIntoBlocksInstructionsTreesAndTns) {
    irt::SoftFloat soft;
    UnitRead r = read_units(add_unit().bytes, 1);
    ASSERT_EQ(r.status, -1) << r.diag;
    ASSERT_NE(First_BB, nullptr);
    BB *b = First_BB;
    EXPECT_EQ(b->BB_next, nullptr);
    EXPECT_EQ(b->BB_num, 1);
    EXPECT_EQ(b->BB_ending_type, BB_RETURN);
    EXPECT_EQ(b->BB_first_line, 3);
    EXPECT_EQ(b->BB_last_line, 4);
    ASSERT_NE(b->BB_entry, nullptr);
    EXPECT_STREQ(b->BB_entry->BB_entry_name->ST_name, "f");
    EXPECT_EQ(BB_return_tn(b)->TN_number, SUM_TN);
    // The label: number 7 from -7, its user name, the class forced to LABEL.
    ST *label = b->BB_label;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(*reinterpret_cast<int32_t *>(label->ST_name), 7);
    EXPECT_STREQ(label->STL_uname, "done");
    EXPECT_EQ(ST_Class(label), CLASS_LABEL);
    // The instruction and its cell.
    INSCH *cell = b->BB_firstINSCH;
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->INSCH_line, 3);
    EXPECT_EQ(cell->INSCH_zone, 9);
    INS *ins = cell->INSCH_ins;
    EXPECT_EQ(ins->INS_opcode, OP_IADD);
    EXPECT_EQ(ins->INS_opnd[0]->TN_number, 2);
    EXPECT_EQ(ins->INS_opnd[1]->TN_number, 3);
    EXPECT_EQ(ins->INS_TN->TN_def, ins);
    EXPECT_EQ(ins->INS_TN->TN_size, 4);
    // Value numbering finds the instruction.
    EXPECT_EQ(Find_INS(nullptr, OP_IADD, 4, 0, 2, ins->INS_opnd[0], ins->INS_opnd[1]), ins);
    // The tree: node 1 is the array bound, so instruction tree index 2 is the sum.
    const ND *tree = ins->INS_AST;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree, &PU_Nodes[2]);
    EXPECT_EQ(tree->ND_op, OP_IADD);
    EXPECT_STREQ(static_cast<ST *>(ND_Kid(tree, 0)->ND_val)->ST_name, "a");
    EXPECT_EQ(ND_Pic(ND_Kid(tree, 1)), 1);
    TY *arr = &Local_TY[1];
    EXPECT_EQ(TY_AR_bound(arr, 0, 1), &PU_Nodes[1]);
    EXPECT_EQ(TY_AR_bound(arr, 0, 0), nullptr);
    // TNs: the literal is found by value, the sum carries its XTN.
    TN *seven = Literal_TN_Table[1];
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->TN_litvalue, 7);
    EXPECT_EQ(Gen_Literal_TN(7, 4, 0), seven);
    TN *sum = TN_Table[SUM_TN];
    EXPECT_TRUE(sum->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(sum->TN_xtn->XTN_flags, 5);
    EXPECT_EQ(sum->TN_xtn->XTN_ipa_num, 3);
    EXPECT_EQ(TN_Table[10]->TN_size, 8);
    // Header values and lists.
    EXPECT_STREQ(Cur_PU_Name, "f");
    EXPECT_EQ(PU_Calls_Alloca, 1);
    EXPECT_EQ(Reserved_Spill_Space, 16);
    EXPECT_EQ(First_Regular_TN, SUM_TN);
    EXPECT_EQ(Formal_Size, 8);
    EXPECT_EQ(Num_Entries, 1);
    EXPECT_EQ(Primary_Entry_Sym, Entry_List[0]);
    EXPECT_STREQ(Stack_Sym->ST_name, "Stack");
    ASSERT_EQ(Num_Debug_Formals, 2);
    EXPECT_STREQ(Debug_Formals[1]->ST_name, "b");
    EXPECT_EQ(Zero_TN, nullptr);
}

TEST(ReadPU, TwoUnitsOneAfterTheOther) {
    irt::SoftFloat soft;
    UnitBytes one = add_unit();
    std::vector<uint8_t> two = one.bytes;
    two.insert(two.end(), one.bytes.begin(), one.bytes.end());
    UnitRead r = read_units(two, 2);
    ASSERT_EQ(r.status, -1) << r.diag;
    EXPECT_STREQ(Cur_PU_Name, "f");
    EXPECT_EQ(First_BB->BB_firstINSCH->INSCH_ins->INS_TN->TN_number, SUM_TN);
    // A third read runs into the global part and stops with a wrong marker or count.
    r = read_units(two, 3);
    EXPECT_EQ(r.status & 0xFF, 25);
}

TEST(ReadPU, PositionsAtAndBeyondTheEndAreSeekFailures) {
    irt::SoftFloat soft;
    std::vector<uint8_t> file = file_with(add_unit().bytes);
    for (int32_t position : {int32_t(file.size()), int32_t(file.size()) + 100}) {
        UnitRead r = read_file(file, {position});
        EXPECT_EQ(r.status & 0xFF, 25);
        EXPECT_NE(r.diag.find("Failed to seek to " + std::to_string(position) + " in file t.B"), std::string::npos) << r.diag;
    }
}

// One damaged field per row: the word at the field's offset (plus words further on) replaced.
TEST(ReadPU, DamagedFieldsStopWithTheirReport) {
    irt::SoftFloat soft;
    struct Row {
        const char *field;
        int32_t word_after;  // which word from the field's offset
        int64_t value;
        const char *text;
        const char *field2 = nullptr;  // a second field changed with it
        int64_t value2 = 0;
    } rows[] = {
        {"BB_ending_type", 0, 9, "Bad ending type: 9"},
        {"BB_ending_type", 0, 0, "Bad ending type: 0"},
        {"controls end", 0, 0, "control number 0 out of range"},
        {"marker -61", 0, -60, "Marker -61 expected . got -60"},
        {"marker -98", 0, 0, "Marker -98 expected . got 0"},
        {"BB_Count", 0, 0, "BB_Count 0 below 1"},
        {"Current_TN", 0, 1, "Current_TN 1 below 2"},
        {"Current_Literal_TN", 0, 0, "Current_Literal_TN 0 below 1"},
        {"numast", 0, 0, "more tree nodes than numast 0"},
        {"numast", 0, 3, "ND_kid0 3 with 2 kids outside the 3 nodes"},
        {"num entries", 0, 0, "num entries 0"},
        {"Entry_point", 0, 5, "the first entry point is not a function symbol"},
        {"Stack_Sym", 0, 0, "Stack_Sym: symbol index 0 names no symbol"},
        {"a copy TN", 0, 1, "STV_copy_TN: TN index 1 names no TN"},
        {"ND_kid0", 0, 4, "ND_kid0 4 with 2 kids outside the 4 nodes"},
        {"ND_kid0", 0, 2, "tree node 2 contains itself"},
        {"add header", 0, 1153, "tree operator 1153 above 1152"},
        {"a leaf", 0, TK_LABEL, "TK_LABEL leaf names symbol 5, not a label of the unit"},
        {"a leaf", 0, TK_SID, "leaf TK_SID cannot be written in an IR file"},
        {"a dec", 0, 0, "TK_ID leaf without a symbol"},
        {"bound dec", 0, F_SYM, "TK_INT_CONST leaf names symbol -9, not a global constant of 24 value bytes"},
        {"t_bnd", 0, 3, "t_bnd: tree node 3 was not read"},
        {"BB_label", 0, 0, "BB_label: symbol index 0 names no symbol"},
        {"BB_label", 0, 5, "BB_label names symbol 5 of class CLASS_VAR, not a label"},
        {"BB_label", 0, F_SYM, "BB_label names symbol -9 of class CLASS_FUNC, not a label"},
        {"BB_return_tn", 0, SUM_TN + 1, "BB_return_tn: TN index 31 names no TN"},
        {"BB_return_tn", 0, -2, "BB_return_tn: TN index -2 names no TN"},
        {"ins number", 0, 0, "ins number 0 outside 1..1"},
        {"ins number", 0, 2, "ins number 2 outside 1..1"},
        {"INS_opnd", 0, 40, "INS_opnd: TN index 40 names no TN"},
        {"INS_AST", 0, 5, "INS_AST: tree node 5 was not read"},
        {"ins in BB", 0, 2, "ins in BB: instruction 2 was not read"},
        {"TN2_flags", 0, 1, "TN 2: the literal flag must be set exactly on negative indexes"},
        {"TN-1_flags", 0, 0x1 | (1u << 17), "TN -1: a literal cannot have an XTN"},
        {"TN-1_flags", 0, 0x1, "TN -1: a string literal without a string", "TN_litvalue", 0},
        {"TN2_flags", 0, 0x800, "TN 2: regnum 1048576 is no register row"},
        {"TN_to_INS", 0, 3, "TN_to_INS: instruction 3 was not read"},
        {"sum flags", 0, (1u << 20) | (1u << 16), "TN 30: previous XTN 1 names no earlier TN with an XTN"},
        {"Parm_TNs", 0, 4, "Parm_TNs 4 out of range"},
        {"Zero_TN", 0, 99, "Zero_TN: TN index 99 names no TN"},
        {"num_ins", 0, 0x10000000, "num_ins"},
    };
    std::vector<uint8_t> good = add_unit().bytes;
    UnitBytes u = add_unit();
    for (const Row &r : rows) {
        ASSERT_TRUE(u.at.count(r.field)) << r.field;
        std::vector<uint8_t> bad = good;
        size_t at = u.at[r.field] + 4 * size_t(r.word_after);
        for (int i = 0; i < 4; i++) bad[at + size_t(i)] = uint8_t(uint32_t(r.value) >> (8 * i));
        if (r.field2)
            for (int i = 0; i < 4; i++) bad[u.at[r.field2] + size_t(i)] = uint8_t(uint32_t(r.value2) >> (8 * i));
        UnitRead got = read_units(bad, 1);
        EXPECT_EQ(got.status & 0xFF, 25) << r.field << " " << r.text;
        EXPECT_NE(got.diag.find(r.text), std::string::npos) << r.field << ": " << got.diag;
    }
}

// Every byte of a unit changed to 0x00, 0x7F, 0x80 and 0xFF in turn: a normal read or a
// reported failure, never a crash or a sanitizer report.
void sweep_bytes(const std::vector<uint8_t> &unit) {
    std::vector<uint8_t> file = file_with(unit);
    size_t start = 0;
    while (!std::equal(unit.begin(), unit.end(), file.begin() + long(start))) start++;
    int32_t failed = 0, read = 0;
    for (size_t i = 0; i < unit.size(); i++) {
        for (uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
            if (unit[i] == v) continue;
            std::vector<uint8_t> bad = file;
            bad[start + i] = v;
            UnitRead r = read_file(bad, {0});
            if (r.status == -1) {
                read++;
            } else {
                failed++;
                ASSERT_NE(r.status, 0) << i;
                ASSERT_FALSE(r.diag.empty()) << "byte " << i << " -> " << int(v);
            }
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(read, 0);
}

UnitBytes loop_unit(int32_t asm_count);

TEST(ReadPU, EveryByteChangedReadsOrFails) {
    irt::SoftFloat soft;
    sweep_bytes(add_unit().bytes);
    const char *saved = GLOBAL_PART;
    GLOBAL_PART = "flags asm\nunits 1\nsym f class=func sclass=defined\nconst five type=I4 value=5\n";
    sweep_bytes(loop_unit(1).bytes);
    GLOBAL_PART = saved;
}

// Seven blocks with every ending type, two instructions (one unique), literal TNs by value and
// string, the three TN sizes, an XTN shared by three TNs, a label without a user name, an empty
// node sequence and the unit's own assembler strings.
UnitBytes loop_unit(int32_t asm_count) {
    UnitBytes u;
    u.word(0);
    u.word(1);
    u.str("g");
    u.word(0);
    u.word(-44);
    u.word(1);
    u.word(8, "BB_Count");
    u.word(SUM_TN + 3);
    u.word(3);
    u.word(0);
    u.word(0);
    u.word(0);
    u.word(0);
    u.word(0);
    u.word(0, "numast");
    u.word(4);  // four segment symbols
    u.word(1);  // one label
    u.word(1);
    u.word(0);
    u.word(0);
    for (int32_t i = 1; i <= 4; i++) u.word(i);
    for (int32_t i = 0; i < 5; i++) u.word(0);
    u.word(0);
    for (int32_t i = 0; i < 4; i++) {
        u.word((1u << 4) | (1u << 20) | (2u << 24));
        u.word(1);
        u.word(i + 1);
        u.word(0);
        u.word(CLASS_VAR);
        u.word(0);
        u.str("seg");
        u.none();
        u.word(0);
        u.word(0);
        u.word(0);
    }
    u.word(-61);
    u.word(7, "STL_val");  // no user name follows
    for (int32_t i = 0; i < 6; i++) u.word(0);
    u.word(-62);
    u.word(F_SYM);
    u.word(-90);
    u.word(-63);
    u.word(-31);
    u.word(-55, "empty sequence");
    u.word(-32);
    auto block = [&](int32_t flag, int32_t ending, int32_t count) {
        u.word(flag);
        u.word(0);
        u.word(ending);
        u.word(0);
        u.word(0);
        if (flag & 1) {
            u.word(F_SYM);
            u.word(1);
            u.word(9);
        }
        u.word(-1);
        u.word(count);
    };
    block(1, BB_GOTO, 0);
    u.word(2);
    block(0, BB_LOGIF, 2);
    u.word(2, "BB_branch(,0)");
    u.word(3);
    u.word(4, "BB_condition");
    u.word(2, "BB_condval1");
    u.word(3);
    block(0, BB_VARGOTO, 0);
    u.word(2, "BB_vargoto");
    u.word(0);
    u.word(2);
    u.word(4);
    u.word(-1);
    block(0, BB_DOHEAD, 0);
    u.word(-1);
    u.word(5, "BB_dotail");
    block(0, BB_DOTAIL, 0);
    u.word(-1, "BB_doivar_tn");
    u.word(6);
    block(0, BB_RETURN, 0);
    u.word(0);
    u.word(0);
    u.word(0);
    block(0, BB_VARGOTO, 0);
    u.word(3);
    u.word(0);
    u.word(0, "empty vargoto");
    u.word(-33);
    u.word(1);  // one unique
    u.word(1);  // one value-numbered
    for (int32_t number : {2, 1}) {
        u.word(number);
        u.word((2 << 16) | OP_IADD);
        u.word(0);
        u.word(2);
        u.word(3);
        u.word(number == 2 ? SUM_TN : SUM_TN + 1);
        u.word(-1);
    }
    u.word(-34);
    u.word(2);
    u.word(0x00050001);
    u.word(1);
    u.word(0x00060002);
    u.word(-35);
    u.word(SUM_TN);
    u.word(0x1);  // TN -2: a string literal
    u.str("hello");
    u.word(0x3 | (1u << 20));  // TN -1: the value 7, 4 bytes
    u.word(7);
    for (int32_t i = 2; i < SUM_TN; i++) u.word(1u << 20);
    u.word((3u << 19) | (1u << 17) | (1u << 18));  // 8 bytes, a new XTN, defined by instruction number 2
    u.word(2);
    u.word(1);
    u.word(SUM_TN + 2);
    u.word(4);
    u.word((1u << 21) | (3u << 16));  // 16 bytes; bits 16 and 17: only the previous XTN
    u.word(SUM_TN);
    u.word(1u << 16);  // 1 byte, the same XTN again
    u.word(SUM_TN);
    u.word(-36);
    u.word(2);
    for (int32_t i = 0; i < 17; i++) u.word(0);
    u.word(-99);
    u.word(0);
    u.word(-96);
    u.word(asm_count);
    for (int32_t i = 0; i < asm_count; i++) u.str("u" + std::to_string(i));
    u.word(-98);
    return u;
}

TEST(ReadPU, EveryEndingLiteralsSizesXtnsAndTheUnitsAssemblerStrings) {
    irt::SoftFloat soft;
    const char *with_asm = "flags asm\nasm \"g0\"\nunits 1\nsym f class=func sclass=defined\nconst five type=I4 value=5\n";
    const char *saved = GLOBAL_PART;
    GLOBAL_PART = with_asm;
    UnitRead r = read_units(loop_unit(2).bytes, 1);
    GLOBAL_PART = saved;
    ASSERT_EQ(r.status, -1) << r.diag;
    BB *b[8];
    for (int32_t i = 1; i < 8; i++) b[i] = &PU_Blocks[i];
    EXPECT_EQ(First_BB, b[1]);
    EXPECT_EQ(b[7]->BB_next, nullptr);
    EXPECT_EQ(BB_goto(b[1]), b[2]);
    EXPECT_EQ(BB_branch(b[2], 0), b[2]);
    EXPECT_EQ(BB_branch(b[2], 1), b[3]);
    EXPECT_EQ(BB_condition(b[2]), 4);
    EXPECT_EQ(BB_condval1(b[2])->TN_number, 2);
    EXPECT_EQ(BB_condval2(b[2])->TN_number, 3);
    EXPECT_EQ(BB_vargoto(b[3])->TN_number, 2);
    ASSERT_EQ(BB_vargoto_cnt(b[3]), 2);
    EXPECT_EQ(BB_vargoto_branches(b[3])[0], b[4]);
    EXPECT_EQ(BB_vargoto_branches(b[3])[1], nullptr);
    EXPECT_EQ(BB_goto(b[4]), nullptr);
    EXPECT_EQ(BB_dotail(b[4]), b[5]);
    for (int32_t e : {2, 3, 5}) EXPECT_EQ(b[4]->BB_exit[e].word, BB_EXIT_UNUSED);
    EXPECT_EQ(BB_doivar_tn(b[5]), nullptr);
    EXPECT_EQ(BB_goto(b[5]), b[6]);
    EXPECT_EQ(BB_return_tn(b[6]), nullptr);
    EXPECT_EQ(BB_vargoto_cnt(b[7]), 0);
    EXPECT_EQ(BB_vargoto_branches(b[7]), nullptr);
    EXPECT_EQ(BB_label_number_of(Local_ST[5]), 7);
    EXPECT_EQ(Local_ST[5].STL_uname, nullptr);
    // The unique instruction is not found by value numbering; the other one is.
    INS *vn = b[2]->BB_firstINSCH->INSCH_ins;
    INS *unique = b[2]->BB_lastINSCH->INSCH_ins;
    EXPECT_EQ(b[2]->BB_firstINSCH->INSCH_line, 5);
    EXPECT_EQ(b[2]->BB_lastINSCH->INSCH_zone, 2);
    EXPECT_NE(vn, unique);
    EXPECT_EQ(Find_INS(nullptr, OP_IADD, 4, 0, 2, vn->INS_opnd[0], vn->INS_opnd[1]), vn);
    // Literals by value and by string.
    EXPECT_EQ(Gen_Literal_TN(7, 4, 0), Literal_TN_Table[1]);
    EXPECT_STREQ(Literal_TN_Table[2]->TN_litstring, "hello");
    EXPECT_EQ(Gen_String_Literal_TN("hello", 0), Literal_TN_Table[2]);
    // Sizes and the shared XTN.
    TN *t8 = TN_Table[SUM_TN], *t16 = TN_Table[SUM_TN + 1], *t1 = TN_Table[SUM_TN + 2];
    EXPECT_EQ(t8->TN_size, 8);
    EXPECT_EQ(t16->TN_size, 16);
    EXPECT_EQ(t1->TN_size, 1);
    EXPECT_EQ(t8->TN_def, vn);
    EXPECT_EQ(unique->INS_TN, t16);
    EXPECT_EQ(t8->TN_xtn->XTN_match, t1);
    EXPECT_EQ(t16->TN_xtn, t8->TN_xtn);
    EXPECT_EQ(t1->TN_xtn, t8->TN_xtn);
    EXPECT_TRUE(t1->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(PU_Next_Node, 1);  // the empty sequence
    ASSERT_NE(Cur_Asm_Strings, nullptr);
    EXPECT_STREQ(Cur_Asm_Strings->text, "u0");
    ASSERT_NE(Cur_Asm_Strings->next, nullptr);
    EXPECT_EQ(Cur_Asm_Strings->next->next, nullptr);
    // A unit with an empty list empties the run's list.
    GLOBAL_PART = with_asm;
    r = read_units(loop_unit(0).bytes, 1);
    GLOBAL_PART = saved;
    ASSERT_EQ(r.status, -1) << r.diag;
    EXPECT_EQ(Cur_Asm_Strings, nullptr);
}

TEST(ReadPU, DamagedExits) {
    irt::SoftFloat soft;
    const char *with_asm = "flags asm\nunits 1\nsym f class=func sclass=defined\nconst five type=I4 value=5\n";
    struct Row {
        const char *field;
        int64_t value;
        const char *text;
    } rows[] = {
        {"BB_condition", 59, "BB_condition 59 outside 0..58"},
        {"BB_condition", -1, "BB_condition -1 outside 0..58"},
        {"BB_branch(,0)", 8, "BB_branch(,0): block 8 outside 1..7"},
        {"BB_branch(,0)", 0, "BB_branch(,0): block 0 outside 1..7"},
        {"BB_condval1", 0, "BB_condval1: TN index 0 names no TN"},
        {"BB_vargoto", 0, "BB_vargoto: TN index 0 names no TN"},
        {"BB_dotail", -1, "BB_dotail: block -1 outside 1..7"},
        {"BB_doivar_tn", 0, "BB_doivar_tn: TN index 0 names no TN"},
        {"empty vargoto", -1, "BB_vargoto_cnt"},
    };
    UnitBytes u = loop_unit(0);
    const char *saved = GLOBAL_PART;
    GLOBAL_PART = with_asm;
    for (const Row &r : rows) {
        std::vector<uint8_t> bad = u.bytes;
        for (int i = 0; i < 4; i++) bad[u.at[r.field] + size_t(i)] = uint8_t(uint32_t(r.value) >> (8 * i));
        UnitRead got = read_units(bad, 1);
        EXPECT_EQ(got.status & 0xFF, 25) << r.text;
        EXPECT_NE(got.diag.find(r.text), std::string::npos) << r.field << ": " << got.diag;
    }
    GLOBAL_PART = saved;
}

TEST(ReadPU, IrdumpPrintsTheBlocksAndTnsOfEveryUnit) {
    UnitBytes one = add_unit();
    std::vector<uint8_t> two = one.bytes;
    two.insert(two.end(), one.bytes.begin(), one.bytes.end());
    const char *saved = GLOBAL_PART;
    GLOBAL_PART = "units 2\nsym f class=func sclass=defined\nconst five type=I4 value=5\n";
    std::vector<uint8_t> file = file_with(two);
    GLOBAL_PART = saved;
    vxtest::TempDir dir;
    std::string path = dir.file("add2.B");
    vxtest::write_file(path, std::string(file.begin(), file.end()));
    vxtest::RunResult r = vxtest::run({irt::bin("irdump"), "--units", "--soft-float", path});
    ASSERT_EQ(r.status, 0) << r.err;
    auto count = [&](const std::string &line) {
        int32_t n = 0;
        for (size_t at = r.out.find(line); at != std::string::npos; at = r.out.find(line, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("BB_Count =  2\n"), 2) << r.out;
    EXPECT_EQ(count("\n TN30 :- OP_IADD(TN2<<r3>>, TN3<<r4>>) <OP_IADD < a>< b#PIC>>\n"), 2) << r.out;
    EXPECT_EQ(count("Entrypoint: f\t Lines 3..4\n"), 2);
    EXPECT_EQ(count("THERE ARE NO DEAD BASIC BLOCKS\n"), 2);
    EXPECT_EQ(count("TN9:<<r10>>:sz4 PARM \"r10\"\n"), 2);
    EXPECT_EQ(count("TN1::7(TN1) sz4 LIT HAS_VALUE\n"), 4);  // in both TN lists of both units
    // With hardware floating point the parameter block needs 84 TNs: the unit's 28 name the
    // other convention.
    r = vxtest::run({irt::bin("irdump"), "--units", path});
    EXPECT_EQ(r.status, 25);
    EXPECT_NE(r.err.find("Parm_TNs 2: First_Regular_TN 30 follows a parameter block of 28 TNs"), std::string::npos)
        << r.err;
    r = vxtest::run({irt::bin("irdump"), "--unknown", path});
    EXPECT_EQ(r.status, 1);
}

}  // namespace

// The primary entry's parameter list is the unit's while the unit lives; a global routine gets
// its own list back when the unit's memory goes, so no later dump follows released records.
TEST(ReadPU, AGlobalEntryGetsItsOwnParametersBackAfterTheUnit) {
    irt::SoftFloat soft;
    std::vector<uint8_t> file = irt::fixture("sym h class=func sclass=defined type=I4\n"
                                             "param kind=paraminfo name=\"a\" type=I4\n"
                                             "unit h\n"
                                             "  tn x\n"
                                             "  block top entry=h lines=1..1 return=x\n");
    UnitRead r = irt::read_all_units(file);
    ASSERT_EQ(r.status, -1) << r.diag;
    ST *h = ST_From_Index(-9);
    ASSERT_EQ(Primary_Entry_Sym, h);
    EXPECT_EQ(h->ST_params, nullptr);  // the unit's own list, empty in this file
    pu_release();
    ASSERT_NE(h->ST_params, nullptr);
    EXPECT_STREQ(h->ST_params->PARAM_name, "a");
    EXPECT_EQ(h->ST_params->PARAM_next, nullptr);
}
