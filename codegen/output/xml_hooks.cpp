// The XML object description is incomplete in this system: its opening, per-routine and
// per-symbol hooks write nothing; only the closing is written.
#include "codegen/output/xml_hooks.h"

void Dbg_Init_Noop() {}

void Emit_Object_End(FILE *stream) { fputs(" <options/>\n</object>\n", stream); }

void Init_Hook_Noop(FILE *, const char *) {}
void Xml_Extern_Hook(FILE *, ST *) {}
void Xml_Routine_Hook(ST *, int32_t) {}
void Xml_Routine_End_Hook() {}
void Xml_Epilogue_Hook() {}
void Xml_Scope_Hook(int32_t, int32_t, int32_t) {}
void Xml_Asm_Begin_Hook() {}
void Xml_Asm_End_Hook() {}
