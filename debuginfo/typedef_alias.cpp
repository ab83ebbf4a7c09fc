// Typedef aliases: qualified variants that only rename their type.
#include "debuginfo/typedef_alias.h"

#include "core/ir/symtab.h"
#include "core/ir/type_similar.h"

// Checks the qualifier bits and TY_u, requires Unqualified_Type to yield a different type, then
// returns the type's own string; an empty user name gives null without trying TY_name.
const char *Typedef_Alias_Name(TY *t) {
    if (!t || !(t->TY_qual & TQ_Q2) || (t->TY_qual & (TQ_Q4 | TQ_CONST | TQ_VOLATILE)) || t->TY_u) return nullptr;
    TY *target = Unqualified_Type(t);
    if (!target || target == t) return nullptr;
    const char *name = t->TY_username ? t->TY_username : t->TY_name;
    return name && *name && *name != '%' ? name : nullptr;
}
