// The alias and call queries. Until alias analysis has described an access (it marks the XTN
// vdne) its vectors and match TN say nothing, so the memory queries answer "may alias" for it:
// the IR reader gives every memory TN an XTN with a match TN, and answering by the match TN
// alone would let a store through one pointer pass a load through another.
#include "optimizer/alias/alias_queries.h"

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/support/bitvec.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"

namespace {

// The XTN of a TN whose flag says it has one, else null.
const XTN *flagged_xtn(const TN *t) { return t && (t->TN_flags & TN_HAS_XTN) ? t->TN_xtn : nullptr; }

// Bit n of v: the masked word; 1 for a number at or past the end (a TN or region made after
// the vector), so later TNs are treated as touched.
uint32_t bit_or_past_end(const BV *v, int32_t n) {
    if (n >= v->nbits) return 1;
    return v->words[n >> 5] & (0x80000000u >> (uint32_t(n) & 31));
}

// The MOD or REF test of a call: 1 or 0.
uint32_t call_bit(const BV *v, const TN *t) {
    if (!v) return 0;
    return bit_or_past_end(v, t->TN_number) ? 1 : 0;
}

}  // namespace

uint32_t may_alias_load(const TN *a, const TN *b) {
    const XTN *x = flagged_xtn(a);
    if (!x || !(b->TN_flags & TN_LOAD)) return 1;
    if (!(x->XTN_flags & XTN_VDNE)) return 1;
    if (x->XTN_alias) return bit_or_past_end(x->XTN_alias, b->TN_number);
    return x->XTN_match == b ? 1 : 0;
}

uint32_t may_alias_mem(const TN *p, const TN *q) {
    const XTN *xp = flagged_xtn(p), *xq = flagged_xtn(q);
    if (!xp || !xq) return 1;
    if (!(xp->XTN_flags & XTN_VDNE) || !(xq->XTN_flags & XTN_VDNE)) return 1;
    if (xp->XTN_match) return may_alias_load(q, xp->XTN_match);
    if (xq->XTN_match) return may_alias_load(p, xq->XTN_match);
    if (xp->XTN_ar == xq->XTN_ar) return 1;
    // Without a region for the first access nothing says they are apart.
    if (!xp->XTN_ar) return 1;
    if (!xp->XTN_ar->AR_vector) return 0;
    // A second access without a region has no number to look up.
    if (!xq->XTN_ar) return 1;
    // AR vectors are made for the final region count: no bound to test.
    const BV *v = xp->XTN_ar->AR_vector;
    int32_t n = xq->XTN_ar->AR_num;
    return v->words[n >> 5] & (0x80000000u >> (uint32_t(n) & 31));
}

uint32_t may_alias(const TN *a, const TN *b) {
    if (a->TN_flags & TN_LOAD) return may_alias_load(b, a);
    if (b->TN_flags & TN_LOAD) return may_alias_load(a, b);
    return may_alias_mem(a, b);
}

// The call queries test only the XTN word; callers give them call and memory TNs. An
// instruction read from a damaged file may have no TN where one belongs, or one without an XTN:
// it has no vector.
uint32_t Call_Mods_TN(const TN *c, const TN *t) {
    const XTN *x = flagged_xtn(c);
    return x ? call_bit(x->XTN_alias, t) : 0;
}

uint32_t Call_Refs_TN(const TN *c, const TN *t) {
    const XTN *x = flagged_xtn(c);
    return x ? call_bit(x->XTN_ref, t) : 0;
}

uint32_t Call_Uses_TN(const TN *c, const TN *t) { return Call_Mods_TN(c, t) ? 1 : Call_Refs_TN(c, t); }

BV *TN_Alias_Vector(const TN *t) {
    const XTN *x = flagged_xtn(t);
    return x ? x->XTN_alias : nullptr;
}

BV *TN_Ref_Vector(const TN *t) {
    const XTN *x = flagged_xtn(t);
    return x ? x->XTN_ref : nullptr;
}

const ST *Call_Callee(const INS *call) {
    const ND *tree = call ? call->INS_AST : nullptr;
    const ND *callee = (tree && tree->ND_op == TO_CALL && ND_Kid_Count(tree) > 0) ? ND_Kid(tree, 0) : nullptr;
    return (callee && callee->ND_op == TK_ID) ? static_cast<const ST *>(callee->ND_val) : nullptr;
}

bool Call_Touches_No_Memory(const INS *call) {
    const ST *sym = Call_Callee(call);
    return sym && (sym->ST_flags & (1u << 11));
}
