// The chain of removed blocks.
#include "optimizer/removed_blocks.h"

BB *Dead_BBs = nullptr;
