// Symbols of the assembly. Until the symbol table proper exists this holds only what labels
// need: a label is defined in the current section at the current location, a second
// definition is error 553, and labels alone on a line wait for the next statement's location.
#pragma once

#include <cstdint>
#include <string>

struct asm_symbol {
    std::string name;
    int section = 0;  // 0: absolute
    uint32_t value = 0;
    bool defined = false;
};

void symbols_reset();
asm_symbol *find_symbol(const std::string &name);
// 0, or message code 53 for a name defined before.
int define_label(const std::string &name, bool alone_on_line);
// Labels that stood alone on earlier lines take the current location.
void bind_pending_labels();
// ._PPC_EMB_procflags: false when a symbol of that name exists already.
bool define_procflags_symbol(uint32_t value);
void set_procflags_value(uint32_t value);
