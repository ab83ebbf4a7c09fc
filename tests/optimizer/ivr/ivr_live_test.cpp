// The liveness of the induction range that the replacement of loop tests reads: LIVE_IN and
// LIVE_OUT of every ordinary block, as ivr_live_up and ivr_live_down leave them, against a
// backward liveness the test works out on its own over the program's real blocks and edges (the
// block endings, not the stand-in blocks of the region analysis). DEF and USE are made again here
// from the instructions, each block's narrowed to the candidate set of its own region, and every
// edge counts, the edges that leave a loop among them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/ivr/ivr_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/region/opt_graph.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace ivr_live_test {

using Set = std::set<int32_t>;

struct Block {
    int32_t rgn = 0;
    bool exit_bound = false;
    std::vector<int32_t> succs;
    Set def, use;            // made here, narrowed to the region's candidates
    Set live_in, live_out;   // as the sweeps left them
};

struct Snapshot {
    int calls = 0;
    std::map<int32_t, Block> blocks;  // the ordinary blocks by number
    std::map<int32_t, Set> cands;     // by region
};

Snapshot *Cur = nullptr;

Set bits(BV *v) {
    Set s;
    if (v && v->words)
        for (int32_t e = BV_Find_Next(v, 0); e >= 0; e = BV_Find_Next(v, e + 1)) s.insert(e);
    return s;
}

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

void add_succ(void *ctx, BB *b) {
    if (b) static_cast<std::vector<int32_t> *>(ctx)->push_back(b->BB_id);
}

// DEF and USE of one block over the induction range, by expression number: a copy reads its
// source and writes its variable; another instruction reads its operands and writes its result;
// a call or store also writes what its vector names; a read counts only before the block writes.
void def_use(BB *b, Set *def, Set *use) {
    auto in_range = [](const TN *t) {
        return t && !TN_Is_Literal(t) && First_Biv >= 0 && t->TN_number >= First_Biv && t->TN_number <= Last_Biv;
    };
    auto reads = [&](const TN *t) {
        if (in_range(t) && !def->count(Fsa_Expr(t->TN_number))) use->insert(Fsa_Expr(t->TN_number));
    };
    auto writes = [&](const TN *t) {
        if (in_range(t)) def->insert(Fsa_Expr(t->TN_number));
    };
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2) {
            reads(ins->INS_opnd[0]);
            writes(ins->INS_opnd[1]);
            continue;
        }
        for (int32_t k = 0; k < ins->INS_nopnds; k++) reads(ins->INS_opnd[k]);
        TN *t = ins->INS_TN;
        if (!t) continue;
        writes(t);
        bool store = (t->TN_flags & TN_STORE) != 0;
        if (store || is_call(ins->INS_opcode)) {
            BV *a = TN_Alias_Vector(t);
            if (a && a->words) {
                for (int32_t u = BV_Find_Next(a, 0); u >= 0; u = BV_Find_Next(a, u + 1))
                    if (u >= 2 && u < Current_TN) writes(TN_Table[u]);
            } else if (store && (t->TN_flags & TN_HAS_XTN) && t->TN_xtn) {
                writes(t->TN_xtn->XTN_match);
            }
        }
    }
    if (b->BB_ending_type == BB_LOGIF) {
        reads(BB_condval1(b));
        reads(BB_condval2(b));
    } else if (b->BB_ending_type == BB_VARGOTO) {
        reads(BB_vargoto(b));
    } else if (b->BB_ending_type == BB_RETURN) {
        reads(BB_return_tn(b));
        reads(BB_return_tn2(b));
    }
}

void capture() {
    if (!Cur) return;
    Cur->calls++;
    for (int32_t r = 0; r < Rgn_Count; r++) {
        if (!Ivr_Cand_Sets.base || r < int32_t(Ivr_Cand_Sets.lower) || r >= int32_t(Ivr_Cand_Sets.lower + Ivr_Cand_Sets.count))
            continue;
        Cur->cands[r] = bits(BV_Array_At(&Ivr_Cand_Sets, uint32_t(r)));
    }
    for (int32_t n = 1; n < Cur_BBcnt && n < Opt_BB_Table_Size; n++) {
        BB *b = Opt_BB_Table[n];
        if (!b || (b->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT))) continue;
        Block k;
        k.rgn = Fsa_BB_Region(n);
        k.exit_bound = (b->BB_flag & BBF_EXIT_BOUND) != 0;
        Opt_Ending_Succs(b, -1, add_succ, &k.succs);
        def_use(b, &k.def, &k.use);
        const Set &c = Cur->cands[k.rgn];
        for (Set *s : {&k.def, &k.use})
            for (auto it = s->begin(); it != s->end();) it = c.count(*it) ? std::next(it) : s->erase(it);
        k.live_in = bits(Fsa_At(Ivr_Qdelete, n));
        k.live_out = bits(Fsa_At(Ivr_Oinsert, n));
        Cur->blocks[n] = k;
    }
}

void no_seam(int32_t) {}

Snapshot run(const std::string &fixture, const std::vector<std::string> &options, int *status, std::string *err) {
    Snapshot s;
    irw::Output ir = irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/" + fixture));
    if (!ir.ok) {
        *status = -2;
        *err = ir.message;
        return s;
    }
    Cur = &s;
    Ivr_Observer = capture;
    SeamRun r = Run_With_Fsa_Seam(ir, options, no_seam);
    Ivr_Observer = nullptr;
    Cur = nullptr;
    *status = r.status;
    *err = r.out + r.err;
    return s;
}

// The reference: the least solution of LIVE_OUT(b) = union of LIVE_IN over b's successors and
// LIVE_IN(b) = USE(b) | (LIVE_OUT(b) - DEF(b)), over the ordinary blocks (an exit-bound block
// leaves out the successors outside its own region).
void reference(const Snapshot &s, std::map<int32_t, Set> *in, std::map<int32_t, Set> *out) {
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = s.blocks.rbegin(); it != s.blocks.rend(); ++it) {
            const Block &b = it->second;
            Set o;
            for (int32_t v : b.succs) {
                auto t = s.blocks.find(v);
                if (t == s.blocks.end()) continue;
                if (b.exit_bound && t->second.rgn != b.rgn) continue;
                const Set &si = (*in)[v];
                o.insert(si.begin(), si.end());
            }
            Set i = b.use;
            for (int32_t e : o)
                if (!b.def.count(e)) i.insert(e);
            if (o != (*out)[it->first] || i != (*in)[it->first]) {
                (*out)[it->first] = o;
                (*in)[it->first] = i;
                changed = true;
            }
        }
    }
}

// Loops of one block, of several blocks and nested, with candidates inside and across the
// induction range; every fixture at the two levels of the optimizer that run the replacement.
TEST(IvrLive, SweepsMatchBackwardLivenessOnTheRealBlocks) {
    const char *fixtures[] = {"cases/ir/ivr_add8.ir",  "cases/ir/ivr_addr.ir",    "cases/ir/ivr_do.ir",
                              "cases/ir/ivr_live.ir",  "cases/ir/sr_aidx.ir",     "cases/ir/sr_aadr.ir",
                              "cases/ir/sr_acopy.ir",  "cases/ir/qxv_nest.ir",    "cases/ir/pre_twoloops.ir",
                              "cases/ir/steps.ir",     "run/fixtures/loop_improper/loop_improper.ir"};
    int nonempty = 0;
    for (const char *f : fixtures)
        for (const char *level : {"-Xmopt=3", "-Xmopt=4"}) {
            SCOPED_TRACE(std::string(f) + " " + level);
            int status = -1;
            std::string err;
            Snapshot s = run(f, {level, "-Xfcm=0", "-Xivrep=1"}, &status, &err);
            ASSERT_EQ(status, 0) << err;
            ASSERT_GE(s.calls, 1);
            std::map<int32_t, Set> in, out;
            reference(s, &in, &out);
            for (const auto &kv : s.blocks) {
                SCOPED_TRACE("block " + std::to_string(kv.first));
                EXPECT_EQ(kv.second.live_in, in[kv.first]);
                EXPECT_EQ(kv.second.live_out, out[kv.first]);
                if (!kv.second.live_out.empty()) nonempty++;
            }
        }
    // The fixtures carry values across blocks and back edges, or the comparison proves nothing.
    EXPECT_GT(nonempty, 4);
}

}  // namespace ivr_live_test
