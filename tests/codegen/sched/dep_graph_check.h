// A property check of a block's dependence graph, for any test that has a graph at hand (built
// by either scheduling pass, before or after the block is reordered): both lists of every edge
// agree, every edge joins two instructions of the block and runs forward in the block's current
// order (so the graph has no cycle and the order is one the graph allows), every instruction is
// reached from the first one, and every instruction reaches the last one or a branch.
// Dep_Graph_Problems gives one line per problem, or an empty text when the graph holds.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/cgins.h"
#include "core/unit/bb.h"
#include "core/md/opcodes.h"

namespace depcheck {

inline std::string Dep_Graph_Problems(const BB *bb) {
    std::string out;
    auto problem = [&out](const char *fmt, int a, int b = 0) {
        char line[160];
        snprintf(line, sizeof line, fmt, a, b);
        out += line;
        out += '\n';
    };
    std::unordered_map<const CGINS *, int> pos;
    std::vector<const CGINS *> list;
    for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        pos[c] = int(list.size());
        list.push_back(c);
    }
    if (list.empty()) return out;
    auto num = [](const CGINS *c) { return int(c->CGINS_num); };
    for (const CGINS *c : list) {
        for (const DEPLST *d = c->CGINS_succs; d; d = d->DEPLST_next_succ) {
            if (d->DEPLST_from != c) problem("CGINS%d: a successor cell that does not start there", num(c));
            auto to = pos.find(d->DEPLST_to);
            if (to == pos.end()) {
                problem("CGINS%d: an edge to an instruction outside the block", num(c));
                continue;
            }
            if (to->second <= pos[c]) problem("edge CGINS%d -> CGINS%d does not run forward", num(c), num(d->DEPLST_to));
            bool listed = false;
            for (const DEPLST *p = d->DEPLST_to->CGINS_preds; p && !listed; p = p->DEPLST_next_pred) listed = p == d;
            if (!listed) problem("edge CGINS%d -> CGINS%d is missing from the target's list", num(c), num(d->DEPLST_to));
        }
        for (const DEPLST *d = c->CGINS_preds; d; d = d->DEPLST_next_pred) {
            if (d->DEPLST_to != c) problem("CGINS%d: a predecessor cell that does not end there", num(c));
            if (pos.find(d->DEPLST_from) == pos.end()) {
                problem("CGINS%d: an edge from an instruction outside the block", num(c));
                continue;
            }
            bool listed = false;
            for (const DEPLST *s = d->DEPLST_from->CGINS_succs; s && !listed; s = s->DEPLST_next_succ) listed = s == d;
            if (!listed) problem("edge CGINS%d -> CGINS%d is missing from the source's list", num(d->DEPLST_from), num(c));
        }
    }
    // Forward from the first instruction.
    std::vector<char> seen(list.size(), 0);
    std::vector<const CGINS *> work{list.front()};
    seen[0] = 1;
    while (!work.empty()) {
        const CGINS *c = work.back();
        work.pop_back();
        for (const DEPLST *d = c->CGINS_succs; d; d = d->DEPLST_next_succ) {
            auto to = pos.find(d->DEPLST_to);
            if (to != pos.end() && !seen[to->second]) {
                seen[to->second] = 1;
                work.push_back(d->DEPLST_to);
            }
        }
    }
    for (size_t i = 0; i < list.size(); i++)
        if (!seen[i]) problem("CGINS%d is not reached from the first instruction", num(list[i]));
    // Backward from the last instruction and from every branch that is not a call.
    std::vector<char> reaches(list.size(), 0);
    work.clear();
    for (size_t i = 0; i < list.size(); i++) {
        const OPDT *row = Opdt_Row(list[i]->CGINS_ins->INS_opcode);
        bool branch = row && (row->OPDT_props & OPP_BRANCH) && !(row->OPDT_props & OPP_CALL);
        if (i + 1 == list.size() || branch) {
            reaches[i] = 1;
            work.push_back(list[i]);
        }
    }
    while (!work.empty()) {
        const CGINS *c = work.back();
        work.pop_back();
        for (const DEPLST *d = c->CGINS_preds; d; d = d->DEPLST_next_pred) {
            auto from = pos.find(d->DEPLST_from);
            if (from != pos.end() && !reaches[from->second]) {
                reaches[from->second] = 1;
                work.push_back(d->DEPLST_from);
            }
        }
    }
    for (size_t i = 0; i < list.size(); i++)
        if (!reaches[i]) problem("CGINS%d reaches neither the last instruction nor a branch", num(list[i]));
    return out;
}

}  // namespace depcheck
