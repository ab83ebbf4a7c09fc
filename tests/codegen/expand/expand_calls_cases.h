// The table of call expansion cases, shared by the unit test and the GNU as check: each row
// builds a short call sequence (IR instructions in one block), expands it cell by cell and lists
// what must come out in the special table's line form. Parameter registers are named by their
// register ("r5", the pair "r3p", "f2"), the result TNs "ret_r3" (first) and "call_r3" (second),
// and the unit's dedicated TNs sp, pic and ep.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ir/symtab.h"
#include "tests/codegen/expand/expand_ppc_cases.h"

struct INS;

namespace calls {

struct Env {
    special::Env *e;
    TN *r[11];                    // r3..r10 (second column of single registers)
    TN *rp[11];                   // the pairs r3, r5, r7, r9
    TN *fd[14];                   // f1..f13 (doubles)
    TN *ret_r3, *ret_r3p, *ret_f1;    // the first result TN of a kind
    TN *call_r3, *call_r3p, *call_f1;  // the second
    TN *sp, *pic, *ep;
    ST *callee, *dcallee;         // an int and a double function
    ST *asm_callee, *pic_callee;  // bits 5 and 4 of ST_moreflags
    std::map<const TN *, std::string> names;
};

struct Case {
    const char *name;
    std::vector<INS *> (*build)(Env &v);
    std::vector<std::string> want;
    int32_t big_endian = 1;
    int32_t hard_float = 1;
    int32_t object_format = 4;
    int32_t guard = 0;     // the divide guard switch
    int32_t asm_file = 0;  // File_Has_Asm_Stmts
};

const std::vector<Case> &Cases();

// A special scope with the unit's parameter TNs, dedicated TNs and callee symbols.
struct Scope {
    Scope();
    ~Scope();
    special::Scope base;
    Env env{};
    int32_t saved_format, saved_asm, saved_hard;
    TN *saved_sp, *saved_pic, *saved_ep;
    // The basic types the callees return and the save temporary takes.
    TY types[12]{};
    TY *saved_types[12];
    void Setup(const Case &c);
};

// Expands the row's instructions, each from its chain cell in one block; returns the first made.
CGINS *Run(const Case &c, Scope &s);
std::vector<std::string> Describe(CGINS *first, Scope &s);
// Expands the given instructions in the scope's block.
CGINS *Expand_Cells(Scope &s, const std::vector<INS *> &list);
INS *Make(int32_t opcode, TN *result, std::initializer_list<TN *> opnds, ND *tree = nullptr);
ND *Call_Tree(ST *callee);

}  // namespace calls
