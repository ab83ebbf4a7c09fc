// Relocation choice: the field kinds of data words and instruction fields, the operator table
// (HA/HI/LO, the small-data and section operators) and the handing of the chosen relocations
// to the object output. Works on evaluated item lists whose shapes the reductions recognise.
#pragma once

#include "assembler/expr/expressions.h"

#include <cstdint>

enum { FIELD_WORD32 = 1, FIELD_BRANCH26 = 2, FIELD_BRANCH14 = 3, FIELD_HALF16 = 4 };
enum { HINT_NONE = 0, HINT_TAKEN = 1, HINT_NOT_TAKEN = 2 };

// PowerPC ELF relocation types (the Embedded ABI ones from 101).
enum {
    R_PPC_NONE = 0, R_PPC_ADDR32 = 1, R_PPC_ADDR24 = 2, R_PPC_ADDR16 = 3, R_PPC_ADDR16_LO = 4,
    R_PPC_ADDR16_HI = 5, R_PPC_ADDR16_HA = 6, R_PPC_ADDR14 = 7, R_PPC_ADDR14_BRTAKEN = 8,
    R_PPC_ADDR14_BRNTAKEN = 9, R_PPC_REL24 = 10, R_PPC_REL14 = 11, R_PPC_REL14_BRTAKEN = 12,
    R_PPC_REL14_BRNTAKEN = 13, R_PPC_SDAREL16 = 32, R_PPC_EMB_NADDR32 = 101,
    R_PPC_EMB_NADDR16 = 102, R_PPC_EMB_NADDR16_LO = 103, R_PPC_EMB_NADDR16_HI = 104,
    R_PPC_EMB_NADDR16_HA = 105, R_PPC_EMB_SDAI16 = 106, R_PPC_EMB_SDA2I16 = 107,
    R_PPC_EMB_SDA2REL = 108, R_PPC_EMB_SDA21 = 109, R_PPC_EMB_RELSEC16 = 111,
    R_PPC_EMB_RELST_LO = 112, R_PPC_EMB_RELST_HI = 113, R_PPC_EMB_RELST_HA = 114,
    R_PPC_EMB_RELSDA = 116,
};

struct RelocField {
    int kind = FIELD_WORD32;
    bool relative = false;     // the target is relative to the field's own address
    int hint = HINT_NONE;      // "+" / "-" suffix of a conditional branch
    bool low_half = false;     // a 16-bit field that is the low half of its word
    bool negate = false;       // the operand is the negation of the written value
    bool sda_allowed = false;  // the instruction's description allows SDA operators
};

// The symbol-table index for one term, or 0 with message 503 pending in `code`. Also sets
// reloc_refers_local for the listing line.
uint32_t item_section(const expr_item &item, int &code);
extern bool reloc_refers_local;

// Chooses and adds the relocation(s) of the field at `offset` in the current section. Returns
// 0 or a message code; `field_value` gets what the caller writes into the field itself (the
// addend, or 0 after an operator). Nothing happens when the current section is not written.
int choose_reloc(expr_item *list, uint32_t offset, const RelocField &field, uint32_t &field_value);
