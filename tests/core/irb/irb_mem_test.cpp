// Memory references built in process: address descriptions split into base and displacement
// (absolute addresses and offsets at the edges of the signed low half, symbols far from their
// section, small data, the split-address forms), the opcodes by type, loads, stores with their
// match for value numbering, register parameters, constants and the builder's internal stops.
#include <gtest/gtest.h>

#include <functional>

#include "core/run/configure.h"
#include "core/unit/const_nodes.h"
#include "core/ir/data_placement.h"
#include "core/irb/irb_addr.h"
#include "core/tcon/tcon.h"
#include "tests/core/irb/irb_expr_unit.h"

namespace {

using irbexpr::ExprUnit;

// A unit with a data section symbol and variables addressed through it.
struct MemUnit : ExprUnit {
    ST data{}, near{};
    TY odd{};
    MemUnit() {
        data.ST_name = const_cast<char *>("Dsec");
        data.ST_moreflags = CLASS_VAR;
        data.ST_flags = uint32_t(SC_STATIC) << 4;
        near.ST_name = const_cast<char *>("Nsec");
        Near_Data_Sym = &near;
        odd.TY_kind = KIND_STRUCT;
        odd.TY_size = 3;
    }
    ~MemUnit() { Near_Data_Sym = nullptr; }
    // A static variable of the basic type at the offset in the data section.
    ST *global(const std::string &name, int32_t betype, int32_t offset) {
        ST *s = var(name, betype, offset);
        s->ST_flags = uint32_t(SC_STATIC) << 4;
        s->ST_base = &data;
        return s;
    }
};

struct MemCase {
    const char *tree, *dump;
};

// Each tree loaded by Irb_Mem_Access into a new TN, against the dump of the block.
void check_loads(const std::vector<MemCase> &cases, const std::function<void(MemUnit &)> &setup = nullptr) {
    for (const MemCase &c : cases) {
        MemUnit u;
        u.var("v", BETYPE_I4, 8);
        u.var("far", BETYPE_I4, 40000);
        u.global("g", BETYPE_I4, 40000);
        u.global("h", BETYPE_I4, 8);
        if (setup) setup(u);
        Irb_Mem_Access(u.tree(c.tree), nullptr);
        EXPECT_EQ(u.dump(), c.dump) << c.tree;
    }
}

TEST(irb_mem, AbsoluteAddressesPairARoundedHighHalfWithASignedLowHalf) {
    check_loads({
        {"(TO_DEREF (=TO_TAS (TY *I4) (C U4 0x7FFF)))", "BB1\n  OP_LOAD t1 = zero, #32767\n"},
        {"(TO_DEREF (=TO_TAS (TY *I4) (C U4 0x18000)))", "BB1\n  OP_LOADHI t1 = #98304\n  OP_LOAD t2 = t1, #-32768\n"},
        {"(TO_DEREF (=TO_TAS (TY *I4) (C U4 0x1FFFF)))", "BB1\n  OP_LOADHI t1 = #131071\n  OP_LOAD t2 = t1, #-1\n"},
        // Low half 0: the high half is the address (displacement 0).
        {"(TO_DEREF (=TO_TAS (TY *I4) (C U4 0x10000)))", "BB1\n  OP_LOADHI t1 = #65536\n  OP_LOAD t2 = t1, #0\n"},
        {"(TO_DEREF (=TO_TAS (TY *I4) (C U4 0)))", "BB1\n  OP_LOAD t1 = zero, #0\n"},
        // A constant addend of the pointer joins the offset.
        {"(TO_DEREF (=TO_TAS (TY *I4) (=OP_IADD (C I4 -4) (C U4 0x18004))))",
         "BB1\n  OP_LOADHI t1 = #98304\n  OP_LOAD t2 = t1, #-32768\n"},
    });
}

TEST(irb_mem, HighHalfFoldsToTheValueThatPairsWithTheLowHalf) {
    for (uint32_t address : {0x7FFFu, 0x8000u, 0xFFFFu, 0x18000u, 0x12345678u, 0xFFFF8000u}) {
        MemUnit u;
        TN *low = nullptr;
        TN *hi = Irb_Load_High_Half(Gen_Literal_TN(int32_t(address), 4, 0), &low);
        ASSERT_NE(hi->TN_def, nullptr);
        TCON high;
        ASSERT_TRUE(Is_Const_Node(hi->TN_def->INS_AST, &high)) << address;
        EXPECT_EQ(uint32_t(Tcon_Int32(high)) + uint32_t(low->TN_litvalue), address);
        EXPECT_GE(low->TN_litvalue, -32768);
        EXPECT_LE(low->TN_litvalue, 32767);
        EXPECT_EQ(hi->TN_flags & (TN_INVARIANT | TN_ADDR), TN_INVARIANT | TN_ADDR);
    }
}

TEST(irb_mem, FramesAndSymbolsBeyondTheDisplacement) {
    check_loads({
        {"(ID v)", "BB1\n  OP_LOAD t1 = sp, #8\n"},
        // The offset's high half is added to the base; its signed low half stays.
        {"(ID far)", "BB1\n  OP_LOADHI t1 = #40000\n  OP_UADD t2 = sp, t1\n  OP_LOAD t3 = t2, #-25536\n"},
        // A symbol: the high half and the low part of the same address text.
        {"(ID g)", "BB1\n  OP_LOADHI t1 = #'((Dsec)+40000)'\n  OP_LOAD t2 = t1, #'((Dsec)+40000)'\n"},
        {"(ID h)", "BB1\n  OP_LOADHI t1 = #'((Dsec)+8)'\n  OP_LOAD t2 = t1, #'((Dsec)+8)'\n"},
    });
}

TEST(irb_mem, SplitAddressFlagAddressesTheSymbolItself) {
    auto split = [](MemUnit &) { Trace_26_10 = 1; };
    check_loads({
                    {"(ID h)", "BB1\n  OP_LOADHI t1 = #'Dsec'\n  OP_UADD t2 = t1, #'Dsec'\n  OP_LOAD t3 = t2, #8\n"},
                    // Beyond the displacement without switch 67: the default form.
                    {"(ID g)", "BB1\n  OP_LOADHI t1 = #'((Dsec)+40000)'\n  OP_LOAD t2 = t1, #'((Dsec)+40000)'\n"},
                    // Switch 67: H rounded so that offset - H lies in the displacement range.
                    {"sw=67 (ID g)",
                     "BB1\n  OP_LOADHI t1 = #'((Dsec)+65536)'\n  OP_UADD t2 = t1, #'((Dsec)+65536)'\n"
                     "  OP_LOAD t3 = t2, #-25536\n"},
                },
                split);
    Trace_26_10 = 0;
}

TEST(irb_mem, SmallDataUsesTheDialectsOperandText) {
    auto near = [](MemUnit &u) {
        Sdata_Format = "sdaoff(%s)";
        Sdata_Offset_Format = "sdaoff(%s+%d)";
        for (const char *n : {"s0", "s8", "sfar"}) {
            ST *s = u.var(n, BETYPE_I4, n[1] == '0' ? 0 : n[1] == '8' ? 8 : 40000);
            s->ST_moreflags |= STM_NEAR;
        }
        // An object the code generator wrote into the section: its own label names the offset.
        static ST label;
        label = ST{};
        label.ST_name = const_cast<char *>("Nst.4");
        label.ST_flags = uint32_t(SC_STATIC) << 4;
        label.ST_base = &u.near;
        label.ST_ofst = 12;
        ST *own = u.var("own", BETYPE_I4, 0);
        own->ST_moreflags |= STM_NEAR;
        own->ST_base = &label;
        Frame_Segs[12].base_sym = &u.near;
        Frame_Segs[12].base_tn = u.tns["gp"] = Gen_TN(4, 0);
    };
    check_loads({
                    {"(ID s0)", "BB1\n  OP_LOAD t1 = gp, #'sdaoff(Nsec)'\n"},
                    {"(ID own)", "BB1\n  OP_LOAD t1 = gp, #'sdaoff(Nst.4)'\n"},
                    {"(ID s8)", "BB1\n  OP_LOAD t1 = gp, #'sdaoff(Nsec+8)'\n"},
                    // Beyond the displacement the offset is added to the base first.
                    {"(ID sfar)", "BB1\n  OP_ILDLIT t1 = #40000\n  OP_UADD t2 = gp, t1\n  OP_LOAD t3 = t2, #'sdaoff(Nsec)'\n"},
                },
                near);
    Sdata_Format = Sdata_Offset_Format = nullptr;
    EXPECT_TRUE(true);
}

TEST(irb_mem, NarrowLoadsAndTheirExtension) {
    MemUnit u;
    u.var("c", BETYPE_I1, 4);
    u.var("uc", BETYPE_U1, 5);
    u.var("s", BETYPE_I2, 6);
    std::string byte_load = Opdt_Valid_Row(OP_LOADBYTE) ? "OP_LOADBYTE" : "OP_LOADUBYTE";
    std::string half_load = Opdt_Valid_Row(OP_LOADHALF) ? "OP_LOADHALF" : "OP_LOADUHALF";
    TN *c = Irb_Mem_Access(u.tree("(ID c)"), nullptr);
    TN *uc = Irb_Mem_Access(u.tree("(ID uc)"), nullptr);
    TN *s = Irb_Mem_Access(u.tree("(ID s)"), nullptr);
    EXPECT_EQ(u.dump(), "BB1\n  " + byte_load + " t1 = sp, #4\n  OP_SEXT14 t2 = t1\n  OP_LOADUBYTE t3 = sp, #5\n  " +
                            half_load + " t4 = sp, #6\n");
    EXPECT_EQ(c->TN_def->INS_opcode, OP_SEXT14);
    for (TN *t : {uc, s}) EXPECT_EQ(t->TN_size, 4);
    // Into a target the signed byte is extended too: the target never holds it zero-extended.
    TN *target = u.tns["r"] = Gen_TN(4, 0);
    EXPECT_EQ(Irb_Mem_Access(u.tree("(ID c)"), target), target);
    EXPECT_EQ(target->TN_def, nullptr);
    EXPECT_EQ(u.dump().substr(u.dump().rfind("OP_SEXT14")), "OP_SEXT14 r = t5\n");
}

TEST(irb_mem, OpcodesBySizeAndType) {
    MemUnit u;
    struct Row {
        int32_t betype, load, store, size, is_float;
    };
    const Row rows[] = {
        {BETYPE_U1, OP_LOADUBYTE, OP_STOREBYTE, 1, 0}, {BETYPE_U2, OP_LOADUHALF, OP_STOREHALF, 2, 0},
        {BETYPE_I4, OP_LOAD, OP_STORE, 4, 0},          {BETYPE_R4, OP_LOAD, OP_STORE, 4, 1},
        {BETYPE_I8, OP_LOADDOUBLE, OP_STOREDOUBLE, 8, 0}, {BETYPE_R8, OP_LOADDOUBLE, OP_STOREDOUBLE, 8, 1},
    };
    for (const Row &r : rows) {
        ST *s = u.var("x" + std::to_string(r.betype), r.betype, 16);
        IRB_MEM_OPCODES ops = determine_opcodes_and_size(Make_Id_Node(s));
        EXPECT_EQ(ops.load_op, r.load) << r.betype;
        EXPECT_EQ(ops.store_op, r.store) << r.betype;
        EXPECT_EQ(ops.size, r.size) << r.betype;
        EXPECT_EQ(ops.is_float, r.is_float) << r.betype;
    }
    // On a POWER target a single value is held as a double.
    ST *f = u.var("f", BETYPE_R4, 24);
    Processor_Family = 1;
    IRB_MEM_OPCODES ops = determine_opcodes_and_size(Make_Id_Node(f));
    EXPECT_EQ(ops.load_op, OP_LOADSDOUBLE);
    EXPECT_EQ(ops.store_op, OP_STORESDOUBLE);
    EXPECT_EQ(ops.size, 8);
    EXPECT_EQ(ops.load_scaled_op, 0);
    // A 4-byte structure is accessed as a word.
    u.odd.TY_size = 4;
    ST *st = u.var("st", BETYPE_I4, 32);
    st->ST_type = &u.odd;
    EXPECT_EQ(determine_opcodes_and_size(Make_Id_Node(st)).load_op, OP_LOAD);
}

TEST(irb_mem, StoresEnterTheirMatchSoALoadFindsTheValue) {
    MemUnit u;
    u.var("v", BETYPE_I4, 8);
    u.var("w", BETYPE_I4, 12);
    TN *a = u.tns["a"] = Gen_TN(4, 0);
    ND *let = u.tree("(=TO_LET (ID v) (TN a))");
    EXPECT_EQ(Irb_Store_TN(let, ND_Kid(let, 0), a), a);
    // The value-number table knows that the location holds a; the builder's own loads still load,
    // since the table spans blocks.
    INS *known = Find_INS(u.tree("(ID v)"), OP_LOAD, 4, 0, 2, Sp_TN, Gen_Literal_TN(8, 4, 0));
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->INS_TN, a);
    EXPECT_NE(Irb_Mem_Access(u.tree("(ID v)"), nullptr), a);
    EXPECT_EQ(u.dump(), "BB1\n  OP_STORE t1 = a, sp, #8\n  OP_LOAD t2 = sp, #8\n");
    INS *store = u.first->BB_firstINSCH->INSCH_ins;
    EXPECT_EQ(store->INS_TN->TN_flags & (TN_DUMMY | TN_STORE | TN_HAS_XTN), TN_DUMMY | TN_STORE | TN_HAS_XTN);
    ASSERT_TRUE(a->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(a->TN_xtn->XTN_match, a);
    EXPECT_EQ(store->INS_TN->TN_xtn, a->TN_xtn);
    // A value bound to a register gives no match: the load is made.
    TN *r = u.tns["r"] = Gen_TN(4, 0);
    r->TN_flags |= TN_PARM;
    ND *let_w = u.tree("(=TO_LET (ID w) (TN r))");
    Irb_Store_TN(let_w, ND_Kid(let_w, 0), r);
    EXPECT_NE(Irb_Mem_Access(u.tree("(ID w)"), nullptr), r);
    EXPECT_FALSE(r->TN_flags & TN_HAS_XTN);
}

TEST(irb_mem, StoreIntoARegisterParameterIsOneRegisterCopy) {
    MemUnit u;
    ST *p = u.var("p", BETYPE_I4, 0);
    TN *parm = u.tns["p3"] = Gen_TN(4, 0);
    p->ST_flags = (uint32_t(SC_FORMAL) << 4) | (1u << 13) | (uint32_t(FORM_REG) << 8);
    p->ST_ofst = parm->TN_number;
    TN *a = u.tns["a"] = Gen_TN(4, 0);
    EXPECT_EQ(Irb_Store_To_Mem(u.tree("(=TO_LET (ID p) (TN a))"), u.tree("(ID p)"), a, nullptr), a);
    EXPECT_EQ(u.dump(), "BB1\n  OP_REGCOPY t1 = a, p3\n");
    EXPECT_TRUE(u.first->BB_firstINSCH->INSCH_ins->INS_TN->TN_flags & TN_DUMMY);
    // Its value is the parameter's TN.
    EXPECT_EQ(Irb_Tree_To_TN(u.tree("(ID p)"), nullptr, 0), parm);
}

TEST(irb_mem, ConstantsIntoTNs) {
    MemUnit u;
    TN *target = u.tns["r"] = Gen_TN(4, 0);
    EXPECT_EQ(Irb_Const_To_TN(u.tree("(C I4 0)"), nullptr), Zero_TN);
    EXPECT_EQ(Irb_Const_To_TN(u.tree("(C I4 0)"), target), target);
    TN *small = Irb_Const_To_TN(u.tree("(C I1 -3)"), nullptr);
    EXPECT_EQ(u.dump(), "BB1\n  OP_ILDLIT r = #0\n  OP_ILDLIT t1 = #-3\n");
    EXPECT_TRUE(small->TN_flags & TN_INVARIANT);
    EXPECT_EQ(small->TN_def->INS_AST->ND_op, OP_SEXT14);
    struct Ext {
        int32_t betype, op;
    };
    for (Ext e : {Ext{BETYPE_I1, OP_SEXT14}, Ext{BETYPE_I2, OP_SEXT24}, Ext{BETYPE_U1, OP_ZEXT14},
                  Ext{BETYPE_U2, OP_ZEXT24}, Ext{BETYPE_I4, 0}, Ext{BETYPE_U4, 0}, Ext{BETYPE_R8, 0}})
        EXPECT_EQ(Narrowing_Extension_Op(e.betype), e.op) << e.betype;
}

TEST(irb_mem, AddressesOfVariablesAndLabels) {
    MemUnit u;
    u.var("v", BETYPE_I4, 8);
    u.global("g", BETYPE_I4, 40000);
    TN *stack_addr = Irb_Tree_To_TN(u.tree("(=TO_ADDR (ID v))"), nullptr, 0);
    Irb_Tree_To_TN(u.tree("(=TO_ADDR (ID g))"), nullptr, 0);
    Irb_Tree_To_TN(u.tree("(=TO_ADDR (LABEL 12))"), nullptr, 0);
    EXPECT_EQ(u.dump(),
              "BB1\n  OP_UADD t1 = sp, #8\n  OP_LOADHI t2 = #'((Dsec)+40000)'\n"
              "  OP_UADD t3 = t2, #'((Dsec)+40000)'\n  OP_LOADHI t4 = #'Lb..12'\n  OP_UADD t5 = t4, #'Lb..12'\n");
    // The model has no OP_LOADADDR row: the add stands for it, invariant but not address-flagged.
    EXPECT_EQ(stack_addr->TN_flags & (TN_INVARIANT | TN_ADDR), TN_INVARIANT);
    EXPECT_TRUE(u.data.ST_moreflags & STM_NAMED_BY_CODE);
}

TEST(irb_mem, RegisterVariables) {
    MemUnit u;
    struct Row {
        const char *what;
        std::function<void(ST *)> set;
        int32_t reg_control, is_reg;
    };
    const std::vector<Row> rows = {
        {"placeholder base", [](ST *s) { s->ST_base = &Bour_Sym; }, 0, 1},
        {"first segment with reg", [](ST *) {}, 1, 1},
        {"first segment without reg", [](ST *) {}, 0, 0},
        {"volatile", [&](ST *s) { s->ST_base = &Bour_Sym; static TY v; v = *s->ST_type; v.TY_qual = TQ_VOLATILE; s->ST_type = &v; }, 1, 0},
        {"address taken", [](ST *s) { s->ST_base = &Bour_Sym; s->ST_flags |= 1u << 7; }, 1, 0},
        {"kept in memory", [](ST *s) { s->ST_base = &Bour_Sym; s->ST_moreflags |= 1u << 8; }, 1, 0},
        {"register form", [](ST *s) { s->ST_base = nullptr; s->ST_flags |= (1u << 13) | (uint32_t(FORM_REG) << 8); }, 0, 1},
        {"frame placement", [](ST *s) { s->ST_base = nullptr; s->ST_flags |= 5u << 28; }, 0, 1},
        {"quad", [&](ST *s) { s->ST_base = &Bour_Sym; s->ST_type = Be_Type_Tbl[BETYPE_R16]; }, 1, 0},
    };
    int32_t n = 0;
    for (const Row &r : rows) {
        ST *s = u.var("r" + std::to_string(n++), BETYPE_I4, 4, false);
        r.set(s);
        Control_Table[CTRL_reg].current = r.reg_control;
        EXPECT_EQ(Irb_Is_Reg_Var(Make_Id_Node(s)), r.is_reg) << r.what;
    }
    EXPECT_EQ(Irb_Is_Reg_Var(Make_Id_Node(&u.util.stack)), 1);
    // The copy TN is made on first use with its OP_COPY definition, then reused.
    ST *x = u.var("x", BETYPE_I4, 4, false);
    x->ST_base = &Bour_Sym;
    ND *leaf = Make_Id_Node(x);
    EXPECT_EQ(Irb_Reg_Var_TN(leaf), nullptr);
    TN *home = Irb_Tree_To_TN(leaf, nullptr, 0);
    EXPECT_EQ(Irb_Var_Home_TN(leaf), home);
    EXPECT_EQ(Irb_Reg_Var_TN(leaf), home);
    ASSERT_NE(home->TN_def, nullptr);
    EXPECT_EQ(home->TN_def->INS_opcode, OP_COPY);
    EXPECT_TRUE(home->TN_flags & TN_RADICAL);
}

TEST(irb_mem, CopyToAVarHomeGoesThroughASpillTemporary) {
    MemUnit u;
    TN *a = u.tns["a"] = Gen_TN(4, 0);
    TN *copy = Irb_Copy_To_Var_Home(a, Be_Type_Tbl[BETYPE_R4]);
    std::string d = u.dump();
    EXPECT_NE(copy, a);
    EXPECT_TRUE(copy->TN_flags & TN_LOAD);
    EXPECT_NE(d.find("OP_STORE t1 = a, sp, #"), std::string::npos) << d;
    EXPECT_NE(d.find("OP_LOAD t2.f = sp, #"), std::string::npos) << d;
}

TEST(irb_mem, ExprIntoTNGivesALoadedTargetItsMatch) {
    MemUnit u;
    u.var("v", BETYPE_I4, 8);
    TN *t = u.tns["t"] = Gen_TN(4, 0);
    EXPECT_EQ(Irb_Expr_Into_TN(u.tree("(ID v)"), t), t);
    EXPECT_EQ(u.dump(), "BB1\n  OP_LOAD t = sp, #8\n");
    ASSERT_TRUE(t->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(t->TN_xtn->XTN_match, t);
    EXPECT_TRUE(t->TN_xtn->XTN_flags & 2);
    // A constant into a target is loaded there, and stays without an XTN (invariant).
    TN *k = u.tns["k"] = Gen_TN(4, 0);
    Irb_Expr_Into_TN(u.tree("(C I4 70000)"), k);
    EXPECT_FALSE(k->TN_flags & TN_HAS_XTN);
}

TEST(irb_mem, InternalStops) {
    struct Stop {
        std::function<void(MemUnit &)> run;
        const char *text;
    };
    const std::vector<Stop> stops = {
        {[](MemUnit &u) {
             ST *s = u.var("lost", BETYPE_I4, 4);
             s->ST_base = &u.near;
             Irb_Mem_Access(u.tree("(ID lost)"), nullptr);
         },
         "BAD TREE 0x80 to Gen_Base_Addr"},
        {[](MemUnit &u) { Gen_Base_Addr(u.tree("(LABEL 3)")); }, "should not be taking address of label"},
        {[](MemUnit &u) { Irb_Mem_Access(u.tree("(=TO_BYTE4 (ID v) (=OP_IADD (C I4 4) (TN i)))"), nullptr); },
         "should have folded this case"},
        {[](MemUnit &u) {
             ND *v = u.tree("(ID v)");
             static_cast<ST *>(v->ND_val)->ST_type = &u.odd;
             determine_opcodes_and_size(v);
         },
         "bad size 3 in determine_opcodes_and_size(80)"},
        {[](MemUnit &u) {
             ND *v = u.tree("(ID v)");
             static_cast<ST *>(v->ND_val)->ST_type = Be_Type_Tbl[BETYPE_R16];
             Irb_Mem_Access(v, nullptr);
         },
         "Can not handle ty11 "},
        {[](MemUnit &u) { Irb_Tree_To_TN(u.tree("(TN a)"), Gen_TN(4, 0), 0); }, "have to copy TO_TN"},
    };
    for (const Stop &s : stops) {
        MemUnit u;
        auto stop = irbexpr::stop_of([&] { s.run(u); });
        EXPECT_EQ(stop.status, 25) << s.text;
        EXPECT_NE(stop.text.find(s.text), std::string::npos) << stop.text;
    }
}

}  // namespace
