// The rewrite of instructions and floating LOGIF endings into calls of run-time routines: the
// routine each operator or condition selects, the call's IR (pushes into the routine's
// parameter registers, the call, the copy into the old result), the SPE names by level with the
// ".extern" lines that go with them, far-call addresses computed in IR, the divide-check operand
// carried for the guard, and the per-unit state (run once, one shared extension).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

#include "codegen/expand/helper_calls.h"
#include "codegen/expand/ppc_pre_alloc.h"
#include "codegen/expand/rt_helper_table.h"
#include "codegen/output/xml_elements.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/flags.h"
#include "core/run/outputs.h"
#include "core/md/parm_regs.h"
#include "core/run/unit_loop.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/gra.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/util_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST(rt_helper_table, RowsBySelector) {
    struct Case {
        int32_t op, cond, row;
        const char *name;
        int32_t result, kind, args;
    };
    const Case cases[] = {
        {OP_IDIV, 0, 0, "_lldiv", BETYPE_I8, 2, 2},
        {OP_UMOD, 0, 3, "_ullmod", BETYPE_I8, 2, 2},
        {OP_TRUNCUSD, 0, 5, "_d_dtou", BETYPE_U4, 4, 1},
        {OP_TRUNCUDD, 0, 9, "_d_dtoull", BETYPE_I8, 4, 1},
        {OP_FLOATSUD, 0, 13, "_f_ulltof", BETYPE_R4, 2, 1},
        {OP_LSHL, 0, 14, "__llsl", BETYPE_I8, 2, 2},
        {OP_ASHL, 0, 15, "__llsl", BETYPE_I8, 2, 2},
        {OP_LSHR, 0, 16, "__llsr", BETYPE_I8, 2, 2},
        {OP_ASHR, 0, 17, "__lasr", BETYPE_I8, 2, 2},
        {OP_FREMSSS, 0, 18, "__fremf", BETYPE_R4, 3, 2},
        {OP_FNEGATESS, 0, 24, "_f_neg", BETYPE_R4, 1, 1},
        {OP_FDIVDDD, 0, 28, "_d_div", BETYPE_R8, 2, 2},
        {OP_FSTOD, 0, 30, "_f_ftod", BETYPE_R8, 1, 1},
        {OP_FDTOS, 0, 31, "_d_dtof", BETYPE_R4, 2, 1},
        {OP_FLOATDUS, 0, 36, "_d_utod", BETYPE_R8, 1, 1},
        {OP_TRUNCUSS, 0, 37, "_f_ftou", BETYPE_U4, 1, 1},
        {OP_TRUNCUDS, 0, 51, "_f_ftoull", BETYPE_I8, 3, 1},
        {0, 1, 6, "__isignumd", BETYPE_I4, 2, 2},
        {0, 10, 7, "__usignumd", BETYPE_I4, 2, 2},
        {0, 11, 38, "_f_feq", BETYPE_I4, 1, 2},
        {0, 16, 43, "_f_fle", BETYPE_I4, 1, 2},
        {0, 29, 44, "_d_feq", BETYPE_I4, 2, 2},
        {0, 32, 47, "_d_flt", BETYPE_I4, 2, 2},
        {0, 34, 49, "_d_fle", BETYPE_I4, 2, 2},
    };
    Helper_Calls_Reset();
    for (const Case &c : cases) {
        int32_t row = c.op ? RT_Helper_Row_For_Op(c.op) : RT_Helper_Row_For_Condition(c.cond);
        ASSERT_EQ(row, c.row) << c.name;
        const RT_Helper_Row &r = RT_Helper_Table[row];
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.result_type, c.result) << c.name;
        EXPECT_EQ(r.arg_kind, c.kind) << c.name;
        EXPECT_EQ(r.arg_count, c.args) << c.name;
    }
    // Mixed-precision conditions and operators of no row select nothing.
    for (int32_t cond : {0, 17, 28, 35, 47}) EXPECT_EQ(RT_Helper_Row_For_Condition(cond), -1) << cond;
    for (int32_t op : {0, int32_t(OP_IADD), int32_t(OP_FABSSS), int32_t(OP_FEQSS)}) EXPECT_EQ(RT_Helper_Row_For_Op(op), -1) << op;

    // 52 rows, then the end row; every SPE name is the plain name with "_spe" and carries one
    // precision flag, and the rows without a twin carry none.
    int32_t rows = 0, twins = 0;
    for (; RT_Helper_Table[rows].name; rows++) {
        const RT_Helper_Row &r = RT_Helper_Table[rows];
        if (!r.spe_name) {
            EXPECT_EQ(r.spe_flags, 0) << r.name;
            continue;
        }
        twins++;
        EXPECT_EQ(std::string(r.name) + "_spe", r.spe_name);
        EXPECT_TRUE(r.spe_flags == RT_SPE_SINGLE || r.spe_flags == RT_SPE_DOUBLE) << r.name;
        EXPECT_EQ(r.spe_flags == RT_SPE_SINGLE, r.name[1] == 'f' && strcmp(r.name, "_f_ftod") != 0) << r.name;
    }
    EXPECT_EQ(rows, RT_HELPER_ROWS);
    EXPECT_EQ(twins, 32);
    EXPECT_STREQ(RT_GC_Make_Gray_Name, "__gc_make_gray");
}

struct rt_rewrite : ::testing::Test {
    utiltest::UtilUnit u;
    FILE *asm_out = tmpfile();
    FILE *saved_asm = Asm_Out_File;
    int32_t saved_hard = Hard_Float, saved_kspe = Kspe_Flag, saved_far = Far_Call_Mode, saved_leaf = Unit_Is_Leaf;
    int32_t saved_format = Object_Format, saved_family = Processor_Family, saved_simple = Use_Simple_GRA;
    intptr_t saved_picreg = Control_Table[CTRL_picreg].current, saved_farcall = Control_Table[CTRL_farcall].current;
    intptr_t saved_kq = Control_Table[CTRL_KQ].current;
    TN *saved_zero = Zero_Literal_TN, *saved_pic_text = PIC_Base_Text_TN;
    // The second-column TN of each kind's first two slots (the pushes name them by number).
    TN *slot[5][2] = {};
    std::map<const TN *, std::string> names;

    void SetUp() override {
        Helper_Calls_Reset();
        Parm_Reg_Rows_Reset();
        for (int32_t kind = 1; kind <= 4; kind++) {
            PARM_ROW &row = Parm_Reg_Rows[kind];
            row.count = 2;
            int32_t size = kind == 2 || kind == 4 ? 8 : 4;
            for (int32_t i = 0; i < 2; i++) {
                row.entries[i].offset = i * size;
                row.entries[i].tn1 = Gen_TN(size, kind > 2);
            }
            for (int32_t i = 0; i < 2; i++) {
                slot[kind][i] = row.entries[i].tn2 = Gen_TN(size, kind > 2);
                names[slot[kind][i]] = "p" + std::to_string(kind) + "." + std::to_string(i);
            }
        }
        Asm_Out_File = asm_out;
        Object_Format = OFORM_QXV;
        Hard_Float = 0;
        Kspe_Flag = 0;
        Far_Call_Mode = 0;
        Use_Simple_GRA = 0;
        Unit_Is_Leaf = 1;
        Zero_Literal_TN = Gen_Literal_TN(0, 4, 0);
        Set_Control_Value(CTRL_picreg, 0);
        Set_Control_Value(CTRL_farcall, 0);
    }
    void TearDown() override {
        Helper_Calls_Reset();
        Parm_Reg_Rows_Reset();
        Asm_Out_File = saved_asm;
        fclose(asm_out);
        Hard_Float = saved_hard;
        Kspe_Flag = saved_kspe;
        Far_Call_Mode = saved_far;
        Unit_Is_Leaf = saved_leaf;
        Object_Format = saved_format;
        Processor_Family = saved_family;
        Use_Simple_GRA = saved_simple;
        Zero_Literal_TN = saved_zero;
        PIC_Base_Text_TN = saved_pic_text;
        Set_Control_Value(CTRL_picreg, saved_picreg);
        Set_Control_Value(CTRL_farcall, saved_farcall);
        Set_Control_Value(CTRL_KQ, saved_kq);
    }

    TN *named(TN *tn, const std::string &name) {
        names[tn] = name;
        return tn;
    }
    TN *value(const std::string &name, int32_t size, bool floating = false) {
        return named(Gen_TN(size, floating), name);
    }
    // A block holding op result = operands, with a tree of the operator on the operands' leaves.
    INS *add(BB *bb, int32_t op, TN *result, std::vector<TN *> opnds, int32_t tree_kids = -1) {
        if (tree_kids < 0) tree_kids = int32_t(opnds.size());
        ND *tree = nullptr;
        if (tree_kids == 1) tree = Make_Node1(op, Make_TN_Node(opnds[0]));
        if (tree_kids == 2) tree = Make_Node2(op, Make_TN_Node(opnds[0]), Make_TN_Node(opnds[1]));
        if (tree_kids == 3)
            tree = Make_Node3(op, Make_TN_Node(opnds[0]), Make_TN_Node(opnds[1]), Make_TN_Node(opnds[2]));
        INS *ins = Make_INS_Array(tree, op, result, result->TN_size, 1, 0, int32_t(opnds.size()), opnds.data());
        Insert_INS(bb, ins, nullptr, 0);
        return ins;
    }
    std::string tn(const TN *t) const {
        if (!t) return "_";
        if (TN_Is_Literal(t)) {
            if (!(t->TN_flags & TN_HAS_VALUE)) return std::string("\"") + t->TN_litstring + "\"";
            std::string v = std::to_string(t->TN_litvalue);
            return t->TN_size == 8 ? v + "L" : v;
        }
        auto it = names.find(t);
        return it != names.end() ? it->second : "t" + std::to_string(t->TN_size);
    }
    // "OPCODE result = operands" per cell; new TNs print as t and their size.
    Lines cells(const BB *bb) const {
        Lines out;
        for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            const INS *i = c->INSCH_ins;
            std::string s = std::string(Op_Name(i->INS_opcode)) + " " + tn(i->INS_TN) + " =";
            for (int32_t k = 0; k < i->INS_nopnds; k++) s += (k ? ", " : " ") + tn(i->INS_opnd[k]);
            out.push_back(s);
        }
        return out;
    }
    const INS *find(const BB *bb, int32_t op) const {
        for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins->INS_opcode == op) return c->INSCH_ins;
        return nullptr;
    }
    std::string asm_text() { return irtest::read_back(asm_out); }
    // A new unit: the per-unit state goes as the step before allocation clears it.
    void next_unit() {
        Reset_Runtime_Call_State();
        Forget_Runtime_Call_XTN();
    }
};

TEST_F(rt_rewrite, SoftFloatAddBecomesACallThroughTheSingleRegisters) {
    BB *bb = New_BB();
    TN *a = value("a", 4, true), *b = value("b", 4, true), *s = value("s", 4, true);
    INS *orig = add(bb, OP_FADDSSS, s, {a, b});
    s->TN_def = orig;
    int32_t n = slot[1][0]->TN_number;
    ASSERT_EQ(slot[1][1]->TN_number, n + 1);
    Setup_Helper_Calls();
    const std::string push0 = std::to_string(n), push1 = std::to_string(n + 1);
    EXPECT_EQ(cells(bb), (Lines{
                             "OP_INITCALL t4 =",
                             "OP_PUSHARG t4 = a, " + push0 + ", -" + push0,
                             "OP_PUSHARG t4 = b, " + push1 + ", -" + push1,
                             "OP_CALL t4 = \"_f_add\"",
                             "OP_COPY s = t4",
                         }));
    const INS *init = find(bb, OP_INITCALL), *call = find(bb, OP_CALL), *copy = find(bb, OP_COPY);
    // The initcall's result is a DUMMY call TN; the call's value carries the call mark too, and
    // both the one extension of the unit's routine calls.
    EXPECT_TRUE(init->INS_TN->TN_flags & TN_DUMMY);
    for (const INS *i : {init, call}) {
        EXPECT_TRUE(i->INS_TN->TN_flags & TN_CALL);
        ASSERT_TRUE(i->INS_TN->TN_flags & TN_HAS_XTN);
        EXPECT_EQ(i->INS_TN->TN_xtn, Runtime_Call_XTN());
    }
    ASSERT_NE(Runtime_Call_XTN(), nullptr);
    EXPECT_EQ(Runtime_Call_XTN()->XTN_flags, RT_CALL_XTN_FLAG);
    EXPECT_EQ(Runtime_Call_XTN()->XTN_ref, nullptr);
    EXPECT_EQ(Runtime_Call_XTN()->XTN_alias, nullptr);
    EXPECT_EQ(call->INS_TN->TN_def, call);
    EXPECT_EQ(s->TN_def, copy);
    EXPECT_EQ(copy->INS_AST, orig->INS_AST);
    // The call tree: the routine's symbol, typed by its result, and one TO_VAL per operand.
    const ND *tree = call->INS_AST;
    ASSERT_EQ(tree->ND_op, TO_CALL);
    ASSERT_EQ(ND_Kid_Count(tree), 3);
    ASSERT_EQ(ND_Kid(tree, 0)->ND_op, TK_ID);
    const ST *sym = static_cast<const ST *>(ND_Kid(tree, 0)->ND_val);
    EXPECT_STREQ(sym->ST_name, "_f_add");
    EXPECT_EQ(sym->ST_type, Be_Type_Tbl[BETYPE_R4]);
    EXPECT_TRUE(sym->ST_flags & (1u << 11));
    EXPECT_EQ(ND_Kid(tree, 1)->ND_op, TO_VAL);
    EXPECT_EQ(ND_Kid(tree, 2)->ND_op, TO_VAL);
    EXPECT_EQ(Unit_Is_Leaf, 0);
    EXPECT_TRUE(bb->BB_flag & (1u << 5));
    EXPECT_EQ(asm_text(), "\t.extern\t_f_add\n");
}

// The name called and whether its ".extern" line is written, by SPE level: a routine the
// emitter writes as SPE instructions needs none; the comparisons and the unsigned truncations
// stay calls at every level.
TEST_F(rt_rewrite, SpeNamesByLevel) {
    struct Case {
        int32_t kspe, op, cond;
        const char *callee;
        bool declared;
    };
    const Case cases[] = {
        {0, OP_FADDSSS, 0, "_f_add", true},
        {1, OP_FADDSSS, 0, "_f_add_spe", false},
        {1, OP_FADDDDD, 0, "_d_add", true},
        {2, OP_FADDDDD, 0, "_d_add_spe", false},
        {1, OP_FSTOD, 0, "_f_ftod", true},
        {2, OP_FSTOD, 0, "_f_ftod_spe", false},
        {1, OP_TRUNCUSS, 0, "_f_ftou_spe", true},
        {2, OP_TRUNCUSD, 0, "_d_dtou_spe", true},
        {2, OP_TRUNCSD, 0, "_d_dtoi_spe", false},
        {2, OP_IDIV, 0, "_lldiv", true},
        {1, 0, 14, "_f_flt_spe", true},
        {2, 0, 32, "_d_flt_spe", true},
        {1, 0, 32, "_d_flt", true},
    };
    for (const Case &c : cases) {
        Helper_Calls_Reset();
        rewind(asm_out);
        ASSERT_EQ(ftruncate(fileno(asm_out), 0), 0);
        Kspe_Flag = c.kspe;
        BB *bb = New_BB();
        bool dbl = c.op == OP_FADDDDD || c.op == OP_TRUNCUSD || c.op == OP_TRUNCSD || c.cond == 32 || c.op == OP_IDIV;
        int32_t size = dbl ? 8 : 4;
        if (c.op) {
            bool to_int = c.op == OP_TRUNCUSS || c.op == OP_TRUNCUSD || c.op == OP_TRUNCSD;
            int32_t rsize = c.op == OP_FSTOD || c.op == OP_IDIV ? 8 : to_int ? 4 : size;
            TN *r = Gen_TN(rsize, !to_int && c.op != OP_IDIV);
            bool binary = c.op == OP_FADDDDD || c.op == OP_FADDSSS || c.op == OP_IDIV;
            if (binary) add(bb, c.op, r, {Gen_TN(size, c.op != OP_IDIV), Gen_TN(size, c.op != OP_IDIV)});
            else add(bb, c.op, r, {Gen_TN(size, true)});
        } else {
            bb->BB_ending_type = BB_LOGIF;
            BB_condval1(bb) = Gen_TN(size, true);
            BB_condval2(bb) = Gen_TN(size, true);
            BB_condition(bb) = c.cond;
        }
        next_unit();
        Setup_Helper_Calls();
        const INS *call = find(bb, OP_CALL);
        ASSERT_NE(call, nullptr) << c.callee;
        EXPECT_STREQ(call->INS_opnd[0]->TN_litstring, c.callee);
        std::string line = std::string("\t.extern\t") + c.callee + "\n";
        EXPECT_EQ(asm_text(), c.declared ? line : "") << c.callee << " at level " << c.kspe;
    }
}

TEST_F(rt_rewrite, SpeNameStaysForTheRunAndGetsItsOwnExtern) {
    auto one_add = [&] {
        BB *bb = New_BB();
        add(bb, OP_FADDSSS, Gen_TN(4, true), {Gen_TN(4, true), Gen_TN(4, true)});
        next_unit();
        Setup_Helper_Calls();
        return find(bb, OP_CALL)->INS_opnd[0]->TN_litstring;
    };
    EXPECT_STREQ(one_add(), "_f_add");
    Kspe_Flag = 1;
    EXPECT_STREQ(one_add(), "_f_add_spe");
    // A later unit without SPE still calls the twin, which now needs its declaration.
    Kspe_Flag = 0;
    EXPECT_STREQ(one_add(), "_f_add_spe");
    EXPECT_STREQ(one_add(), "_f_add_spe");
    EXPECT_EQ(asm_text(), "\t.extern\t_f_add\n\t.extern\t_f_add_spe\n");
}

TEST_F(rt_rewrite, FloatingLogifComparesTheRoutinesAnswerWithZero) {
    BB *bb = New_BB();
    TN *x = value("x", 8, true), *y = value("y", 8, true), *d = value("d", 8, true), *e = value("e", 8, true);
    add(bb, OP_FMPYDDD, d, {x, y});
    bb->BB_ending_type = BB_LOGIF;
    BB_condval1(bb) = d;
    BB_condval2(bb) = e;
    BB_condition(bb) = 32;  // "dd<"
    EXPECT_EQ(Needs_Helper_Call(OP_FMPYDDD, find(bb, OP_FMPYDDD)), 1);
    // A block whose only call is its ending counts as calling before and after the rewrite.
    BB *only = New_BB();
    only->BB_ending_type = BB_LOGIF;
    BB_condval1(only) = x;
    BB_condval2(only) = y;
    BB_condition(only) = 11;  // "ss=="
    EXPECT_EQ(BB_Has_Call(only), 1);
    Setup_Helper_Calls();
    EXPECT_EQ(BB_Has_Call(only), 1);
    EXPECT_TRUE(only->BB_flag & (1u << 5));
    EXPECT_STREQ(find(only, OP_CALL)->INS_opnd[0]->TN_litstring, "_f_feq");
    int32_t n = slot[2][0]->TN_number;
    const std::string p0 = std::to_string(n), p1 = std::to_string(n + 1);
    // The instruction and the ending are both rewritten; the ending's calls go at the block's end.
    EXPECT_EQ(cells(bb), (Lines{
                             "OP_INITCALL t4 =",
                             "OP_PUSHARG t4 = x, " + p0 + ", -" + p0,
                             "OP_PUSHARG t4 = y, " + p1 + ", -" + p1,
                             "OP_CALL t8 = \"_d_mul\"",
                             "OP_COPY d = t8",
                             "OP_INITCALL t4 =",
                             "OP_PUSHARG t4 = d, " + p0 + ", -" + p0,
                             "OP_PUSHARG t4 = e, " + p1 + ", -" + p1,
                             "OP_CALL t4 = \"_d_flt\"",
                             "OP_COPY t4 = t4",
                         }));
    const INS *copy = bb->BB_lastINSCH->INSCH_ins;
    EXPECT_EQ(BB_condval1(bb), copy->INS_TN);
    EXPECT_EQ(copy->INS_TN->TN_def->INS_opcode, OP_PLACEHOLDER);
    EXPECT_EQ(BB_condval2(bb), Zero_Literal_TN);
    EXPECT_EQ(BB_condition(bb), 2);
    // Pushes into register pairs are 8 bytes wide.
    EXPECT_EQ(bb->BB_lastINSCH->INSCH_prev->INSCH_prev->INSCH_ins->INS_opcode, OP_PUSHARG);
    // No call tree arguments: an ending has no tree of its own.
    EXPECT_EQ(ND_Kid_Count(copy->INS_AST), 0);
    EXPECT_EQ(asm_text(), "\t.extern\t_d_mul\n\t.extern\t_d_flt\n\t.extern\t_f_feq\n");
    // With floating-point hardware the same ending stays a compare.
    BB *hard = New_BB();
    hard->BB_ending_type = BB_LOGIF;
    BB_condval1(hard) = x;
    BB_condval2(hard) = y;
    BB_condition(hard) = 32;
    Hard_Float = 1;
    next_unit();
    Setup_Helper_Calls();
    EXPECT_EQ(hard->BB_firstINSCH, nullptr);
    EXPECT_EQ(BB_condition(hard), 32);
}

// An 8-byte shift by a 4-byte register passes the count as a pair, sign-extended; a literal
// count beyond 63 is taken at 8 bytes; 0..63 stays inline.
TEST_F(rt_rewrite, EightByteShiftCounts) {
    Hard_Float = 1;
    BB *bb = New_BB();
    TN *x = value("x", 8), *c = value("c", 4);
    add(bb, OP_LSHR, value("r1", 8), {x, c});
    add(bb, OP_ASHL, value("r2", 8), {x, Gen_Literal_TN(64, 4, 0)});
    add(bb, OP_ASHR, value("r3", 8), {x, Gen_Literal_TN(63, 4, 0)});
    add(bb, OP_LSHL, value("r4", 8), {x, Gen_Literal_TN(-1, 4, 0)});
    Setup_Helper_Calls();
    int32_t n = slot[2][0]->TN_number;
    const std::string p0 = std::to_string(n), p1 = std::to_string(n + 1);
    EXPECT_EQ(cells(bb), (Lines{
                             "OP_SEXT48 t8 = c",
                             "OP_INITCALL t4 =",
                             "OP_PUSHARG t4 = x, " + p0 + ", -" + p0,
                             "OP_PUSHARG t4 = t8, " + p1 + ", -" + p1,
                             "OP_CALL t8 = \"__llsr\"",
                             "OP_COPY r1 = t8",
                             "OP_INITCALL t4 =",
                             "OP_PUSHARG t4 = x, " + p0 + ", -" + p0,
                             "OP_PUSHARG t4 = 64L, " + p1 + ", -" + p1,
                             "OP_CALL t8 = \"__llsl\"",
                             "OP_COPY r2 = t8",
                             "OP_ASHR r3 = x, 63",
                             "OP_INITCALL t4 =",
                             "OP_PUSHARG t4 = x, " + p0 + ", -" + p0,
                             "OP_PUSHARG t4 = -1L, " + p1 + ", -" + p1,
                             "OP_CALL t8 = \"__llsl\"",
                             "OP_COPY r4 = t8",
                         }));
    // Left shifts, logical and arithmetic, share one routine and one declaration.
    EXPECT_EQ(asm_text(), "\t.extern\t__llsr\n\t.extern\t__llsl\n");
    for (const INSCH *ch = bb->BB_firstINSCH; ch; ch = ch->INSCH_next)
        if (ch->INSCH_ins->INS_opcode == OP_PUSHARG) {
            EXPECT_EQ(ch->INSCH_ins->INS_opnd[0]->TN_size, 8);
        }
}

TEST_F(rt_rewrite, DivideCheckOperandRidesAlongForTheGuard) {
    Hard_Float = 1;
    BB *bb = New_BB();
    TN *x = value("x", 8), *y = value("y", 8), *v = value("v", 4);
    add(bb, OP_UDIV, value("q", 8), {x, y, v});
    Setup_Helper_Calls();
    int32_t n = slot[2][0]->TN_number;
    const std::string p0 = std::to_string(n), p1 = std::to_string(n + 1);
    EXPECT_EQ(cells(bb), (Lines{
                             "OP_INITCALL t4 =",
                             "OP_PUSHARG t4 = x, " + p0 + ", -" + p0,
                             "OP_PUSHARG t4 = y, " + p1 + ", -" + p1,
                             "OP_PUSHARG t4 = v, 1, -1",
                             "OP_CALL t8 = \"_ulldiv\"",
                             "OP_COPY q = t8",
                         }));
    // Three kids count as two: the call tree has both arguments.
    EXPECT_EQ(ND_Kid_Count(find(bb, OP_CALL)->INS_AST), 3);
}

TEST_F(rt_rewrite, KidCountOtherThanTheArgumentCountBuildsNoArgumentTrees) {
    Hard_Float = 1;
    BB *bb = New_BB();
    add(bb, OP_IMOD, value("m", 8), {value("x", 8), value("y", 8)}, 1);
    add(bb, OP_FREMDDD, value("f", 8, true), {value("a", 8, true), value("b", 8, true)}, 0);
    Setup_Helper_Calls();
    const INS *first = find(bb, OP_CALL);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ND_Kid_Count(first->INS_AST), 1);
    Lines got = cells(bb);
    EXPECT_EQ(std::count(got.begin(), got.end(), "OP_COPY m = t8"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "OP_COPY f = t8"), 1);
}

// Under software floating point an operation that needs a routine the table lacks (a floating
// comparison as a value) stops, naming it, instead of staying a floating instruction.
TEST_F(rt_rewrite, SoftFloatOperationWithoutRoutineStops) {
    Hard_Float = 0;
    BB *bb = New_BB();
    add(bb, OP_FLTSS, value("c", 4), {value("a", 4, true), value("b", 4, true)});
    mdtest::ShowInternalText show;
    mdtest::StopResult stop = mdtest::run_stopping([] { Setup_Helper_Calls(); });
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("OP_FLTSS in BB:"), std::string::npos) << stop.err;
    EXPECT_NE(stop.err.find("needs a run-time routine and has none"), std::string::npos) << stop.err;
}

// Floating arguments go to floating registers with the hardware and to general registers
// without; a POWER target calls a routine for double to int.
TEST_F(rt_rewrite, ArgumentKindsFollowTheUnitsFloatingPoint) {
    struct Case {
        int32_t hard, op, size, kind;
        const char *callee;
    };
    const Case cases[] = {
        {1, OP_FREMDDD, 8, 4, "__fremd"}, {0, OP_FREMDDD, 8, 2, "__fremd"},
        {1, OP_FREMSSS, 4, 3, "__fremf"}, {0, OP_FREMSSS, 4, 1, "__fremf"},
        {1, OP_TRUNCDS, 4, 3, "_f_ftoll"}, {0, OP_TRUNCUDD, 8, 2, "_d_dtoull"},
        {1, OP_TRUNCSD, 8, 4, "_d_dtoi"},
    };
    Processor_Family = 1;
    for (const Case &c : cases) {
        Hard_Float = c.hard;
        BB *bb = New_BB();
        bool binary = c.op == OP_FREMDDD || c.op == OP_FREMSSS;
        TN *r = Gen_TN(c.op == OP_TRUNCDS || c.op == OP_TRUNCUDD ? 8 : c.op == OP_TRUNCSD ? 4 : c.size, binary);
        if (binary) add(bb, c.op, r, {Gen_TN(c.size, true), Gen_TN(c.size, true)});
        else add(bb, c.op, r, {Gen_TN(c.size, true)});
        next_unit();
        Setup_Helper_Calls();
        const INS *push = find(bb, OP_PUSHARG);
        ASSERT_NE(push, nullptr) << c.callee;
        EXPECT_EQ(push->INS_opnd[1]->TN_litvalue, slot[c.kind][0]->TN_number) << c.callee << " hard " << c.hard;
        EXPECT_STREQ(find(bb, OP_CALL)->INS_opnd[0]->TN_litstring, c.callee);
    }
}

TEST_F(rt_rewrite, FarCallsComputeTheAddressInIR) {
    Hard_Float = 1;
    Set_Control_Value(CTRL_farcall, 1);
    BB *bb = New_BB();
    TN *x = value("x", 8), *y = value("y", 8);
    add(bb, OP_IDIV, value("q1", 8), {x, y});
    add(bb, OP_IDIV, value("q2", 8), {x, y});
    next_unit();
    EXPECT_EQ(Far_Call_Mode, 1);
    // Without PIC the rewrite waits for global detection.
    EXPECT_NE(find(bb, OP_IDIV), nullptr);
    Setup_Helper_Calls();
    Lines got = cells(bb);
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(Lines(got.begin(), got.begin() + 2), (Lines{"OP_LOADHI t4 = \"_lldiv\"", "OP_UADD t4 = t4, \"_lldiv\""}));
    const INS *call = find(bb, OP_CALL);
    EXPECT_EQ(call->INS_opnd[0], bb->BB_firstINSCH->INSCH_next->INSCH_ins->INS_TN);
    EXPECT_EQ(call->INS_AST->ND_op, TO_CALL);
    EXPECT_EQ(ND_Kid(call->INS_AST, 0)->ND_op, TO_ADDR);
    // Each call computes its own address; the routine is declared once.
    EXPECT_EQ(got[7], "OP_LOADHI t4 = \"_lldiv\"");
    EXPECT_EQ(asm_text(), "\t.extern\t_lldiv\n");

    // With PIC the sum is taken from the text base, and the rewrite runs as the unit starts.
    TN *pic = Gen_TN(4, 0);
    names[pic] = "pic";
    PIC_Base_Text_TN = pic;
    Set_Control_Value(CTRL_picreg, 1);
    BB *bb2 = New_BB();
    add(bb2, OP_UMOD, value("m", 8), {x, y});
    next_unit();
    got = cells(bb2);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(Lines(got.begin(), got.begin() + 3),
              (Lines{"OP_LOADHI t4 = \"_ullmod\"", "OP_UADD t4 = t4, \"_ullmod\"", "OP_UADD t4 = t4, pic"}));
    EXPECT_EQ(find(bb2, OP_CALL)->INS_opnd[0], bb2->BB_firstINSCH->INSCH_next->INSCH_next->INSCH_ins->INS_TN);
    // Far-call mode ends with the control.
    Set_Control_Value(CTRL_farcall, 0);
    next_unit();
    EXPECT_EQ(Far_Call_Mode, 0);
}

TEST_F(rt_rewrite, OncePerUnitWithOneExtensionPerUnit) {
    Hard_Float = 1;
    BB *bb = New_BB();
    add(bb, OP_IDIV, value("q", 8), {value("x", 8), value("y", 8)});
    Setup_Helper_Calls();
    XTN *first = Runtime_Call_XTN();
    ASSERT_NE(first, nullptr);
    // A second run in the same unit leaves a new division alone.
    add(bb, OP_IDIV, value("q2", 8), {value("x2", 8), value("y2", 8)});
    Setup_Helper_Calls();
    EXPECT_NE(find(bb, OP_IDIV), nullptr);
    EXPECT_EQ(Runtime_Call_XTN(), first);
    // The next unit rewrites it, with an extension of its own.
    next_unit();
    EXPECT_EQ(Runtime_Call_XTN(), nullptr);
    Setup_Helper_Calls();
    EXPECT_EQ(find(bb, OP_IDIV), nullptr);
    ASSERT_NE(Runtime_Call_XTN(), nullptr);
    EXPECT_NE(Runtime_Call_XTN(), first);
    // Each unit's calls carry its own.
    std::vector<const XTN *> seen;
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins->INS_opcode == OP_CALL || c->INSCH_ins->INS_opcode == OP_INITCALL)
            seen.push_back(c->INSCH_ins->INS_TN->TN_xtn);
    EXPECT_EQ(seen, (std::vector<const XTN *>{first, first, Runtime_Call_XTN(), Runtime_Call_XTN()}));
}

// The simple allocator keeps parameter registers in their TNs: in a soft-float entry block
// that calls, their uses are renamed to copies made at the block's start before the calls are
// built, so the pushes cannot overwrite a parameter still to be read.
TEST_F(rt_rewrite, SoftFloatEntryBlockProtectsItsParameterRegistersFirst) {
    Use_Simple_GRA = 1;
    BB *bb = New_BB();
    bb->BB_flag |= BBF_ENTRY;
    TN *parm = named(Parm_Reg_Rows[1].entries[0].tn1, "in0");
    parm->TN_flags |= TN_PARM;
    parm->TN_reg = 1;
    parm->TN_def = Make_INS(nullptr, OP_PLACEHOLDER, parm, 4, 1, 0, 0);
    add(bb, OP_FMPYSSS, value("p", 4, true), {value("a", 4, true), parm});
    Setup_Helper_Calls();
    Lines got = cells(bb);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "OP_COPY t4 = in0");
    for (size_t i = 1; i < got.size(); i++) EXPECT_EQ(got[i].find("in0"), std::string::npos) << got[i];
}

// With KQ at 1 doubles are 4-byte singles: the single routines are called, with their
// arguments in single registers.
TEST_F(rt_rewrite, DoublesAsSinglesCallTheSingleRoutines) {
    Set_Control_Value(CTRL_KQ, 1);
    BB *bb = New_BB();
    TN *a = value("a", 4, true), *b = value("b", 4, true), *s = value("s", 4, true);
    add(bb, OP_FADDDDD, s, {a, b});
    add(bb, OP_TRUNCUDD, value("u", 8), {s});
    bb->BB_ending_type = BB_LOGIF;
    BB_condval1(bb) = s;
    BB_condval2(bb) = b;
    BB_condition(bb) = 34;  // "dd<="
    Setup_Helper_Calls();
    Lines calls;
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *i = c->INSCH_ins;
        if (i->INS_opcode == OP_CALL) calls.push_back(i->INS_opnd[0]->TN_litstring);
        if (i->INS_opcode == OP_PUSHARG) {
            EXPECT_EQ(i->INS_opnd[0]->TN_size, 4);
        }
    }
    EXPECT_EQ(calls, (Lines{"_f_add", "_f_ftoull", "_f_fle"}));
    // A POWER target's double truncation keeps its routine with floating hardware.
    Hard_Float = 1;
    Processor_Family = 1;
    BB *hard = New_BB();
    add(hard, OP_TRUNCSD, value("i", 4), {value("d", 8, true)});
    next_unit();
    Setup_Helper_Calls();
    EXPECT_STREQ(find(hard, OP_CALL)->INS_opnd[0]->TN_litstring, "_d_dtoi");
}

}  // namespace
