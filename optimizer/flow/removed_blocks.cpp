// The chain of removed blocks.
#include "optimizer/flow/removed_blocks.h"

BB *Dead_BBs = nullptr;
