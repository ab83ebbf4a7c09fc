// Section directives for the kinds of data, chosen by the segment's base symbol first and by
// the segment number for the segments that have their own sections.
#include "codegen/output/section_names.h"

#include "core/run/configure.h"
#include "core/ir/frame_segments.h"
#include "core/support/text_helpers.h"

const char *Get_Section_Name(int32_t kind) {
    SEG_SYM_VAR seg_sym = kind >= 1 && kind <= FRAME_SEG_COUNT ? Frame_Segs[kind].base_var : SSV_NONE;
    if (seg_sym == SSV_RDATA) return Object_Format == OFORM_QXV ? Data_Section_Dir : Rdata_Section_Dir;
    if (seg_sym == SSV_DATA) return Data_Section_Dir;
    switch (kind) {
    case 9: return String_Section_Dir;
    case 10:
    case 11: return Const_Section_Dir;
    case 12: return Sdata_Section_Dir;
    case 13: return Sdata2_Section_Dir;
    default: return Data_Section_Dir;
    }
}

const char *Make_Sect_Directive(const char *name, const char *suffix) {
    return perm_sprintf("%s%s%s", Object_Format == OFORM_QXV ? ".sect\t" : "", name, suffix);
}

void Emit_Data_Section_Line(FILE *stream) {
    if (Object_Format == OFORM_XML) return;
    fprintf(stream, "\t%s\n", Get_Section_Name(7));
}
