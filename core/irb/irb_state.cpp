// The IR builder's block state. The builder does not set it yet, so every block starts outside
// guarded regions and try blocks.
#include "core/irb/irb_state.h"

int32_t Irb_Guarded_Region = 0;
int32_t Irb_Block_Flag5 = 0;
int32_t Irb_Block_Flag7 = 0;
int32_t Irb_Try_Block = 0;
WORD_STACK Irb_True_Stack, Irb_False_Stack, Irb_Join_Stack;
