// The ELF32 relocatable object of a vxcasm run, written through the ELF writer: the string and
// symbol tables, one section (and section symbol) per emitted assembler section, the contents
// that pass 2 sends, the relocation sections and the symbol order of the object. When no
// object is wanted nothing was begun and every operation does nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

void object_output_reset();
bool obj_active();

// After the section layout, before pass 2.
void obj_begin(FILE *file, bool little_endian);
// Bytes of an assembler section at its output position; with null bytes, pads the section to
// its size (zeros to a word boundary, then the fill word in code sections).
void obj_section_data(const uint8_t *bytes, uint32_t count, int section, bool zero_fill);
// .ORG in pass 2: the section's output position moves without writing.
void obj_skip(int section, uint32_t count, bool backwards);
// One RELA entry against the section whose section symbol has index `target_symbol`.
void obj_add_reloc(uint32_t target_symbol, uint32_t offset, uint32_t symbol, int type,
                   uint32_t addend);
// Writes the symbols, pads the sections and writes the file.
void obj_finish();

// A negative writer result becomes a fatal message 800..809; others are ignored.
void elf_check(long code);
// The decimal digits of `number` into `buffer` (no terminator); the digit count.
int utoa_dec(uint32_t number, char *buffer);

// True for the names the code generator gives its own labels, which stay out of the object
// unless flag K is on.
bool is_compiler_label(const char *name);

// The file symbol's name when .FILE gave one (else the source name).
extern std::string obj_file_name;
