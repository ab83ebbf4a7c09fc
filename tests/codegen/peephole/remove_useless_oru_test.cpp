// REMOVE_USELESS_ORU on hand-bound blocks: constants followed through addis, addi, addic and ori,
// the add from a cleared register rewritten from r0, indexed accesses with a known index, what a
// call, an update form or a value outside 16 bits leaves alone, the backward removal against the
// block's live-out bindings, and the trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/peephole/remove_useless_oru.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"
#include "tests/codegen/sched/bound_block.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

namespace bt = boundtest;

struct remove_oru : bt::BoundBlock {
    void SetUp() override {
        bt::BoundBlock::SetUp();
        bb.BB_num = 4;
    }
};

// One bound instruction: result and operand registers by row (0: a literal operand).
struct OruLine {
    int32_t op;
    int16_t res;
    std::vector<int16_t> regs;    // operand registers by row, 0 for a literal operand
    std::vector<int32_t> values;  // the literal operands' values, in order
};

int16_t oru_row(int hw) { return hw == 0 ? bt::R0 : hw == 1 ? bt::SP : int16_t(hw - 2); }

CGINS *oru_add(BB *bb, const OruLine &l) {
    TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
    size_t lit = 0;
    for (size_t i = 0; i < l.regs.size() && i < 4; i++)
        o[i] = l.regs[i] ? (l.regs[i] == bt::R0 && (l.op == MOP_addi || l.op == MOP_addis) ? R0_TN : Gen_TN(4, 0))
                         : bt::num(l.values[lit++]);
    int32_t n = int32_t(l.regs.size());
    // A call's operand is the callee's name.
    if (l.op == MOP_bl) o[0] = Gen_String_Literal_TN("f", 0), n = 1;
    TN *result = l.res ? Gen_TN(4, 0) : nullptr;
    CGINS *c = Gen_CGINS(l.op, nullptr, result, 4, result ? 0 : 1, n, o[0], o[1], o[2], o[3]);
    c->CGINS_res_reg = l.res;
    for (size_t i = 0; i < l.regs.size() && i < 4; i++) c->CGINS_opnd_reg[i] = l.regs[i];
    if (l.op == MOP_bl) c->CGINS_flags |= CGF_CALL;
    Insert_CGINS(bb, c, nullptr, 0);
    return c;
}

// Builders in the assembler's operand order, registers by their number (0 is r0, 1 sp).
OruLine addis(int d, int s, int32_t v) { return {MOP_addis, oru_row(d), {oru_row(s), 0}, {v}}; }
OruLine addi(int d, int s, int32_t v) { return {MOP_addi, oru_row(d), {oru_row(s), 0}, {v}}; }
OruLine addic(int d, int s, int32_t v) { return {MOP_ai, oru_row(d), {oru_row(s), 0}, {v}}; }
OruLine ori(int d, int s, int32_t v) { return {MOP_oril, oru_row(d), {oru_row(s), 0}, {v}}; }
OruLine lwzx(int d, int a, int b) { return {MOP_lx, oru_row(d), {oru_row(a), oru_row(b)}, {}}; }
OruLine lfdx(int a, int b) { return {MOP_lfdx, bt::F1, {oru_row(a), oru_row(b)}, {}}; }
OruLine stwx(int v, int a, int b) { return {MOP_stx, 0, {oru_row(v), oru_row(a), oru_row(b)}, {}}; }
OruLine stw(int v, int32_t d, int a) { return {MOP_st, 0, {oru_row(v), oru_row(a), 0}, {d}}; }
OruLine stwu(int v, int32_t d, int a) { return {MOP_stu, 0, {oru_row(v), oru_row(a), 0}, {d}}; }
OruLine adde(int d, int a, int b) { return {MOP_adde, oru_row(d), {oru_row(a), oru_row(b)}, {}}; }
OruLine bl() { return {MOP_bl, 0, {}, {}}; }

struct OruCase {
    const char *what;
    std::vector<OruLine> block;
    std::vector<int> live_out;  // general registers bound live on exit
    std::vector<std::string> want;
};

}  // namespace

TEST_F(remove_oru, BlocksAfterThePass) {
    const OruCase cases[] = {
        {"the clearing addis goes, the addi adds to r0's zero",
         {addis(5, 0, 0), addi(6, 5, 8)}, {6}, {"addi\t6,0,0x8"}},
        {"an ori from the cleared register", {addis(5, 0, 0), ori(6, 5, 0x7fff)}, {6}, {"addi\t6,0,0x7fff"}},
        {"an immediate with bit 15 set keeps its form", {addis(5, 0, 0), ori(6, 5, 0x8000)}, {5, 6},
         {"addis\t5,0,0x0", "ori\t6,5,0x8000"}},
        {"a cleared register read in between is not cleared by the addis just before",
         {addis(5, 0, 0), stw(5, 8, 1), addi(6, 5, 8)}, {6}, {"addis\t5,0,0x0", "stw\t5,0x8(1)", "addi\t6,5,0x8"}},
        // An addis of a known register adds the shifted immediate: it must not become addi 6,0,1.
        {"an addis of a known zero keeps its shift", {addis(5, 0, 0), addis(6, 5, 1), lwzx(3, 4, 6)}, {3, 6},
         {"addis\t5,0,0x0", "addis\t6,5,0x1", "lwzx\t3,4,6"}},
        {"addic whose carry adde reads is kept", {addis(5, 0, 0), addic(6, 5, 8), adde(7, 7, 8)}, {5, 6, 7},
         {"addis\t5,0,0x0", "addic\t6,5,0x8", "adde\t7,7,8"}},
        {"addic whose carry nobody reads becomes addi", {addis(5, 0, 0), addic(6, 5, 8)}, {6}, {"addi\t6,0,0x8"}},
        {"lwzx with an index known to be 12", {addi(5, 0, 12), lwzx(3, 4, 5)}, {3}, {"lwz\t3,0xc(4)"}},
        {"lwzx with the known index still live", {addi(5, 0, 12), lwzx(3, 4, 5)}, {3, 5},
         {"addi\t5,0,0xc", "lwz\t3,0xc(4)"}},
        {"stwx and lfdx with known indexes", {addi(5, 0, -8), addis(6, 0, 0), ori(6, 6, 0x10), stwx(3, 4, 5), lfdx(4, 6)},
         {}, {"stw\t3,-8(4)", "lfd\t1,0x10(4)"}},
        {"an index known outside 16 bits stays indexed", {addis(5, 0, 1), lwzx(3, 4, 5)}, {3},
         {"addis\t5,0,0x1", "lwzx\t3,4,5"}},
        {"the index built from two halves", {addis(5, 0, 0xffff), ori(5, 5, 0xfff0), lwzx(3, 4, 5)}, {3},
         {"lwz\t3,-16(4)"}},
        {"a call forgets the known values", {addi(5, 0, 12), bl(), lwzx(3, 4, 5)}, {3},
         {"addi\t5,0,0xc", "bl\tf", "lwzx\t3,4,5"}},
        {"after a call an addi from r0 is known again", {bl(), addi(5, 0, 12), lwzx(3, 4, 5)}, {3},
         {"bl\tf", "lwz\t3,0xc(4)"}},
        {"a call keeps the argument it reads", {addi(3, 0, 5), bl()}, {}, {"addi\t3,0,0x5", "bl\tf"}},
        // stwu moves r4 on by 8: r4 is no longer the 8 that addi put there.
        {"an update form forgets its base", {addi(4, 0, 8), stwu(5, 8, 4), lwzx(3, 6, 4)}, {3, 4},
         {"addi\t4,0,0x8", "stwu\t5,0x8(4)", "lwzx\t3,6,4"}},
        // The base of addis and addi is 0 when it is r0, whatever r0 holds: two large
        // displacements in a row, the second one -40000, must not be taken for -64.
        {"r0 as a base reads 0", {addis(0, 0, 0), ori(0, 0, 0x9c40), lwzx(3, 1, 0), addis(0, 0, 0xffff), ori(0, 0, 0x63c0),
                                  lwzx(4, 1, 0)},
         {3, 4}, {"addis\t0,0,0x0", "ori\t0,0,0x9c40", "lwzx\t3,1,0", "addis\t0,0,0xffff", "ori\t0,0,0x63c0", "lwzx\t4,1,0"}},
        {"ori of a register with itself and 0 goes", {ori(6, 6, 0), stw(6, 8, 1)}, {}, {"stw\t6,0x8(1)"}},
        {"dead constants go, live ones stay", {addi(5, 0, 1), addi(6, 0, 2), addis(7, 0, 3), ori(8, 7, 4)}, {6},
         {"addi\t6,0,0x2"}},
        {"an empty block", {}, {}, {}},
        {"a block that is one call", {bl()}, {}, {"bl\tf"}},
    };
    for (const OruCase &k : cases) {
        SCOPED_TRACE(k.what);
        bb = BB{};
        for (const OruLine &l : k.block) oru_add(&bb, l);
        for (int r : k.live_out) Build_GRB(Gen_TN(4, 0), oru_row(r), &bb, 0, 1);
        REMOVE_USELESS_ORU(&bb);
        std::vector<std::string> got;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) got.push_back(sPrint_CGINS(c, CGT_OUTPUT0));
        EXPECT_EQ(got, k.want);
    }
}

TEST_F(remove_oru, TraceLines) {
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    Set_Trace(16, 0x10);
    for (const OruLine &l : {addis(5, 0, 0), addi(6, 5, 8)}) oru_add(&bb, l);
    Build_GRB(Gen_TN(4, 0), oru_row(6), &bb, 0, 1);
    REMOVE_USELESS_ORU(&bb);
    std::string t = irtest::read_back(Trace_File);
    fclose(Trace_File);
    Trace_File = saved;
    size_t at = 0;
    for (const char *line : {"============ REMOVE_USELESS_ORU(BB4) ==========\n", "STORED known_val[r5] = 0\n",
                             "remove needless clearing of reg:", "STORED known_val[r6] = 8\n", "\t LIVEOUT r6\n",
                             "============ AFTER REMOVE_USELESS_ORU(BB4) ==========\n"}) {
        size_t next = t.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << " missing after offset " << at << " of:\n" << t;
        at = next + 1;
    }
    // The block is listed before (two instructions) and after (one).
    size_t after = t.find("============ AFTER");
    EXPECT_EQ(std::count(t.begin() + t.find("LIVEOUT r6\n") + 11, t.begin() + after, '\n'), 0);
    EXPECT_EQ(std::count(t.begin() + after, t.end(), '\n'), 2);
}
