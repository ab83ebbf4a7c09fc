// The least of the section table: ".text" as section 1 with its location counter. The section
// directives add the others behind these same entry points.
#include "assembler/sections.h"

static std::vector<asm_section> sections;
// This is an index into the vector, not a section number: the predefined section sits at index 0
// but has number 1.
static int current = 0;

void sections_reset() {
    sections.clear();
    current = 0;
}

void create_predefined_sections() {
    sections.clear();
    asm_section text;
    text.name = ".text";
    text.number = 1;
    text.type = SECTION_TYPE_TEXT;
    sections.push_back(text);
    current = 0;
}

asm_section &current_section() {
    // Filling the table on first use keeps the index below valid after sections_reset. The
    // returned reference goes stale once the vector is cleared or grows.
    if (sections.empty()) create_predefined_sections();
    return sections[current];
}

asm_section *section_by_number(int number) {
    for (asm_section &s : sections)
        if (s.number == number) return &s;
    return nullptr;
}

void set_current_section(int number, uint32_t location) {
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].number == number) {
            current = static_cast<int>(i);
            // An unknown number leaves everything unchanged. Moving the counter here does not
            // touch highest, so a forward move needs its own raise_highest.
            sections[i].location = location;
        }
}

bool section_takes_code(const asm_section &section) {
    return section.type != SECTION_TYPE_NO_CONTENTS;
}

bool section_has_contents(const asm_section &section) {
    return section.type != SECTION_TYPE_NO_CONTENTS;
}

void raise_highest(asm_section &section) {
    if (section.location > section.highest) section.highest = section.location;
}
