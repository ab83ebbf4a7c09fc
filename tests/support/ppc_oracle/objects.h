// Objects made by the GNU tools for PowerPC: assembly text through powerpc-linux-gnu-as, C text
// through powerpc-linux-gnu-gcc -c, and the section contents of the object as
// powerpc-linux-gnu-objdump -s shows them. Text in, bytes out.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ppc_oracle {

// Section name -> contents. Sections without contents (empty or zero-fill) are absent.
using SECTIONS = std::map<std::string, std::vector<uint8_t>>;

// Assembles the text and reads the object's sections. On failure returns false with the
// assembler's messages in *error.
bool Assemble(const std::string &text, SECTIONS *sections, std::string *error);

// Compiles the C text with -c and the given extra options and reads the object's sections.
bool Compile_C(const std::string &text, const std::vector<std::string> &options, SECTIONS *sections,
               std::string *error);

// The contents shown by objdump -s for an object file.
bool Read_Sections(const std::string &object, SECTIONS *sections, std::string *error);

// Assembles the text and returns the words of its .text section, one per instruction.
bool Instruction_Words(const std::string &text, std::vector<uint32_t> *words, std::string *error);

}  // namespace ppc_oracle
