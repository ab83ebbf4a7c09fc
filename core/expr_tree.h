// Expression trees: structural comparison and the tree printer that the instruction dumps use.
#pragma once
#include <cstdint>
#include <cstdio>

struct ND;

// 1 when the two trees are equal.
int32_t Same_Tree(const ND *a, const ND *b);
// Writes the tree after an instruction line of a dump.
void fPrint_Tree(FILE *stream, const ND *tree);
