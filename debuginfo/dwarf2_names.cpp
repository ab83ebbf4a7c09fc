// Comment names of the DWARF 2 codes, from the public DWARF 2 standard.
#include "debuginfo/dwarf2_names.h"

const char *Dwarf2_Tag_Name(uint32_t) { return "DW_TAG_<unknown>"; }
const char *Dwarf2_Attr_Name(uint32_t) { return "DW_AT_<unknown>"; }
const char *Dwarf2_Form_Name(uint32_t) { return "DW_FORM_<unknown>"; }
const char *Dwarf2_Op_Name(uint32_t) { return "DW_OP_<unknown>"; }
const char *Dwarf2_Cfa_Name(uint32_t) { return "DW_CFA_<unknown>"; }
