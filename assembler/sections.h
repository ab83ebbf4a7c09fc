// Sections of the assembly: number, name, location counter and highest location. Until the
// section directives exist there is one predefined section, ".text", always current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int SECTION_TYPE_TEXT = 1;
constexpr int SECTION_TYPE_NO_CONTENTS = 4;  // BSS-like: no bytes are stored

struct asm_section {
    std::string name;
    int number = 0;
    int type = SECTION_TYPE_TEXT;
    uint32_t location = 0;
    uint32_t highest = 0;
    bool used = false;
};

void sections_reset();
void create_predefined_sections();
asm_section &current_section();
asm_section *section_by_number(int number);
void set_current_section(int number, uint32_t location);
bool section_takes_code(const asm_section &section);
bool section_has_contents(const asm_section &section);
void raise_highest(asm_section &section);
