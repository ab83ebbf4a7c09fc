// The hierarchical data flow of the flow-sensitive analysis against references written here.
//
// The test scans the blocks itself: an expression is the TN an add, subtract, multiply or load
// computes; it is killed where a variable it is computed from (directly or through other
// expressions) is assigned, where a store's alias vector names it or what it is computed from,
// and at every call; its own computation kills nothing, its TN holding
// one value. From that scan it sets the local sets of every block of the domain at the
// seam after the local sets (so the sweeps are judged apart from the scan of the analysis) and
// then compares what the sweeps made with
// - availability found by enumerating the paths of the flat graph of real blocks from the entry
//   (each block at most twice on a path): equal in the whole-graph domain, within it per region;
// - anticipability found the same way towards the exit: Xpp_In is within it;
// - the placement and temporary-needed systems solved on the flat graph by plain iteration to
//   their fixed points (a different method from the sweeps over regions, PH and PE blocks): equal
//   for every real block of a graph without an improper region.
// Run with the analysis' own local sets instead, the same checks hold for the expressions that
// are no derivation candidates (a candidate crosses its variable's steps, which the test's scan
// counts as kills).
// Per-region domains are checked for their numbering, widths and use lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace fsa_flow_test_impl {

using Set = std::set<int32_t>;

// One event of a block in the test's own scan: a computation of expression `tn`, or a kill of the
// expressions in `kills`, or a read of TN `tn`.
struct Event {
    enum Kind { COMP, KILL, READ } kind;
    int32_t tn = 0;
    Set kills;
};

struct Block {
    uint32_t flags = 0;
    int32_t pe_origin = -1;
    std::vector<int32_t> succs, preds;
    std::vector<Event> events;
};

// What one domain of one run looked like at the end of the analysis; vectors by block number,
// as sets of TN numbers.
struct Domain {
    bool per_region = false;
    int32_t top_tncnt = 0, width = 0, region = -1, last_tn = 0, refused = 0;
    Set slots;                   // block numbers of the domain
    std::map<std::string, std::map<int32_t, Set>> vec;
    std::map<int32_t, int32_t> expr_tn;  // per region: expression number -> TN
    Set region_ref;                      // per region: Rgn_Ref of the cyclic region
    std::map<int32_t, Set> use_lists;    // per region: the region's lists (expression numbers)
    std::map<int32_t, Set> flow_lists;   // per region: the saved flow-graph lists (TNs)
};

struct FlowRun {
    int status = -1;
    std::string err;
    Set exprs;                  // the test's expressions
    Set cands;                  // derivation candidates of any region
    std::map<int32_t, Block> blocks;  // every block of the graph, by number
    std::vector<Domain> domains;
    std::map<std::string, int64_t> names, block_names;
    bool improper = false;
    Set improper_rgns;
    bool injected = true;
    std::map<int32_t, Set> ant_loc, av_loc;  // the analysis' own, before the test's replaced them
    std::map<int32_t, int32_t> bb_rgn, final_of;   // by final block number / by the fixture's number
    std::map<int32_t, int32_t> rgn_parent, rgn_hdr, rgn_ph;
};

FlowRun *Cur = nullptr;
bool Inject = true;  // the local sets from the test's scan (else the analysis' own)

bool is_expr_op(int32_t op) {
    return op == OP_IADD || op == OP_ISUB || op == OP_IMPY || op == OP_UADD || op == OP_USUB || op == OP_UMPY ||
           op == OP_LOAD;
}

// --- The test's own scan ----------------------------------------------------------------------

template <typename F> void each_ins(BB *bb, F f) {
    for (INSCH *c = bb ? bb->BB_firstINSCH : nullptr; c; c = c->INSCH_next) {
        if (c->INSCH_ins) f(c->INSCH_ins);
        if (c == bb->BB_lastINSCH) break;
    }
}

int32_t num(const TN *t) { return t && !TN_Is_Literal(t) ? t->TN_number : 0; }

void scan_unit(FlowRun &run) {
    run.blocks.clear();
    run.exprs.clear();
    // Expressions: TNs only add, subtract, multiply and load instructions assign, each time with the
    // same operands; users: which expressions read a TN.
    std::map<int32_t, std::vector<int32_t>> form;
    Set spoiled;
    std::map<int32_t, Set> users;
    for (int32_t b = 0; b < Cur_BBcnt && b < Opt_BB_Table_Size; b++)
        each_ins(Opt_BB_Table[b], [&](INS *ins) {
            int32_t r = num(ins->INS_TN);
            if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds > 1) spoiled.insert(num(ins->INS_opnd[1]));
            if (!r) return;
            std::vector<int32_t> ops;
            for (int32_t k = 0; k < ins->INS_nopnds; k++) ops.push_back(ins->INS_opnd[k] ? ins->INS_opnd[k]->TN_number : 0);
            ops.push_back(ins->INS_opcode);
            if (!is_expr_op(ins->INS_opcode) || (ins->INS_TN->TN_flags & (TN_VOLATILE | TN_DUMMY))) spoiled.insert(r);
            else if (form.count(r) && form[r] != ops) spoiled.insert(r);
            else form[r] = ops;
        });
    for (auto &f : form)
        if (!spoiled.count(f.first)) run.exprs.insert(f.first);
    for (int32_t b = 0; b < Cur_BBcnt && b < Opt_BB_Table_Size; b++)
        each_ins(Opt_BB_Table[b], [&](INS *ins) {
            int32_t r = num(ins->INS_TN);
            if (!run.exprs.count(r)) return;
            for (int32_t k = 0; k < ins->INS_nopnds; k++)
                if (int32_t o = num(ins->INS_opnd[k])) users[o].insert(r);
        });
    // Everything computed from a TN, directly or through other expressions.
    auto closure = [&](int32_t t) {
        Set out, work = {t};
        while (!work.empty()) {
            int32_t x = *work.begin();
            work.erase(work.begin());
            for (int32_t u : users[x])
                if (out.insert(u).second) work.insert(u);
        }
        return out;
    };
    for (int32_t b = 0; b < Cur_BBcnt && b < Opt_BB_Table_Size; b++) {
        Block blk;
        BB *bb = Opt_BB_Table[b];
        if (bb) blk.flags = bb->BB_flag;
        if (PE_Origin) blk.pe_origin = PE_Origin[b];
        if (uint32_t(b) < Succ_BBs.count)
            for (LIST_CELL *c = Succ_BBs.lists[b].first; c != &List_End; c = c->next) blk.succs.push_back(c->value);
        if (uint32_t(b) < Pred_BBs.count)
            for (LIST_CELL *c = Pred_BBs.lists[b].first; c != &List_End; c = c->next) blk.preds.push_back(c->value);
        each_ins(bb, [&](INS *ins) {
            for (int32_t k = 0; k < ins->INS_nopnds; k++)
                if (int32_t o = num(ins->INS_opnd[k])) blk.events.push_back({Event::READ, o, {}});
            if (ins->INS_opcode == OP_CALL || ins->INS_opcode == OP_VCALL) {
                blk.events.push_back({Event::KILL, 0, run.exprs});
                return;
            }
            // A store changes the words its alias vector names (or its own variable): their
            // loads and everything computed from them.
            if (ins->INS_TN && (ins->INS_TN->TN_flags & TN_STORE)) {
                Set k;
                BV *alias = TN_Alias_Vector(ins->INS_TN);
                if (alias && alias->words)
                    for (int32_t t = BV_Find_Next(alias, 0); t >= 0; t = BV_Find_Next(alias, t + 1)) {
                        Set c = closure(t);
                        k.insert(c.begin(), c.end());
                        if (run.exprs.count(t)) k.insert(t);
                    }
                if (!alias) {
                    int32_t m = num(Ffa_Store_Var(ins->INS_TN));
                    Set c = closure(m);
                    k.insert(c.begin(), c.end());
                    if (run.exprs.count(m)) k.insert(m);
                }
                if (!k.empty()) blk.events.push_back({Event::KILL, 0, k});
                return;
            }
            int32_t assigned = ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds > 1 ? num(ins->INS_opnd[1]) : num(ins->INS_TN);
            if (!assigned) return;
            // An expression's TN always holds the same value: computing it again leaves the
            // expressions computed from it valid.
            if (run.exprs.count(assigned)) {
                blk.events.push_back({Event::COMP, assigned, {}});
                return;
            }
            Set k = closure(assigned);
            if (!k.empty()) blk.events.push_back({Event::KILL, 0, k});
        });
        // The ending reads its TNs after the instructions.
        if (bb && bb->BB_ending_type == BB_LOGIF)
            for (const TN *t : {BB_condval1(bb), BB_condval2(bb)})
                if (int32_t o = num(t)) blk.events.push_back({Event::READ, o, {}});
        if (bb && bb->BB_ending_type == BB_RETURN)
            if (int32_t o = num(BB_return_tn(bb))) blk.events.push_back({Event::READ, o, {}});
        run.blocks[b] = blk;
    }
}

struct Local {
    Set ant, av, transp, use;
};

Local local_of(const FlowRun &run, int32_t b) {
    Local l;
    l.transp = run.exprs;
    Set killed, computed;
    auto it = run.blocks.find(b);
    if (it == run.blocks.end()) return l;
    for (const Event &e : it->second.events) {
        if (e.kind == Event::READ && run.exprs.count(e.tn) && !computed.count(e.tn)) l.use.insert(e.tn);
        if (e.kind == Event::KILL)
            for (int32_t x : e.kills) {
                killed.insert(x);
                l.transp.erase(x);
                l.av.erase(x);
            }
        if (e.kind == Event::COMP) {
            computed.insert(e.tn);
            if (!killed.count(e.tn)) l.ant.insert(e.tn);
            l.av.insert(e.tn);
        }
    }
    return l;
}

// --- The seams --------------------------------------------------------------------------------

Set bits(const BV *v) {
    Set out;
    if (!v || !v->words) return out;
    for (int32_t i = 1; i < v->nbits; i++)
        if (BV_Bit(v, i)) out.insert(Fsa_Expr_TN(i));
    return out;
}

void put(BV **family, int32_t b, const Set &tns) {
    BV *v = Fsa_Own(family, b);
    if (!v) return;
    BV_Clear_All(v);
    for (int32_t t : tns)
        if (int32_t e = Fsa_Expr(t); e > 0 && e < v->nbits) BV_Set_Bit(v, e);
}

void observe(int32_t point) {
    FlowRun &run = *Cur;
    if (point == FSA_AT_LOCAL_SETS) {
        scan_unit(run);
        for (int32_t s = 0; s < Fsa_Slot_Count; s++) {
            run.ant_loc[Fsa_Slot_BB[s]] = bits(Fsa_At(Ant_Loc, Fsa_Slot_BB[s]));
            run.av_loc[Fsa_Slot_BB[s]] = bits(Fsa_At(Av_Loc, Fsa_Slot_BB[s]));
        }
        // Candidates of every kind, and the induction steps (which the scan pins).
        for (uint32_t t = 0; Cand_Rgns.lists && t < Cand_Rgns.count; t++)
            if (Cand_Rgns.lists[t].count) run.cands.insert(int32_t(t));
        for (BV_ARRAY *a : {&Rgn_Cands, &Rgn_Cands_Mul, &Rgn_Cands_Add, &Rgn_Copy_Cands})
            for (uint32_t r = 0; a->base && r < a->count; r++) {
                BV *v = BV_Array_At(a, a->lower + r);
                for (int32_t i = 1; v->words && i < v->nbits; i++)
                    if (BV_Bit(v, i)) run.cands.insert(i);
            }
        for (int32_t i = 1; Iv_Step_TNs && i < Iv_Step_TNs->nbits; i++)
            if (BV_Bit(Iv_Step_TNs, i)) run.cands.insert(i);
        for (int32_t s = 0; Inject && s < Fsa_Slot_Count; s++) {
            int32_t b = Fsa_Slot_BB[s];
            Local l = local_of(run, b);
            bool proxy = run.blocks[b].flags & (BBF_PH | BBF_PE);
            put(Ant_Loc, b, proxy ? Set{} : l.ant);
            put(Av_Loc, b, proxy ? Set{} : l.av);
            put(Use_Loc, b, proxy ? Set{} : l.use);
            put(Sr_Transp, b, {});
            put(Sr_Kill, b, {});
            if (BV *t = Fsa_Own(Transp, b)) {
                BV_Set_All(t);
                for (int32_t x : run.exprs)
                    if (!l.transp.count(x) && !proxy)
                        if (int32_t e = Fsa_Expr(x); e > 0 && e < t->nbits) BV_Clear_Bit(t, e);
            }
        }
        return;
    }
    if (point == MGO_AT_DECISIONS && !run.domains.empty()) {
        Domain &d = run.domains.back();
        d.refused = Mgo_Refused;
        for (int32_t b : d.slots) {
            d.vec["Qinsert"][b] = bits(Fsa_At(Qinsert, b));
            d.vec["Qdelete"][b] = bits(Fsa_At(Qdelete, b));
        }
        return;
    }
    if (point != FSA_AT_VECTORS) return;
    for (int32_t b = 0; b < Cur_BBcnt; b++) {
        if (BB_Rgn) run.bb_rgn[b] = BB_Rgn[b];
        if (New_To_Old && New_To_Old[b] >= 0) run.final_of[New_To_Old[b]] = b;
    }
    for (int32_t r = 1; r < Rgn_Count; r++) {
        run.rgn_parent[r] = Rgn_Table[r]->parntrgnnum;
        run.rgn_hdr[r] = Rgn_Table[r]->hdrbbnum;
        run.rgn_ph[r] = Rgn_Table[r]->phbbnum;
    }
    // The bound marks are set by the placement sweeps.
    for (auto &b : run.blocks)
        if (b.first < Opt_BB_Table_Size && Opt_BB_Table[b.first]) b.second.flags = Opt_BB_Table[b.first]->BB_flag;
    Domain d;
    d.per_region = Fsa_Per_Region;
    d.top_tncnt = Fsa_Top->tncnt;
    d.last_tn = Opt_Last_TN;
    d.width = Av_In && Av_In[0] ? Av_In[0]->nbits : 0;
    for (int32_t s = 0; s < Fsa_Slot_Count; s++) d.slots.insert(Fsa_Slot_BB[s]);
    const std::pair<const char *, BV **> fams[] = {{"Av_In", Av_In},   {"Av_Out", Av_Out}, {"Xpp_In", Xpp_In},
                                                   {"Xpp_Out", Xpp_Out}, {"Ypp_In", Ypp_In}, {"Ypp_Out", Ypp_Out},
                                                   {"Transp", Transp}, {"Av_Loc", Av_Loc}};
    for (const auto &f : fams)
        for (int32_t b : d.slots) d.vec[f.first][b] = bits(Fsa_At(f.second, b));
    for (RGN *q = Fsa_Top; q && (RGNF_OAR & Fsa_Top->flags) == 0; q = nullptr) d.region = q->nextrgn->rgnnum;
    for (int32_t r = 1; r < Rgn_Count; r++)
        if (Rgn_Table[r]->flags & RGNF_IMPROPER) {
            run.improper = true;
            run.improper_rgns.insert(r);
        }
    if (d.per_region) {
        for (int32_t e = 1; e <= Fsa_Expr_Count; e++) d.expr_tn[e] = Fsa_Expr_TN(e);
        BV *ref = BV_Array_At(&Rgn_Ref, uint32_t(d.region));
        for (int32_t i = 1; i < ref->nbits; i++)
            if (BV_Bit(ref, i)) d.region_ref.insert(i);
        for (uint32_t i = 0; i < Use_Lists.count; i++)
            for (LIST_CELL *c = Use_Lists.lists[i].first; c != &List_End; c = c->next) d.use_lists[int32_t(i)].insert(c->value);
        for (uint32_t i = 0; i < Fsa_Saved_Use_Lists.count; i++) {
            int32_t u;
            for (USE_WALK w = USE_WALK::Closed(int32_t(i)); w.next(&u);) d.flow_lists[int32_t(i)].insert(u);
        }
    }
    run.domains.push_back(d);
}

FlowRun run_fixture(const std::string &text, const std::vector<std::string> &options) {
    FlowRun run;
    irw::Output ir = irw::build(text);
    if (!ir.ok) {
        run.status = -2;
        run.err = ir.message;
        return run;
    }
    run.names = ir.units.empty() ? std::map<std::string, int64_t>{} : ir.units[0].tns;
    if (!ir.units.empty()) run.block_names = ir.units[0].blocks;
    Cur = &run;
    run.injected = Inject;
    SeamRun r = Run_With_Fsa_Seam(ir, options, observe);
    Cur = nullptr;
    run.status = r.status;
    run.err = r.err;
    return run;
}

std::string fixture(const std::string &name) {
    if (name.rfind("ffa/", 0) == 0) return Ffa_Fixture_Text(name.substr(4));
    if (name.rfind("cases/", 0) == 0)
        return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/cases/ir/" + name.substr(6));
    return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/fsa/fixtures/" + name);
}

// --- The flat graph of real blocks and the path references -------------------------------------

bool real(const FlowRun &run, int32_t b) {
    auto it = run.blocks.find(b);
    return it != run.blocks.end() && !(it->second.flags & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT));
}

// Real successors through PE chains; -1 stands for the flow graph's exit.
std::vector<int32_t> flat_succs(const FlowRun &run, int32_t b) {
    std::vector<int32_t> out;
    std::function<void(int32_t, int32_t)> go = [&](int32_t s, int32_t depth) {
        const Block &x = run.blocks.at(s);
        if (x.flags & BBF_DUMMY_EXIT) {
            if (std::find(out.begin(), out.end(), -1) == out.end()) out.push_back(-1);
        } else if (x.flags & BBF_PE) {
            if (depth < 64)
                for (int32_t t : x.succs) go(t, depth + 1);
        } else if (!(x.flags & BBF_PH) && std::find(out.begin(), out.end(), s) == out.end()) {
            out.push_back(s);
        }
    };
    for (int32_t s : run.blocks.at(b).succs) go(s, 0);
    return out;
}

Set apply(const FlowRun &run, int32_t b, Set avail) {
    for (const Event &e : run.blocks.at(b).events) {
        if (e.kind == Event::KILL)
            for (int32_t x : e.kills) avail.erase(x);
        if (e.kind == Event::COMP) avail.insert(e.tn);
    }
    return avail;
}

Set meet(const Set &a, const Set &b) {
    Set out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

struct PathRef {
    std::map<int32_t, Set> av_in, av_out;
    std::map<int32_t, Set> ant_in;
    int64_t steps = 0;
};

// Availability on every path from the entry, each block at most twice on a path.
void avail_paths(const FlowRun &run, PathRef &ref, std::map<int32_t, int32_t> &visits, int32_t b, const Set &in) {
    if (++ref.steps > 2000000) return;
    ref.av_in[b] = ref.av_in.count(b) ? meet(ref.av_in[b], in) : in;
    Set out = apply(run, b, in);
    ref.av_out[b] = ref.av_out.count(b) ? meet(ref.av_out[b], out) : out;
    for (int32_t s : flat_succs(run, b)) {
        if (s < 0 || visits[s] >= 2) continue;
        visits[s]++;
        avail_paths(run, ref, visits, s, out);
        visits[s]--;
    }
}

// The expressions computed before any kill on every path from the entry of b to the exit.
Set ant_paths(const FlowRun &run, PathRef &ref, std::map<int32_t, int32_t> &visits, int32_t b) {
    Set got, open = run.exprs;
    for (const Event &e : run.blocks.at(b).events) {
        if (e.kind == Event::KILL)
            for (int32_t x : e.kills) open.erase(x);
        if (e.kind == Event::COMP && open.count(e.tn)) {
            got.insert(e.tn);
            open.erase(e.tn);
        }
    }
    if (open.empty() || ++ref.steps > 2000000) return got;
    Set later;
    bool any = false;
    for (int32_t s : flat_succs(run, b)) {
        if (s >= 0 && visits[s] >= 2) continue;
        Set sub = s < 0 ? Set{} : (visits[s]++, ant_paths(run, ref, visits, s));
        if (s >= 0) visits[s]--;
        later = any ? meet(later, sub) : sub;
        any = true;
    }
    for (int32_t x : meet(open, later)) got.insert(x);
    return got;
}

PathRef path_reference(const FlowRun &run) {
    PathRef ref;
    std::map<int32_t, int32_t> visits;
    for (int32_t s : flat_succs(run, 0))
        if (s >= 0) {
            visits[s] = 1;
            avail_paths(run, ref, visits, s, {});
            visits[s] = 0;
        }
    for (const auto &b : run.blocks)
        if (real(run, b.first)) {
            std::map<int32_t, int32_t> v{{b.first, 1}};
            ref.ant_in[b.first] = ant_paths(run, ref, v, b.first);
        }
    return ref;
}

// The placement and temporary-needed systems on the flat graph, by plain iteration.
struct FlatRef {
    std::map<int32_t, Set> xin, xout, yin, yout;
};

FlatRef flat_reference(const FlowRun &run, const PathRef &paths) {
    FlatRef f;
    std::map<int32_t, std::vector<int32_t>> preds;
    std::vector<int32_t> blocks;
    for (const auto &b : run.blocks)
        if (real(run, b.first) && paths.av_in.count(b.first)) {
            blocks.push_back(b.first);
            for (int32_t s : flat_succs(run, b.first))
                if (s >= 0) preds[s].push_back(b.first);
        }
    std::map<int32_t, Local> loc;
    for (int32_t b : blocks) {
        loc[b] = local_of(run, b);
        Set keep;  // Transp narrowed: a block reading the TN first is transparent where it is available
        for (int32_t x : loc[b].transp)
            if (!loc[b].use.count(x) || paths.av_in.at(b).count(x)) keep.insert(x);
        loc[b].transp = keep;
        f.xin[b] = f.xout[b] = run.exprs;
        if (run.blocks.at(b).flags & BBF_ENTRY_BOUND) f.xin[b] = {};
        if (run.blocks.at(b).flags & BBF_EXIT_BOUND) f.xout[b] = {};
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t b : blocks) {
            const Block &x = run.blocks.at(b);
            if (!(x.flags & BBF_EXIT_BOUND)) {
                Set out = run.exprs;
                std::vector<int32_t> succs = flat_succs(run, b);
                if (succs.empty()) out = {};
                for (int32_t s : succs) out = s < 0 || !f.xin.count(s) ? Set{} : meet(out, f.xin[s]);
                changed |= out != f.xout[b];
                f.xout[b] = out;
            }
            if (!(x.flags & BBF_ENTRY_BOUND)) {
                Set p = run.exprs;
                for (int32_t q : preds[b]) {
                    Set t = f.xout[q];
                    for (int32_t e : paths.av_out.at(q)) t.insert(e);
                    p = meet(p, t);
                }
                Set in = meet(loc[b].transp, f.xout[b]);
                for (int32_t e : loc[b].ant) in.insert(e);
                in = meet(in, p);
                changed |= in != f.xin[b];
                f.xin[b] = in;
            }
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t b : blocks) {
            Set out;
            for (int32_t s : flat_succs(run, b))
                if (s >= 0 && f.yin.count(s)) out.insert(f.yin[s].begin(), f.yin[s].end());
            Set in = meet(meet(out, loc[b].transp), paths.av_out.at(b));
            for (int32_t e : loc[b].av) in.erase(e);
            in.insert(f.xin[b].begin(), f.xin[b].end());
            changed |= out != f.yout[b] || in != f.yin[b];
            f.yout[b] = out;
            f.yin[b] = in;
        }
    }
    return f;
}

std::string names(const FlowRun &run, const Set &s) {
    std::string out = "{";
    for (int32_t t : s) {
        std::string n = "#" + std::to_string(t);
        for (const auto &kv : run.names)
            if (kv.second == t) n = kv.first;
        out += (out.size() > 1 ? ", " : "") + n;
    }
    return out + "}";
}

// The expressions a check covers: the test's own, less the candidates when the analysis' own
// local sets were used.
Set only_exprs(const FlowRun &run, const Set &s) {
    Set out = meet(s, run.exprs);
    if (!run.injected)
        for (int32_t c : run.cands) out.erase(c);
    return out;
}


// --- The decisions applied in the test's model -------------------------------------------------

// One step of a path: the next real block (-1 the exit) and the PH and PE blocks passed on the
// way (a PE chain leaving regions, the PH of a region entered at its header).
struct Hop {
    int32_t to;
    std::vector<int32_t> proxies;
};

std::vector<Hop> hops(const FlowRun &run, int32_t b) {
    std::vector<Hop> out;
    std::function<void(int32_t, std::vector<int32_t>)> go = [&](int32_t s, std::vector<int32_t> via) {
        const Block &x = run.blocks.at(s);
        if (x.flags & BBF_DUMMY_EXIT) {
            out.push_back({-1, via});
        } else if (x.flags & BBF_PE) {
            via.push_back(s);
            if (via.size() < 64)
                for (int32_t t : x.succs) go(t, via);
        } else if (!(x.flags & BBF_PH)) {
            for (const auto &h : run.rgn_hdr) {
                int32_t ph = run.rgn_ph.at(h.first);
                if (h.second != s || !run.blocks.count(ph)) continue;
                const std::vector<int32_t> &pp = run.blocks.at(ph).preds;
                if (std::find(pp.begin(), pp.end(), b) != pp.end()) via.push_back(ph);
            }
            out.push_back({s, via});
        }
    };
    for (int32_t s : run.blocks.at(b).succs) go(s, {});
    return out;
}

struct Applied {
    const FlowRun &run;
    const Domain &d;
    PathRef &ref;
    std::vector<std::string> faults;
    std::map<int32_t, int32_t> visits;
    int64_t steps = 0;

    void fault(const std::string &f) {
        if (faults.size() < 8) faults.push_back(f);
    }
    bool checked(int32_t e) const { return only_exprs(run, {e}).size() == 1; }
    const Set &q(const char *fam, int32_t b) const {
        static const Set none;
        auto f = d.vec.find(fam);
        if (f == d.vec.end()) return none;
        auto it = f->second.find(b);
        return it == f->second.end() ? none : it->second;
    }
    void insert_at(int32_t b, Set &avail, std::map<int32_t, int32_t> &after) {
        for (int32_t e : q("Qinsert", b))
            if (checked(e)) {
                avail.insert(e);
                after[e]++;
            }
    }
    // Walks the paths from b; `avail` and the counts are those on entry to b.
    void walk(int32_t b, Set avail, std::map<int32_t, int32_t> before, std::map<int32_t, int32_t> after) {
        if (++steps > 2000000) return;
        Set pending;
        for (int32_t e : q("Qdelete", b))
            if (checked(e)) pending.insert(e);
        for (const Event &e : run.blocks.at(b).events) {
            if (e.kind == Event::KILL)
                for (int32_t x : e.kills) avail.erase(x);
            if (e.kind != Event::COMP || !checked(e.tn)) continue;
            before[e.tn]++;
            if (pending.erase(e.tn)) {
                if (!avail.count(e.tn)) fault(names(run, {e.tn}) + " deleted in BB" + std::to_string(b) + " where a path does not make it available");
                continue;
            }
            after[e.tn]++;
            avail.insert(e.tn);
        }
        insert_at(b, avail, after);
        for (const Hop &h : hops(run, b)) {
            Set a = avail;
            std::map<int32_t, int32_t> af = after;
            for (int32_t p : h.proxies) insert_at(p, a, af);
            if (h.to < 0) {
                for (const auto &kv : af)
                    if (kv.second > (before.count(kv.first) ? before.at(kv.first) : 0))
                        fault("a path computes " + names(run, {kv.first}) + " more often than before");
                continue;
            }
            if (visits[h.to] >= 2) continue;
            visits[h.to]++;
            walk(h.to, a, before, af);
            visits[h.to]--;
        }
    }
    // Safety: an insertion lies where the expression is computed before any kill on every path.
    void safety() {
        auto ant_in = [&](int32_t t) { return t >= 0 && ref.ant_in.count(t) ? ref.ant_in.at(t) : Set{}; };
        for (int32_t b : d.slots) {
            if (!run.blocks.count(b)) continue;
            for (int32_t e : q("Qinsert", b)) {
                if (!checked(e)) continue;
                bool ok = true;
                if (real(run, b)) {
                    for (const Hop &h : hops(run, b)) ok = ok && ant_in(h.to).count(e);
                } else if (run.blocks.at(b).flags & BBF_PH) {
                    for (const auto &r : run.rgn_ph)
                        if (r.second == b) ok = ant_in(run.rgn_hdr.at(r.first)).count(e) > 0;
                } else {
                    for (int32_t s = b, k = 0; k < 64; k++) {
                        const Block &x = run.blocks.at(s);
                        if (!(x.flags & BBF_PE) || (x.flags & BBF_DUMMY_EXIT) || x.succs.empty()) {
                            ok = !(x.flags & BBF_PE) && ant_in(s).count(e);
                            break;
                        }
                        s = x.succs[0];
                    }
                }
                if (!ok) fault(names(run, {e}) + " inserted in BB" + std::to_string(b) + " where some path does not compute it");
            }
        }
    }
};

std::vector<std::string> decision_faults(const FlowRun &run, const Domain &d, PathRef &ref) {
    Applied a{run, d, ref, {}, {}, 0};
    for (const Hop &h : hops(run, 0))
        if (h.to >= 0) {
            Set avail;
            std::map<int32_t, int32_t> after;
            for (int32_t p : h.proxies) a.insert_at(p, avail, after);
            a.visits[h.to] = 1;
            a.walk(h.to, avail, {}, after);
            a.visits[h.to] = 0;
        }
    a.safety();
    if (a.steps > 2000000) a.faults.push_back("the path enumeration ran too long");
    return a.faults;
}

bool inside(const FlowRun &run, int32_t b, int32_t r) {
    int32_t g = run.bb_rgn.count(b) ? run.bb_rgn.at(b) : 0;
    for (int32_t k = 0; g > 0 && k < 64; k++, g = run.rgn_parent.count(g) ? run.rgn_parent.at(g) : 0)
        if (g == r) return true;
    return false;
}

// --- Tests --------------------------------------------------------------------------------------

struct Case {
    const char *fixture;
    const char *shape;
};
const Case Cases[] = {
    {"diamond.ir", "a computation in one arm and after the join"},
    {"ffa/ref_divide.ir", "a loop with a conditional block (a diamond) inside"},
    {"ffa/ref_improper.ir", "a cycle entered at two blocks"},
    {"nestinv.ir", "two nested loops, an invariant of each"},
    {"ffa/ref_call.ir", "a call in the loop"},
    {"readfirst.ir", "a block that reads the TN before computing it"},
    {"storeload.ir", "a store in a conditional block whose alias vector holds a load"},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.fixture; }

class FsaFlow : public ::testing::TestWithParam<Case> {};

void whole_graph_checks(const Case &c, bool inject) {
    Inject = inject;
    FlowRun run = run_fixture(fixture(c.fixture), {"-Xmopt=3", "-Xdomain=1"});
    Inject = true;
    ASSERT_TRUE(run.status == 0 || run.status == -1) << run.status << run.err;
    ASSERT_EQ(run.domains.size(), 1u);
    const Domain &d = run.domains[0];
    ASSERT_FALSE(run.exprs.empty());
    PathRef paths = path_reference(run);
    ASSERT_LE(paths.steps, 2000000) << "the path enumeration ran too long";
    FlatRef flat = flat_reference(run, paths);
    for (const auto &kv : paths.av_in) {
        int32_t b = kv.first;
        SCOPED_TRACE(std::string(c.shape) + ", BB" + std::to_string(b));
        EXPECT_EQ(names(run, only_exprs(run, d.vec.at("Av_In").at(b))), names(run, only_exprs(run, kv.second)));
        EXPECT_EQ(names(run, only_exprs(run, d.vec.at("Av_Out").at(b))), names(run, only_exprs(run, paths.av_out.at(b))));
        Set xin = only_exprs(run, d.vec.at("Xpp_In").at(b));
        for (int32_t x : xin) EXPECT_TRUE(paths.ant_in.at(b).count(x) || !run.exprs.count(x)) << names(run, {x}) << " placeable but not anticipated";
        if (run.improper) continue;
        EXPECT_EQ(names(run, xin), names(run, only_exprs(run, flat.xin.at(b))));
        EXPECT_EQ(names(run, only_exprs(run, d.vec.at("Xpp_Out").at(b))), names(run, only_exprs(run, flat.xout.at(b))));
        EXPECT_EQ(names(run, only_exprs(run, d.vec.at("Ypp_In").at(b))), names(run, only_exprs(run, flat.yin.at(b))));
        EXPECT_EQ(names(run, only_exprs(run, d.vec.at("Ypp_Out").at(b))), names(run, only_exprs(run, flat.yout.at(b))));
    }

    if (d.refused) return;
    for (const std::string &f : decision_faults(run, d, paths)) ADD_FAILURE() << c.shape << ": " << f;
}

TEST_P(FsaFlow, WholeGraphMatchesThePathsAndTheFlatFixedPoints) { whole_graph_checks(GetParam(), true); }
TEST_P(FsaFlow, WithItsOwnLocalSetsTooForTheExpressionsThatAreNoCandidates) { whole_graph_checks(GetParam(), false); }

TEST_P(FsaFlow, PerRegionStaysWithinTheWholeGraphAnswers) {
    FlowRun run = run_fixture(fixture(GetParam().fixture), {"-Xmopt=3", "-Xdomain=0"});
    ASSERT_TRUE(run.status == 0 || run.status == -1) << run.status << run.err;
    if (run.domains.empty() || !run.domains[0].per_region) GTEST_SKIP() << "no cyclic region";
    PathRef paths = path_reference(run);
    for (const Domain &d : run.domains) {
        EXPECT_TRUE(d.per_region);
        for (int32_t b : d.slots) {
            if (!real(run, b) || !paths.av_in.count(b)) continue;
            SCOPED_TRACE(std::string(GetParam().shape) + ", BB" + std::to_string(b));
            for (int32_t x : only_exprs(run, d.vec.at("Av_Out").at(b)))
                EXPECT_TRUE(paths.av_out.at(b).count(x)) << names(run, {x}) << " available per region only";
            for (int32_t x : only_exprs(run, d.vec.at("Xpp_In").at(b)))
                EXPECT_TRUE(paths.ant_in.at(b).count(x)) << names(run, {x}) << " placeable but not anticipated";
        }
    }
}

// Two outermost cyclic regions, each a domain of its own: numbered over its own references, its
// vectors that wide, its use lists in its own numbering, and the flow graph's lists the same
// again for the second domain (they were put back after the first).
TEST(FsaRegionDomain, EachRegionNumbersItsOwnExpressions) {
    FlowRun run = run_fixture(fixture("cases/pre_twoloops.ir"), {"-Xmopt=3", "-Xdomain=0"});
    ASSERT_TRUE(run.status == 0 || run.status == -1) << run.status << run.err;
    ASSERT_EQ(run.domains.size(), 2u);
    EXPECT_NE(run.domains[0].region, run.domains[1].region);
    for (const Domain &d : run.domains) {
        SCOPED_TRACE("region " + std::to_string(d.region));
        ASSERT_TRUE(d.per_region);
        std::vector<int32_t> numbered;
        for (const auto &kv : d.expr_tn) numbered.push_back(kv.second);
        EXPECT_EQ(numbered, std::vector<int32_t>(d.region_ref.begin(), d.region_ref.end()));
        int32_t n = int32_t(d.region_ref.size());
        ASSERT_GT(n, 0);
        EXPECT_EQ(d.expr_tn.rbegin()->first, n);
        EXPECT_EQ(d.top_tncnt, n);
        EXPECT_EQ(d.width, n + 1);
        std::map<int32_t, int32_t> number;
        for (const auto &kv : d.expr_tn) number[kv.second] = kv.first;
        for (const auto &kv : d.use_lists) {
            EXPECT_TRUE(kv.first >= 1 && kv.first <= n) << "a list for " << kv.first;
            for (int32_t e : kv.second) EXPECT_TRUE(e >= 1 && e <= n) << e;
        }
        for (const auto &kv : d.expr_tn) {
            Set want;
            if (kv.second <= d.last_tn && d.flow_lists.count(kv.second))
                for (int32_t u : d.flow_lists.at(kv.second))
                    if (number.count(u)) want.insert(number[u]);
            Set got = d.use_lists.count(kv.first) ? d.use_lists.at(kv.first) : Set{};
            EXPECT_EQ(got, want) << "the list of expression " << kv.first << " (TN " << kv.second << ")";
        }
    }
    EXPECT_FALSE(run.domains[0].flow_lists.empty());
    EXPECT_EQ(run.domains[0].flow_lists, run.domains[1].flow_lists);
}

// The decisions where the answer is known: the join's computation of the diamond deleted and the
// other arm given the insertion; an invariant's second computation in the outer loop deleted
// with no insertion (with the test's local sets, where it is no candidate). A row without an
// insertion block wants the insertions in front of the deleting block's loop, none inside it.
TEST(FsaDecisions, TheDiamondAndTheLoopInvariants) {
    struct Row {
        const char *fixture, *expr, *deleted_in, *inserted_in;  // "": nowhere; null: in front of the loop
        bool inject;
    };
    const Row rows[] = {
        {"diamond.ir", "t", "JOIN", "OTHER", true},
        {"diamond.ir", "t", "JOIN", "OTHER", false},
        // The earlier motion of region invariants leaves i * m both at the top of the outer
        // body and in the inner loop's pre-holder: the second is fully redundant.
        {"nestinv.ir", "p", "IPRE", "", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.fixture) + " " + row.expr + (row.inject ? "" : ", own local sets"));
        Inject = row.inject;
        FlowRun run = run_fixture(fixture(row.fixture), {"-Xmopt=3", "-Xdomain=1"});
        Inject = true;
        ASSERT_EQ(run.domains.size(), 1u);
        const Domain &d = run.domains[0];
        ASSERT_FALSE(d.refused);
        int32_t e = int32_t(run.names.at(row.expr));
        int32_t del = run.final_of.at(int32_t(run.block_names.at(row.deleted_in)));
        EXPECT_TRUE(d.vec.at("Qdelete").at(del).count(e));
        Set at;
        for (const auto &kv : d.vec.at("Qinsert"))
            if (kv.second.count(e)) at.insert(kv.first);
        if (row.inserted_in) {
            Set want;
            if (*row.inserted_in) want.insert(run.final_of.at(int32_t(run.block_names.at(row.inserted_in))));
            EXPECT_EQ(at, want);
            continue;
        }
        ASSERT_FALSE(at.empty());
        int32_t loop = run.bb_rgn.at(del);
        ASSERT_GT(loop, 0);
        for (int32_t b : at) EXPECT_FALSE(inside(run, b, loop)) << "inserted in BB" << b << ", inside the loop";
    }
}

// A division in a conditional block may trap: its block does not make it locally anticipated or
// available, unless -tt10,4 lets unsafe instructions move.
TEST(FsaDecisions, ADivisionInAConditionalBlockIsPinnedUnlessMovingUnsafeCodeIsAsked) {
    for (bool unsafe : {false, true}) {
        SCOPED_TRACE(unsafe ? "-tt10,4" : "default");
        Inject = false;
        std::vector<std::string> options = {"-Xmopt=3", "-Xdomain=1"};
        if (unsafe) options.push_back("-tt10,4");
        FlowRun run = run_fixture(fixture("ffa/ref_divide.ir"), options);
        Inject = true;
        ASSERT_EQ(run.domains.size(), 1u);
        int32_t qz = int32_t(run.names.at("qz")), cond = run.final_of.at(int32_t(run.block_names.at("COND")));
        EXPECT_EQ(run.ant_loc.at(cond).count(qz), unsafe ? 1u : 0u);
        EXPECT_EQ(run.av_loc.at(cond).count(qz), unsafe ? 1u : 0u);
    }
}

// In an improper region the placement meet of a block leaves out a lone jump back to a block
// of the region other than its first: a block whose only successor is such a block places
// nothing at its end, even where that successor could take x + y at its entry.
TEST(FsaImproper, ALoneJumpBackInsideAnImproperRegionMeetsNothing) {
    FlowRun run = run_fixture(fixture("lonejump.ir"), {"-Xmopt=3", "-Xdomain=1"});
    ASSERT_TRUE(run.status == 0 || run.status == -1) << run.status << run.err;
    ASSERT_EQ(run.domains.size(), 1u);
    const Domain &d = run.domains[0];
    int32_t p = int32_t(run.names.at("p"));
    int lone = 0, carried = 0;
    for (const auto &kv : run.blocks) {
        int32_t b = kv.first;
        const Block &blk = kv.second;
        if (!real(run, b) || blk.succs.size() != 1 || !d.slots.count(b)) continue;
        int32_t s = blk.succs[0], q = run.bb_rgn.count(b) ? run.bb_rgn.at(b) : 0;
        if (!run.improper_rgns.count(q) || !real(run, s) || s >= b || s == run.rgn_hdr.at(q)) continue;
        lone++;
        EXPECT_TRUE(d.vec.at("Xpp_Out").at(b).empty()) << "BB" << b;
        if (d.vec.at("Xpp_In").at(s).count(p)) carried++;
    }
    EXPECT_GT(lone, 0);
    EXPECT_GT(carried, 0);
}

INSTANTIATE_TEST_SUITE_P(Graphs, FsaFlow, ::testing::ValuesIn(Cases));

}  // namespace fsa_flow_test_impl
