// Block chains under libFuzzer: every input byte is one edit of a block (insertion before or
// after a cell or at an end, deletion, appending at the insertion point, prefix code), mirrored
// in a plain vector; after every edit both directions of the chain and the block's ends must
// agree with the mirror.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

struct Mirror {
    std::vector<intptr_t> tags;
    int32_t point = -1;  // index of the insertion point, -1 for none
};

INS *tagged(intptr_t tag) {
    INS *ins = Gen_INS(0);
    ins->INS_opcode = OP_PLACEHOLDER;
    ins->INS_mark = tag;
    return ins;
}

INSCH *cell_at(BB *bb, size_t i) {
    INSCH *c = bb->BB_firstINSCH;
    while (i-- > 0 && c) c = c->INSCH_next;
    return c;
}

void check(BB *bb, const Mirror &m) {
    size_t i = 0;
    INSCH *prev = nullptr;
    for (INSCH *c = bb->BB_firstINSCH; c; prev = c, c = c->INSCH_next, i++) {
        if (i >= m.tags.size() || c->INSCH_ins->INS_mark != m.tags[i] || c->INSCH_prev != prev) abort();
    }
    if (i != m.tags.size() || bb->BB_lastINSCH != prev) abort();
    INSCH *want = m.point < 0 ? nullptr : cell_at(bb, size_t(m.point));
    if (Current_BB == bb && Current_INSCH != want) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TN_Reset();
    INS_Reset();
    BB_Reset();
    BB *bb = New_BB();
    Mirror m;
    intptr_t next_tag = 1;
    for (size_t p = 0; p < size && p < 4096; p++) {
        uint8_t b = data[p];
        size_t n = m.tags.size();
        size_t k = n ? size_t(b >> 3) % n : 0;
        switch (b & 7) {
        case 0: {  // before or after a cell of the block
            bool before = (b >> 7) & 1;
            Insert_INS(bb, tagged(next_tag), n ? cell_at(bb, k) : nullptr, before);
            if (!n) m.tags.push_back(next_tag);
            else m.tags.insert(m.tags.begin() + long(before ? k : k + 1), next_tag);
            if (m.point >= 0 && n && (before ? k : k + 1) <= size_t(m.point)) m.point++;
            next_tag++;
            break;
        }
        case 1: {  // at an end
            bool start = (b >> 7) & 1;
            Insert_INS_In_BB(bb, tagged(next_tag), start);
            m.tags.insert(start ? m.tags.begin() : m.tags.end(), next_tag++);
            if (start && m.point >= 0) m.point++;
            break;
        }
        case 2:  // a cell that is not the insertion point
            if (n && int32_t(k) != m.point) {
                Delete_INSCH(bb, cell_at(bb, k));
                m.tags.erase(m.tags.begin() + long(k));
                if (m.point > int32_t(k)) m.point--;
            }
            break;
        case 3:
            Append_INS(tagged(next_tag), 0);
            m.tags.insert(m.tags.begin() + (m.point + 1), next_tag++);
            m.point++;
            break;
        case 4:  // through the current block: the insertion point steps back
            if (n) {
                Delete_Current_INSCH(cell_at(bb, k));
                m.tags.erase(m.tags.begin() + long(k));
                if (m.point >= int32_t(k)) m.point--;
            }
            break;
        case 5: {
            int32_t count = (b >> 3) % 4;
            Begin_Prefix_Code();
            std::vector<intptr_t> made;
            for (int32_t i = 0; i < count; i++) {
                Append_INS(tagged(next_tag), 0);
                made.push_back(next_tag++);
            }
            End_Prefix_Code(bb);
            m.tags.insert(m.tags.begin(), made.begin(), made.end());
            // The insertion point comes back; without one, building goes on after the prefix.
            if (m.point >= 0) m.point += count;
            else m.point = count - 1;
            break;
        }
        case 6:
            Set_Current_BB(bb);
            m.point = int32_t(m.tags.size()) - 1;
            break;
        default:
            Current_INSCH = nullptr;
            m.point = -1;
            break;
        }
        check(bb, m);
    }
    pu_release();
    TN_Reset();
    INS_Reset();
    BB_Reset();
    return 0;
}
