// The literal hash: constant symbols interned by their value bytes, so that equal constants are
// one symbol. Chains 1..1013 are chosen by the byte sum; chain 0 holds what the IR file put there.
#include <cstring>

#include "core/support/memory.h"
#include "core/ir/symtab.h"

ST *Literal_Hash[LIT_HASH_SIZE];
int32_t Lit_Lookups = 0, Lit_Probes = 0, Lit_Made = 0;

int32_t Literal_Bucket(const uint8_t *bytes, int32_t n) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < n; i++) sum += bytes[i];
    return int32_t(sum % 1013u) + 1;
}

ST *Find_Literal_Sym(const uint8_t *bytes, int32_t n, TY *ty) {
    Lit_Lookups++;
    int32_t h = Literal_Bucket(bytes, n);
    for (ST *s = Literal_Hash[h]; s; s = s->ST_lit_next) {
        if (s->STC_csz == n && memcmp(s->ST_name, bytes, size_t(n)) == 0) return s;
        Lit_Probes++;
    }
    Lit_Made++;
    ST *s = static_cast<ST *>(perm_alloc(sizeof(ST)));
    char *copy = static_cast<char *>(perm_alloc(size_t(n) + 1));
    memcpy(copy, bytes, size_t(n));
    s->ST_moreflags = CLASS_CONST;
    s->ST_flags = 1u << 18;
    s->ST_type = ty;
    s->STC_csz = n;
    s->ST_name = copy;
    s->ST_lit_next = Literal_Hash[h];
    Literal_Hash[h] = s;
    return s;
}

void Literal_Hash_Reset() {
    memset(Literal_Hash, 0, sizeof Literal_Hash);
    Lit_Lookups = Lit_Probes = Lit_Made = 0;
}
