// The IR builder's state that a new block records when it is started: the guarded-region
// flag, the two block flags of the builder and its try-block word.
#pragma once
#include <cstdint>

#include "core/support/word_stack.h"

extern int32_t Irb_Guarded_Region;  // copied into BB_moreflag bit 9
extern int32_t Irb_Block_Flag5;     // copied into BB_moreflag bit 5
extern int32_t Irb_Block_Flag7;     // copied into BB_moreflag bit 7
extern int32_t Irb_Try_Block;       // copied into BB_tb

// The builder's three block stacks of selections: true targets, false targets, join blocks.
// Main initialises them for every compiled unit.
extern WORD_STACK Irb_True_Stack, Irb_False_Stack, Irb_Join_Stack;
