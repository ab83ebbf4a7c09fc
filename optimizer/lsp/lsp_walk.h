// What the steps of the pipelining share: the blocks that hold instructions, set membership
// that tolerates a TN beyond a set's end, and what an instruction writes. Internal to
// optimizer/lsp/.
#pragma once
#include <cstdint>

#include "core/md/opcode_codes.h"
#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/region/opt_graph.h"

inline BB *Lsp_BB(int32_t n) { return Opt_BB_Table && n >= 0 && n < Opt_BB_Table_Size && n < Cur_BBcnt ? Opt_BB_Table[n] : nullptr; }
// A block with instructions of its own: no stand-in for a region or an exit, no dummy.
inline bool Lsp_Ordinary(const BB *b) {
    return b && !(b->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT));
}
inline BV *Lsp_At(BV_ARRAY *a, int32_t i) {
    return a->base && i >= int32_t(a->lower) && i < int32_t(a->lower + a->count) ? BV_Array_At(a, uint32_t(i)) : nullptr;
}
inline bool Lsp_In_Set(const BV *bv, int32_t i) { return bv && bv->words && i >= 0 && i < bv->nbits && BV_Bit(bv, i); }
inline void Lsp_Set(BV *bv, int32_t i) {
    if (bv && bv->words && i >= 0 && i < bv->nbits) BV_Set_Bit(bv, i);
}
inline void Lsp_Clear(BV *bv, int32_t i) {
    if (bv && bv->words && i >= 0 && i < bv->nbits) BV_Clear_Bit(bv, i);
}
// A TN that names a value: not a literal, no missing TN.
inline bool Lsp_Named(const TN *t) { return t && !TN_Is_Literal(t) && t->TN_number > 1; }
inline bool Lsp_Is_Call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }
inline bool Lsp_Is_Store(const INS *ins) { return ins->INS_TN && (ins->INS_TN->TN_flags & TN_STORE); }
// A store's variable: the load TN its XTN matches, or null.
inline TN *Lsp_Store_Var(const TN *st) {
    return st && (st->TN_flags & TN_HAS_XTN) && st->TN_xtn ? st->TN_xtn->XTN_match : nullptr;
}
// The TN an instruction assigns as a value: a register copy's variable, or a result that is not
// DUMMY; null for stores, calls' DUMMY results and the rest.
inline TN *Lsp_Value_Def(const INS *ins) {
    if (ins->INS_opcode == OP_REGCOPY) return ins->INS_nopnds >= 2 && Lsp_Named(ins->INS_opnd[1]) ? ins->INS_opnd[1] : nullptr;
    TN *t = ins->INS_TN;
    return Lsp_Named(t) && !(t->TN_flags & TN_DUMMY) ? t : nullptr;
}

// 1 when `ins` may write TN `n`: as its value, a store's variable, or through the alias vector
// of a store or the MOD vector of a call. A store or call without a vector may write any loaded
// TN.
int32_t Lsp_Writes(const INS *ins, int32_t n);
