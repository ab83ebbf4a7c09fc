// The C fixture of the stabs writer's exact-text tests: t.c (IR lines 1..200, IR line n is line
// n of t.c) with the header t.h at IR lines 201..210. int and char are the basic types of the
// header (int also the 4-byte machine type), so they are the first two types of the file.
#pragma once
#include <string>

namespace stabstest {

const std::string Header = R"(file "t.c"
language 2
lang 2
suppress 0
debug 6
control 48 1
flags chunks
chunk first=1 last=200 line=1 file="t.c"
chunk first=201 last=210 line=1 file="t.h"
const k0 type=I4 value=0
const k1 type=I4 value=1
const k4 type=I4 value=4
const k9 type=I4 value=9
type int kind=scalar fetype=20 btype=I4 size=4 align=4 needed
type char kind=scalar fetype=29 btype=U1 size=1 align=1 needed
type short kind=scalar fetype=19 btype=I2 size=2 align=2 needed
type double kind=scalar fetype=23 btype=R8 size=8 align=8 needed
betype 3 int
fetype 20 int
fetype 29 char
fetype 19 short
fetype 23 double
)";

// A routine unit NAME over IR lines first..first+9 with one block.
inline std::string unit(const std::string &name, int first, const std::string &locals = "",
                        const std::string &extra = "") {
    return "unit " + name + " debug=6 stack=32" + extra + "\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n" +
           locals + "  lit c0 value=0\n  tn r\n  block B1 entry=" + name + " lines=" + std::to_string(first) + ".." +
           std::to_string(first + 9) + " return=r\n    ins r = OP_COPY c0 line=" + std::to_string(first) + "\n";
}

// From the routine's set-up to its entry hook, the entry label defined before the start hook
// as the emitter writes it.
inline std::string open_routine(const std::string &name, int line) {
    std::string l = " " + std::to_string(line) + "\n";
    return "unit " + name + "\nsetup " + name + l + "code .equ " + name + ",$\nstart " + name + l + "entry " + name + l;
}

inline std::string close_routine(int line) { return "code blr\nfinish " + std::to_string(line) + "\nend\n"; }

}  // namespace stabstest
