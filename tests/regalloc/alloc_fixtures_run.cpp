// Runs vxcgen in the test with a hook after each block's register binding; the hook verifies
// and records the block. Instructions that only the peephole pass makes real are marked as not
// real so that the assembler check leaves them out: MOP_ld, MOP_std and memory accesses whose
// displacement needs more than 16 bits.
#include "tests/regalloc/alloc_fixtures_run.h"

#include <set>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/code_generation.h"
#include "codegen/expand/spill_cgins.h"
#include "core/unit/bb.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/ira.h"
#include "core/md/opcode_codes.h"
#include "tests/core/vxcgen_in_process.h"
#include "regalloc/shared/delete_copies.h"
#include "tests/regalloc/alloc_verify.h"
#include "tests/support/test_support.h"

namespace {

AllocRun *Sink = nullptr;
int32_t Unit_Number = 0;

bool wide_displacement(const CGINS *c) {
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    if (!row || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return false;
    for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds; k++) {
        const TN *t = c->CGINS_ins->INS_opnd[k];
        if (t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) && (t->TN_litvalue < -32768 || t->TN_litvalue > 32767))
            return true;
    }
    return false;
}

// After each unit's global allocation: every range the colouring could not colour has ended
// coloured, spilled whole or freed.
void count_unit() {
    Unit_Number++;
    if (!gra_spill_list_empty())
        Sink->edge_faults.push_back("unit " + std::to_string(Unit_Number) + " left a range on the spill list");
}

// With interprocedural allocation a call changes what its callee's record says; calls made for
// other instructions (run-time routines) every volatile register.
const REGSET *call_changes(const CGINS *call) {
    const INS *origin = call->CGINS_insch ? call->CGINS_insch->INSCH_ins : nullptr;
    int32_t op = origin ? origin->INS_opcode : 0;
    if (op != OP_CALL && op != OP_CALL2 && op != OP_VCALL) return &All_Volatile_Regs;
    return IRA_Regs_Used_By_Call(origin->INS_AST);
}

CALL_CLOBBERS per_call() { return IRA_On ? CALL_CLOBBERS(call_changes) : CALL_CLOBBERS(); }

// The block's list before binding, and which of its entries are copies; the same as copy
// removal found it (binding inserts copies of its own that copy removal may delete).
std::vector<const CGINS *> List_Before, List_At_Removal;
std::vector<bool> Is_Copy_Before, Is_Copy_At_Removal;

bool is_copy(const CGINS *c) {
    const INS *ins = c->CGINS_ins;
    if (ins->INS_nopnds < 1 || !ins->INS_TN || !ins->INS_opnd[0]) return false;
    return (c->CGINS_flags & CGF_COPY) || ins->INS_opcode == OP_COPY || Is_Move_CGINS(c);
}

// The removed copies, each placed before the first instruction after it that is still there.
void vanished_from(const std::vector<const CGINS *> &List_Before, const std::vector<bool> &Is_Copy_Before,
                   const std::set<const CGINS *> &kept, std::set<const CGINS *> &seen, std::vector<VANISHED_COPY> &gone) {
    for (size_t k = 0; k < List_Before.size(); k++) {
        const CGINS *c = List_Before[k];
        if (kept.count(c) || !seen.insert(c).second) continue;
        const CGINS *before = nullptr;
        for (size_t j = k + 1; j < List_Before.size() && !before; j++)
            if (kept.count(List_Before[j])) before = List_Before[j];
        // Binding turns a pair made of two words into a move per word and drops the one whose
        // source already lies in the result's word: the high word comes from the first operand,
        // the low word from the second.
        const INS *ins = c->CGINS_ins;
        if (ins->INS_opcode == MOP_gprcombine && ins->INS_nopnds >= 2 && ins->INS_TN) {
            auto word = [&](int32_t n) -> int8_t {
                return (c->CGINS_flags & CGF_High(n)) ? 1 : (c->CGINS_flags & CGF_Low(n)) ? 2 : 0;
            };
            gone.push_back({ins->INS_TN, ins->INS_opnd[0], before, 0, 1, word(0)});
            gone.push_back({ins->INS_TN, ins->INS_opnd[1], before, 0, 2, word(1)});
            continue;
        }
        // A compare with 0 that a record form made needless: its field holds the result there.
        if ((ins->INS_opcode == MOP_cmpi || ins->INS_opcode == MOP_cmpli) && ins->INS_TN && c->CGINS_res_reg > 0 &&
            c->CGINS_res_reg < CRDT_ROW_COUNT) {
            gone.push_back({ins->INS_TN, nullptr, before, c->CGINS_res_reg});
            continue;
        }
        if (!Is_Copy_Before[k]) continue;
        VANISHED_COPY v{c->CGINS_ins->INS_TN, c->CGINS_ins->INS_opnd[0], before, c->CGINS_res_reg};
        // A half of a pair move writes one word of its result and reads one word or a whole
        // 4-byte source; a split half not marked high writes the low word.
        uint32_t f = c->CGINS_flags;
        v.result_part = (f & CGF_RES_HIGH) ? 1 : (f & CGF_RES_LOW) ? 2 : 0;
        if (!v.result_part && (f & (CGF_PAIR_FIRST | CGF_PAIR_SECOND)) && v.result && v.result->TN_size > 4) v.result_part = 2;
        v.source_part = (f & CGF_High(0)) ? 1 : (f & CGF_Low(0)) ? 2 : 0;
        gone.push_back(v);
    }
}

std::vector<VANISHED_COPY> vanished_copies(BB *bb) {
    std::set<const CGINS *> kept, seen;
    for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) kept.insert(c);
    std::vector<VANISHED_COPY> gone;
    // Binding moves instructions (a moved one is a new record): a copy takes its place from the
    // list copy removal started with when it is there.
    vanished_from(List_At_Removal, Is_Copy_At_Removal, kept, seen, gone);
    vanished_from(List_Before, Is_Copy_Before, kept, seen, gone);
    // Copies placed at one spot apply in order: one whose source another one's result is comes
    // after that one (the two lists may name a chain of copies in either order).
    for (size_t round = 0; round < gone.size(); round++) {
        bool moved = false;
        for (size_t i = 0; i < gone.size() && !moved; i++)
            for (size_t j = i + 1; j < gone.size() && !moved; j++)
                if (gone[i].before == gone[j].before && gone[i].source && gone[i].source == gone[j].result) {
                    VANISHED_COPY v = gone[j];
                    gone.erase(gone.begin() + std::ptrdiff_t(j));
                    gone.insert(gone.begin() + std::ptrdiff_t(i), v);
                    moved = true;
                }
        if (!moved) break;
    }
    return gone;
}

void record_at_removal(BB *bb) {
    List_At_Removal.clear();
    Is_Copy_At_Removal.clear();
    for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        List_At_Removal.push_back(c);
        Is_Copy_At_Removal.push_back(is_copy(c));
    }
}

void record_block(BB *bb, int32_t bound) {
    if (!bound) {
        List_At_Removal.clear();
        Is_Copy_At_Removal.clear();
        List_Before.clear();
        Is_Copy_Before.clear();
        for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
            List_Before.push_back(c);
            Is_Copy_Before.push_back(is_copy(c));
        }
        return;
    }
    BoundBlock b;
    b.unit = Unit_Number;
    b.block.num = bb->BB_num;
    b.faults = Verify_Bound_BB(bb, &All_Volatile_Regs, vanished_copies(bb), per_call());
    // Outside the simple allocator (a huge unit included) and the debug mode every block is the
    // local allocator's, whatever its pressure: its block walk is the last to have started here.
    b.local_binder = !Use_Simple_Binder && LRA_Block.bb == bb;
    if (!Use_Simple_GRA && !GRA_Debug_Mode && !b.local_binder)
        b.faults.push_back("BB:" + std::to_string(bb->BB_num) + ": bound by the simple binder in a unit of the full allocator");
    for (const GRB *g = bb->BB_grb; g; g = g->GRB_next) b.cells.push_back({g->GRB_tn->TN_number, g->GRB_reg, g->GRB_flags});
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        RecordedInsn r = Record_CGINS(c);
        r.out = sPrint_CGINS(c, CGT_OUTPUT);
        r.class_error = CGINS_Class_Error(c);
        if (r.opcode == MOP_ld || r.opcode == MOP_std || wide_displacement(c)) r.real = false;
        b.block.insns.push_back(r);
        b.lines.push_back(c->CGINS_insch ? c->CGINS_insch->INSCH_line : 0);
        b.trace.push_back(std::to_string(c->CGINS_seq) + "\t" + sPrint_CGINS(c, CGT_TRACE_REGS));
    }
    Sink->blocks.push_back(b);
    // Blocks are bound in chain order: after the last one the whole unit's edges can be judged.
    if (!bb->BB_next) {
        for (const std::string &f : Verify_Unit_Edges(First_BB))
            Sink->edge_faults.push_back("unit " + std::to_string(Unit_Number) + " " + f);
        for (const std::string &f : Verify_Unit_Homes(First_BB, &All_Volatile_Regs, per_call()))
            Sink->edge_faults.push_back("unit " + std::to_string(Unit_Number) + " " + f);
    }
}

}  // namespace

AllocRun Run_Alloc_Fixture(const std::string &fixture_text, const std::vector<std::string> &extra) {
    AllocRun run;
    vxtest::TempDir dir;
    std::vector<std::string> words = Fixture_Vxcgen_Words(fixture_text, dir, extra, &run.err);
    if (words.empty()) return run;
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Sink = &run;
        Unit_Number = 0;
        GRA_Observer = count_unit;
        CG_LRA_Test_Hook = record_block;
        Delete_Copies_Hook = record_at_removal;
        Argv argv(words);
        try {
            run.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        } catch (const VxAbort &) {
            run.status = 134;
        }
        GRA_Observer = nullptr;
        CG_LRA_Test_Hook = nullptr;
        Delete_Copies_Hook = nullptr;
        Sink = nullptr;
        run.out = out.text();
        run.err = err.text();
    }
    return run;
}

std::string Alloc_Fixture_Text(const std::string &name) {
    return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/regalloc/fixtures/" + name);
}

std::string With_Language(const std::string &fixture_text, int32_t code) {
    return "language " + std::to_string(code) + "\nlang " + std::to_string(code) + "\n" + fixture_text;
}
