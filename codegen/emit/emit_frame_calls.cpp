// The blocks that may run after a call: the link register is reloaded only in the epilogues of
// those. A unit with one return, or whose returns all follow calls in their own block, takes
// every block; otherwise the set grows from the calling blocks along the flow edges.
#include <cstring>
#include <vector>

#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_unit.h"
#include "codegen/output/xml_elements.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/ir/symtab.h"

namespace {

constexpr uint32_t BBF_HAS_CALL = 1u << 5;
constexpr uint32_t BBF_FALLS_THROUGH_ONLY = 1u << 10;

std::vector<uint8_t> Member;
bool All_Blocks = true;

int32_t label_number(const ST *s) {
    int32_t n = 0;
    if (s && s->ST_name) memcpy(&n, s->ST_name, sizeof n);
    return n;
}

bool add(const BB *bb) {
    if (!bb || bb->BB_num < 0 || size_t(bb->BB_num) >= Member.size() || Member[size_t(bb->BB_num)]) return false;
    Member[size_t(bb->BB_num)] = 1;
    return true;
}

// Adds the successors of bb; true when one was new.
bool add_successors(BB *bb) {
    bool grew = false;
    switch (bb->BB_ending_type) {
    case BB_GOTO:
        if (!(bb->BB_flag & BBF_FALLS_THROUGH_ONLY)) grew |= add(BB_goto(bb));
        break;
    case BB_LOGIF:
        grew |= add(BB_branch(bb, 0));
        grew |= add(BB_branch(bb, 1));
        break;
    case BB_VARGOTO: {
        BB **targets = BB_vargoto_branches(bb);
        intptr_t count = targets ? BB_vargoto_cnt(bb) : 0;
        if (count > 0) {
            for (intptr_t i = 0; i < count; i++) grew |= add(targets[i]);
        } else {
            // A table without targets may reach any front-end label.
            for (BB *t = First_BB; t; t = t->BB_next)
                if (t->BB_label && (t->BB_label->ST_flags & (1u << 7)) && label_number(t->BB_label) < 100000)
                    grew |= add(t);
        }
        break;
    }
    case BB_DOHEAD:
    case BB_DOTAIL:
        grew |= add(BB_goto(bb));
        break;
    default:
        break;
    }
    return grew;
}

}  // namespace

void Build_After_Call_Set() {
    Member.assign(size_t(BB_Count > 0 ? BB_Count : 0), 0);
    All_Blocks = true;
    if (Ctrl_Int(CTRL_prof) || Ctrl_Int(CTRL_retpts) || Unit_Is_Leaf || Ctrl_Int(CTRL_reg) == 0) return;
    int32_t returns = 0, returns_with_call = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_flag & BBF_HAS_CALL) add(bb);
        if (bb->BB_ending_type != BB_RETURN) continue;
        returns++;
        if (bb->BB_flag & BBF_HAS_CALL) returns_with_call++;
    }
    if (returns == 1 || returns == returns_with_call) return;
    All_Blocks = false;
    for (bool grew = true; grew;) {
        grew = false;
        for (BB *bb = First_BB; bb; bb = bb->BB_next)
            if (bb->BB_num >= 0 && size_t(bb->BB_num) < Member.size() && Member[size_t(bb->BB_num)])
                grew |= add_successors(bb);
    }
}

int32_t Frame_After_Call_Member(const BB *bb) {
    if (All_Blocks) return 1;
    if (!bb || bb->BB_num < 0 || size_t(bb->BB_num) >= Member.size()) return 0;
    return Member[size_t(bb->BB_num)];
}

void After_Call_Set_Reset() {
    Member.clear();
    All_Blocks = true;
}
