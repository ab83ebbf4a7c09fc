// Recognition of the relocatable shapes that an evaluated item list may keep: symbol plus
// addend (sum), addend minus symbol (negated), one term of a section, one small-data symbol,
// and a list ending in a relocation operator. The evaluator calls them in check-only mode to
// validate the operands of HA, HI, LO, the SDA and the section operators.
#pragma once

#include "assembler/expr/expressions.h"

#include <cstdint>

struct ReducedTerm {
    const expr_item *term = nullptr;  // the relocatable term
    uint32_t addend = 0;
    bool negated = false;
    int start = 0;  // index of the first item of the recognised shape
};

// Each looks at the items list[1..end-1] and recognises its shape at the end of them. On
// success without check_only the list is cut before the shape (an end item at `start`).
bool reduce_sum(expr_item *list, int end, bool check_only, ReducedTerm &out);
bool reduce_general(expr_item *list, int end, bool check_only, ReducedTerm &out);
bool reduce_sect(expr_item *list, int end, bool check_only, ReducedTerm &out);
bool reduce_sda_symbol(expr_item *list, int end, bool check_only, ReducedTerm &out);
// Pass 2: an undefined-symbol item makes message 530 with its name pending; returns it or 0.
int reduce_note_symbol(const expr_item &item);
// A list (items 1..end-1) ending in an operator item: 0 when its operand has the operator's
// shape, else the message code (226 for HA/HI/LO, 227 for the others, 3 for SDAADDR/SDA2ADDR).
int reloc_operator(expr_item *list, int end, bool check_only, int &op, ReducedTerm &out);

bool is_relocatable_term(const expr_item &item);
