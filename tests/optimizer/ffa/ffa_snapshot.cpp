// Copies the flow-free analysis' tables into plain containers at the end of each unit's analysis.
// Every read checks that the table exists and the index is inside it: a test that runs before a
// table is built, or after it was released, sees an empty set rather than freed storage.
#include "tests/optimizer/ffa/ffa_snapshot.h"

#include <map>

#include "core/md/opcodes.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_use_lists.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace ffa_snapshot_impl {

// Run_Ffa_Fixture hands its work to observe_unit through these three variables, because the
// observer hook is called without arguments. It sets them just before the compile and resets them
// after it. Sink and Ir point at its locals, so they must not outlive the call, and two such runs
// cannot overlap.
FfaRun *Sink = nullptr;
const irw::Output *Ir = nullptr;
bool Stop_After = false;
// Carries no data. Being a type of its own, it lets Run_Ffa_Fixture tell a requested early end
// from a VxAbort, which gives a status instead.
struct Stop {};

// A null vector, one without words and one with no bits all give the empty set, so a caller cannot
// tell them apart.
std::set<int32_t> bits_of(const BV *bv) {
    std::set<int32_t> out;
    if (!bv || !bv->words || bv->nbits <= 0) return out;
    for (int32_t i = 0; i < bv->nbits; i++)
        if (BV_Bit(bv, i)) out.insert(i);
    return out;
}

const BV *at(const BV_ARRAY &a, int32_t i) {
    // Valid indices run from lower up to, but not including, lower + count, and base[0] holds
    // entry lower. With lower 2 and count 3, i = 4 reads base[2] and i = 5 gives null.
    if (!a.base || i < int32_t(a.lower) || i >= int32_t(a.lower + a.count)) return nullptr;
    return &a.base[i - int32_t(a.lower)];
}

std::set<int32_t> bits_at(const BV_ARRAY &a, int32_t i) { return bits_of(at(a, i)); }

std::vector<int32_t> list_values(const LIST &l) {
    std::vector<int32_t> out;
    // A list may end in a null link or in the shared List_End cell. That cell is known by its
    // address, and its value is never taken.
    for (const LIST_CELL *c = l.first; c && c != &List_End; c = c->next) out.push_back(c->value);
    return out;
}

std::vector<int32_t> list_at(const ARY &a, int32_t i) {
    if (!a.lists || i < 0 || uint32_t(i) >= a.count) return {};
    return list_values(a.lists[i]);
}

// Every non-empty list of the array, by index.
std::map<int32_t, std::vector<int32_t>> lists_of(const ARY &a) {
    std::map<int32_t, std::vector<int32_t>> out;
    if (!a.lists) return out;
    for (uint32_t i = 0; i < a.count; i++) {
        std::vector<int32_t> v = list_values(a.lists[i]);
        // Empty lists get no key, so look an index up with find or count: a missing key means an
        // empty list or an index outside the array.
        if (!v.empty()) out[int32_t(i)] = v;
    }
    return out;
}

// The use lists as the passes read them (closed ones from their store).
std::map<int32_t, std::vector<int32_t>> use_lists_now() {
    std::map<int32_t, std::vector<int32_t>> out;
    for (uint32_t i = 0; Use_Lists.lists && i < Use_Lists.count; i++) {
        std::vector<int32_t> v;
        int32_t u;
        // next stores the following value in u and returns false at the end, so the values keep
        // the order of the walk.
        for (USE_WALK w{int32_t(i)}; w.next(&u);) v.push_back(u);
        if (!v.empty()) out[int32_t(i)] = v;
    }
    return out;
}

int32_t number_of(const TN *t) { return t ? t->TN_number : 0; }

// Flattens an instruction into numbers and text, so nothing in the result points back into the
// unit. A null instruction gives the default record with empty text.
FfaInsn insn_of(const INS *ins) {
    FfaInsn r;
    if (!ins) return r;
    r.opcode = ins->INS_opcode;
    r.name = Op_Name(ins->INS_opcode);
    r.result = number_of(ins->INS_TN);
    r.text = r.name + " " + std::to_string(r.result) + " =";
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *t = ins->INS_opnd[k];
        r.opnds.push_back(number_of(t));
        // Only a literal flagged as having a value counts. A literal 3 puts 3 in lits and "#3" in
        // the text, while its TN number still goes to opnds. A 0 in lits is therefore ambiguous:
        // the text shows "#0" for a real zero and a bare TN number otherwise.
        bool value = t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE);
        r.lits.push_back(value ? t->TN_litvalue : 0);
        r.text += " " + (value ? "#" + std::to_string(t->TN_litvalue) : std::to_string(number_of(t)));
    }
    return r;
}

std::string cell_text(const INSCH *c) { return c && c->INSCH_ins ? insn_of(c->INSCH_ins).text : "(gone)"; }

// Gives one text per cell, "(gone)" included, so positions match the region's cell list. A region
// number outside the table gives no texts.
std::vector<std::string> cell_texts(const CELL_LISTS &lists, int32_t r) {
    std::vector<std::string> out;
    if (r < 0 || size_t(r) >= lists.size()) return out;
    for (const INSCH *c : lists[size_t(r)]) out.push_back(cell_text(c));
    return out;
}

// Fills ids as well as the blocks, so it must run before take_regions, which looks header cells up
// there.
void take_blocks(FfaSnapshot &s, std::map<const INSCH *, int32_t> &ids) {
    if (!Opt_BB_Table) return;
    // Numbering starts at 1 and runs on across blocks, which leaves 0 free to mean a cell found in
    // no block.
    int32_t next_id = 1;
    for (int32_t n = 0; n < Cur_BBcnt && n < Opt_BB_Table_Size; n++) {
        FfaBlock b;
        b.num = n;
        BB *bb = Opt_BB_Table[n];
        if (BB_Rgn) b.rgn = BB_Rgn[n];
        if (PE_Origin) b.pe_origin = PE_Origin[n];
        if (PH_Region) b.ph_region = PH_Region[n];
        b.succs = list_at(Succ_BBs, n);
        b.preds = list_at(Pred_BBs, n);
        if (bb) {
            b.flags = bb->BB_flag;
            b.ending = bb->BB_ending_type;
            if (bb->BB_ending_type == BB_LOGIF) {
                // Positions are fixed, with 0 for an absent TN: a return always gives three
                // entries, in the order value, second value, address. Endings not handled here
                // leave the list empty.
                b.ending_tns = {number_of(BB_condval1(bb)), number_of(BB_condval2(bb))};
            } else if (bb->BB_ending_type == BB_VARGOTO) {
                b.ending_tns = {number_of(BB_vargoto(bb))};
            } else if (bb->BB_ending_type == BB_RETURN) {
                b.ending_tns = {number_of(BB_return_tn(bb)), number_of(BB_return_tn2(bb)), number_of(BB_return_addr(bb))};
            } else if (bb->BB_ending_type == BB_DOTAIL) {
                b.ending_tns = {number_of(BB_doivar_tn(bb))};
            }
            for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
                FfaInsn i = insn_of(c->INSCH_ins);
                i.cell = next_id++;
                ids[c] = i.cell;
                b.insns.push_back(i);
                // The block ends at its last cell even if that cell still has a next link.
                if (c == bb->BB_lastINSCH) break;
            }
        }
        // A null table entry is pushed too, with no instructions, so that blocks[n] is always
        // block n and tests can index by number.
        s.blocks.push_back(b);
    }
}

void take_tns(FfaSnapshot &s) {
    if (!TN_Table) return;
    // Current_TN is the next number to be given out, so the last one read is Current_TN - 1.
    // Numbers 0 and 1 are skipped, since the snapshot uses them for no TN and for literals.
    for (int32_t n = 2; n < Current_TN && n <= TN_Table_Capacity; n++) {
        const TN *t = TN_Table[n];
        if (!t) continue;
        FfaTn r;
        r.flags = t->TN_flags;
        r.size = t->TN_size;
        if (t->TN_def) r.def_opcode = t->TN_def->INS_opcode;
        // A TN that fails one of these tests keeps match 0 and empty alias and ref sets.
        if ((t->TN_flags & TN_HAS_XTN) && !TN_Is_Literal(t) && t->TN_xtn) {
            const XTN *x = t->TN_xtn;
            r.match = number_of(x->XTN_match);
            r.xtn_flags = x->XTN_flags;
            r.alias = bits_of(x->XTN_alias);
            r.ref = bits_of(x->XTN_ref);
        }
        s.tns[n] = r;
    }
}

void take_regions(FfaSnapshot &s, const std::map<const INSCH *, int32_t> &ids) {
    s.region_count = Rgn_Table ? Rgn_Count : 0;
    for (int32_t r = 0; r < s.region_count; r++) {
        FfaRegion g;
        // A null entry keeps the default fields but still gets its sets and is still pushed, so
        // regions[r] stays region r.
        if (const RGN *rg = Rgn_Table[r]) {
            g.parent = rg->parntrgnnum;
            g.flags = rg->flags;
            g.hdrbbnum = rg->hdrbbnum;
            g.lastbbnum = rg->lastbbnum;
            g.tncnt = rg->tncnt;
        }
        g.Ref = bits_at(Rgn_Ref, r);
        g.Mod = bits_at(Rgn_Mod, r);
        g.Inv = bits_at(Rgn_Inv, r);
        g.Var_Def = bits_at(Rgn_Var_Def, r);
        g.Mem_Bivs = bits_at(Rgn_Mem_Bivs, r);
        g.Cands = bits_at(Rgn_Cands, r);
        g.Cands_Mul = bits_at(Rgn_Cands_Mul, r);
        g.Cands_Add = bits_at(Rgn_Cands_Add, r);
        g.Copy_Cands = bits_at(Rgn_Copy_Cands, r);
        g.Cand_Inv_First = bits_at(Rgn_Cand_Inv_First, r);
        g.Cand_Negated = bits_at(Rgn_Cand_Negated, r);
        g.Copied_Cands = bits_at(Rgn_Copied_Cands, r);
        g.Bivs = list_at(Rgn_Bivs, r);
        g.Cand_List = list_at(Rgn_Cand_List, r);
        g.Hdr_Steps = list_at(Rgn_Hdr_Steps, r);
        g.Hdr_Cells = cell_texts(Rgn_Hdr_Cells, r);
        g.Copies = cell_texts(Rgn_Copies, r);
        if (size_t(r) < Rgn_Hdr_Cells.size())
            for (const INSCH *c : Rgn_Hdr_Cells[size_t(r)]) {
                // Runs over the same list as Hdr_Cells, so the two vectors match entry by entry. A
                // cell outside the walked blocks gets 0.
                auto it = ids.find(c);
                g.Hdr_Cell_Ids.push_back(it == ids.end() ? 0 : it->second);
            }
        s.regions.push_back(g);
    }
}

void observe_unit() {
    if (!Sink) return;
    FfaSnapshot s;
    s.unit = Cur_PU_Name ? Cur_PU_Name : "";
    // The fixture's names are matched by unit name. With no match the map stays empty, and tn then
    // answers 0 for every name.
    if (Ir)
        for (const irw::UnitNames &u : Ir->units)
            if (u.name == s.unit) s.names = u.tns;
    s.opt_last_tn = Opt_Last_TN;
    s.current_tn = Current_TN;
    s.max_tncnt = Max_TNcnt;
    std::map<const INSCH *, int32_t> ids;
    take_blocks(s, ids);
    take_tns(s);
    take_regions(s, ids);
    s.Biv_TNs = bits_of(Biv_TNs);
    s.Biv_Step_Values = bits_of(Biv_Step_Values);
    s.Biv_Mem_TNs = bits_of(Biv_Mem_TNs);
    s.Iv_Step_TNs = bits_of(Iv_Step_TNs);
    s.Iv_Valid_Steps = bits_of(Iv_Valid_Steps);
    s.Iv_Sub_Steps = bits_of(Iv_Sub_Steps);
    s.Volatile_TNs = bits_of(Volatile_TNs);
    s.Opt_Ref_TNs = bits_of(Opt_Ref_TNs);
    s.Arith_TNs = bits_of(Arith_TNs);
    s.Unit_Inv = bits_of(Unit_Inv);
    s.Biv_Steps = lists_of(Biv_Steps);
    s.Biv_Rgns = lists_of(Biv_Rgns);
    s.Cand_Ivs = lists_of(Cand_Ivs);
    s.Cand_Rgns = lists_of(Cand_Rgns);
    s.Iv_Step_Rgns = lists_of(Iv_Step_Rgns);
    s.Use_Lists = use_lists_now();
    s.Iv_Derived = lists_of(Iv_Derived);
    // When No_Copy_Cands is set the map stays empty. The flag is saved too, so a test can tell
    // this from a table without targets.
    if (!No_Copy_Cands) s.Copy_Targets = lists_of(Copy_Targets);
    // Iv_Incr has Max_TNcnt entries: only the steps' entries are read.
    if (Iv_Incr)
        for (int32_t t : s.Iv_Step_TNs)
            if (t < Max_TNcnt) s.Iv_Incr[t] = Iv_Incr[t];
    s.No_Copy_Cands = No_Copy_Cands;
    s.Max_Rgn_Cands = Max_Rgn_Cands;
    s.First_Biv = First_Biv;
    s.Last_Biv = Last_Biv;
    s.Store_Site_Count = Store_Site_Count;
    s.Max_Rgn_Copies = Max_Rgn_Copies;
    s.Higher_Iterations = Ffa_Higher_Iterations;
    // Stored before the throw below, so a stopped run still holds its first unit's snapshot.
    Sink->units.push_back(std::move(s));
    if (Stop_After) throw Stop{};
}

}  // namespace ffa_snapshot_impl

FfaRun Run_Ffa_Fixture(const std::string &fixture_text, const std::vector<std::string> &options,
                       bool stop_after_analysis) {
    using namespace ffa_snapshot_impl;
    FfaRun run;
    irw::Output ir = irw::build(fixture_text);
    // A bad fixture returns here, before the hook or the shared variables are touched.
    if (!ir.ok) {
        run.status = -2;
        run.err = "fixture line " + std::to_string(ir.line) + ": " + ir.message;
        return run;
    }
    ipw::Output units = ipw::build_minimal(ir);
    if (!units.ok) {
        run.status = -2;
        run.err = "unit file: " + units.message;
        return run;
    }
    // Declared outside the inner block, so the directory outlives the compile and the captures.
    vxtest::TempDir dir;
    std::vector<std::string> words = Ffa_Compile_Words(ir, units, dir, options);
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Sink = &run;
        Ir = &ir;
        FFA_Observer = observe_unit;
        Stop_After = stop_after_analysis;
        Argv argv(words);
        try {
            run.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        } catch (const VxAbort &) {
            run.status = 134;
        } catch (const Stop &) {
            // The exception skips the assignment to run.status, which stays -1. Tests of a stopped
            // run should look at stopped instead.
            run.stopped = true;
        }
        // Reached after a normal return, an abort and a stop alike. The texts are read below while
        // the captures still exist.
        Stop_After = false;
        FFA_Observer = nullptr;
        Sink = nullptr;
        Ir = nullptr;
        run.out = out.text();
        run.err = err.text();
    }
    return run;
}

// observe is a plain function pointer and cannot capture, so a test collects its results in
// globals. Sink stays null here and no snapshots are taken.
SeamRun Run_With_Fsa_Seam(const irw::Output &ir, const std::vector<std::string> &options, void (*observe)(int32_t)) {
    SeamRun run;
    ipw::Output units = ipw::build_minimal(ir);
    if (!units.ok) {
        run.status = -2;
        run.err = "unit file: " + units.message;
        return run;
    }
    vxtest::TempDir dir;
    std::vector<std::string> words = Ffa_Compile_Words(ir, units, dir, options);
    InProcess ip;
    CaptureFd out(1), err(2);
    Fsa_Observer = observe;
    Argv argv(words);
    try {
        run.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
    } catch (const VxAbort &) {
        run.status = 134;
    }
    Fsa_Observer = nullptr;
    run.out = out.text();
    run.err = err.text();
    return run;
}

std::vector<std::string> Ffa_Compile_Words(const irw::Output &ir, const ipw::Output &units, vxtest::TempDir &dir,
                                           const std::vector<std::string> &options) {
    // The bytes are copied by range, so zero bytes survive. f.I is not named in the command; it
    // only has to lie beside f.B.
    vxtest::write_file(dir.file("f.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    vxtest::write_file(dir.file("f.I"), std::string(units.bytes.begin(), units.bytes.end()));
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("f.B"), "-s", dir.file("f.s")};
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

std::string Ffa_Fixture_Text(const std::string &name) {
    return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/ffa/fixtures/" + name);
}

int tn(const FfaSnapshot &s, const std::string &name) {
    auto it = s.names.find(name);
    return it == s.names.end() ? 0 : int(it->second);
}

std::string tn_name(const FfaSnapshot &s, int32_t n) {
    // A formal and its parameter-block TN (pK.N) are one TN: the formal's name says more.
    std::string found;
    for (const auto &p : s.names)
        if (p.second == n) {
            // The length test comes first so that index 2 exists. "p1.8" counts as a block name,
            // "ptr" and "p5.0" do not. A block name is only remembered, and is used when no other
            // name has the same number.
            bool block = p.first.size() > 2 && p.first[0] == 'p' && p.first[1] >= '1' && p.first[1] <= '4' && p.first[2] == '.';
            if (!block) return p.first;
            if (found.empty()) found = p.first;
        }
    return found.empty() ? "#" + std::to_string(n) : found;
}

std::string tn_names(const FfaSnapshot &s, const std::set<int32_t> &set) {
    std::string out = "{";
    // The length exceeds 1 once a name follows the brace, so the first gets no comma. Names come
    // in order of TN number, not of spelling.
    for (int32_t n : set) out += (out.size() > 1 ? ", " : "") + tn_name(s, n);
    return out + "}";
}

// The pointer leads into run.units, so the run must be kept in a variable for as long as the
// snapshot is used.
const FfaSnapshot *Ffa_Unit(const FfaRun &run, const std::string &name) {
    for (const FfaSnapshot &s : run.units)
        if (s.unit == name) return &s;
    return nullptr;
}
