// The simple allocator's fixture runner: vxcgen reads the IR that the mkir text describes; the
// allocation observer records the IR after global detection, runs the unit's code generation
// and records the bound blocks, then ends the run by a throw while the unit is still alive.
#include "tests/regalloc/simple_fixture.h"

#include "codegen/cgins.h"
#include "codegen/code_generation.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/run/run.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "tests/codegen/expand/expand_fixtures_run.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// Drives one in-process compile and collects what the allocator saw and produced. Run_Simple parks
// a pointer to its local result and the two callbacks in file-level variables, installs
// observe_unit as GRA_Observer and calls Vxcgen_Main. The observer fills the result through Sink
// and throws Recorded, which unwinds to the catch in Run_Simple. record_ir has to run before
// record_bound, because it creates the block entries that the second pass fills in. The shared
// variables allow one run at a time.
struct Recorded {};
SimpleRun *Sink = nullptr;
std::function<void()> Hook, Custom;

// Packs any operand into one integer: 0 for no TN, the positive TN number for a register, and Lit
// for a literal, so the literal 5 becomes -1000005. A literal without TN_HAS_VALUE gives -1, which
// Lit yields for no small constant.
int32_t number_of(const TN *t) {
    if (!t) return 0;
    if (TN_Is_Literal(t)) return (t->TN_flags & TN_HAS_VALUE) ? Lit(t->TN_litvalue) : -1;
    return t->TN_number;
}

std::string home_name(const ND *tree) {
    if (!tree) return "";
    // A store's tree is a two-kid TO_LET whose first kid is the destination, so the home is looked
    // up there; a load's tree is the leaf itself.
    if (tree->ND_op == TO_LET && ND_Kid_Count(tree) == 2) tree = ND_Kid(tree, 0);
    if (tree->ND_op != TK_ID || !tree->ND_val) return "";
    const ST *s = static_cast<const ST *>(tree->ND_val);
    return s->ST_name ? s->ST_name : "";
}

void record_ir() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        SimpleBlock b;
        b.num = bb->BB_num;
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            const INS *ins = cell->INSCH_ins;
            if (!ins) continue;
            SimpleIrIns r;
            r.opcode = ins->INS_opcode;
            r.result = number_of(ins->INS_TN);
            for (int32_t k = 0; k < ins->INS_nopnds; k++) r.opnds.push_back(number_of(ins->INS_opnd[k]));
            r.home = home_name(ins->INS_AST);
            b.ir.push_back(r);
        }
        Sink->blocks.push_back(b);
    }
}

// Pairs blocks with the earlier record by position, not by number. Blocks beyond those record_ir
// saw are left out.
void record_bound() {
    size_t i = 0;
    for (BB *bb = First_BB; bb && i < Sink->blocks.size(); bb = bb->BB_next, i++) {
        SimpleBlock &b = Sink->blocks[i];
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
            const INS *ins = c->CGINS_ins;
            SimpleCg r;
            r.opcode = ins->INS_opcode;
            const OPDT *row = Opdt_Row(r.opcode);
            r.name = row && row->OPDT_name ? row->OPDT_name : Op_Name(r.opcode);
            r.result = number_of(ins->INS_TN);
            r.dummy = ins->INS_TN && (ins->INS_TN->TN_flags & TN_DUMMY);
            r.res_reg = c->CGINS_res_reg;
            for (int32_t k = 0; k < ins->INS_nopnds; k++) r.opnds.push_back(number_of(ins->INS_opnd[k]));
            // Four fields are copied whatever INS_nopnds is, so regs has four entries even when
            // opnds has fewer.
            for (int32_t k = 0; k < 4; k++) r.regs.push_back(c->CGINS_opnd_reg[k]);
            r.flags = c->CGINS_flags;
            r.cycle = c->CGINS_seq;
            b.cg.push_back(r);
        }
        for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
            b.grb.push_back({number_of(g->GRB_tn), g->GRB_reg, (g->GRB_flags & GRB_LIVE_IN) != 0,
                             (g->GRB_flags & GRB_LIVE_OUT) != 0});
    }
}

void observe_unit() {
    // Cleared before anything else, so the observer fires once per run.
    GRA_Observer = nullptr;
    Sink->first_regular = First_Regular_TN;
    Sink->pu_has_no_calls = PU_Has_No_Calls;
    record_ir();
    if (Hook) Hook();
    if (Custom) {
        Custom();
        throw Recorded{};
    }
    Code_Generation();
    record_bound();
    throw Recorded{};
}

}  // namespace

int32_t SimpleRun::reg(const char *name) {
    // Row 0 is skipped, so a result of 0 never occurs and -1 means the name is unknown.
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (CRDT_Rows[r].CRDT_name && std::string(CRDT_Rows[r].CRDT_name) == name) return r;
    return -1;
}

SimpleRun Run_Simple(const std::string &fixture, const std::vector<std::string> &extra,
                     const std::function<void()> &hook, const std::function<void()> &custom) {
    SimpleRun run;
    vxtest::TempDir dir;
    std::vector<std::string> words = Fixture_Vxcgen_Words(fixture, dir, extra, &run.err);
    // No command line could be made: reached stays false, status stays -1, and err holds what the
    // helper put there.
    if (words.empty()) return run;
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Sink = &run;
        Hook = hook;
        Custom = custom;
        GRA_Observer = observe_unit;
        Argv argv(words);
        try {
            // When the observer throws, this assignment never happens, so status keeps -1 and
            // reached tells the outcome.
            run.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        } catch (const Recorded &) {
            run.reached = true;
        }
        // Reset on both paths, since the observer may not have run, and Sink would otherwise point
        // at a result that has gone out of scope.
        GRA_Observer = nullptr;
        Sink = nullptr;
        Hook = Custom = nullptr;
        // The text is taken while the captures are still alive; the closing brace destroys them.
        run.out = out.text();
        run.err = err.text();
    }
    return run;
}
