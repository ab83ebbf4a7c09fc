// The C fixture of the own-format writer's exact-text tests: t.c (IR lines 1..200, IR line n is
// line n of t.c) with the header t.h at IR lines 201..210. int and bool are basic types of the
// file (their predefined numbers 16 and 28, 3 with the extended types off).
#pragma once
#include <string>

namespace owntest {

inline std::string header(int language = 2, int debug = 6) {
    std::string l = std::to_string(language), d = std::to_string(debug);
    return "file \"t.c\"\nlanguage " + l + "\nlang " + l + "\nsuppress 0\ndebug " + d + R"(
control 48 1
flags chunks
chunk first=1 last=200 line=1 file="t.c"
chunk first=201 last=210 line=1 file="t.h"
const k0 type=I4 value=0
const k1 type=I4 value=1
const k2 type=I4 value=2
const k4 type=I4 value=4
type int kind=scalar fetype=20 btype=I4 size=4 align=4 needed
type bool kind=scalar fetype=53 btype=U1 size=1 align=1 needed
betype 3 int
fetype 20 int
fetype 53 bool
)";
}

// A routine unit NAME over IR lines first..first+9 with one block.
inline std::string unit(const std::string &name, int first, const std::string &locals = "", int debug = 6) {
    return "unit " + name + " debug=" + std::to_string(debug) + " stack=32\n  tn sp dedicated=Sp_TN\n"
           "  tn ra dedicated=Rp_TN\n" + locals + "  lit c0 value=0\n  tn r\n  block B1 entry=" + name +
           " lines=" + std::to_string(first) + ".." + std::to_string(first + 9) +
           " return=r\n    ins r = OP_COPY c0 line=" + std::to_string(first) + "\n";
}

// From the routine's set-up to its entry hook, the entry label defined before the start hook.
inline std::string open_routine(const std::string &name, int line) {
    std::string l = " " + std::to_string(line) + "\n";
    return "unit " + name + "\nsetup " + name + l + "code .equ " + name + ",$\nstart " + name + l + "entry " + name + l;
}

inline std::string close_routine(int line) { return "code blr\nfinish " + std::to_string(line) + "\nend\n"; }

}  // namespace owntest
