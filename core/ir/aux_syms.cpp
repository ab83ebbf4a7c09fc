// Auxiliary symbols and types: the state that restarts with every unit.
#include "core/ir/aux_syms.h"

#include <cstdio>
#include <cstring>

#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"

// Keeps the per-unit counter and the head of the made-type list, and builds numbered variables;
// the counter rises before it is printed, so after a reset ".spill%04d" first gives ".spill0001".
int32_t Aux_Counter = 0;
AUX_TYPE_CELL *Aux_Made_Types = nullptr;

void Aux_Reset() {
    Aux_Counter = 0;
    Aux_Made_Types = nullptr;
}

ST *Aux_New_Var(const char *format, TY *type) {
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    memset(s, 0, sizeof(ST));
    ++Aux_Counter;
    char name[32];
    snprintf(name, sizeof name, format, int(Aux_Counter));
    s->ST_name = save_str(name);
    s->ST_type = type;
    s->ST_moreflags = CLASS_VAR;
    return s;
}
