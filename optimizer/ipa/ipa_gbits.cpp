// Numbering of global objects (GBITs): one number per name, offset and length. The table is keyed by
// the interned name's address; a bucket holds name groups, a group one entry per distinct byte range
// of that name, so that every reader of the numbers (the global vectors, the per-call matching) can
// find all ranges of one object from its name alone.
#include "optimizer/ipa/ipa_data.h"

#include <cstdint>

#include "core/diag/diag.h"

namespace ipa_gbits_impl {

constexpr uintptr_t GBIT_BUCKETS = 10009;

IPA_GBIT_ENTRY *&bucket_of(const char *name) {
    if (!Ipa_Run.gbit_buckets)
        Ipa_Run.gbit_buckets =
            static_cast<IPA_GBIT_ENTRY **>(ipa_alloc(GBIT_BUCKETS * sizeof(IPA_GBIT_ENTRY *)));
    return Ipa_Run.gbit_buckets[reinterpret_cast<uintptr_t>(name) % GBIT_BUCKETS];
}

bool is_global_kind(const IPA_IU *iu) {
    uint16_t k = iu->kind & IU_KIND_MASK;
    return k == IU_GLOBAL || k == IU_STATIC || k == IU_SAVED;
}

}  // namespace ipa_gbits_impl

using namespace ipa_gbits_impl;

IPA_GBIT_ENTRY *ipa_gbit_group(const char *name) {
    if (!Ipa_Run.gbit_buckets) return nullptr;
    for (IPA_GBIT_ENTRY *g = bucket_of(name); g; g = g->next_group)
        if (g->iu->name == name) return g;
    return nullptr;
}

void assign_gbit(IPA_IU *iu) {
    IPA_GBIT_ENTRY *group = ipa_gbit_group(iu->name);
    IPA_GBIT_ENTRY *last = nullptr;
    for (IPA_GBIT_ENTRY *e = group; e; e = e->next) {
        if (e->iu->offset == iu->offset && e->iu->length == iu->length) {
            iu->gbit = e->iu->gbit;
            return;
        }
        last = e;
    }
    auto *entry = static_cast<IPA_GBIT_ENTRY *>(ipa_alloc(sizeof(IPA_GBIT_ENTRY)));
    entry->iu = iu;
    iu->gbit = ++Ipa_Run.gbit_count;
    if (group) {
        // A further range of a known object: it is as reachable through pointers as the object is
        // (never less than the IU says itself, which would lose an effect).
        iu->flags |= group->iu->flags & IU_EXPOSED;
        last->next = entry;
    } else {
        IPA_GBIT_ENTRY *&bucket = bucket_of(iu->name);
        entry->next_group = bucket;
        bucket = entry;
    }
}

void make_com_units() {
    for (IPA_PROC *p = Ipa_Run.file ? Ipa_Run.file->procs : nullptr; p; p = p->file_next)
        for (int32_t i = 0; i < p->iu_count; i++)
            if (is_global_kind(&p->ius[i])) assign_gbit(&p->ius[i]);

    // Everything reachable through a pointer, as one object of its own.
    auto *pseudo = static_cast<IPA_IU *>(ipa_alloc(sizeof(IPA_IU)));
    pseudo->name = ipa_intern_name(".DUMMY%PTR_ST.");
    pseudo->kind = IU_GLOBAL;
    pseudo->offset = 0;
    pseudo->length = -1;
    pseudo->flags = IU_MOD | IU_REF | IU_GMOD | IU_GREF | IU_EXPOSED;
    pseudo->global_num = Ipa_Run.global_iu_count++;
    assign_gbit(pseudo);
    Ipa_Run.ptr_pseudo = pseudo;
}
