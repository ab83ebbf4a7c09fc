// Target answers about literal texts. A literal that names the frame-length symbol is deferred:
// its value is known only when the unit's frame is final.
#include "core/md/targ_literals.h"

#include <cstring>

#include "core/ir/symtab.h"

int32_t Is_Deferred_Literal_Text(const char *text) {
    if (!text || !Frame_Len_Sym || !Frame_Len_Sym->ST_name || !Frame_Len_Sym->ST_name[0]) return 0;
    return strstr(text, Frame_Len_Sym->ST_name) ? 1 : 0;
}
