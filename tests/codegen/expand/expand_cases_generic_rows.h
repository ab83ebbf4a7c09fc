// The rows of the generic-alternative and macro-row table: each row is one IR instruction (or
// one block ending) with operands of given shapes and the machine instructions, worked out by
// hand from the expansion tables, that it must become: opcodes in order, their half and pair
// marks, and their numeric literal operands. Shared by expand_cases_generic and expand_gas.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace expand_rows {

constexpr int32_t ANY_VALUE = INT32_MIN;  // a literal whose value is not fixed (a local label)

struct Want {
    const char *op;                // the machine row's name
    const char *marks;             // "H0".."H3" "L0".."L3" high/low operand, "RH" "RL" result, "P1" "P2" pair
    std::vector<int32_t> values;   // the numeric literal operands in order
};

struct Row {
    const char *what;
    const char *decls;   // unit lines before the blocks: the result TN and anything else
    const char *block1;  // attributes of block 1 after its lines: its ending (default "return=a")
    const char *ins;     // instructions of block 1, separated by ';'
    std::vector<Want> want;
};

// Operands every row may name: a, b, i (r3, r4, r5); c (1 byte, r7), h (2 bytes, r8); the pairs x
// (r7:r8) and y (r9:r10); the singles s, t and doubles d, e in floating registers; Ctr_TN ctr and
// Rp_TN ra; literals k<value> (km<value> negative), kff, kff0000, k12345, k120000 and the address
// ga of g. Blocks B2, B3 and B4 follow block 1, each adds its number to a and returns. The blocks
// return the r3 result TN itself, so that no copy into the result register joins a row's
// instructions.
inline std::string Row_Fixture(const Row &r) {
    std::string f =
        "file \"t.c\"\n"
        "sym f class=func sclass=defined type=I4\n"
        "sym g class=var sclass=extern type=I4\n"
        "unit f\n"
        "  tn sp dedicated=Sp_TN\n"
        "  tn ra dedicated=Rp_TN\n"
        "  tn ctr dedicated=Ctr_TN\n"
        "  formal a type=I4 parm=1\n"
        "  formal b type=I4 parm=2\n"
        "  formal i type=I4 parm=3\n"
        "  formal x type=I8 parm=2.3\n"
        "  formal y type=I8 parm=2.4\n"
        "  formal s type=R4 parm=3.1\n"
        "  formal t type=R4 parm=3.2\n"
        "  formal d type=R8 parm=4.1\n"
        "  formal e type=R8 parm=4.2\n"
        "  tn c size=1 reg=5\n"
        "  tn h size=2 reg=6\n";
    for (int v : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 100, 32767, 32768, 40000, 100000})
        f += "  lit k" + std::to_string(v) + " value=" + std::to_string(v) + "\n";
    for (int v : {1, 3, 5, 7, 32768})
        f += "  lit km" + std::to_string(v) + " value=-" + std::to_string(v) + "\n";
    f += "  lit kff value=0xFF\n  lit kff0000 value=0xFF0000\n  lit k12345 value=0x12345\n"
         "  lit k12 value=0x12\n  lit k120000 value=0x120000\n  lit ga str=\"g\"\n";
    std::string decls = r.decls;
    for (size_t s = 0, e; s < decls.size(); s = e + 1) {
        e = decls.find(';', s);
        if (e == std::string::npos) e = decls.size();
        f += "  " + decls.substr(s, e - s) + "\n";
    }
    // B2 to B4 stand for three different places: each computes its own result, so that no empty
    // return is joined to another, and its pinned label keeps reordering from pulling it behind
    // block 1, so that a branch keeps the fall-through the row says.
    f += "  label B2 more=0x20000000\n  label B3 more=0x20000000\n  label B4 more=0x20000000\n";
    f += std::string("  block B1 entry=f lines=1..1 ") + (r.block1 && *r.block1 ? r.block1 : "return=p1.r1") + "\n";
    std::string ins = r.ins ? r.ins : "";
    for (size_t s = 0, e; s < ins.size(); s = e + 1) {
        e = ins.find(';', s);
        if (e == std::string::npos) e = ins.size();
        f += "    ins " + ins.substr(s, e - s) + " line=1\n";
    }
    for (int n = 2; n <= 4; n++)
        f += "  block B" + std::to_string(n) + " lines=" + std::to_string(n) + ".." + std::to_string(n) +
             " return=p1.r1\n    ins p1.r1 = OP_IADD a k" + std::to_string(n) + " line=" + std::to_string(n) + "\n";
    return f;
}

const std::vector<Row> &Generic_Rows_Table();

}  // namespace expand_rows
