// The pieces of the XML object description (object format 7) that are not element texts: the
// debug installer that keeps the empty hook set, the closing of the description, and the hooks
// that a complete XML writer would fill, which write nothing here.
#pragma once
#include <cstdint>
#include <cstdio>

struct ST;

// The debug installer for the XML format: the table keeps the empty set.
void Dbg_Init_Noop();
// Closes the description: " <options/>" and "</object>".
void Emit_Object_End(FILE *stream);

void Init_Hook_Noop(FILE *stream, const char *source_name);
void Xml_Extern_Hook(FILE *stream, ST *symbol);
void Xml_Routine_Hook(ST *routine, int32_t estimated_size);
void Xml_Routine_End_Hook();
void Xml_Epilogue_Hook();
void Xml_Scope_Hook(int32_t scope, int32_t offset, int32_t line);
void Xml_Asm_Begin_Hook();
void Xml_Asm_End_Hook();
