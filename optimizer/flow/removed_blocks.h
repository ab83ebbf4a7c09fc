// The blocks that the flow-graph clean-up and the block-list builder take out of a unit: one
// chain, emptied by the unit loop before each unit's clean-up, listed by the block dump as dead
// blocks and appended behind the unit by code generation, so that a label that is still
// referenced stays defined.
#pragma once

struct BB;

extern BB *Dead_BBs;  // linked by BB_next, the most recently removed first
