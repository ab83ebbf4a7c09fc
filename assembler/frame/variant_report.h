// The variant report (flag V, detail with F) and the self-test source generator (flag T=1..4):
// both read the installed mnemonic and register tables and print on standard output.
#pragma once

#include <cstdio>

void variant_report(FILE *out, bool full);
// Modes 1 and 2 test every instruction form (numbers / names), 3 and 4 every register
// (values / names); other modes print nothing.
void variant_selftest(FILE *out, int mode);
// Label number and its used mark live for the run; reset for tests.
void variant_selftest_reset();
