// Function descriptors and TOC entries of the AIX-style formats. The records are kept for
// every format as name lists; their directives are written only while the TOC flag holds,
// which configuration clears before any output is written.
#include <string_view>
#include <unordered_map>

#include "core/run/configure.h"
#include "core/support/memory.h"

FUNC_DESC *Func_Descs = nullptr;
TOC_REC *TOC_Recs = nullptr;

namespace {

// Every unit notes its routines: a file of many routines searched its whole list each time. The
// lists only grow at their head; an index beside each is made again from the list whenever the
// head is not the one it last saw (the list was reset or flushed in between).
template <class R> struct NAME_INDEX {
    const R *head = nullptr;
    // Keyed by the records' own names, which live as long as the records.
    std::unordered_map<std::string_view, R *> by_name;

    R *find(R *list, const char *name) {
        if (list != head) {
            by_name.clear();
            // The first of a name from the head is the one a walk of the list finds.
            for (R *r = list; r; r = r->next) by_name.emplace(r->name, r);
            head = list;
        }
        auto it = by_name.find(name);
        return it == by_name.end() ? nullptr : it->second;
    }
    void added(R *r) {
        by_name[r->name] = r;
        head = r;
    }
};

NAME_INDEX<FUNC_DESC> Desc_Index;
NAME_INDEX<TOC_REC> Toc_Index;

}  // namespace

FUNC_DESC *Note_Func_Desc(const char *name, int32_t global, int32_t emit_here) {
    FUNC_DESC *d = Desc_Index.find(Func_Descs, name);
    if (!d) {
        d = static_cast<FUNC_DESC *>(perm_alloc(sizeof(FUNC_DESC)));
        d->name = perm_strdup(name);
        d->next = Func_Descs;
        Func_Descs = d;
        Desc_Index.added(d);
    }
    if (global) d->flags |= 2;
    if (emit_here) d->flags |= 1;
    return d;
}

void Add_TOC(const char *name, int32_t flags) {
    if (Toc_Index.find(TOC_Recs, name)) return;
    TOC_REC *t = static_cast<TOC_REC *>(perm_alloc(sizeof(TOC_REC)));
    t->name = perm_strdup(name);
    t->flags = flags;
    t->next = TOC_Recs;
    TOC_Recs = t;
    Toc_Index.added(t);
}

void EmiT_TOC(FILE *stream, const char *name, int32_t) {
    if (!TOC_Flag) return;
    fprintf(stream, "\t.toc\nT.%s:\t.tc\t%s[TC],%s[DS]\n", name, name, name);
}

void Flush_TOC(FILE *stream) {
    for (TOC_REC *t = TOC_Recs; t; t = t->next) EmiT_TOC(stream, t->name, t->flags);
    TOC_Recs = nullptr;
}

void Emit_Desc_Ref(FILE *stream, const FUNC_DESC *desc, int32_t mode) {
    if (!TOC_Flag || !desc) return;
    const char *name = desc->name[0] == '.' ? desc->name + 1 : desc->name;
    EmiT_TOC(stream, name, mode);
}

void Emit_Func_Descs(FILE *stream, int32_t all) {
    if (!TOC_Flag) return;
    for (const FUNC_DESC *d = Func_Descs; d; d = d->next) {
        if (!all && !(d->flags & 1)) continue;
        const char *name = d->name[0] == '.' ? d->name + 1 : d->name;
        fprintf(stream, "\t.csect\t%s[ds]\n\t.long\t%s,TOC[tc0],0\n", name, d->name);
    }
}
