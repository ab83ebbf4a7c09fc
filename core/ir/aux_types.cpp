// Types and plain symbols made by the code generator.
#include "core/ir/aux_types.h"

#include <cstdio>
#include <cstring>

#include "core/ir/aux_syms.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"

// Makes derived types, plain symbols and small blocks in permanent storage. A request for a
// pointer or function type goes through find_derived first, and only a miss reaches Aux_New_Type,
// which zeroes the type and puts it at the head of Aux_Made_Types. The requesting method then
// fills in kind, size and target, and from then on the search can find the type until Aux_Reset
// empties the list.
TY *Aux_New_Type(int32_t last_word) {
    TY *t = static_cast<TY *>(perm_alloc(sizeof(TY)));
    memset(t, 0, sizeof(TY));
    t->TY_linenum = last_word;
    AUX_TYPE_CELL *cell = static_cast<AUX_TYPE_CELL *>(perm_alloc(sizeof(AUX_TYPE_CELL)));
    cell->type = t;
    cell->next = Aux_Made_Types;
    Aux_Made_Types = cell;
    return t;
}

namespace {

// The type of the given kind whose pointee (pointer) or result (function) matches target.
TY *find_derived(int32_t kind, TY *target) {
    auto matches = [&](TY *t) -> bool {
        if (!t || t->TY_kind != kind) return false;
        // A function type without TY_info is passed over before its result type is asked for.
        TY *inner = kind == KIND_POINTER ? TY_pointed(t) : (t->TY_info ? TY_ret_type(t) : nullptr);
        return inner && Similar_Types(inner, target, 7);
    };
    // Local types have indices N_Local_Types down to 1 and global ones -1 down to -N_Global_Types,
    // so 0 is not looked up; a local match wins over a global one.
    for (int32_t i = N_Local_Types; i >= 1; --i)
        if (Local_TY && matches(TY_From_Index(i))) return TY_From_Index(i);
    for (int32_t i = -1; i >= -N_Global_Types; --i)
        if (Global_TY && matches(TY_From_Index(i))) return TY_From_Index(i);
    for (AUX_TYPE_CELL *c = Aux_Made_Types; c; c = c->next)
        if (matches(c->type)) return c->type;
    return nullptr;
}

}  // namespace

TY *Aux_Pointer_Type(TY *type) {
    if (TY *t = find_derived(KIND_POINTER, type)) return t;
    TY *t = Aux_New_Type(0);
    t->TY_size = 4;
    t->TY_kind = KIND_POINTER;
    t->TY_align = 4;
    // A pointer type keeps its target directly in TY_info, while a function type gets a two-word
    // block there.
    t->TY_info = reinterpret_cast<void **>(type);
    return t;
}

TY *Aux_Function_Type(TY *type) {
    if (TY *t = find_derived(KIND_FUNCTION, type)) return t;
    TY *t = Aux_New_Type(0);
    t->TY_kind = KIND_FUNCTION;
    t->TY_info = static_cast<void **>(perm_alloc(2 * sizeof(void *)));
    t->TY_info[0] = nullptr;
    t->TY_info[1] = nullptr;
    t->TY_align = 0;
    t->TY_size = -1;
    TY_ret_type(t) = type;
    return t;
}

ST *Aux_New_ST() {
    ST *s = static_cast<ST *>(perm_alloc(sizeof(ST)));
    memset(s, 0, sizeof(ST));
    s->ST_moreflags = CLASS_VAR;
    return s;
}

intptr_t *Aux_Copy_Array12(int32_t n, const intptr_t *source) {
    if (n < 0) n = 0;
    // With n = 2 this is 9 words, the entries starting at word 3; a negative n leaves just the
    // header, and a null source leaves the entries zero.
    size_t words = 3 + 3 * size_t(n);
    intptr_t *block = static_cast<intptr_t *>(perm_alloc(words * sizeof(intptr_t)));
    memset(block, 0, words * sizeof(intptr_t));
    block[2] = n;
    if (n && source) memcpy(block + 3, source, 3 * size_t(n) * sizeof(intptr_t));
    return block;
}

TY *Aux_Tree_Type(const ND *node) {
    int32_t op = node->ND_op;
    if (op == TK_CHAR_LIT || op == TO_SUBSTR) return Be_Type_Tbl[BETYPE_I1];
    if (op == TO_COMMA) return Tree_Type(ND_Kid(node, ND_Kid_Count(node) - 1));
    if (op == OP_UCOPY) return Tree_Type(static_cast<const ND *>(node->ND_val));
    VX_INTERNAL_ERROR("%s not yet implemented in Aux_Tree_Type", Op_Name(op));
}

const char *Hex_Text(uint32_t number) {
    static char buffers[4][80];
    // Four nonzero results can be in use at once; the fifth such call overwrites the first.
    static int32_t next = 0;
    if (number == 0) return "";
    char *b = buffers[next];
    next = (next + 1) & 3;
    snprintf(b, 80, "%x", unsigned(number));
    return b;
}

int32_t Aux_Fold_Hook(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
