// Entry blocks reached from inside the routine. The allocators put the code that takes the
// arguments from their registers (stores to the homes of the formals, bindings live on entry,
// the PIC base copy) at the start of an entry block, after the routine's label and prologue. A
// loop whose head is that block branches to its label, in front of that code, and each trip
// would take the argument registers again, long after they stopped holding the arguments. So
// before allocation the entry role moves to a new empty block in front, which falls into the
// head; the head keeps its label and is an ordinary block, and the entry code runs once.
#include "codegen/expand/entry_blocks.h"

#include <cstdint>
#include <vector>

#include "core/diag/diag.h"
#include "core/ir/symtab.h"
#include "core/unit/bb.h"
#include "core/unit/ending_targets.h"

namespace {

// BB_flag bit 4: the routine-entry debug hook comes after the block's instructions.
constexpr uint32_t BBF_DEBUG_ENTRY_LATE = 1u << 4;

// Every block that an ending of the chain can reach (a VARGOTO without a table counts as
// reaching every block, as it may reach any whose label has its address taken).
std::vector<const BB *> branch_targets() {
    std::vector<const BB *> out;
    for (BB *b = First_BB; b; b = b->BB_next) {
        For_Each_Ending_Target(b, [&](BB *t) { out.push_back(t); });
        if (b->BB_ending_type == BB_VARGOTO && !(BB_vargoto_cnt(b) > 0 && BB_vargoto_branches(b)))
            for (const BB *t = First_BB; t; t = t->BB_next)
                if (t->BB_label && (t->BB_label->ST_flags & 0x80)) out.push_back(t);
    }
    return out;
}

bool reached(const BB *bb, const std::vector<const BB *> &targets) {
    for (const BB *t : targets)
        if (t == bb) return true;
    return false;
}

}  // namespace

int32_t Separate_Entry_Loop_Heads() {
    std::vector<const BB *> targets = branch_targets();
    int32_t made = 0;
    BB *prev = nullptr;
    for (BB *bb = First_BB; bb; prev = bb, bb = bb->BB_next) {
        if (!(bb->BB_flag & BBF_ENTRY) || !reached(bb, targets)) continue;
        // A fresh number above every other block's: no table kept by number from earlier
        // phases names it, and the order of the other blocks' numbers stays as it was.
        if (BB_Count == INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of basic block numbers");
        BB *head = Alloc_BB();
        *head = BB{};
        head->BB_id = head->BB_num = BB_Count++;
        head->BB_entry = bb->BB_entry;
        head->BB_flag = BBF_ENTRY | (bb->BB_flag & BBF_DEBUG_ENTRY_LATE);
        head->BB_first_line = head->BB_last_line = bb->BB_first_line;
        head->BB_tb = bb->BB_tb;
        head->BB_ending_type = BB_GOTO;
        BB_goto(head) = bb;
        head->BB_next = bb;
        if (prev)
            prev->BB_next = head;
        else
            First_BB = head;
        bb->BB_entry = nullptr;
        bb->BB_flag &= ~(BBF_ENTRY | BBF_DEBUG_ENTRY_LATE);
        made++;
    }
    return made;
}
