// The flow-free analysis against a reference written here. For every region the reference walks
// each path of one pass through the region's own blocks and evaluates the code symbolically:
// every value is a polynomial over the values the loop's variables have when the pass starts and
// over the region's invariants. A variable whose value at the end of every pass is its starting
// value plus an invariant amount is a basic induction variable; a value that is linear in one of
// them is a derivation candidate. Where the analysis is deliberately more conservative than that
// (it recognises steps and candidates by the shape of the instructions), the reference applies
// the same rule and its comment says so. Invariance follows its own simple rule: a TN is variant
// in a region when the region or a nested one assigns it or computes it from a variant TN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "optimizer/region/opt_graph.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"

namespace ffa_reference_test_impl {

// --- Polynomials over symbols ----------------------------------------------------------------

// A symbol is a TN number (the TN's value when the pass starts, or an invariant's value) or an
// amount a nested region adds to a variable it steps (Nested_Base + ...).
constexpr int32_t Nested_Base = 1 << 30;

struct Form {
    bool unknown = false;
    std::map<std::vector<int32_t>, int64_t> terms;  // sorted symbols -> coefficient
};

Form constant(int64_t v) {
    Form f;
    if (v) f.terms[{}] = v;
    return f;
}
Form symbol(int32_t s) {
    Form f;
    f.terms[{s}] = 1;
    return f;
}
Form unknown_form() {
    Form f;
    f.unknown = true;
    return f;
}
void tidy(Form &f) {
    for (auto it = f.terms.begin(); it != f.terms.end();) it = it->second ? std::next(it) : f.terms.erase(it);
}
Form add(const Form &a, const Form &b, int64_t sign) {
    if (a.unknown || b.unknown) return unknown_form();
    Form f = a;
    for (const auto &t : b.terms) f.terms[t.first] += sign * t.second;
    tidy(f);
    return f;
}
Form mul(const Form &a, const Form &b) {
    if (a.unknown || b.unknown) return unknown_form();
    Form f;
    for (const auto &x : a.terms)
        for (const auto &y : b.terms) {
            std::vector<int32_t> k = x.first;
            k.insert(k.end(), y.first.begin(), y.first.end());
            std::sort(k.begin(), k.end());
            f.terms[k] += x.second * y.second;
        }
    tidy(f);
    return f;
}

// --- The unit as the reference reads it ------------------------------------------------------

bool is_arith(int32_t op) {
    return op == OP_IADD || op == OP_UADD || op == OP_ISUB || op == OP_USUB || op == OP_IMPY || op == OP_UMPY;
}
bool is_add(int32_t op) { return op == OP_IADD || op == OP_UADD; }
bool is_sub(int32_t op) { return op == OP_ISUB || op == OP_USUB; }
bool is_mul(int32_t op) { return op == OP_IMPY || op == OP_UMPY; }
bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }
bool is_marker(int32_t op) {
    return op == OP_RETURN || op == OP_LINENO || op == OP_SCOPE || op == OP_NOOP_START || op == OP_NOOP_STOP;
}
bool may_trap(int32_t op) {
    static const std::set<int32_t> ops = {OP_IDIV,     OP_IMOD,     OP_UDIV,     OP_FDIVSSS,  OP_FDIVSSD,  OP_FDIVSDS,
                                          OP_FDIVSDD,  OP_FDIVDSS,  OP_FDIVDSD,  OP_FDIVDDS,  OP_FDIVDDD,  OP_CLOAD,
                                          OP_RANGECHK, OP_ZEROCHK,  OP_NULLCHK};
    return ops.count(op) != 0;
}

struct Ref {
    const FfaSnapshot &s;
    int32_t sp = 0;
    std::set<int32_t> skipped_cells;  // cells the analysis itself added
    // By region: variant TNs, referenced TNs, variables assigned other than by a step, bivs,
    // memory bivs.
    std::vector<std::set<int32_t>> mod, refd, var_def, bivs, mem_bivs;
    std::set<int32_t> volatile_tns;
    // Candidates by region.
    std::vector<std::set<int32_t>> cands, cands_mul, cands_add, copy_cands, negated, inv_first, copied, defs;
    std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> cand_ivs;  // cand -> (region, iv)

    explicit Ref(const FfaSnapshot &snap) : s(snap) {}

    uint32_t flags(int32_t t) const {
        auto it = s.tns.find(t);
        return it == s.tns.end() ? 0 : it->second.flags;
    }
    const FfaTn *info(int32_t t) const {
        auto it = s.tns.find(t);
        return it == s.tns.end() ? nullptr : &it->second;
    }
    int32_t match(int32_t t) const {
        const FfaTn *i = info(t);
        return i ? i->match : 0;
    }
    bool is_store(const FfaInsn &i) const { return i.result > 1 && (flags(i.result) & TN_STORE); }
    bool is_load(const FfaInsn &i) const { return i.result > 1 && (flags(i.result) & TN_LOAD) && !is_store(i); }
    bool dummy(int32_t t) const { return t <= 1 || (flags(t) & TN_DUMMY); }

    int32_t parent(int32_t r) const { return s.regions[size_t(r)].parent; }
    bool inside(int32_t r, int32_t outer) const {
        for (int32_t x = r; x >= 0 && x < s.region_count; x = parent(x))
            if (x == outer) return true;
        return false;
    }
    bool is_body(const FfaBlock &b) const { return !(b.flags & (BBF_PH | BBF_PE)); }
    // The blocks of R itself (no PH or PE), in number order.
    std::vector<const FfaBlock *> own_blocks(int32_t r) const {
        std::vector<const FfaBlock *> out;
        for (const FfaBlock &b : s.blocks)
            if (b.rgn == r && is_body(b)) out.push_back(&b);
        return out;
    }
    // The blocks of R and of every region nested in it.
    std::vector<const FfaBlock *> all_blocks(int32_t r) const {
        std::vector<const FfaBlock *> out;
        for (const FfaBlock &b : s.blocks)
            if (b.rgn >= 0 && inside(b.rgn, r) && is_body(b)) out.push_back(&b);
        return out;
    }
    std::vector<const FfaInsn *> insns(const FfaBlock &b) const {
        std::vector<const FfaInsn *> out;
        for (const FfaInsn &i : b.insns)
            if (!skipped_cells.count(i.cell)) out.push_back(&i);
        return out;
    }
    // The instruction that computes t, when one instruction (wherever placed) does.
    const FfaInsn *def_of(int32_t t) const {
        const FfaInsn *found = nullptr;
        for (const FfaBlock &b : s.blocks)
            for (const FfaInsn *i : insns(b))
                if (i->result == t) {
                    if (found && (found->opcode != i->opcode || found->opnds != i->opnds)) return nullptr;
                    found = i;
                }
        return found;
    }

    // The cells the analysis added: the candidates' copies in the headers, and the register copy
    // of the stored value after each store of a memory induction variable.
    void find_added_cells() {
        for (const FfaRegion &g : s.regions)
            for (int32_t c : g.Hdr_Cell_Ids) skipped_cells.insert(c);
        for (const FfaBlock &b : s.blocks)
            for (size_t k = 1; k < b.insns.size(); k++) {
                const FfaInsn &st = b.insns[k - 1], &c = b.insns[k];
                if (c.opcode == OP_REGCOPY && is_store(st) && c.opnds.size() > 1 && !st.opnds.empty() &&
                    c.opnds[0] == st.opnds[0] && c.opnds[1] == match(st.result))
                    skipped_cells.insert(c.cell);
            }
    }

    // --- Blocks run on every pass ---------------------------------------------------------------

    // The blocks of a region that every pass runs, the last one (which leaves the region) too:
    // those on every path from the header to an edge back to it or out of the region. Region 0
    // and improper regions have none: the analysis reads the region analysis' mark, which they
    // never get (a conservative rule: a trapping instruction there always counts as conditional).
    std::set<int32_t> every_pass;
    void find_every_pass() {
        for (int32_t r = 1; r < s.region_count; r++) {
            const FfaRegion &g = s.regions[size_t(r)];
            if (g.flags & RGNF_IMPROPER) continue;
            bool first = true;
            std::set<int32_t> common;
            int32_t budget = 20000;
            std::function<void(int32_t, std::set<int32_t>)> walk = [&](int32_t bn, std::set<int32_t> on) {
                if (--budget < 0) return;
                on.insert(bn);
                const FfaBlock &b = s.blocks[size_t(bn)];
                bool ends = b.succs.empty();
                for (int32_t nx : b.succs) {
                    // An edge into a nested region's own blocks stands beside its PH's edge.
                    int32_t nr = size_t(nx) < s.blocks.size() ? s.blocks[size_t(nx)].rgn : -1;
                    if (nr != r && nr >= 0 && inside(nr, r)) continue;
                    if (nx == g.hdrbbnum || nr != r) ends = true;
                    else if (!on.count(nx)) walk(nx, on);
                }
                if (!ends) return;
                if (first) common = on;
                std::set<int32_t> both;
                for (int32_t x : on)
                    if (common.count(x)) both.insert(x);
                common = both;
                first = false;
            };
            walk(g.hdrbbnum, {});
            for (int32_t x : common)
                if (is_body(s.blocks[size_t(x)])) every_pass.insert(x);
        }
    }

    // --- Invariance -----------------------------------------------------------------------------

    // What one instruction assigns in its region: a copy's variable and result, a call's result and
    // the TNs it may write, a marker's result, a trapping result in a block not run on every pass,
    // a store's result, variable and the other TNs it may touch.
    // A pre-holder (the block in front of a PH) holds the trapping instructions that the motion of
    // region invariants took out of a block run on every pass of the loop behind it, after the
    // summaries were made: the analysis judged them where they were.
    bool moved_here(const FfaBlock &b) const {
        for (int32_t nx : b.succs)
            if (size_t(nx) < s.blocks.size() && (s.blocks[size_t(nx)].flags & BBF_PH)) return true;
        return false;
    }
    void direct_assigns(const FfaBlock &b, const FfaInsn &i, std::set<int32_t> &out) const {
        int32_t r = i.result;
        if (i.opcode == OP_REGCOPY && i.opnds.size() > 1) {
            if (!(flags(i.opnds[1]) & TN_INVARIANT)) out.insert({i.opnds[1], r});
        } else if (is_call(i.opcode)) {
            out.insert(r);
            if (const FfaTn *x = info(r)) out.insert(x->alias.begin(), x->alias.end());
        } else if (is_marker(i.opcode)) {
            out.insert(r);
        } else if (may_trap(i.opcode) && !every_pass.count(b.num) && !moved_here(b)) {
            out.insert(r);
        }
        if (is_store(i)) {
            out.insert(r);
            int32_t m = match(r);
            if (m && !(flags(m) & TN_INVARIANT)) out.insert(m);
            for (int32_t a : info(r)->alias)
                if (a != m) out.insert(a);
        }
    }
    void references(const FfaBlock &b, const FfaInsn &i, std::set<int32_t> &out) const {
        if (i.result > 1) out.insert(i.result);
        for (int32_t t : i.opnds)
            if (t > 1) out.insert(t);
        if (const FfaTn *x = info(i.result)) {
            if (is_load(i) || is_store(i) || is_call(i.opcode)) out.insert(x->alias.begin(), x->alias.end());
            if (is_store(i) && x->match) out.insert(x->match);
        }
        for (int32_t t : b.ending_tns)
            if (t > 1) out.insert(t);
    }

    void invariance() {
        int32_t n = s.region_count;
        mod.assign(size_t(n), {});
        refd.assign(size_t(n), {});
        // Volatile: the volatile TNs, the loads and stores whose place may be volatile, and
        // every value computed from one of them.
        for (const auto &t : s.tns)
            if (t.second.flags & TN_VOLATILE) volatile_tns.insert(t.first);
        for (const FfaBlock &b : s.blocks)
            for (const FfaInsn *i : insns(b))
                if (is_load(*i) || is_store(*i)) {
                    const FfaTn *x = info(i->result);
                    bool any = false;
                    for (int32_t a : x->alias) any = any || (flags(a) & TN_VOLATILE);
                    int32_t m = is_store(*i) ? x->match : i->result;
                    if ((m && (flags(m) & TN_VOLATILE)) || any) volatile_tns.insert(x->alias.begin(), x->alias.end());
                }
        for (bool grew = true; grew;) {
            grew = false;
            for (const FfaBlock &b : s.blocks)
                for (const FfaInsn *i : insns(b)) {
                    bool reads = false;
                    for (int32_t t : i->opnds) reads = reads || (t > 1 && volatile_tns.count(t));
                    if (reads && i->result > 1) grew |= volatile_tns.insert(i->result).second;
                }
        }
        for (int32_t r = 0; r < n; r++) {
            std::set<int32_t> &m = mod[size_t(r)];
            for (const FfaBlock *b : all_blocks(r))
                for (const FfaInsn *i : insns(*b)) {
                    direct_assigns(*b, *i, m);
                    references(*b, *i, refd[size_t(r)]);
                }
            // Computed from a variant TN: the TN's own instruction reads one. (A TN computed only
            // outside the region from a TN the region changes counts as variant too when the
            // region reads it: the analysis judges a TN by its defining instruction alone.)
            for (bool grew = true; grew;) {
                grew = false;
                for (int32_t t : refd[size_t(r)]) {
                    if (m.count(t)) continue;
                    const FfaInsn *d = def_of(t);
                    if (!d || d->opcode == OP_REGCOPY) continue;
                    for (int32_t o : d->opnds)
                        if (o > 1 && m.count(o)) {
                            grew |= m.insert(t).second;
                            break;
                        }
                }
            }
        }
    }
    bool variant(int32_t r, int32_t t) const {
        return t > 1 && (mod[size_t(r)].count(t) || (refd[size_t(r)].count(t) && volatile_tns.count(t)));
    }
    bool invariant(int32_t r, int32_t t) const { return t == 1 || !variant(r, t); }

    // --- Induction variables --------------------------------------------------------------------

    // The analysis finds a step only in these shapes: a copy v := s not first in its block, whose
    // s is computed earlier in the block as v + x, x + v or v - x (x not v); and a store of m
    // (not the stack pointer) whose value the instruction just before computes in that shape. A
    // variable assigned any other way is no induction variable of the region, even where the
    // symbolic value would show a constant step.
    static bool step_shape(const FfaInsn &d, int32_t v) {
        if (d.opnds.size() < 2) return false;
        if (is_add(d.opcode)) return (d.opnds[0] == v && d.opnds[1] != v) || (d.opnds[1] == v && d.opnds[0] != v);
        if (is_sub(d.opcode)) return d.opnds[0] == v && d.opnds[1] != v;
        return false;
    }
    bool copy_is_step(const std::vector<const FfaInsn *> &list, size_t k) const {
        const FfaInsn &c = *list[k];
        int32_t v = c.opnds[1], src = c.opnds[0];
        if (k == 0 || v == sp) return false;
        for (size_t j = k; j-- > 0;)
            if (list[j]->result == src && step_shape(*list[j], v)) return true;
        return false;
    }
    bool store_is_step(const std::vector<const FfaInsn *> &list, size_t k) const {
        int32_t m = match(list[k]->result);
        if (!m || m == sp || k == 0 || list[k]->opnds.empty()) return false;
        const FfaInsn &d = *list[k - 1];
        return d.result == list[k]->opnds[0] && step_shape(d, m);
    }

    // Variables a region assigns other than by a step (nested regions included), and those its
    // own blocks step.
    std::vector<std::set<int32_t>> own_steps;
    void assignments() {
        int32_t n = s.region_count;
        var_def.assign(size_t(n), {});
        own_steps.assign(size_t(n), {});
        for (int32_t r = 0; r < n; r++)
            for (const FfaBlock *b : all_blocks(r)) {
                std::vector<const FfaInsn *> list = insns(*b);
                for (size_t k = 0; k < list.size(); k++) {
                    const FfaInsn &i = *list[k];
                    bool own = b->rgn == r;
                    if (i.opcode == OP_REGCOPY && i.opnds.size() > 1) {
                        if (copy_is_step(list, k)) {
                            if (own) own_steps[size_t(r)].insert(i.opnds[1]);
                        } else {
                            var_def[size_t(r)].insert(i.opnds[1]);
                        }
                    }
                    if (is_call(i.opcode) && info(i.result)) {
                        const std::set<int32_t> &a = info(i.result)->alias;
                        var_def[size_t(r)].insert(a.begin(), a.end());
                    }
                    if (is_store(i)) {
                        int32_t m = match(i.result);
                        if (m && !(flags(m) & TN_INVARIANT)) {
                            if (store_is_step(list, k)) {
                                if (own) own_steps[size_t(r)].insert(m);
                            } else {
                                var_def[size_t(r)].insert(m);
                            }
                        }
                        for (int32_t a : info(i.result)->alias)
                            if (a != m) var_def[size_t(r)].insert(a);
                    }
                }
            }
    }

    struct PathState {
        std::map<int32_t, Form> vars;  // variables assigned on the path so far
        std::map<int32_t, Form> vals;  // values computed on the path
    };

    bool is_variable(int32_t t) const {
        uint32_t f = flags(t);
        return (f & TN_RADICAL) || ((f & TN_LOAD) && !(f & TN_STORE));
    }

    Form value(int32_t r, const PathState &p, int32_t t, int64_t lit) const {
        if (t == 1) return constant(lit);
        if (t <= 0) return unknown_form();
        auto v = p.vars.find(t);
        if (v != p.vars.end()) return v->second;
        auto c = p.vals.find(t);
        if (c != p.vals.end()) return c->second;
        if (invariant(r, t) || is_variable(t)) return symbol(t);
        return unknown_form();
    }

    void execute(int32_t r, const FfaInsn &i, PathState &p) const {
        auto opnd = [&](size_t k) { return value(r, p, i.opnds[k], i.lits[k]); };
        if (i.opcode == OP_REGCOPY && i.opnds.size() > 1) {
            p.vars[i.opnds[1]] = opnd(0);
            return;
        }
        if (is_store(i)) {
            int32_t m = match(i.result);
            if (m && !i.opnds.empty()) p.vars[m] = opnd(0);
            for (int32_t a : info(i.result)->alias)
                if (a != m) p.vars[a] = unknown_form();
            return;
        }
        if (is_call(i.opcode)) {
            if (const FfaTn *x = info(i.result))
                for (int32_t a : x->alias) p.vars[a] = unknown_form();
        }
        int32_t res = i.result;
        if (res <= 1 || dummy(res)) return;
        Form f;
        if (is_load(i)) {
            // A load of a place whose address does not change reads the variable's value; one
            // through a changing address reads anything.
            bool fixed = true;
            for (size_t k = 0; k < i.opnds.size(); k++) fixed = fixed && invariant(r, i.opnds[k]);
            auto v = p.vars.find(res);
            f = !fixed ? unknown_form() : v != p.vars.end() ? v->second : symbol(res);
            p.vars[res] = f;
            return;
        }
        if (invariant(r, res)) {
            f = symbol(res);
        } else if (is_add(i.opcode) && i.opnds.size() == 2) {
            f = add(opnd(0), opnd(1), 1);
        } else if (is_sub(i.opcode) && i.opnds.size() == 2) {
            f = add(opnd(0), opnd(1), -1);
        } else if (is_mul(i.opcode) && i.opnds.size() == 2) {
            f = mul(opnd(0), opnd(1));
        } else if ((i.opcode == OP_COPY || i.opcode == OP_UCOPY) && i.opnds.size() == 1) {
            f = opnd(0);
        } else {
            f = unknown_form();
        }
        p.vals[res] = f;
    }

    // A nested region leaves a variable it only steps at its start value plus an amount, which
    // the analysis takes as a step like any other (its strength reduction updates every step
    // site); a variable it assigns otherwise is unknown after it.
    void run_nested(int32_t r, int32_t nested, PathState &p) const {
        std::set<int32_t> changed;
        for (const FfaBlock *b : all_blocks(nested))
            for (const FfaInsn *i : insns(*b)) direct_assigns(*b, *i, changed);
        for (int32_t t : changed) {
            if (!is_variable(t)) continue;
            if (var_def[size_t(nested)].count(t)) {
                p.vars[t] = unknown_form();
            } else {
                Form start = value(r, p, t, 0);
                p.vars[t] = add(start, symbol(Nested_Base + nested * 65536 + t), 1);
            }
        }
    }

    // Every path of one pass: from the header to an edge back to it (region 0: from the entry to
    // a block without successors). at_end gets the state at the end of each.
    void passes(int32_t r, const std::function<void(const PathState &)> &at_end) const {
        const FfaRegion &g = s.regions[size_t(r)];
        int32_t head = g.hdrbbnum;
        int32_t budget = 20000;
        std::function<void(int32_t, PathState, std::set<int32_t>)> walk = [&](int32_t bn, PathState p,
                                                                             std::set<int32_t> seen) {
            if (--budget < 0 || bn < 0 || size_t(bn) >= s.blocks.size()) return;
            const FfaBlock &b = s.blocks[size_t(bn)];
            seen.insert(bn);
            if (b.flags & BBF_PH) {
                run_nested(r, b.ph_region, p);
            } else if (!(b.flags & BBF_PE)) {
                for (const FfaInsn *i : insns(b)) execute(r, *i, p);
            }
            if (r == 0 && b.succs.empty()) at_end(p);
            for (int32_t nx : b.succs) {
                if (r > 0 && nx == head) {
                    at_end(p);
                    continue;
                }
                if (size_t(nx) >= s.blocks.size() || s.blocks[size_t(nx)].rgn != r || seen.count(nx)) continue;
                walk(nx, p, seen);
            }
        };
        walk(head, PathState{}, {});
    }

    // ffa_biv_var_ok's condition on the place of the variable, which the analysis checks by the
    // TN's flags: a register variable (alias analysis marks it IS_FIXED_LOC), a parameter, or a
    // memory variable whose address does not change in the region.
    bool place_ok(int32_t r, int32_t v) const {
        uint32_t f = flags(v);
        if (f & (TN_FIXED_LOC | TN_PARM)) return true;
        if (!(f & TN_LOAD)) return false;
        const FfaInsn *d = def_of(v);
        if (!d) return info(v) && info(v)->def_opcode == 0;
        for (int32_t o : d->opnds)
            if (!invariant(r, o)) return false;
        return true;
    }

    bool invariant_amount(int32_t r, const Form &amount) const {
        if (amount.unknown) return false;
        for (const auto &t : amount.terms)
            for (int32_t sym : t.first)
                if (sym < Nested_Base && !invariant(r, sym)) return false;
        return true;
    }

    void induction_variables() {
        int32_t n = s.region_count;
        bivs.assign(size_t(n), {});
        mem_bivs.assign(size_t(n), {});
        for (int32_t r = 0; r < n; r++) {
            std::map<int32_t, bool> ok;
            for (int32_t v : own_steps[size_t(r)]) ok[v] = !var_def[size_t(r)].count(v) && place_ok(r, v);
            passes(r, [&](const PathState &p) {
                for (auto &v : ok) {
                    auto it = p.vars.find(v.first);
                    if (it == p.vars.end()) continue;
                    if (!invariant_amount(r, add(it->second, symbol(v.first), -1))) v.second = false;
                }
            });
            for (const auto &v : ok)
                if (v.second && variant(r, v.first)) {
                    bivs[size_t(r)].insert(v.first);
                    if ((flags(v.first) & TN_LOAD) && !(flags(v.first) & TN_RADICAL)) mem_bivs[size_t(r)].insert(v.first);
                }
        }
    }

    // --- Derivation candidates --------------------------------------------------------------------

    // A candidate's invariant operand: a literal, or a TN invariant in R or in the whole unit. The
    // analysis builds candidates one instruction at a time (an induction variable or a candidate,
    // and an invariant), so the reference takes the same steps; each candidate is then checked
    // against its symbolic form (over_iv below).
    bool inv(int32_t r, int32_t t) const { return t == 1 || invariant(r, t) || invariant(0, t); }

    std::vector<std::pair<const FfaBlock *, const FfaInsn *>> walk_insns(int32_t r) const {
        std::vector<std::pair<const FfaBlock *, const FfaInsn *>> out;
        for (const FfaBlock *b : own_blocks(r))
            for (const FfaInsn *i : insns(*b)) out.push_back({b, i});
        return out;
    }

    // The arithmetic results of R's own blocks, less the add or subtract of each store step.
    std::set<int32_t> arith(int32_t r) const {
        std::set<int32_t> out, store_step_values;
        for (const FfaBlock *b : own_blocks(r)) {
            std::vector<const FfaInsn *> list = insns(*b);
            for (size_t k = 0; k < list.size(); k++) {
                if (is_arith(list[k]->opcode) && !dummy(list[k]->result)) out.insert(list[k]->result);
                if (is_store(*list[k]) && store_is_step(list, k)) store_step_values.insert(list[k]->opnds[0]);
            }
        }
        for (int32_t t : store_step_values) out.erase(t);
        return out;
    }

    // The copies of R (its own blocks), in walk order: (variable, source).
    std::vector<std::pair<int32_t, int32_t>> copies(int32_t r) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto &bi : walk_insns(r))
            if (bi.second->opcode == OP_REGCOPY && bi.second->opnds.size() > 1)
                out.push_back({bi.second->opnds[1], bi.second->opnds[0]});
        return out;
    }

    // Variables that R's copies assign from a candidate and from nothing but candidates of the
    // kinds allowed (1: first-level; 2: also copy-derived; 3: also higher-level).
    bool derives(int32_t kind, int32_t r, int32_t a, int32_t b) {
        bool from_a = false;
        for (const auto &c : copies(r)) {
            if (c.first != b) continue;
            if (c.second == a) {
                from_a = true;
                continue;
            }
            int32_t src = c.second;
            bool allowed = cands[size_t(r)].count(src) || (kind >= 2 && copy_cands[size_t(r)].count(src)) ||
                           (kind >= 3 && (cands_mul[size_t(r)].count(src) || cands_add[size_t(r)].count(src)));
            if (!allowed) return false;
        }
        return from_a;
    }

    std::set<int32_t> copy_targets(int32_t c) const {
        std::set<int32_t> out;
        for (const FfaBlock &b : s.blocks)
            for (const FfaInsn *i : insns(b))
                if (i->opcode == OP_REGCOPY && i->opnds.size() > 1 && i->opnds[0] == c) out.insert(i->opnds[1]);
        return out;
    }

    // The variables of R that the analysis keeps out of copy-derived candidates (Rgn_Defs): those
    // nested regions change, those R's copies assign from a value first computed in a block not
    // run on every pass, and those R's stores, calls and aliases may change.
    std::set<int32_t> defs_of(int32_t r) const {
        std::set<int32_t> out;
        for (int32_t nr = 0; nr < s.region_count; nr++)
            if (nr != r && inside(nr, r)) out.insert(mod[size_t(nr)].begin(), mod[size_t(nr)].end());
        std::set<int32_t> safe_arith, cond_arith;
        for (const FfaBlock *b : own_blocks(r))
            for (const FfaInsn *i : insns(*b)) {
                if (is_arith(i->opcode) && !dummy(i->result)) {
                    bool safe = every_pass.count(b->num) != 0;
                    if (safe && !cond_arith.count(i->result)) safe_arith.insert(i->result);
                    if (!safe && !safe_arith.count(i->result)) cond_arith.insert(i->result);
                }
                if (i->opcode == OP_REGCOPY && i->opnds.size() > 1 && cond_arith.count(i->opnds[0])) out.insert(i->opnds[1]);
                if (is_store(*i)) {
                    out.insert(info(i->result)->alias.begin(), info(i->result)->alias.end());
                    if (match(i->result)) out.insert(match(i->result));
                }
                if (is_call(i->opcode) && info(i->result))
                    out.insert(info(i->result)->alias.begin(), info(i->result)->alias.end());
            }
        return out;
    }

    void candidate(int32_t r, int32_t c, int32_t iv, bool neg) {
        if (neg) negated[size_t(r)].insert(c);
        cand_ivs[c].insert({r, iv});
    }

    void copy_derived(int32_t kind, int32_t r, int32_t c, std::set<int32_t> &fresh) {
        for (int32_t v : copy_targets(c)) {
            if (defs[size_t(r)].count(v) || bivs[size_t(r)].count(v) || v == c) continue;
            if (!derives(kind, r, c, v)) {
                defs[size_t(r)].insert(v);
                continue;
            }
            for (const auto &p : cand_ivs[c])
                if (p.first == r) cand_ivs[v].insert(p);
            if (copy_cands[size_t(r)].insert(v).second) fresh.insert(v);
            if (negated[size_t(r)].count(c)) negated[size_t(r)].insert(v);
            const FfaInsn *d = def_of(c);
            if (copy_cands[size_t(r)].count(c) || (cands[size_t(r)].count(c) && d && !is_mul(d->opcode)))
                copied[size_t(r)].insert(c);
        }
    }

    void candidates() {
        int32_t n = s.region_count;
        for (auto *v : {&cands, &cands_mul, &cands_add, &copy_cands, &negated, &inv_first, &copied, &defs})
            v->assign(size_t(n), {});
        std::vector<std::set<int32_t>> first_level_addsub(static_cast<size_t>(n));
        for (int32_t r = 1; r < n; r++) {
            defs[size_t(r)] = defs_of(r);
            std::set<int32_t> left = arith(r);
            // First-level: an induction variable and an invariant. A stepped value that an
            // enclosing region already has as a candidate stays that region's.
            for (const auto &bi : walk_insns(r)) {
                const FfaInsn &i = *bi.second;
                if (!left.count(i.result) || i.opnds.size() != 2) continue;
                bool ia = inv(r, i.opnds[0]), ib = inv(r, i.opnds[1]);
                if (ia == ib) {
                    left.erase(i.result);
                    continue;
                }
                int32_t iv = ia ? i.opnds[1] : i.opnds[0];
                if (!bivs[size_t(r)].count(iv)) continue;
                bool stepped = false;
                for (const auto &bj : walk_insns(r))
                    if ((bj.second->opcode == OP_REGCOPY && bj.second->opnds.size() > 1 && bj.second->opnds[1] == iv &&
                         bj.second->opnds[0] == i.result) ||
                        (is_store(*bj.second) && match(bj.second->result) == iv && bj.second->opnds[0] == i.result))
                        stepped = true;
                bool outer_has = false;
                for (int32_t a = parent(r); a > 0; a = parent(a)) outer_has = outer_has || cands[size_t(a)].count(i.result);
                left.erase(i.result);
                if (stepped && outer_has) continue;
                cands[size_t(r)].insert(i.result);
                if (ia) inv_first[size_t(r)].insert(i.result);
                if (!is_mul(i.opcode)) first_level_addsub[size_t(r)].insert(i.result);
                candidate(r, i.result, iv, is_sub(i.opcode) && ia);
            }
            // Copy-derived, from first-level candidates and then from copy-derived ones.
            std::set<int32_t> fresh;
            for (int32_t c : std::set<int32_t>(cands[size_t(r)])) copy_derived(1, r, c, fresh);
            for (int32_t round = 0; round < 8 && !fresh.empty(); round++) {
                std::set<int32_t> work = fresh, more;
                for (int32_t c : work) copy_derived(2, r, c, more);
                fresh.clear();
                for (int32_t v : more)
                    if (!work.count(v)) fresh.insert(v);
            }
            // Higher-level: a candidate of R and an invariant.
            for (bool found = true; found;) {
                found = false;
                for (const auto &bi : walk_insns(r)) {
                    const FfaInsn &i = *bi.second;
                    if (!left.count(i.result) || i.opnds.size() != 2) continue;
                    bool ia = inv(r, i.opnds[0]), ib = inv(r, i.opnds[1]);
                    if (ia == ib) continue;
                    int32_t c = ia ? i.opnds[1] : i.opnds[0];
                    bool is_cand = cands[size_t(r)].count(c) || copy_cands[size_t(r)].count(c) ||
                                   cands_mul[size_t(r)].count(c) || cands_add[size_t(r)].count(c);
                    if (!is_cand) continue;
                    left.erase(i.result);
                    found = true;
                    (is_mul(i.opcode) ? cands_mul : cands_add)[size_t(r)].insert(i.result);
                    if (ia) inv_first[size_t(r)].insert(i.result);
                    bool neg = negated[size_t(r)].count(c) != 0;
                    if (is_sub(i.opcode) && ia) neg = !neg;
                    for (const auto &p : cand_ivs[c])
                        if (p.first == r) candidate(r, i.result, p.second, neg);
                    std::set<int32_t> unused;
                    copy_derived(3, r, i.result, unused);
                }
            }
        }
        // Pruning: an add or subtract first-level candidate and a copy-derived one stay only when
        // copy-derived candidates were made from them; multiplies and higher-level ones stay. A
        // dropped candidate keeps its marks in the negated and invariant-first sets, as in the
        // analysis, whose readers ask those sets only about candidates.
        for (int32_t r = 1; r < n; r++) {
            std::set<int32_t> gone;
            for (int32_t c : first_level_addsub[size_t(r)])
                if (!copied[size_t(r)].count(c)) gone.insert(c);
            for (int32_t c : copy_cands[size_t(r)])
                if (!copied[size_t(r)].count(c)) gone.insert(c);
            for (int32_t c : gone) {
                cands[size_t(r)].erase(c);
                copy_cands[size_t(r)].erase(c);
                for (auto it = cand_ivs[c].begin(); it != cand_ivs[c].end();)
                    it = it->first == r ? cand_ivs[c].erase(it) : std::next(it);
            }
        }
        for (auto it = cand_ivs.begin(); it != cand_ivs.end();) it = it->second.empty() ? cand_ivs.erase(it) : std::next(it);
    }

    // The value of t in terms of the current value of the variable iv and of R's invariants, from
    // the instructions that compute it; unknown when it is no such function.
    Form over_iv(int32_t r, int32_t t, int64_t lit, int32_t iv, int32_t depth = 0) const {
        if (t == 1) return constant(lit);
        if (t == iv) return symbol(iv);
        if (inv(r, t)) return symbol(t);
        const FfaInsn *d = def_of(t);
        if (!d || depth > 50 || d->opnds.size() != 2) return unknown_form();
        Form a = over_iv(r, d->opnds[0], d->lits[0], iv, depth + 1), b = over_iv(r, d->opnds[1], d->lits[1], iv, depth + 1);
        if (is_add(d->opcode)) return add(a, b, 1);
        if (is_sub(d->opcode)) return add(a, b, -1);
        if (is_mul(d->opcode)) return mul(a, b);
        return unknown_form();
    }

    void build() {
        sp = tn(s, "sp");
        find_added_cells();
        find_every_pass();
        invariance();
        assignments();
        induction_variables();
        candidates();
    }
};

// --- The fixtures ------------------------------------------------------------------------------

struct Row {
    const char *fixture;
    std::vector<std::string> options;
};

const std::vector<Row> &rows() {
    static const std::vector<Row> table = {
        {"ref_count.ir", {"-Xmopt=3"}},     {"ref_subinv.ir", {"-Xmopt=3"}},    {"ref_varstep.ir", {"-Xmopt=3"}},
        {"ref_twice.ir", {"-Xmopt=3"}},     {"ref_memiv.ir", {"-Xmopt=3"}},     {"ref_firstcopy.ir", {"-Xmopt=3"}},
        {"ref_xminus.ir", {"-Xmopt=3"}},    {"ref_sp.ir", {"-Xmopt=3"}},        {"ref_array.ir", {"-Xmopt=3"}},
        {"ref_negated.ir", {"-Xmopt=3"}},   {"ref_negcopy.ir", {"-Xmopt=3"}},   {"ref_copyderiv.ir", {"-Xmopt=3"}},
        {"ref_copyspoil.ir", {"-Xmopt=3"}}, {"ref_nested.ir", {"-Xmopt=3"}},    {"ref_region0.ir", {"-Xmopt=3"}},
        {"ref_volatile.ir", {"-Xmopt=3"}},  {"ref_divide.ir", {"-Xmopt=3"}},    {"ref_call.ir", {"-Xmopt=3"}},
        {"ref_otherblock.ir", {"-Xmopt=3"}}, {"ref_spstore.ir", {"-Xmopt=3"}}, {"ref_improper.ir", {"-Xmopt=3"}},
        {"ref_memwalk.ir", {"-Xmopt=3"}},
        // The analysis at the other levels that run it: with the main global optimizations at
        // 4, and at 1 when constant propagation asks for it.
        {"ref_array.ir", {"-Xmopt=4"}},     {"ref_memiv.ir", {"-Xmopt=4"}},     {"ref_copyderiv.ir", {"-Xmopt=4"}},
        {"ref_nested.ir", {"-Xmopt=4"}},    {"ref_divide.ir", {"-Xmopt=4"}},
        {"ref_array.ir", {"-Xmopt=1", "-Xconstp=2"}},  {"ref_memiv.ir", {"-Xmopt=1", "-Xconstp=2"}},
        {"ref_negcopy.ir", {"-Xmopt=1", "-Xconstp=2"}},
        // Per-region domain, aggressive motion's data flow, store motion on.
        {"ref_array.ir", {"-Xmopt=4", "-Xdomain=0"}}, {"ref_nested.ir", {"-Xmopt=3", "-tt10,8"}},
        {"ref_memiv.ir", {"-Xmopt=3", "-Xfcm=1"}},    {"ref_call.ir", {"-Xmopt=3", "-Xfcm=1"}},
    };
    return table;
}

const FfaRun &analysed(const Row &row) {
    static std::map<std::string, FfaRun> cache;
    std::string key = std::string(row.fixture);
    for (const std::string &o : row.options) key += " " + o;
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, Run_Ffa_Fixture(Ffa_Fixture_Text(row.fixture), row.options, true)).first;
    return it->second;
}

// The sets are compared over the TNs the fixture names: those the call sequences and the analysis
// add mean nothing to it. The parameter block's TNs (pK.N) are left out, but for the formals.
bool fixture_tn(const std::string &name) {
    return !(name.size() > 2 && name[0] == 'p' && name[1] >= '1' && name[1] <= '4' && name[2] == '.');
}
std::set<int32_t> named(const FfaSnapshot &s, const std::set<int32_t> &set) {
    std::set<int32_t> names, out;
    for (const auto &p : s.names)
        if (p.second > 1 && fixture_tn(p.first)) names.insert(int32_t(p.second));
    for (int32_t t : set)
        if (names.count(t)) out.insert(t);
    return out;
}

std::string differ(const FfaSnapshot &s, const std::string &what, const std::set<int32_t> &want,
                   const std::set<int32_t> &got, const char *want_is = "reference", const char *got_is = "analysis") {
    if (want == got) return "";
    std::set<int32_t> missing, extra;
    for (int32_t t : want)
        if (!got.count(t)) missing.insert(t);
    for (int32_t t : got)
        if (!want.count(t)) extra.insert(t);
    return what + ": " + want_is + " " + tn_names(s, want) + ", " + got_is + " " + tn_names(s, got) + " (missing " +
           tn_names(s, missing) + ", extra " + tn_names(s, extra) + ")\n";
}

template <typename F>
void for_each_unit(F check) {
    for (const Row &row : rows()) {
        const FfaRun &run = analysed(row);
        ASSERT_EQ(run.units.size(), 1u) << row.fixture << ": status " << run.status << "\n" << run.err;
        Ref ref(run.units[0]);
        ref.build();
        check(row, run.units[0], ref);
    }
}

// What the reference must find, worked out by hand for each fixture: the comparisons with the
// analysis below are only as good as the reference, so it is held to these first.
struct Expected {
    const char *fixture;
    int32_t region;
    std::vector<std::string> bivs, mem_bivs, cands, cands_mul, cands_add, copy_cands, negated;
    std::vector<std::string> invariant, variant;  // TNs that must (not) be invariant in the region
};

const std::vector<Expected> &expected() {
    static const std::vector<Expected> table = {
        {"ref_count.ir", 1, {"i"}, {}, {}, {}, {}, {}, {}, {"n"}, {"i", "s", "si", "i1"}},
        {"ref_subinv.ir", 1, {"i", "s"}, {}, {}, {}, {}, {}, {}, {"k", "n"}, {"ik", "s1"}},
        {"ref_varstep.ir", 1, {"c", "j"}, {}, {}, {}, {}, {}, {}, {}, {"i", "ij"}},
        {"ref_twice.ir", 1, {"c"}, {}, {}, {}, {}, {}, {}, {}, {"v", "w", "vw"}},
        {"ref_memiv.ir", 1, {"c", "m"}, {"m"}, {}, {}, {}, {}, {}, {"p"}, {"m", "m1"}},
        {"ref_firstcopy.ir", 1, {"s"}, {}, {}, {}, {}, {}, {}, {"n"}, {"i", "t"}},
        {"ref_otherblock.ir", 1, {"s"}, {}, {}, {}, {}, {}, {}, {"n"}, {"i", "t"}},
        {"ref_xminus.ir", 1, {"c", "w"}, {}, {}, {}, {}, {}, {}, {"x"}, {"v", "xv", "xw"}},
        {"ref_sp.ir", 1, {"c"}, {}, {}, {}, {}, {}, {}, {}, {"sp", "s16"}},
        {"ref_spstore.ir", 1, {"c"}, {}, {}, {}, {}, {}, {}, {}, {"sp", "s16"}},
        {"ref_array.ir", 1, {"i"}, {}, {"t4"}, {"ix3"}, {"t8"}, {}, {}, {"a", "x"}, {"t4", "t8", "w", "ix", "ix3"}},
        {"ref_negated.ir", 1, {"i"}, {}, {}, {"h"}, {"q"}, {}, {"u", "h"}, {}, {"u", "h", "q"}},
        {"ref_negcopy.ir", 1, {"i"}, {}, {"u"}, {}, {}, {}, {"u", "v"}, {}, {"u", "v"}},
        {"ref_copyderiv.ir", 1, {"i"}, {}, {"t4"}, {}, {}, {"v"}, {}, {}, {"v", "w"}},
        {"ref_copyspoil.ir", 1, {"i"}, {}, {"t4"}, {}, {}, {}, {}, {"x"}, {"v", "w"}},
        {"ref_nested.ir", 1, {"i", "k"}, {}, {}, {}, {}, {}, {}, {"n", "m"}, {"j", "k"}},
        {"ref_nested.ir", 2, {"j", "k"}, {}, {}, {}, {}, {}, {}, {"i", "m"}, {"j1", "k1n"}},
        {"ref_region0.ir", 0, {}, {}, {}, {}, {}, {}, {}, {"n", "t"}, {"s", "u"}},
        {"ref_volatile.ir", 1, {"i"}, {}, {}, {}, {}, {}, {}, {"x", "x1", "ag"}, {"gv", "sg"}},
        {"ref_divide.ir", 1, {"i"}, {}, {}, {}, {}, {}, {}, {"qy", "x"}, {"qz", "sz"}},
        {"ref_improper.ir", 1, {"i", "s"}, {}, {"t"}, {}, {}, {}, {}, {"n", "x"}, {"i1", "s1", "t"}},
        {"ref_memwalk.ir", 1, {"c", "p"}, {}, {}, {}, {}, {}, {}, {"a", "n"}, {"m", "m1", "p"}},
        {"ref_call.ir", 1, {"i"}, {}, {}, {}, {}, {}, {}, {"x", "ag"}, {"gv", "sg"}},
    };
    return table;
}

std::set<int32_t> numbers(const FfaSnapshot &s, const std::vector<std::string> &names) {
    std::set<int32_t> out;
    for (const std::string &n : names) out.insert(tn(s, n));
    return out;
}

}  // namespace ffa_reference_test_impl

using namespace ffa_reference_test_impl;

TEST(FfaReference, ReferenceFindsWhatWasWorkedOutByHand) {
    for (const Expected &e : expected()) {
        Row row{e.fixture, {"-Xmopt=3"}};
        const FfaRun &run = analysed(row);
        ASSERT_EQ(run.units.size(), 1u) << e.fixture << ": status " << run.status << "\n" << run.err;
        const FfaSnapshot &s = run.units[0];
        ASSERT_LT(e.region, s.region_count) << e.fixture;
        Ref ref(s);
        ref.build();
        size_t r = size_t(e.region);
        std::string where = std::string(e.fixture) + " R" + std::to_string(e.region) + " ";
        std::string out;
        out += differ(s, where + "bivs", numbers(s, e.bivs), ref.bivs[r], "by hand", "reference");
        out += differ(s, where + "memory bivs", numbers(s, e.mem_bivs), ref.mem_bivs[r], "by hand", "reference");
        if (e.region > 0) {
            out += differ(s, where + "cands", numbers(s, e.cands), ref.cands[r], "by hand", "reference");
            out += differ(s, where + "cands mul", numbers(s, e.cands_mul), ref.cands_mul[r], "by hand", "reference");
            out += differ(s, where + "cands add", numbers(s, e.cands_add), ref.cands_add[r], "by hand", "reference");
            out += differ(s, where + "copy cands", numbers(s, e.copy_cands), ref.copy_cands[r], "by hand", "reference");
            out += differ(s, where + "negated", numbers(s, e.negated), ref.negated[r], "by hand", "reference");
        }
        for (const std::string &n : e.invariant)
            if (!ref.invariant(e.region, tn(s, n))) out += where + n + " should be invariant\n";
        for (const std::string &n : e.variant)
            if (ref.invariant(e.region, tn(s, n))) out += where + n + " should be variant\n";
        EXPECT_EQ(out, "");
    }
}

// The region analysis' mark of the blocks run on every pass, which the summaries read.
TEST(FfaReference, EveryPassMarkMatches) {
    for_each_unit([](const Row &row, const FfaSnapshot &s, const Ref &ref) {
        std::string out;
        for (const FfaBlock &b : s.blocks) {
            if (b.rgn <= 0 || !ref.is_body(b)) continue;
            bool marked = (b.flags & BBF_SAFE) != 0, want = ref.every_pass.count(b.num) != 0;
            if (marked != want)
                out += std::string(row.fixture) + " BB" + std::to_string(b.num) + " of R" + std::to_string(b.rgn) +
                       (want ? " runs on every pass but is not marked\n" : " is marked but not run on every pass\n");
        }
        EXPECT_EQ(out, "");
    });
}

// Whatever rule found them, the analysis' first-level and higher-level candidates must be what
// the name says: a linear function of the variable Cand_Ivs names, with invariant coefficients,
// and marked negated exactly when that variable enters with a negative (literal) coefficient.
TEST(FfaReference, CandidatesAreLinearInTheirVariable) {
    size_t checked = 0;
    for_each_unit([&checked](const Row &row, const FfaSnapshot &s, const Ref &ref) {
        std::string out;
        for (const auto &c : s.Cand_Ivs) {
            auto rg = s.Cand_Rgns.find(c.first);
            for (size_t k = 0; k < c.second.size(); k++) {
                int32_t r = rg != s.Cand_Rgns.end() && k < rg->second.size() ? rg->second[k] : -1, iv = c.second[k];
                if (r <= 0 || r >= s.region_count) continue;
                const FfaRegion &g = s.regions[size_t(r)];
                if (!g.Cands.count(c.first) && !g.Cands_Mul.count(c.first) && !g.Cands_Add.count(c.first)) continue;
                std::string where = std::string(row.fixture) + " R" + std::to_string(r) + " " + tn_name(s, c.first) + ": ";
                Form f = ref.over_iv(r, c.first, 0, iv);
                Form coef;
                bool linear = !f.unknown;
                for (const auto &t : f.terms) {
                    long uses = std::count(t.first.begin(), t.first.end(), iv);
                    if (uses > 1) linear = false;
                    for (int32_t sym : t.first)
                        if (sym != iv && !ref.inv(r, sym)) linear = false;
                    if (uses == 1) {
                        std::vector<int32_t> rest;
                        for (int32_t sym : t.first)
                            if (sym != iv) rest.push_back(sym);
                        coef.terms[rest] += t.second;
                    }
                }
                if (!linear || coef.terms.empty()) {
                    out += where + "not a linear function of " + tn_name(s, iv) + "\n";
                    continue;
                }
                checked++;
                if (coef.terms.size() == 1 && coef.terms.begin()->first.empty() &&
                    (coef.terms.begin()->second < 0) != (g.Cand_Negated.count(c.first) != 0))
                    out += where + "coefficient " + std::to_string(coef.terms.begin()->second) + " of " + tn_name(s, iv) +
                           (g.Cand_Negated.count(c.first) ? " but marked negated\n" : " but not marked negated\n");
            }
        }
        EXPECT_EQ(out, "");
    });
    EXPECT_GE(checked, 8u) << "the table's candidates were not all seen";
}

TEST(FfaReference, InvariantAndModifiedSetsMatch) {
    for_each_unit([](const Row &row, const FfaSnapshot &s, const Ref &ref) {
        std::string out;
        for (int32_t r = 0; r < s.region_count; r++) {
            std::string where = std::string(row.fixture) + " R" + std::to_string(r) + " ";
            std::set<int32_t> want_mod, want_inv;
            for (const auto &p : s.names)
                if (p.second > 1 && fixture_tn(p.first)) {
                    int32_t t = int32_t(p.second);
                    if (ref.mod[size_t(r)].count(t)) want_mod.insert(t);
                    if (!ref.variant(r, t)) want_inv.insert(t);
                }
            out += differ(s, where + "Rgn_Mod", want_mod, named(s, s.regions[size_t(r)].Mod));
            out += differ(s, where + "Rgn_Inv", want_inv, named(s, s.regions[size_t(r)].Inv));
        }
        EXPECT_EQ(out, "");
    });
}

TEST(FfaReference, InductionVariablesMatch) {
    for_each_unit([](const Row &row, const FfaSnapshot &s, const Ref &ref) {
        std::string out;
        std::set<int32_t> all;
        for (int32_t r = 0; r < s.region_count; r++) {
            std::string where = std::string(row.fixture) + " R" + std::to_string(r) + " ";
            const FfaRegion &g = s.regions[size_t(r)];
            all.insert(ref.bivs[size_t(r)].begin(), ref.bivs[size_t(r)].end());
            out += differ(s, where + "Rgn_Bivs", ref.bivs[size_t(r)], std::set<int32_t>(g.Bivs.begin(), g.Bivs.end()));
            out += differ(s, where + "Rgn_Mem_Bivs", ref.mem_bivs[size_t(r)], g.Mem_Bivs);
        }
        out += differ(s, std::string(row.fixture) + " Biv_TNs", all, s.Biv_TNs);
        EXPECT_EQ(out, "");
    });
}

TEST(FfaReference, CandidatesMatch) {
    for_each_unit([](const Row &row, const FfaSnapshot &s, const Ref &ref) {
        std::string out;
        for (int32_t r = 1; r < s.region_count; r++) {
            std::string where = std::string(row.fixture) + " R" + std::to_string(r) + " ";
            const FfaRegion &g = s.regions[size_t(r)];
            out += differ(s, where + "Rgn_Cands", ref.cands[size_t(r)], g.Cands);
            out += differ(s, where + "Rgn_Cands_Mul", ref.cands_mul[size_t(r)], g.Cands_Mul);
            out += differ(s, where + "Rgn_Cands_Add", ref.cands_add[size_t(r)], g.Cands_Add);
            out += differ(s, where + "Rgn_Copy_Cands", ref.copy_cands[size_t(r)], g.Copy_Cands);
            out += differ(s, where + "Rgn_Cand_Negated", ref.negated[size_t(r)], g.Cand_Negated);
            out += differ(s, where + "Rgn_Cand_Inv_First", ref.inv_first[size_t(r)], g.Cand_Inv_First);
        }
        // Cand_Ivs and Cand_Rgns side by side: per candidate, the (region, variable) pairs.
        std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> got;
        for (const auto &c : s.Cand_Ivs) {
            auto rg = s.Cand_Rgns.find(c.first);
            for (size_t k = 0; k < c.second.size(); k++)
                got[c.first].insert({rg != s.Cand_Rgns.end() && k < rg->second.size() ? rg->second[k] : -1, c.second[k]});
        }
        if (got != ref.cand_ivs) {
            auto text = [&](const std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> &m) {
                std::string t;
                for (const auto &c : m) {
                    t += tn_name(s, c.first) + ":";
                    for (const auto &p : c.second) t += " R" + std::to_string(p.first) + "/" + tn_name(s, p.second);
                    t += "; ";
                }
                return t;
            };
            out += std::string(row.fixture) + " Cand_Ivs: reference " + text(ref.cand_ivs) + " analysis " + text(got) + "\n";
        }
        EXPECT_EQ(out, "");
    });
}
