// Growable stacks of words in the per-unit arena: pushing onto a full stack doubles it.
#pragma once
#include <cstdint>

struct WORD_STACK {
    int32_t top;        // index of the top word, -1 when empty
    int32_t capacity;
    intptr_t *words;
};

// Also refreshes the line-number dump switch (trace kind 1, bit 0x80).
void Word_Stack_Init(WORD_STACK *stack, int32_t capacity);
// Returns the new top index.
int32_t Word_Stack_Push(WORD_STACK *stack, intptr_t word);
intptr_t Word_Stack_Pop(WORD_STACK *stack);
intptr_t Word_Stack_Top(const WORD_STACK *stack);
void Word_Stack_Set_Top(WORD_STACK *stack, intptr_t word);
void Word_Stack_Swap_Tops(WORD_STACK *a, WORD_STACK *b);

// The line-number dump switch that instruction lines of OP_LINENO read.
extern int32_t Lineno_Dump_Switch;
