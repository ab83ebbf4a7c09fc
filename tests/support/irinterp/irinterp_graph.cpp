// The ending walks of irinterp_graph.h: successor lists from the endings, the simple paths from
// the entry with the writes seen along each, and natural loops from the back edges of one
// depth-first walk.
#include "tests/support/irinterp/irinterp_graph.h"

#include <algorithm>
#include <map>

#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/unit/ending_targets.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"

namespace irinterp {

// A null block gives an empty list, so callers can walk the result without a check of their own.
std::vector<BB *> Successors(BB *b) {
    std::vector<BB *> out;
    if (b) For_Each_Ending_Target(b, [&](BB *t) { out.push_back(t); });
    return out;
}

std::vector<BB *> Reached_Blocks() {
    std::vector<BB *> order, stack;
    std::set<BB *> seen;
    if (First_BB) stack.push_back(First_BB);
    while (!stack.empty()) {
        // A block is marked seen when it is popped, not when it is pushed, so it can sit on the
        // stack more than once; the failed insert drops the later copies.
        BB *b = stack.back();
        stack.pop_back();
        if (!seen.insert(b).second) continue;
        order.push_back(b);
        std::vector<BB *> succ = Successors(b);
        // Pushing in reverse makes the first successor pop first. With successors A then B, B is
        // pushed before A, so A and what it reaches come ahead of B unless A leads there.
        for (auto it = succ.rbegin(); it != succ.rend(); ++it)
            if (!seen.count(*it)) stack.push_back(*it);
    }
    return order;
}

namespace {

// Null, literals and TN numbers 0 and 1 are left out of every read and write list, so callers may
// pass optional operands straight in.
bool regular(const TN *t) { return t && !TN_Is_Literal(t) && t->TN_number >= 2; }

template <typename F>
void for_each_cell(BB *b, F f) {
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        if (c->INSCH_ins) f(c->INSCH_ins);
        // The walk stops at the block's last cell even if that cell has a next link; a null link
        // also ends it.
        if (c == b->BB_lastINSCH) break;
    }
}

std::vector<const TN *> ending_reads(BB *b) {
    std::vector<const TN *> out;
    auto add = [&](const TN *t) {
        if (regular(t)) out.push_back(t);
    };
    switch (b->BB_ending_type) {
    case BB_LOGIF: add(BB_condval1(b)); add(BB_condval2(b)); break;
    case BB_VARGOTO: add(BB_vargoto(b)); break;
    case BB_RETURN: add(BB_return_tn(b)); add(BB_return_tn2(b)); break;
    default: break;
    }
    return out;
}

// State of one recursive walk that backtracks: written, path and on_path describe only the current
// path and are restored as each block is left, while faults, reported and paths accumulate over
// the whole walk.
struct Path_Walk {
    const std::set<int32_t> *entry;
    std::set<int32_t> written_somewhere;
    std::vector<int32_t> written;   // by TN number: writes on the current path
    std::vector<BB *> path;
    std::set<BB *> on_path;
    std::vector<std::string> faults;
    std::set<std::string> reported;  // one line per (TN, block, reader)
    int64_t paths = 0, limit = 0;
    bool stopped = false;

    // The table grows on demand: TN 100 on an empty table makes 164 zeroed entries. A later call
    // may resize it, so the returned reference must be used at once.
    int32_t &count(const TN *t) {
        if (size_t(t->TN_number) >= written.size()) written.resize(size_t(t->TN_number) + 64, 0);
        return written[size_t(t->TN_number)];
    }
    bool checked(const TN *t) {
        return regular(t) && written_somewhere.count(t->TN_number) && !entry->count(t->TN_number);
    }
    void read(const TN *t, BB *b, const std::string &reader) {
        if (!checked(t) || count(t) > 0) return;
        std::string key = std::to_string(t->TN_number) + "/" + std::to_string(b->BB_num) + "/" + reader;
        // The key leaves out the path, so a read that fails on many paths is listed once, with the
        // first path that showed it.
        if (!reported.insert(key).second) return;
        std::string text = "TN" + std::to_string(t->TN_number) + " read by " + reader + " in block " +
                           std::to_string(b->BB_num) + " with no write before it on the path";
        for (BB *p : path) text += " " + std::to_string(p->BB_num);
        faults.push_back(text);
    }
    void walk(BB *b) {
        if (stopped) return;
        path.push_back(b);
        on_path.insert(b);
        std::vector<const TN *> done;
        for_each_cell(b, [&](const INS *ins) {
            // Reads are tested before the same instruction's writes are counted, so an add that
            // takes TN5 and writes TN5 still needs an earlier write of TN5.
            for (const TN *t : Reads(ins)) read(t, b, Op_Name(ins->INS_opcode));
            for (const TN *t : Writes(ins))
                if (regular(t)) {
                    count(t)++;
                    done.push_back(t);
                }
        });
        for (const TN *t : ending_reads(b)) read(t, b, "the ending");
        bool leaf = true;
        // Blocks already on the path are not entered again. Going round a loop can only add
        // writes, so a second visit could not uncover a read that the simple path missed. A block
        // with no successor off the path ends one path.
        for (BB *s : Successors(b))
            if (!on_path.count(s)) {
                leaf = false;
                walk(s);
            }
        if (leaf && ++paths >= limit && !stopped) {
            stopped = true;
            faults.push_back("more than " + std::to_string(limit) + " paths: the check stopped");
        }
        // done holds one entry per write, so a TN written twice here is decremented twice and
        // writes from earlier blocks on the path stay counted.
        for (const TN *t : done) count(t)--;
        on_path.erase(b);
        path.pop_back();
    }
};

}  // namespace

std::vector<const TN *> Reads(const INS *ins) {
    std::vector<const TN *> out;
    if (!ins) return out;
    int32_t n = ins->INS_nopnds;
    if (ins->INS_opcode == OP_REGCOPY && n > 1) n = 1;  // operand 1 is the variable it writes
    for (int32_t k = 0; k < n; k++)
        if (regular(ins->INS_opnd[k])) out.push_back(ins->INS_opnd[k]);
    return out;
}

std::vector<const TN *> Writes(const INS *ins) {
    std::vector<const TN *> out;
    if (!ins) return out;
    if (regular(ins->INS_TN)) out.push_back(ins->INS_TN);
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds > 1 && regular(ins->INS_opnd[1]))
        out.push_back(ins->INS_opnd[1]);
    return out;
}

std::vector<std::string> Reads_Without_Write(const std::set<int32_t> &defined_at_entry, int64_t path_limit) {
    Path_Walk w;
    w.entry = &defined_at_entry;
    w.limit = path_limit > 0 ? path_limit : 1;
    // All writes must be gathered before the walk starts, since checked() skips TNs that are not
    // in this set; otherwise a read ahead of the only write would pass unnoticed.
    for (BB *b : Reached_Blocks())
        for_each_cell(b, [&](const INS *ins) {
            for (const TN *t : Writes(ins)) w.written_somewhere.insert(t->TN_number);
        });
    if (First_BB) w.walk(First_BB);
    return w.faults;
}

std::vector<BB *> Loop_Of(BB *b) {
    std::vector<BB *> blocks = Reached_Blocks();
    std::map<BB *, std::vector<BB *>> preds;
    for (BB *x : blocks)
        for (BB *s : Successors(x)) preds[s].push_back(x);
    // Back edges: to a block still on the stack of a depth-first walk from the entry.
    std::map<BB *, std::vector<BB *>> latches;
    // seen holds every block ever entered, active only those still on the stack. An edge to a
    // block that is seen but no longer active is not a back edge.
    std::set<BB *> seen, active;
    std::vector<std::pair<BB *, size_t>> stack;
    if (First_BB) {
        stack.push_back({First_BB, 0});
        seen.insert(First_BB);
        active.insert(First_BB);
    }
    while (!stack.empty()) {
        BB *x = stack.back().first;
        std::vector<BB *> succ = Successors(x);
        size_t &next = stack.back().second;
        if (next < succ.size()) {
            // next refers into the stack's top entry, so it is advanced before the push_back
            // below, which may move the entries.
            BB *s = succ[next++];
            if (active.count(s)) latches[s].push_back(x);
            else if (seen.insert(s).second) {
                active.insert(s);
                stack.push_back({s, 0});
            }
        } else {
            active.erase(x);
            stack.pop_back();
        }
    }
    std::vector<BB *> best;
    for (const auto &h : latches) {
        // The header is in the body from the start, which stops the backward walk there. For edges
        // 1-2, 2-3, 3-2 the latch 3 adds itself, its predecessor 2 is already present, and the
        // body is {2, 3}. A block that jumps to itself gives a body of one, and all latches of one
        // header share a body.
        std::set<BB *> body = {h.first};
        std::vector<BB *> work;
        for (BB *l : h.second)
            if (body.insert(l).second) work.push_back(l);
        while (!work.empty()) {
            BB *x = work.back();
            work.pop_back();
            for (BB *p : preds[x])
                if (body.insert(p).second) work.push_back(p);
        }
        // The smallest body holding b counts as the innermost. The set is ordered by pointer, so
        // the result is not in walk order.
        if (body.count(b) && (best.empty() || body.size() < best.size())) best.assign(body.begin(), body.end());
    }
    return best;
}

BB *Block_Writing(const TN *tn) {
    for (BB *b : Reached_Blocks()) {
        bool found = false;
        // Only the result TN is compared, so a variable written through operand 1 of an OP_REGCOPY
        // is not found here, although Writes lists it.
        for_each_cell(b, [&](const INS *ins) { found = found || (ins->INS_TN == tn); });
        if (found) return b;
    }
    return nullptr;
}

}  // namespace irinterp
