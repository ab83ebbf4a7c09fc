// Control assignments of vxcgen: the "-X" language (names, numbers, lists with '+' and '-',
// qualifiers after ':', the groups O and F, "+=" and "-="), the store rules with their
// messages, the '%' expansions of values, and the settlement after the IR file's block.
#pragma once
#include <cstdint>

struct CTRL_VAL;

// Assignment modes, a bit set.
enum : int32_t {
    CTRL_MODE_FIXED = 1,  // the controls so set become fixed (-XX)
    CTRL_MODE_GROUP = 2,  // the assignment comes from a group expansion
    CTRL_MODE_XY = 4,     // -XY
};

// Parses and stores one or more assignments; returns 0, or 1 after a syntax error (the
// assignments completed before it stay stored).
int32_t Parse_Control_Assignment(const char *text, int32_t mode);
// Checks and stores one assignment; returns 0, or 1 after an error.
int32_t store_ctrl(const char *name, CTRL_VAL *values, int32_t mode);
// A new list with "%file" items read and '%' references to controls replaced.
CTRL_VAL *Expand_Control_Values(CTRL_VAL *values);
// The derivations after the IR file's control block (profile files, kap, message hooks).
void Settle_Controls();

// Reads the IR file's control block right after the magic and flags words.
void Read_IR_Controls(int32_t names_wanted);
// Reads one unit's control changes, up to the end mark -44.
void Read_Incremental_Controls(int32_t names_wanted);
