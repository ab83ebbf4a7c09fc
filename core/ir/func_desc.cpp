// Function descriptors and TOC entries of the AIX-style formats. The records are kept for
// every format as name lists; their directives are written only while the TOC flag holds,
// which configuration clears before any output is written.
#include <cstring>

#include "core/run/configure.h"
#include "core/support/memory.h"

FUNC_DESC *Func_Descs = nullptr;
TOC_REC *TOC_Recs = nullptr;

FUNC_DESC *Note_Func_Desc(const char *name, int32_t global, int32_t emit_here) {
    FUNC_DESC *d = Func_Descs;
    while (d && strcmp(d->name, name) != 0) d = d->next;
    if (!d) {
        d = static_cast<FUNC_DESC *>(perm_alloc(sizeof(FUNC_DESC)));
        d->name = perm_strdup(name);
        d->next = Func_Descs;
        Func_Descs = d;
    }
    if (global) d->flags |= 2;
    if (emit_here) d->flags |= 1;
    return d;
}

void Add_TOC(const char *name, int32_t flags) {
    for (TOC_REC *t = TOC_Recs; t; t = t->next)
        if (strcmp(t->name, name) == 0) return;
    TOC_REC *t = static_cast<TOC_REC *>(perm_alloc(sizeof(TOC_REC)));
    t->name = perm_strdup(name);
    t->flags = flags;
    t->next = TOC_Recs;
    TOC_Recs = t;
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
