// What the floating expansion's files share: the unit's conversion temporary with its six access
// templates, and the block's cached constant TNs by slot.
#pragma once
#include <cstdint>

struct CGINS;
struct TN;

// The access templates, numbered as they are made: the doubleword load, the loads of the least
// and of the most significant word, the doubleword store and the stores of the two words.
enum : int32_t {
    CONV_LOAD_DOUBLE = 1, CONV_LOAD_LOW = 2, CONV_LOAD_HIGH = 3,
    CONV_STORE_DOUBLE = 4, CONV_STORE_LOW = 5, CONV_STORE_HIGH = 6,
};

// Makes the temporary and its templates when the unit has none yet; the macro is the origin
// of the templates.
void Ensure_Conversion_Temp(const CGINS *macro);
// Appends a copy of template k for the macro: a store gets the given stored value, a load keeps
// the template's result (its class word, when given, is set on it). Returns the copy.
CGINS *Append_Conversion_Access(const CGINS *macro, int32_t k, TN *stored, uint32_t class_word = 0);
// Template k itself (tests read its operands and results), or null before the temporary exists.
const CGINS *Conversion_Template(int32_t k);

// Slots of the block's cached value TNs.
enum : int32_t { VALUE_SLOT_SIGNED = 0, VALUE_SLOT_UNSIGNED = 1, VALUE_SLOT_ZERO = 2 };
// The value of the double constant in a TN, through the block's cache: the TN cached for the
// same constant, or one built now and cached in the slot.
TN *Double_Constant_TN(int32_t slot, double value);
