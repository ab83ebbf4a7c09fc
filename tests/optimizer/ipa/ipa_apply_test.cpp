// The per-unit application of the J data on units built in memory: which TNs each call's MOD
// and REF vectors hold for the bytes of its record, the globals that become address-taken, the
// register copies that join every call when the file has assembly statements, the order of the
// units, and the internal errors of damaged records (nothing is read outside the data).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/run/phase.h"
#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/ipa/ipa.h"
#include "optimizer/ipa/ipa_data.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/optimizer/flow_graph.h"

namespace ipa_apply_test {

// The run-wide settings Ipa_Cor reads, put back afterwards.
struct ApSettings {
    intptr_t callmod = Control_Table[CTRL_callmod].current;
    int32_t above = Callmod_Above_1;
    const char *pu = Cur_PU_Name;
    int32_t has_asm = File_Has_Asm_Stmts;
    ApSettings() {
        Ipa_Reset();
        Control_Table[CTRL_callmod].current = 2;
        Callmod_Above_1 = 1;
        Cur_PU_Name = "f";
        File_Has_Asm_Stmts = 0;
    }
    ~ApSettings() {
        Control_Table[CTRL_callmod].current = callmod;
        Callmod_Above_1 = above;
        Cur_PU_Name = pu;
        File_Has_Asm_Stmts = has_asm;
        Clear_Trace(26, 0x200);
        Clear_Trace(5, 0x2);
        Ipa_Reset();
    }
};

// J data as the writer lays it out, in either medium.
struct ApJ {
    bool in_memory = true;
    std::vector<uint8_t> b;
    ApJ &w(uint32_t v) {
        for (int32_t i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    ApJ &s(const std::string &text) {
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(in_memory ? 0 : ' ');
        return *this;
    }
    ApJ &bytes(const std::vector<uint8_t> &v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // One unit record after its name: counts, exposed IUs, "M;2", the calls, "M;3".
    ApJ &record(uint32_t n, const std::vector<uint32_t> &exposed, const std::vector<std::vector<uint8_t>> &calls) {
        w(uint32_t(calls.size())).w(n).w(0).w(uint32_t(exposed.size())).w(0);
        for (uint32_t i : exposed) w(i);
        s("M;2");
        for (const auto &c : calls) w(0).bytes(c);
        return s("M;3");
    }
    ApJ &end() { return s("M;4"); }
};

// Hands the data to the reader as Ipa_Init leaves it: the first unit's name already read.
void ap_load(const ApJ &j, const std::string &path = "") {
    IPA_RUN &r = Ipa_Run;
    r.j_in_memory = j.in_memory;
    if (j.in_memory) {
        r.buf = static_cast<uint8_t *>(malloc(j.b.size() + 1));
        if (!j.b.empty()) memcpy(r.buf, j.b.data(), j.b.size());
        r.buf_len = j.b.size();
        r.buf_cap = j.b.size() + 1;
    } else {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(j.b.data(), 1, j.b.size(), f);
        fclose(f);
        r.j_in = fopen(path.c_str(), "rb");
    }
    strcpy(r.expected_name, "f");
}

ST *ap_sym(const char *name, int32_t cls) {
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    *s = ST{};
    s->ST_name = const_cast<char *>(name);
    s->ST_moreflags = uint32_t(cls);
    s->ST_flags = uint32_t(SC_EXTERN) << 4;
    return s;
}

// A load of the unit with its interprocedural number (none: no XTN at all) and source tree.
TN *ap_load_tn(BB *b, int32_t ipa, ND *tree, bool invariant = false, bool with_xtn = true) {
    TN *t = fg::Tn();
    t->TN_flags |= TN_LOAD;
    if (invariant) t->TN_flags |= TN_INVARIANT;
    if (with_xtn) Gen_XTN(t, t)->XTN_ipa_num = int16_t(ipa);
    fg::Ins(b, OP_LOAD, t, {fg::Lit(0)}, 1, tree);
    return t;
}

// A call: OP_INITCALL defining its TN, with the call tree (callee, then the arguments).
TN *ap_call(BB *b, ST *callee, std::vector<ND *> args = {}) {
    std::vector<ND *> kids{Make_Id_Node(callee)};
    for (ND *a : args) kids.push_back(a);
    TN *c = fg::Tn();
    fg::Ins(b, OP_INITCALL, c, {fg::Lit(0)}, 1, Make_NodeN(TO_CALL, int32_t(kids.size()), kids.data()));
    TN *r = fg::Tn();
    r->TN_flags |= TN_CALL;
    fg::Ins(b, OP_CALL, r, {fg::Lit(0)});
    return c;
}

// A vector as the letters of the TNs it holds, "-" for none.
std::string ap_members(const BV *v, const std::map<int32_t, char> &names) {
    if (!v) return "-";
    std::string out;
    for (int32_t i = 0; i < v->nbits; i++)
        if (BV_Bit(v, i)) {
            auto it = names.find(i);
            out += it == names.end() ? '?' : it->second;
        }
    return out.empty() ? "(empty)" : out;
}

int32_t ap_run(int32_t *next) {
    mdtest::ShowInternalText show;
    mdtest::StopResult s = mdtest::run_stopping([&] { *next = Ipa_Cor(); });
    if (s.status != -1) ADD_FAILURE() << s.err;
    return s.status;
}

// Loads a..e with the numbers 0, 1, 2, -1 and 3 (an IU past the record's n = 3 for most rows),
// f invariant with number 2, g without an XTN; a store with number 0 is never in a vector.
TEST(IpaApply, CallVectorsFromTheRecordBytes) {
    const struct {
        uint32_t n;
        std::vector<uint8_t> bytes;
        bool sep_mod_ref;  // trace switch 26/0x200
        bool anything;     // the callee's symbol says its loads are unknown
        const char *mod, *ref;
    } rows[] = {
        // Without the switch one vector holds every TN the call touches; e is unknown.
        {3, {1, 2, 0}, false, false, "abe", "abe"},
        {3, {1, 2, 0}, true, false, "ae", "be"},
        {3, {3, 0, 2}, true, false, "ae", "acef"},
        // e names IU 3 now: a callee that changes nothing the caller sees has no MOD vector.
        {4, {0, 2, 0, 0}, true, false, "-", "b"},
        {4, {0, 0, 0, 0}, false, false, "-", "-"},
        {4, {0, 0, 0, 1}, false, false, "e", "e"},
        {4, {0, 0, 0, 1}, true, false, "e", "-"},
        // Every load that is not invariant, numbered or not; f still follows its byte.
        {4, {0, 0, 0, 0}, false, true, "abcdeg", "abcdeg"},
        {4, {0, 0, 1, 0}, true, true, "abcdefg", "abcdeg"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("mod ") + row.mod + " ref " + row.ref);
        ApSettings settings;
        fg::Graph g(1);
        ST *v = ap_sym("v", CLASS_VAR);
        std::map<int32_t, char> names;
        const int32_t nums[] = {0, 1, 2, -1, 3};
        for (int32_t i = 0; i < 5; i++) names[ap_load_tn(g[1], nums[i], Make_Id_Node(v))->TN_number] = char('a' + i);
        names[ap_load_tn(g[1], 2, Make_Id_Node(v), true)->TN_number] = 'f';
        names[ap_load_tn(g[1], 0, Make_Id_Node(v), false, false)->TN_number] = 'g';
        TN *st = fg::Tn();
        st->TN_flags |= TN_STORE;
        Gen_XTN(st, nullptr)->XTN_ipa_num = 0;
        fg::Ins(g[1], OP_STORE, st, {fg::Lit(0)});
        names[st->TN_number] = 's';
        ST *callee = ap_sym("sub", CLASS_FUNC);
        if (row.anything) callee->ST_moreflags |= 1u << 5;
        TN *call = ap_call(g[1], callee);
        if (row.sep_mod_ref) Set_Trace(26, 0x200);
        ApJ j;
        j.record(row.n, {}, {row.bytes}).end();
        ap_load(j);
        int32_t next = 0;
        ASSERT_EQ(ap_run(&next), -1);
        EXPECT_EQ(next, -1);
        ASSERT_TRUE(call->TN_flags & TN_HAS_XTN);
        const XTN *x = call->TN_xtn;
        EXPECT_TRUE(x->XTN_flags & XTN_VDNE);
        EXPECT_EQ(ap_members(x->XTN_alias, names), row.mod);
        EXPECT_EQ(ap_members(x->XTN_ref, names), row.ref);
        if (x->XTN_alias) {
            EXPECT_EQ(x->XTN_alias->nbits, Current_TN);
        }
        // Apart only under the switch: the dump then shows "REFvec=" and "MODvec=".
        if (!row.sep_mod_ref) {
            EXPECT_EQ(x->XTN_alias, x->XTN_ref);
        }
    }
}

// With assembly statements, a register variable passed by reference (and only so) joins both
// vectors of every call, even of a call that touches nothing; without them it joins none.
TEST(IpaApply, AssemblyStatementsAddRegisterCopiesToEveryCall) {
    for (int32_t has_asm : {0, 1}) {
        SCOPED_TRACE(has_asm);
        ApSettings settings;
        File_Has_Asm_Stmts = has_asm;
        fg::Graph g(1);
        std::map<int32_t, char> names;
        auto reg_var = [&](const char *name, char letter) {
            ST *s = ap_sym(name, CLASS_VAR);
            s->ST_flags = uint32_t(SC_LOCAL) << 4;
            TY *t = static_cast<TY *>(pu_alloc(sizeof(TY)));
            *t = TY{};
            t->TY_size = 4;
            t->TY_kind = KIND_SCALAR;
            t->TY_btype = 3;
            s->ST_type = t;
            s->ST_base = &Bour_Sym;
            s->STV_copy_TN = fg::Tn();
            s->STV_copy_TN->TN_flags |= TN_RADICAL;
            names[s->STV_copy_TN->TN_number] = letter;
            return s;
        };
        ST *r1 = reg_var("r1", 'r');
        ST *r2 = reg_var("r2", 'q');
        ST *mem = ap_sym("m", CLASS_VAR);
        ST *callee = ap_sym("sub", CLASS_FUNC);
        TN *c1 = ap_call(g[1], callee,
                         {Make_Node1(TO_REF, Make_Id_Node(r1)), Make_Node1(TO_VAL, Make_Id_Node(r2)),
                          Make_Node1(TO_REF, Make_Id_Node(mem))});
        TN *c2 = ap_call(g[1], callee);
        ApJ j;
        j.record(0, {}, {{}, {}}).end();
        ap_load(j);
        int32_t next = 0;
        ASSERT_EQ(ap_run(&next), -1);
        for (TN *c : {c1, c2}) {
            EXPECT_EQ(ap_members(c->TN_xtn->XTN_alias, names), has_asm ? "r" : "-");
            EXPECT_EQ(ap_members(c->TN_xtn->XTN_ref, names), has_asm ? "r" : "-");
        }
    }
}

// A load of an IU listed as exposed makes the variable under its tree address-taken, through
// the operators that select a part of a variable; a dereference names no variable.
TEST(IpaApply, ExposedGlobalsBecomeAddressTaken) {
    constexpr uint32_t ADDR_TAKEN = 1u << 7;
    const struct {
        const char *what;
        ND *(*tree)(ST *g, ST *other);
        bool marked;
    } rows[] = {
        {"variable", [](ST *g, ST *) { return Make_Id_Node(g); }, true},
        {"member", [](ST *g, ST *o) { return Make_Node2(TO_MOS, Make_Id_Node(g), Make_Id_Node(o)); }, true},
        {"element of a member",
         [](ST *g, ST *o) {
             return Make_Node2(TO_ARRAYELT, Make_Node2(TO_MOS, Make_Id_Node(g), Make_Id_Node(o)), Make_Id_Node(o));
         },
         true},
        {"substring", [](ST *g, ST *o) { return Make_Node3(TO_SUBSTR, Make_Id_Node(g), Make_Id_Node(o), Make_Id_Node(o)); },
         true},
        {"byte part", [](ST *g, ST *o) { return Make_Node2(TO_BYTE8F, Make_Id_Node(g), Make_Id_Node(o)); }, true},
        {"cast with its type first", [](ST *g, ST *o) { return Make_Node2(TO_TAS, Make_Id_Node(o), Make_Id_Node(g)); },
         true},
        {"typed cast", [](ST *g, ST *) { return Make_Node1(TO_TAS_I16, Make_Id_Node(g)); }, true},
        {"dereference", [](ST *g, ST *) { return Make_Node1(TO_DEREF, Make_Id_Node(g)); }, false},
        {"sum", [](ST *g, ST *o) { return Make_Node2(OP_IADD, Make_Id_Node(g), Make_Id_Node(o)); }, false},
    };
    for (const auto &row : rows) {
        for (int32_t callmod : {1, 2}) {
            SCOPED_TRACE(std::string(row.what) + (callmod == 2 ? " callmod 2" : " callmod 1"));
            ApSettings settings;
            Callmod_Above_1 = callmod > 1;
            fg::Graph g(1);
            ST *gv = ap_sym("g", CLASS_VAR);
            ST *other = ap_sym("o", CLASS_VAR);
            ST *quiet = ap_sym("h", CLASS_VAR);
            ap_load_tn(g[1], 1, row.tree(gv, other));
            ap_load_tn(g[1], 0, Make_Id_Node(quiet));
            // The record's n is 2, so a number of 2 or more marks nothing.
            ap_load_tn(g[1], 2, Make_Id_Node(quiet));
            TN *call = ap_call(g[1], ap_sym("sub", CLASS_FUNC));
            ApJ j;
            j.record(2, {1}, {{0, 0}}).end();
            ap_load(j);
            int32_t next = 0;
            ASSERT_EQ(ap_run(&next), -1);
            EXPECT_EQ((gv->ST_flags & ADDR_TAKEN) != 0, row.marked && callmod > 1);
            EXPECT_EQ(other->ST_flags & ADDR_TAKEN, 0u);
            EXPECT_EQ(quiet->ST_flags & ADDR_TAKEN, 0u);
            // Without the call-effects switch the record is read and nothing is applied.
            EXPECT_EQ(call->TN_flags & TN_HAS_XTN ? call->TN_xtn->XTN_flags & XTN_VDNE : 0, callmod > 1 ? XTN_VDNE : 0);
        }
    }
}

// The records are read in sequence: each Ipa_Cor answers the next unit's position and keeps its
// name, the last answers -1, and one more call is an internal error. The same in both media.
TEST(IpaApply, UnitsFollowTheOrderOfTheData) {
    for (bool in_memory : {true, false}) {
        SCOPED_TRACE(in_memory ? "memory" : "file");
        ApSettings settings;
        std::string path = "/tmp/ipa_apply_order_" + std::to_string(getpid()) + ".J";
        ApJ j;
        j.in_memory = in_memory;
        j.record(1, {}, {}).s("M;1").s("second_unit").w(0x80).record(0, {}, {}).end();
        ap_load(j, path);
        {
            fg::Graph g(1);
            ap_load_tn(g[1], 0, Make_Id_Node(ap_sym("v", CLASS_VAR)));
            int32_t next = 0;
            ASSERT_EQ(ap_run(&next), -1);
            EXPECT_EQ(next, 0x80);
            EXPECT_STREQ(Ipa_Run.expected_name, "second_unit");
        }
        Cur_PU_Name = "second_unit";
        {
            fg::Graph g(1);
            int32_t next = 0;
            ASSERT_EQ(ap_run(&next), -1);
            EXPECT_EQ(next, -1);
            EXPECT_TRUE(Ipa_Run.j_end);
        }
        mdtest::ShowInternalText show;
        mdtest::StopResult s = mdtest::run_stopping([] { Ipa_Cor(); });
        EXPECT_NE(s.status, -1);
        EXPECT_NE(s.err.find("calling Ipa_Cor beyond EOF"), std::string::npos) << s.err;
        unlink(path.c_str());
    }
}

// No data to apply: -2, and nothing is read.
TEST(IpaApply, NoDataAnswersMinusTwo) {
    ApSettings settings;
    fg::Graph g(1);
    EXPECT_EQ(Ipa_Cor(), -2);  // the J file is not open
    ApJ j;
    j.record(0, {}, {}).end();
    ap_load(j);
    Control_Table[CTRL_callmod].current = 1;  // no control asks for the analysis any more
    EXPECT_EQ(Ipa_Cor(), -2);
    EXPECT_EQ(Ipa_Run.buf_read, 0u);
    Control_Table[CTRL_callmod].current = 2;
    EXPECT_EQ(Ipa_Cor(), -1);
}

// Damaged records stop the run with an internal error before anything past the data is read.
TEST(IpaApply, DamagedRecordsAreInternalErrors) {
    const struct {
        const char *what;
        const char *expected;  // the unit name the data announced
        int32_t calls;         // calls of the unit
        void (*data)(ApJ &j);
        const char *error;
    } rows[] = {
        {"another unit's record", "g", 0, [](ApJ &j) { j.record(0, {}, {}).end(); },
         "Bad proc name: Cur_Pu_Name=f name=g"},
        {"an exposed index equal to n", "f", 1, [](ApJ &j) { j.record(2, {2}, {{0, 0}}).end(); },
         "J file out of sync at marker2"},
        {"a negative exposed index", "f", 1, [](ApJ &j) { j.record(2, {0xFFFFFFFFu}, {{0, 0}}).end(); },
         "J file out of sync at marker2"},
        {"no first mark", "f", 0, [](ApJ &j) { j.w(0).w(0).w(0).w(0).w(0).s("M;3").end(); },
         "J file out of sync at marker2"},
        {"fewer call records than calls", "f", 2, [](ApJ &j) { j.record(1, {}, {{1}}).end(); },
         "J file out of sync at marker2"},
        {"more call records than calls", "f", 1, [](ApJ &j) { j.record(1, {}, {{1}, {2}}).end(); },
         "J file out of sync at marker2"},
        {"a call record cut short", "f", 1, [](ApJ &j) { j.w(1).w(3).w(0).w(0).w(0).s("M;2").w(0).bytes({1, 1}); },
         "J file out of sync: unexpected end of data"},
        {"an IU count larger than the data", "f", 1,
         [](ApJ &j) { j.w(1).w(0x10000000).w(0).w(0).w(0).s("M;2").w(0).bytes({1, 1}).s("M;3").end(); },
         "J file out of sync: unexpected end of data"},
        {"an IU count with the sign bit", "f", 1, [](ApJ &j) { j.w(1).w(0x80000000u).w(0).w(0).w(0).s("M;2"); },
         "J file out of sync: unexpected end of data"},
        {"more exposed indexes than the data holds", "f", 0, [](ApJ &j) { j.w(0).w(4).w(0).w(0x40000000).w(0).w(1); },
         "J file out of sync: unexpected end of data"},
        {"a record cut in its counts", "f", 0, [](ApJ &j) { j.w(0).w(4); },
         "J file out of sync: unexpected end of data"},
        {"an unknown mark after the record", "f", 0, [](ApJ &j) { j.record(0, {}, {}).s("M;5"); },
         "Out of sync at marker 1/4"},
        {"no data after the record", "f", 0, [](ApJ &j) { j.record(0, {}, {}); }, "J buffer string overflow"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ApSettings settings;
        fg::Graph g(1);
        for (int32_t i = 0; i < row.calls; i++) ap_call(g[1], ap_sym("sub", CLASS_FUNC));
        ap_load_tn(g[1], 0, Make_Id_Node(ap_sym("v", CLASS_VAR)));
        ApJ j;
        row.data(j);
        ap_load(j);
        strcpy(Ipa_Run.expected_name, row.expected);
        mdtest::ShowInternalText show;
        mdtest::StopResult s = mdtest::run_stopping([] { Ipa_Cor(); });
        EXPECT_NE(s.status, -1);
        EXPECT_NE(s.err.find(row.error), std::string::npos) << s.err;
    }
}

// -tt5,2 lists every TN of the unit before the record is applied.
TEST(IpaApply, TraceSwitchPrintsAllTNs) {
    ApSettings settings;
    fg::Graph g(1);
    ap_load_tn(g[1], 0, Make_Id_Node(ap_sym("v", CLASS_VAR)));
    ApJ j;
    j.record(1, {}, {}).end();
    ap_load(j);
    Set_Trace(5, 0x2);
    irtest::TraceCapture trace;
    int32_t next = 0;
    ASSERT_EQ(ap_run(&next), -1);
    EXPECT_NE(trace.text().find("----------  TNs -------------"), std::string::npos) << trace.text();
}

}  // namespace ipa_apply_test
