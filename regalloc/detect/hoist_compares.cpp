// Condition-register fields for hoisted compares. The table is looked up at every unit, as the
// register table's rows may be set up per unit; the hoisting itself is not built yet.
#include "regalloc/detect/hoist_compares.h"

#include "regalloc/shared/regset.h"

int32_t CR_Field_Rows[8];

void Cache_CR_Fields() {
    static const char *const names[8] = {"c0", "c1", "c6", "c7", "c4", "c2", "c3", "c5"};
    for (int32_t i = 0; i < 8; i++) CR_Field_Rows[i] = find_cr_named(names[i]);
}

int32_t Hoist_Compares() { return 0; }
