// Word stacks in the per-unit arena. An empty stack has nothing to pop or read, and asking for
// it is a fault of the caller, reported as an internal error.
#include "core/support/word_stack.h"

#include <cstring>

#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/diag/trace.h"

// Keeps each stack as an index and a word array taken from pu_alloc, so nothing here frees
// storage. Word_Stack_Init has to run before the other calls, since they trust top and capacity.
// Every read or overwrite of a top word first goes through one shared check for emptiness.
int32_t Lineno_Dump_Switch = 0;

namespace {

void need_top(const WORD_STACK *s, const char *who) {
    if (s->top < 0) VX_INTERNAL_ERROR("%s on an empty word stack", who);
}

}  // namespace

void Word_Stack_Init(WORD_STACK *s, int32_t capacity) {
    Lineno_Dump_Switch = Trace_On(1, 0x80);
    if (capacity < 1) capacity = 1;
    s->top = -1;
    s->capacity = capacity;
    s->words = static_cast<intptr_t *>(pu_alloc(sizeof(intptr_t) * size_t(capacity)));
}

int32_t Word_Stack_Push(WORD_STACK *s, intptr_t word) {
    // top + 1 is the number of words held: with capacity 4 and top 3 the stack is full, so 8 words
    // are allocated and 4 copied. The old array is left to the arena, and pointers into it no
    // longer see later changes.
    if (s->top + 1 >= s->capacity) {
        int32_t grown = s->capacity > 0 ? s->capacity * 2 : 1;
        intptr_t *w = static_cast<intptr_t *>(pu_alloc(sizeof(intptr_t) * size_t(grown)));
        if (s->top >= 0) memcpy(w, s->words, sizeof(intptr_t) * size_t(s->top + 1));
        s->words = w;
        s->capacity = grown;
    }
    s->words[++s->top] = word;
    return s->top;
}

intptr_t Word_Stack_Pop(WORD_STACK *s) {
    need_top(s, "Word_Stack_Pop");
    return s->words[s->top--];
}

intptr_t Word_Stack_Top(const WORD_STACK *s) {
    need_top(s, "Word_Stack_Top");
    return s->words[s->top];
}

void Word_Stack_Set_Top(WORD_STACK *s, intptr_t word) {
    need_top(s, "Word_Stack_Set_Top");
    s->words[s->top] = word;
}

void Word_Stack_Swap_Tops(WORD_STACK *a, WORD_STACK *b) {
    need_top(a, "Word_Stack_Swap_Tops");
    // Both stacks are checked before either is written.
    need_top(b, "Word_Stack_Swap_Tops");
    intptr_t t = a->words[a->top];
    a->words[a->top] = b->words[b->top];
    b->words[b->top] = t;
}
