// Rows of an expansion table as GNU as source: the made instructions of one row printed in
// output mode under a label of its own (its local labels and the branches to them renamed per
// row), and the whole source put through gas-compat and powerpc-linux-gnu-as -mppc.
#pragma once
#include <string>

struct CGINS;

// The source of one row whose instructions start at first (registers already assigned); the
// instructions printed() refuses are left out. Empty when nothing is printed.
std::string Gas_Row_Source(const std::string &name, CGINS *first, bool (*printed)(const CGINS *));
struct Gas_Result {
    int status;         // of GNU as; -1 when gas-compat failed
    std::string text;   // what either wrote
};
// Assembles the source into object (a path); gas-compat first.
Gas_Result Gas_Assemble(const std::string &src, const std::string &dir, const std::string &object);
