// Symbol and type walks for the debug writers.
#include "core/ir/debug_walks.h"

#include <cstring>
#include <initializer_list>

#include "core/run/configure.h"
#include "core/ir/frame_segments.h"
#include "core/ir/frame_slots.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/line_map.h"
#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"

namespace {

// Enumerates symbols, types and typedefs and passes those that survive the filters to the caller's
// callbacks. Global entries are read at negative indices from -1 down, local ones at positive
// indices, and typedefs from Typedef_List. Walk_PU_Vars and Next_Debug_Formal share Formal_Cursor,
// so a callback can move the running loop forward. The list of common names outlives a walk, which
// keeps a common block from being reported again in a later routine until Debug_Walks_Reset.
struct NAME_CELL {
    const char *name;
    NAME_CELL *next;
};

NAME_CELL *Common_Names = nullptr;
int32_t Formal_Cursor = 0;

enum : int32_t { LANG_FORTRAN = 1, LANG_ANSI_CXX = 4, LANG_CFRONT_CXX = 5 };
constexpr uint32_t STF_NO_DEBUG = 1u << 15;

bool is_section_sym(const ST *s) {
    const ST *const syms[] = {Data_Sym, Near_Data_Sym, Near_Data2_Sym, Bss_Sym, Rdata_Sym, String_Sym,
                              Const_Sym, Literal_Sym, Stack_Sym, Frame_Sym, Formal_Sym, Frame_Len_Sym};
    // Section variables that are null are skipped, so they cannot match a null argument.
    for (const ST *x : syms)
        if (x && x == s) return true;
    return false;
}

bool is_cxx() { return IR_Language == LANG_ANSI_CXX || IR_Language == LANG_CFRONT_CXX; }
bool written(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }
bool needed(const TY *t) { return (t->TY_flags & TYF_NEEDED) != 0; }
bool struct_or_enum(const TY *t) {
    return t->TY_kind == KIND_STRUCT || (t->TY_kind == KIND_SCALAR && (t->TY_flags & TYF_ENUM));
}
bool plain_scalar(const TY *t) {
    return t->TY_kind == KIND_SCALAR && !(t->TY_flags & TYF_ENUM) && t->TY_fetype != FETYPE_PTRMEM;
}
// Flag bit 2 puts a typedef into the early pass made for C++, and bit 1 marks it as already
// reported.
bool first_nested(const TPDEF *d) { return (d->TPDEF_flags & 2) != 0; }
bool visited(const TPDEF *d) { return (d->TPDEF_flags & 1) != 0; }

}  // namespace

void Walk_Global_Vars(VAR_CALLBACK callback) {
    Init_Static_Prefixes();
    const char *format = Sym_Pattern ? Sym_Pattern : "%s";
    for (int32_t i = -1; i >= -N_Global_Syms; --i) {
        ST *s = ST_From_Index(i);
        if (ST_Class(s) != CLASS_VAR || is_section_sym(s)) continue;
        const char *name = s->ST_name ? s->ST_name : "";
        switch (ST_Sclass(s)) {
        case SC_SAVED:
            // The continue goes to the next symbol, not just out of the switch: a saved variable
            // of an inner scope is left to Walk_Scope_Vars, whose second loop finds it by its
            // scope.
            if (s->ST_scope != 0) continue;
            name = Strip_Static_Name(name);
            break;
        case SC_COMMON: case SC_EXTERN: case SC_STATIC: case SC_DEFINED:
            // With a pattern such as "_%s", the name "_count" is passed on as "count"; an empty
            // name has no character to drop.
            if (format[0] == '_' && name[0]) ++name;
            break;
        default:
            break;
        }
        callback(s, name);
    }
}

void Walk_Scope_Vars(int32_t scope, VAR_CALLBACK callback) {
    Init_Static_Prefixes();
    // For Fortran the scope argument is not consulted: the local symbols are filtered by where
    // they are stored, and the global table is not searched.
    if (IR_Language == LANG_FORTRAN) {
        const ST *seg1 = Frame_Segs[1].base_sym, *seg2 = Frame_Segs[2].base_sym;
        for (int32_t i = 1; i <= N_Local_Syms; ++i) {
            ST *s = ST_From_Index(i);
            if (ST_Class(s) != CLASS_VAR || ST_Sclass(s) == SC_FORMAL || (s->ST_flags & STF_NO_DEBUG) ||
                ST_Placement(s) == PLACE_FRAME)
                continue;
            bool skip = s == Stack_Sym || s == Frame_Sym || s == Frame_Len_Sym;
            for (int32_t g : {1, 2, 8, 9, 10, 11})
                if (Frame_Segs[g].base_sym == s) skip = true;
            if (skip) continue;
            bool saved = ST_Sclass(s) == SC_SAVED;
            // Keeps symbols based on segment 1 or 2, and saved ones that are their own base. The
            // null test comes first because a segment without a base symbol would otherwise match
            // a symbol without a base.
            if (!(s->ST_base && (s->ST_base == seg1 || s->ST_base == seg2 || (saved && s->ST_base == s)))) continue;
            const char *name = s->ST_name ? s->ST_name : "";
            callback(s, saved ? Strip_Static_Name(name) : name);
        }
        return;
    }
    for (int32_t i = 1; i <= N_Local_Syms; ++i) {
        ST *s = ST_From_Index(i);
        int32_t sc = ST_Sclass(s);
        if (ST_Class(s) != CLASS_VAR || (sc != SC_LOCAL && sc != SC_SAVED) || ST_Placement(s) == PLACE_FRAME ||
            (s->ST_flags & STF_NO_DEBUG) || s->ST_scope != scope || !s->ST_base)
            continue;
        const char *name = s->ST_name ? s->ST_name : "";
        callback(s, sc == SC_SAVED ? Strip_Static_Name(name) : name);
    }
    // Saved variables of this scope may also stand in the global table. The XML format prefers a
    // nonempty user name and falls back to the unstripped symbol name; other formats strip the
    // static prefix.
    for (int32_t i = -1; i >= -N_Global_Syms; --i) {
        ST *s = ST_From_Index(i);
        if (ST_Class(s) != CLASS_VAR || ST_Sclass(s) != SC_SAVED || s->ST_scope != scope) continue;
        const char *name = s->ST_name ? s->ST_name : "";
        if (Object_Format == OFORM_XML) callback(s, s->ST_username && s->ST_username[0] ? s->ST_username : name);
        else callback(s, Strip_Static_Name(name));
    }
}

ST *Next_Debug_Formal() {
    // With three formals and the cursor at 0, successive calls return entries 1 and 2 and then
    // null. The loop in Walk_PU_Vars goes on after the last one taken, so those are not reported a
    // second time; a null result leaves the cursor where it was.
    if (Formal_Cursor + 1 >= Num_Debug_Formals) return nullptr;
    return Debug_Formals[++Formal_Cursor];
}

void Walk_PU_Vars(VAR_CALLBACK callback, int32_t with_locals) {
    for (Formal_Cursor = 0; Formal_Cursor < Num_Debug_Formals; ++Formal_Cursor) {
        ST *s = Debug_Formals[Formal_Cursor];
        if (s) callback(s, s->ST_name ? s->ST_name : "");
    }
    if (with_locals) Walk_Scope_Vars(Cur_Pu_Scope, callback);
    for (int32_t i = 1; i <= N_Local_Syms; ++i) {
        ST *s = ST_From_Index(i);
        if (ST_Sclass(s) != SC_COMMON) continue;
        const char *name = s->ST_name ? s->ST_name : "";
        bool seen = false;
        // Common blocks are compared by name, not by symbol, since each routine may have its own
        // symbol for the same block. A missing name counts as the empty one.
        for (NAME_CELL *c = Common_Names; c && !seen; c = c->next) seen = strcmp(c->name, name) == 0;
        if (seen) continue;
        callback(s, name);
        // The cell must last beyond the current routine, as later walks still search this list.
        NAME_CELL *cell = static_cast<NAME_CELL *>(perm_alloc(sizeof(NAME_CELL)));
        cell->name = save_str(name);
        cell->next = Common_Names;
        Common_Names = cell;
    }
}

// For C++ the typedefs with flag bit 2 go out before the types, and the last loop reports the
// remaining ones. The mark set after each typedef callback keeps the two loops from overlapping,
// and it stays set, so a second walk of the same scope reports only unmarked typedefs.
void Walk_Scope_Types(int32_t scope, TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb) {
    if (is_cxx())
        for (TPDEF *d = Typedef_List; d; d = d->TPDEF_next)
            if (d->TPDEF_scope == scope && first_nested(d) && !visited(d)) {
                typedef_cb(d->TPDEF_name, d);
                d->TPDEF_flags |= 1;
            }
    for (int32_t i = -1; i >= -N_Global_Types; --i) {
        TY *t = TY_From_Index(i);
        if (t->TY_scope == scope && !written(t) && struct_or_enum(t)) type_cb(t);
    }
    if (scope != 0)
        for (int32_t i = N_Local_Types; i >= 1; --i) {
            TY *t = TY_From_Index(i);
            if (t->TY_scope == scope && !written(t) && struct_or_enum(t)) type_cb(t);
        }
    for (TPDEF *d = Typedef_List; d; d = d->TPDEF_next)
        if (d->TPDEF_scope == scope && !visited(d)) {
            typedef_cb(d->TPDEF_name, d);
            d->TPDEF_flags |= 1;
        }
}

void Walk_Global_Types(TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb) { Walk_Scope_Types(0, type_cb, typedef_cb); }

void Walk_Cur_Scope_Types(TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb) {
    Walk_Scope_Types(Cur_Pu_Scope, type_cb, typedef_cb);
}

// Strips qualifiers and pointers until neither step applies. For a pointer to const int the path
// is pointer, const int, int, and scope 0 gives 1 because int is a plain scalar. For another scope
// the base must belong to it and differ from the type passed in, so an unqualified struct asked
// about directly gives 0.
int32_t Base_Type_In_Scope(TY *type, int32_t scope) {
    TY *base = type;
    // The limit ends the walk if pointer or qualifier links form a cycle; the type reached after
    // 1000 steps is then judged as the base.
    for (int32_t guard = 0; base && guard < 1000; ++guard) {
        if ((base->TY_qual & (TQ_CONST | TQ_VOLATILE)) && base->TY_unq && base->TY_unq != base) base = base->TY_unq;
        else if (base->TY_kind == KIND_POINTER && TY_pointed(base)) base = TY_pointed(base);
        else break;
    }
    if (!base) return 0;
    if (scope == 0) return plain_scalar(base) ? 1 : 0;
    return base != type && base->TY_scope == scope ? 1 : 0;
}

// The type passes overlap: a needed plain scalar of scope 0 satisfies several of them. TQ_WRITTEN
// is read again before each call, so a callback that sets it receives the type once.
void Walk_Scope_Types_Ext(int32_t scope, TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb) {
    if (scope == 0)
        for (int32_t i = -1; i >= -N_Global_Types; --i) {
            TY *t = TY_From_Index(i);
            if (needed(t) && Base_Type_In_Scope(t, 0) && !written(t)) type_cb(t);
        }
    if (is_cxx())
        for (TPDEF *d = Typedef_List; d; d = d->TPDEF_next)
            if (d->TPDEF_scope == scope && first_nested(d) && !visited(d)) typedef_cb(d->TPDEF_name, d);
    for (int32_t i = -1; i >= -N_Global_Types; --i) {
        TY *t = TY_From_Index(i);
        if (t->TY_scope == scope && needed(t) && !written(t) && t->TY_kind != KIND_FUNCTION) type_cb(t);
        if (scope == 0 && !written(t) && needed(t) && plain_scalar(t)) type_cb(t);
    }
    if (scope != 0)
        for (int32_t i = N_Local_Types; i >= 1; --i) {
            TY *t = TY_From_Index(i);
            if (t->TY_scope == scope && !written(t) && struct_or_enum(t)) type_cb(t);
        }
    for (int32_t i = -1; i >= -N_Global_Types; --i) {
        TY *t = TY_From_Index(i);
        if (needed(t) && Base_Type_In_Scope(t, scope) && !written(t)) type_cb(t);
    }
    for (int32_t i = N_Local_Types; i >= 1; --i) {
        TY *t = TY_From_Index(i);
        if (needed(t) && Base_Type_In_Scope(t, scope) && !written(t)) type_cb(t);
    }
    for (TPDEF *d = Typedef_List; d; d = d->TPDEF_next)
        if (d->TPDEF_scope == scope && !visited(d)) typedef_cb(d->TPDEF_name, d);
}

// The cells are only unlinked; after this a common name seen before is reported again.
void Debug_Walks_Reset() {
    Common_Names = nullptr;
    Formal_Cursor = 0;
}
