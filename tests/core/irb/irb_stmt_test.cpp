// Reinterpretations of the TO_TAS family (low word, reload under the new type, the trip through
// a temporary), assignments and side effects, the element operators of a call's value, the
// trace of the trees the builder is given, and the builder's internal stops.
#include <gtest/gtest.h>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/irb/irb_expr.h"
#include "core/irb/irb_expr_parts.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "tests/core/irb/irb_expr_unit.h"

namespace {

using irbexpr::ExprUnit;

using Cases = std::vector<irbexpr::DumpCase>;

void check_values(const Cases &cases) { irbexpr::check_dumps(cases, Irb_Expr); }
void check_side_effects(const Cases &cases) { irbexpr::check_dumps(cases, Irb_Side_Effects); }

// A TN of the unit defined by a made instruction of the opcode on the operands, appended or not.
TN *defined_by(ExprUnit &u, const char *name, int32_t opcode, std::vector<TN *> opnds, bool append) {
    TN *tn = u.tns[name] = Gen_TN(name[0] == 'd' ? 8 : 4, name[0] == 'f' || name[0] == 'd');
    INS *ins = Make_INS_Array(nullptr, opcode, tn, tn->TN_size, 1, 0, int32_t(opnds.size()), opnds.data());
    tn->TN_def = ins;
    if (append) Append_INS(ins, 0);
    return tn;
}

TEST(irb_stmt, ReinterpretationsReloadOrSplit) {
    check_values({
        // An integer value is kept; a floating load that ends the block is issued again as int.
        {"(=TO_TAS_INT (ID v))",
         "BB1\n  OP_LOAD t1 = sp, #8\n"},
        {"(=TO_TAS_INT (ID fv))",
         "BB1\n  OP_LOAD t1 = sp, #16\n"},
        {"(=TO_TAS_REAL (ID v))",
         "BB1\n  OP_LOAD t1.f = sp, #8\n"},
        // A value computed from a load: that load issued again, nothing deleted.
        {"(=TO_TAS_INT (=OP_FADDSSS (ID fv) (TN fa)))",
         "BB1\n  OP_LOAD t1.f = sp, #16\n  OP_FADDSSS t2.f = t1, fa\n  OP_LOAD t3 = sp, #16\n"},
        // The low word of an 8-byte value, through a temporary when its kind differs.
        {"(=TO_TAS_INT (TN la))",
         "BB1\n  OP_SPLIT t1 = la, #4, #4\n"},
        {"(=TO_TAS_INT (ID dv))",
         "BB1\n  OP_LOADDOUBLE t1.f = sp, #24\n  OP_SPLIT t2.f = t1, #4, #4\n"
         "  OP_STORE t3 = t2, sp, #64\n  OP_LOAD t4 = sp, #64\n"},
        // TO_TAS_R8 of a double is the value; of a long long load, the load as 8 floating bytes.
        {"(=TO_TAS_R8 (TN da))", "BB1\n"},
        {"(=TO_TAS_R8 (ID lv))",
         "BB1\n  OP_LOADDOUBLE t1.f = sp, #32\n"},
    });
}

TEST(irb_stmt, ReinterpretationOfALoadThatIsNotLastKeepsTheValue) {
    ExprUnit u;
    TN *loaded = Irb_Expr(u.tree("(ID fv)"));
    u.tns["fl"] = loaded;
    Irb_Expr(u.tree("(=OP_IADD (TN a) (TN b))"));
    EXPECT_EQ(Irb_Expr(u.tree("(=TO_TAS_INT (TN fl))")), loaded);
    EXPECT_EQ(u.dump(), "BB1\n  OP_LOAD fl.f = sp, #16\n  OP_IADD t1 = a, b\n");
}

TEST(irb_stmt, ReinterpretationsOfCopies) {
    {
        ExprUnit u;
        TN *x = u.tns["x"] = Gen_TN(4, 0);
        defined_by(u, "fc", OP_REGCOPY, {x}, true);
        // A register copy goes through a temporary and is narrowed as the new type says.
        Irb_Expr(u.tree("(=TO_TAS_I1 (TN fc))"));
        EXPECT_EQ(u.dump(), "BB1\n  OP_REGCOPY fc.f = x\n  OP_STOREBYTE t1 = fc, sp, #64\n  OP_LOADUBYTE t2 = sp, #64\n"
                            "  OP_SEXT14 t3 = t2\n");
    }
    {
        ExprUnit u;
        TN *x = u.tns["x"] = Gen_TN(8, 0);
        defined_by(u, "lc", OP_COPY, {x}, true);
        // A copy of one operand: the same copy of the value, 8 floating bytes.
        Irb_Expr(u.tree("(=TO_TAS_R8 (TN lc))"));
        EXPECT_EQ(u.dump(), "BB1\n  OP_COPY lc = x\n  OP_COPY t1.f = lc\n");
    }
    {
        ExprUnit u;
        TN *x = u.tns["x"] = Gen_TN(8, 0), *y = u.tns["y"] = Gen_TN(8, 0);
        defined_by(u, "lc", OP_COPY, {x, y}, true);
        // Of two: the second operand through a temporary of the double type.
        Irb_Expr(u.tree("(=TO_TAS_R8 (TN lc))"));
        EXPECT_EQ(u.dump(),
                  "BB1\n  OP_COPY lc = x, y\n  OP_STOREDOUBLE t1 = y, sp, #64\n  OP_LOADDOUBLE t2.f = sp, #64\n");
    }
}

TEST(irb_stmt, ReinterpretationStops) {
    struct Case {
        const char *what, *text;
    };
    const Case cases[] = {
        {"not loaded", "this TAS expected only on loads: OP_FADDSSS"},
        {"copy of three", "Too many operands of copy instruction"},
        {"load of four", "Too many operands of load instructions"},
        {"struct of a call", "make_addressable_by_... should have handled CALLs"},
    };
    for (const Case &c : cases) {
        ExprUnit u;
        std::string what = c.what;
        ND *t = nullptr;
        if (what == "not loaded") t = u.tree("(=TO_TAS_INT (=OP_FADDSSS (TN fa) (TN fb)))");
        if (what == "copy of three") {
            TN *x = u.tns["x"] = Gen_TN(8, 0);
            defined_by(u, "lc", OP_COPY, {x, x, x}, true);
            t = u.tree("(=TO_TAS_R8 (TN lc))");
        }
        if (what == "load of four") {
            TN *x = u.tns["x"] = Gen_TN(4, 0);
            TN *f = defined_by(u, "fl", OP_LOAD, {x, x, x, x}, true);
            f->TN_flags |= TN_LOAD;
            t = u.tree("(=TO_TAS_INT (TN fl))");
        }
        if (what == "struct of a call") t = u.tree("(=TO_MOS (=TO_PAREN (CALL f)) (TN a))");
        irbexpr::Stop r = irbexpr::stop_of([&] { Irb_Expr(t); });
        EXPECT_EQ(r.status, 25) << c.what;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << c.what << ": " << r.text;
    }
}

TEST(irb_stmt, AssignmentsAndSideEffects) {
    check_side_effects({
        {"(=TO_LET (ID v) (=OP_IADD (TN a) (TN b)))",
         "BB1\n  OP_IADD t1 = a, b\n  OP_STORE t2 = t1, sp, #8\n"},
        {"lang=6 (=TO_LET (ID v) (=OP_IADD (TN a) (TN b)))",
         "BB1\n  OP_IADD t1 = a, b\n  OP_STORE t2 = t1, sp, #8\n"},
        {"(=TO_BLOCK (=TO_LET (ID v) (TN a)) (=TO_LET (ID w) (TN b)))",
         "BB1\n  OP_STORE t1 = a, sp, #8\n  OP_STORE t2 = b, sp, #12\n"},
        {"(=TO_JUST_EXPR (=OP_IADD (TN a) (TN b)))", "BB1\n  OP_IADD t1 = a, b\n"},
        {"(=TO_COMMA (=OP_IADD (TN a) (TN b)) (=TO_LET (ID v) (TN c)))",
         "BB1\n  OP_STORE t1 = c, sp, #8\n"},
        // Nothing to do for a value alone.
        {"(=OP_IADD (TN a) (TN b))", "BB1\n"},
    });
    ExprUnit u;
    ND *t = u.tree("(=TO_INLINE_CALL (TN a))");
    irbexpr::Stop r = irbexpr::stop_of([&] { Irb_Side_Effects(t); });
    EXPECT_EQ(r.status, 25);
    EXPECT_NE(r.text.find("TO_INLINE_CALL should had been converted to TO_CALL"), std::string::npos) << r.text;
}

TEST(irb_stmt, TheValueOfAnAssignmentIsTheAssignedValue) {
    ExprUnit u;
    TN *v = Irb_Let_Stmt(u.tree("(=TO_LET (ID v) (=OP_IADD (TN a) (TN b)))"));
    ASSERT_NE(v->TN_def, nullptr);
    EXPECT_EQ(v->TN_def->INS_opcode, OP_IADD);
    // The live mark of the value is gone once the store is built.
    EXPECT_EQ(v->TN_flags & TN_LIVE, 0u);
}

TEST(irb_stmt, TraceShowsEveryTreeTheBuilderIsGiven) {
    ExprUnit u;
    irtest::TraceCapture trace;
    Set_Trace(6, 0x100);
    Irb_Expr(u.tree("(=OP_IADD (TN a) (=OP_ISUB (TN b) (TN c)))"));
    EXPECT_EQ(trace.text(), " <OP_IADD <TN5::sz4> <OP_ISUB <TN6::sz4><TN7::sz4>>>\n <OP_ISUB <TN6::sz4><TN7::sz4>>\n"
                            "<TN6::sz4>\n<TN7::sz4>\n<TN5::sz4>\n");
}

}  // namespace

namespace {

TEST(irb_stmt, ScopesMarkTheirLinesAndTheBlock) {
    {
        ExprUnit u;
        ND *t = u.tree("(=OP_SCOPE (=OP_IADD (TN a) (TN b)) (C I4 10) (C I4 20))");
        Irb_Debug_Scopes = 1;
        TN *v = Irb_Expr(t);
        Irb_Expr_Reset();
        EXPECT_EQ(u.dump(), "BB1\n  OP_SCOPE t1 = #10\n  OP_IADD t2 = a, b\n  OP_SCOPE t3 = #-20\n");
        EXPECT_EQ(v, u.first->BB_firstINSCH->INSCH_next->INSCH_ins->INS_TN);
        EXPECT_EQ(u.first->BB_firstINSCH->INSCH_line, 10);
        EXPECT_EQ(u.first->BB_lastINSCH->INSCH_line, 20);
        EXPECT_NE(u.first->BB_flag & BBF_SCOPE, 0u);
    }
    // Without debug scopes only the body is built.
    check_side_effects({{"(=OP_SCOPE (=TO_LET (ID v) (TN a)) (C I4 10) (C I4 20))",
         "BB1\n  OP_STORE t1 = a, sp, #8\n"}});
}

}  // namespace

namespace {

TEST(irb_stmt, OperandsOfAddressesAndElements) {
    check_values({
        // The side effects of a comma around an addressed object come first.
        {"(=TO_ADDR (=TO_COMMA (=TO_LET (ID w) (TN a)) (ID v)))",
         "BB1\n  OP_STORE t1 = a, sp, #12\n  OP_UADD t2 = sp, #8\n"},
        // A call's value is held in a temporary that the element operator addresses.
        {"(=TO_BYTE4 (CALL g) (C I4 0))",
         "BB1\n  OP_LOADHI t1 = #'g'\n  OP_LOAD t2 = t1, #'g'\n  TO_CALL t3 = t2\n  OP_STORE t4 = t3, sp, #64\n  OP_LOAD t5 = sp, #64\n"},
    });
}

}  // namespace
