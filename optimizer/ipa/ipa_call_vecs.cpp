// Per-call MOD and REF vectors over the calling procedure's IUs: what the callee, and everything it
// calls, may modify or reference of what the caller can see. Globals are matched through the GBITs
// of their name group whose ranges meet the IU's; objects passed as actuals through the callee's
// formals; whatever is reachable through pointers through the pointer pseudo-global.
#include "optimizer/ipa/ipa_data.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/diag/diag.h"

namespace ipa_call_vecs_impl {

// Separate bits, so one byte can carry either effect, both or none, and effects from several
// sources can be ORed together.
constexpr uint8_t MOD = 1, REF = 2;

// The mask matters: traverse_beta sets IU_VISITED in the same word, and an unmasked comparison
// would miss such an IU.
bool is_global_kind(const IPA_IU *iu) {
    uint16_t k = iu->kind & IU_KIND_MASK;
    return k == IU_GLOBAL || k == IU_STATIC || k == IU_SAVED;
}

void mark(const IPA_CALL *call, int32_t i, uint8_t what) {
    if (what & MOD) ipa_set_bit(call->mod, i);
    if (what & REF) ipa_set_bit(call->ref, i);
}

// The bit number is the IU's position in the caller's array, so an actual pointing into another
// procedure's array must stop here rather than set a wrong bit.
int32_t index_in(const IPA_PROC *p, const IPA_IU *iu) {
    ptrdiff_t i = iu - p->ius;
    if (i < 0 || i >= p->iu_count) VX_INTERNAL_ERROR("IU %s is not one of %s", iu->name, p->name);
    return int32_t(i);
}

// What the defined callee's global vectors say of the caller's global IU.
uint8_t global_effect(const IPA_IU *iu, const IPA_PROC *callee) {
    IPA_GBIT_ENTRY *group = ipa_gbit_group(iu->name);
    if (!group) {
        fflush(stdout);
        printf("NULL when searching for %s\n", iu->name);
        fflush(stdout);
        Ipa_Stop();
    }
    uint8_t what = 0;
    for (IPA_GBIT_ENTRY *e = group; e; e = e->next) {
        // A name group has one entry per range. An IU at offset 4 with length 4 meets the entry
        // for bytes 0 to 8, but not one that starts at 8.
        if (!ipa_ranges_overlap(e->iu->offset, e->iu->length, iu->offset, iu->length)) continue;
        if (ipa_bit(callee->gmod, e->iu->gbit)) what |= MOD;
        if (ipa_bit(callee->gref, e->iu->gbit)) what |= REF;
    }
    return what;
}

void fill_call(IPA_PROC *caller, IPA_CALL *call, bool language_1) {
    IPA_PROC *callee = call->callee;
    // A callee without global vectors is handled like an undefined one, so compute_glob_vectors
    // has to run before this step.
    bool defined = callee && (callee->flags & PROC_DEFINED) && callee->gmod;
    uint8_t through_pointer = 0;
    if (defined && Ipa_Run.ptr_pseudo) {
        if (ipa_bit(callee->gmod, Ipa_Run.ptr_pseudo->gbit)) through_pointer |= MOD;
        if (ipa_bit(callee->gref, Ipa_Run.ptr_pseudo->gbit)) through_pointer |= REF;
    }
    for (int32_t i = 0; i < caller->iu_count; i++) {
        const IPA_IU *iu = &caller->ius[i];
        // These get both effects whatever is known of the callee.
        if (strncmp(iu->name, "ACT%", 4) == 0 || (iu->kind & IU_KIND_MASK) == IU_FORMAL) {
            mark(call, i, MOD | REF);
        } else if (!defined) {
            if ((iu->flags & IU_EXPOSED) || is_global_kind(iu)) mark(call, i, MOD | REF);
        } else {
            // An exposed global can be reached both by name and through a pointer, so the two
            // effects are ORed.
            uint8_t what = (iu->flags & IU_EXPOSED) ? through_pointer : 0;
            if (is_global_kind(iu)) what |= global_effect(iu, callee);
            mark(call, i, what);
        }
    }
    if (!defined) {
        for (int32_t k = 0; k < call->actual_count; k++)
            for (IPA_IU *a = call->actuals[k].iu; a; a = a->next_part) mark(call, index_in(caller, a), MOD | REF);
        return;
    }
    int32_t both = std::min(callee->formal_count, call->actual_count);
    for (int32_t k = 0; k < both; k++) {
        const IPA_ACTUAL *actual = &call->actuals[k];
        IPA_IU *formal = callee->formals[k];
        if (!actual->iu || !formal) continue;
        for (IPA_IU *a = actual->iu; a; a = a->next_part) {
            int32_t i = index_in(caller, a);
            // For other languages the formal's flags are not consulted: each part of the passed
            // object counts as modified and referenced.
            if (!language_1) {
                mark(call, i, MOD | REF);
                continue;
            }
            // Formal offsets are relative to where the actual starts. With an actual at offset 8,
            // a formal part at 4 of length 4 covers bytes 12 to 16, so the caller's part at 12 is
            // marked and one at 8 of length 4 is not.
            for (const IPA_IU *f = formal; f; f = f->next_part) {
                bool meets = actual->length < 0 || a->length < 0 || f->length < 0 ||
                             ipa_ranges_overlap(int64_t(actual->offset) + f->offset, f->length, a->offset, a->length);
                if (!meets) continue;
                // These flags already include what the callee's own callees do to the formal,
                // since traverse_beta merged them along the beta graph.
                mark(call, i, uint8_t(((f->flags & IU_MOD) ? MOD : 0) | ((f->flags & IU_REF) ? REF : 0)));
            }
        }
    }
}

}  // namespace ipa_call_vecs_impl

using namespace ipa_call_vecs_impl;

void make_call_vectors() {
    bool language_1 = Ipa_Run.language == 1;
    for (IPA_PROC *p = Ipa_Run.file ? Ipa_Run.file->procs : nullptr; p; p = p->file_next) {
        // One bit per IU of the caller: 32 IUs take 32 / 32 + 1 = 2 words, 8 bytes.
        size_t bytes = size_t(ipa_vec_words(p->iu_count)) * 4;
        for (int32_t c = 0; c < p->call_count; c++) {
            IPA_CALL *call = &p->calls[c];
            call->mod = static_cast<uint32_t *>(ipa_alloc(bytes));
            call->ref = static_cast<uint32_t *>(ipa_alloc(bytes));
            fill_call(p, call, language_1);
        }
    }
}
