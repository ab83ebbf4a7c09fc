// The least of the symbol table: labels with the duplicate check and pending-label binding, and
// the processor-flags symbol. The symbol issue replaces the store behind these entry points.
#include "assembler/symbols.h"

#include "assembler/sections.h"

#include <map>
#include <vector>

// Keeps labels by name in a map and gives each the section and location current at its definition,
// while names in pending wait for bind_pending_labels to refresh that location.
static std::map<std::string, asm_symbol> symbols;
static std::vector<std::string> pending;
static const char PROCFLAGS_NAME[] = "._PPC_EMB_procflags";

void symbols_reset() {
    symbols.clear();
    pending.clear();
}

asm_symbol *find_symbol(const std::string &name) {
    auto it = symbols.find(name);
    return it == symbols.end() ? nullptr : &it->second;
}

int define_label(const std::string &name, bool alone_on_line) {
    asm_symbol &s = symbols[name];
    // The lookup above has already entered an unknown name, so the defined flag, not presence in
    // the map, tells a duplicate.
    if (s.defined) return 53;
    asm_section &sec = current_section();
    s.name = name;
    s.section = sec.number;
    s.value = sec.location;
    s.defined = true;
    if (alone_on_line) pending.push_back(name);
    return 0;
}

void bind_pending_labels() {
    asm_section &sec = current_section();
    for (const std::string &name : pending) {
        asm_symbol &s = symbols[name];
        // A label stays at its old location if the section has changed since it was defined.
        if (s.section == sec.number) s.value = sec.location;
    }
    pending.clear();
}

bool define_procflags_symbol(uint32_t value) {
    if (find_symbol(PROCFLAGS_NAME)) return false;
    asm_symbol &s = symbols[PROCFLAGS_NAME];
    s.name = PROCFLAGS_NAME;
    s.section = 0;
    s.value = value;
    s.defined = true;
    return true;
}

void set_procflags_value(uint32_t value) {
    asm_symbol *s = find_symbol(PROCFLAGS_NAME);
    // A label of the same name that lies in a section keeps its address.
    if (s && s->section == 0) s->value = value;
}
