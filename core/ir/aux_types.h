// Types and plain symbols that the code generator makes itself: pointer and function types of
// existing types (made once per unit and found among the front end's types first), copies of
// types, the type of the few operators that only back-end code builds, and small text helpers.
#pragma once
#include <cstdint>

struct ND;
struct ST;
struct TY;

// A new zeroed permanent TY whose last word is the argument, kept on the list of made types.
TY *Aux_New_Type(int32_t last_word);
// The pointer type to the type: a front-end or earlier back-end one when one matches.
TY *Aux_Pointer_Type(TY *type);
// A function type whose result is the type, found or made like the pointer types.
TY *Aux_Function_Type(TY *type);
// A new zeroed permanent symbol of class VAR.
ST *Aux_New_ST();
// A permanent block: three header words (word 2 = n), then n three-word entries from source.
intptr_t *Aux_Copy_Array12(int32_t n, const intptr_t *source);
// The type of TK_CHAR_LIT, TO_SUBSTR, TO_COMMA and OP_UCOPY; any other operator stops the run.
TY *Aux_Tree_Type(const ND *node);
// "%x" of the number in one of four rotating buffers; an empty text for 0.
const char *Hex_Text(uint32_t number);
// No target-specific constant folding: always 0.
int32_t Aux_Fold_Hook(intptr_t a, intptr_t b, intptr_t c, intptr_t d);
