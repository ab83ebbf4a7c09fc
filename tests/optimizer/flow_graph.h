// Small flow graphs built in process for the optimizer's tests: a unit of numbered blocks with
// endings, flags, TB words, labels and a few instructions, and a one-line-per-block dump of the
// chain for exact expectations.
//
//   fg::Graph g(4);                 // blocks 1..4 in chain order, block 1 the entry; each block
//                                   // falls into the next (GOTO), the last one returns
//   fg::Logif(g[1], 1, x, y, g[2], g[3]);
//   fg::Goto(g[2], g[4]);
//   EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1\n2 GOTO ->4\n3 GOTO ->4\n4 RETURN\n");
//
// Dump line: number, "(second number)" when it differs, the ending, "->" and the targets by
// number ("-" for none, "*" for a VARGOTO without a table, "tail N" for a DOHEAD's tail), then
// only what is set: "f=" BB_flag, "mf=" BB_moreflag, "tb=" the TB word, "i=" the instruction
// count, "L" the label number with "/flags/moreflags" of the label when either is set. Numbers
// in hexadecimal are written without "0x".
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/support/lists.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/removed_blocks.h"
#include "tests/core/ir_unit_fixture.h"

namespace fg {

// A zeroed block record numbered BB_Count (which grows by one), not yet in the chain.
inline BB *Make_BB() {
    BB *bb = static_cast<BB *>(pu_alloc(sizeof(BB)));
    *bb = BB{};
    bb->BB_id = bb->BB_num = BB_Count++;
    return bb;
}

// --- Endings ---------------------------------------------------------------------------------

inline void Clear_Ending(BB *b) {
    for (BB_EXIT &e : b->BB_exit) e.word = 0;
}
inline void Goto(BB *b, BB *target) {
    Clear_Ending(b);
    b->BB_ending_type = BB_GOTO;
    BB_goto(b) = target;
}
// condition: 1 "==" .. 10 "u<=", 11..34 floating, 35 "bit0", 36 "bit1".
inline void Logif(BB *b, int32_t condition, TN *x, TN *y, BB *if_true, BB *if_false) {
    Clear_Ending(b);
    b->BB_ending_type = BB_LOGIF;
    BB_condval1(b) = x;
    BB_condval2(b) = y;
    BB_condition(b) = condition;
    BB_branch(b, 0) = if_true;
    BB_branch(b, 1) = if_false;
}
// An empty table is a VARGOTO that may reach every address-taken label.
inline void Vargoto(BB *b, TN *selector, std::initializer_list<BB *> table) {
    Clear_Ending(b);
    b->BB_ending_type = BB_VARGOTO;
    BB_vargoto(b) = selector;
    BB_vargoto_cnt(b) = intptr_t(table.size());
    if (table.size()) {
        BB **t = static_cast<BB **>(pu_alloc(sizeof(BB *) * table.size()));
        size_t i = 0;
        for (BB *x : table) t[i++] = x;
        BB_vargoto_branches(b) = t;
    }
}
// A table of n entries from a vector (large tables).
inline void Vargoto(BB *b, TN *selector, const std::vector<BB *> &table) {
    Clear_Ending(b);
    b->BB_ending_type = BB_VARGOTO;
    BB_vargoto(b) = selector;
    BB_vargoto_cnt(b) = intptr_t(table.size());
    if (!table.empty()) {
        BB **t = static_cast<BB **>(pu_alloc(sizeof(BB *) * table.size()));
        for (size_t i = 0; i < table.size(); i++) t[i] = table[i];
        BB_vargoto_branches(b) = t;
    }
}
inline void Return(BB *b, TN *value = nullptr, TN *value2 = nullptr, TN *addr = nullptr) {
    Clear_Ending(b);
    b->BB_ending_type = BB_RETURN;
    BB_return_tn(b) = value;
    BB_return_tn2(b) = value2;
    BB_return_addr(b) = addr;
}
inline void Dohead(BB *b, BB *target, BB *tail) {
    Clear_Ending(b);
    b->BB_ending_type = BB_DOHEAD;
    BB_goto(b) = target;
    BB_dotail(b) = tail;
    for (int32_t i = 2; i < 6; i++) b->BB_exit[i].word = BB_EXIT_UNUSED;
}
inline void Dotail(BB *b, BB *target, TN *ivar = nullptr) {
    Clear_Ending(b);
    b->BB_ending_type = BB_DOTAIL;
    BB_goto(b) = target;
    BB_doivar_tn(b) = ivar;
}
// An emptied placeholder: a GOTO without target, flag 0x400.
inline void Placeholder(BB *b) {
    Goto(b, nullptr);
    b->BB_flag |= 0x400;
}

// An entry block: flag 0x1 and an entry record.
inline void Entry(BB *b) {
    b->BB_flag |= BBF_ENTRY;
    if (!b->BB_entry) {
        b->BB_entry = static_cast<BB_ENTRY *>(pu_alloc(sizeof(BB_ENTRY)));
        *b->BB_entry = BB_ENTRY{};
    }
}

// --- Labels ----------------------------------------------------------------------------------

// Gives b a label numbered val (STL_val) with the label flag words as given.
inline ST *Label(BB *b, int32_t val, uint32_t stl_flags = 0, uint32_t stl_moreflags = 0) {
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    *s = ST{};
    int32_t *cell = static_cast<int32_t *>(pu_alloc(sizeof(int32_t)));
    *cell = val;
    s->ST_name = reinterpret_cast<char *>(cell);
    s->ST_flags = stl_flags;
    s->ST_moreflags = (stl_moreflags & ~0xFu) | CLASS_LABEL;
    b->BB_label = s;
    return s;
}

// --- TNs and instructions --------------------------------------------------------------------

inline TN *Tn(int32_t size = 4, int32_t floating = 0) { return Gen_TN(size, floating); }
inline TN *Lit(int32_t value, int32_t size = 4, int32_t floating = 0) { return Gen_Literal_TN(value, size, floating); }

inline INSCH *Append_Cell(BB *b, INS *ins, int32_t line = 0) {
    INSCH *c = gen_insch(ins, line, 0);
    c->INSCH_next = nullptr;
    c->INSCH_prev = b->BB_lastINSCH;
    if (b->BB_lastINSCH) b->BB_lastINSCH->INSCH_next = c;
    else b->BB_firstINSCH = c;
    b->BB_lastINSCH = c;
    return c;
}

// A new instruction (not value-numbered: every call makes a new one), in no block, with its
// source tree when given; the result's defining instruction is left as it was.
inline INS *Make_Ins(int32_t opcode, TN *result, std::initializer_list<TN *> opnds, ND *tree = nullptr) {
    INS *ins = Gen_INS(int32_t(opnds.size()));
    ins->INS_opcode = int16_t(opcode);
    ins->INS_nopnds = int16_t(opnds.size());
    ins->INS_AST = tree;
    ins->INS_TN = result;
    ins->INS_st = nullptr;
    ins->INS_mark = 0;
    int32_t i = 0;
    for (TN *t : opnds) ins->INS_opnd[i++] = t;
    if (opnds.size() == 0) ins->INS_opnd[0] = nullptr;
    return ins;
}
// The same instruction appended to b; the result's defining instruction becomes it unless
// set_def is 0.
inline INS *Ins(BB *b, int32_t opcode, TN *result, std::initializer_list<TN *> opnds, int32_t set_def = 1,
                ND *tree = nullptr) {
    INS *ins = Make_Ins(opcode, result, opnds, tree);
    if (result && set_def) result->TN_def = ins;
    Append_Cell(b, ins);
    return ins;
}
// dst = literal value (OP_COPY of a literal TN of dst's size).
inline INS *Copy_Lit(BB *b, TN *dst, int32_t value) {
    return Ins(b, OP_COPY, dst, {Lit(value, dst->TN_size, (dst->TN_flags & TN_FLOAT) ? 1 : 0)});
}
inline INS *Copy(BB *b, TN *dst, TN *src) { return Ins(b, OP_COPY, dst, {src}); }
inline INS *Ildlit(BB *b, TN *dst, int32_t value) { return Ins(b, OP_ILDLIT, dst, {Lit(value, 4)}); }
inline INS *Bor(BB *b, TN *dst, TN *x, TN *y) { return Ins(b, OP_BOR, dst, {x, y}); }
inline INS *Add(BB *b, TN *dst, TN *x, TN *y) { return Ins(b, OP_IADD, dst, {x, y}); }
// A call sequence: OP_INITCALL, then OP_CALL whose result (a call TN) is made here; the block
// gets the call flag (0x20).
inline TN *Call(BB *b) {
    Ins(b, OP_INITCALL, nullptr, {Lit(0)});
    TN *result = Tn();
    result->TN_flags |= TN_CALL;
    Ins(b, OP_CALL, result, {Lit(0)});
    b->BB_flag |= 0x20;
    return result;
}
// Markers that leave a block empty for the clean-up.
inline INS *Scope(BB *b) { return Ins(b, OP_SCOPE, Tn(), {Lit(1)}, 0); }
inline INS *Lineno(BB *b, int32_t line) { return Ins(b, OP_LINENO, nullptr, {Lit(line)}); }
// A TN written in more than one place has no defining instruction.
inline void Undef(TN *t) { t->TN_def = nullptr; }

inline int32_t Ins_Count(const BB *b) {
    int32_t n = 0;
    for (const INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) n++;
    return n;
}
// The opcodes of b's instructions in order.
inline std::vector<int32_t> Opcodes(const BB *b) {
    std::vector<int32_t> out;
    for (const INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) out.push_back(c->INSCH_ins ? c->INSCH_ins->INS_opcode : 0);
    return out;
}

// --- The unit --------------------------------------------------------------------------------

// One unit of n blocks (n may be 0) in its own scope: the blocks are numbered 1..n in chain
// order, BB_Count is n + 1, block 1 is an entry block, each block falls into the next by a
// GOTO and the last one returns. Dead_BBs starts empty. At its end the unit's memory, the pass
// arena and the block lists are released.
struct Graph {
    irtest::UnitScope scope;
    std::vector<BB *> bbs;  // bbs[i]: the block made as number i; bbs[0] is null

    explicit Graph(int32_t n) {
        BB_Lists_Reset();
        bbs.push_back(nullptr);
        BB *prev = nullptr;
        for (int32_t i = 1; i <= n; i++) {
            BB *b = Make_BB();
            if (prev) prev->BB_next = b;
            else First_BB = b;
            bbs.push_back(b);
            prev = b;
        }
        for (int32_t i = 1; i <= n; i++) {
            if (i < n) Goto(bbs[size_t(i)], bbs[size_t(i) + 1]);
            else Return(bbs[size_t(i)]);
        }
        if (n) Entry(bbs[1]);
    }
    ~Graph() {
        BB_Lists_Reset();
        pass_release();
        list_release_all();
    }
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    BB *operator[](int32_t i) const { return bbs[size_t(i)]; }
    int32_t size() const { return int32_t(bbs.size()) - 1; }

    // A new block numbered BB_Count, linked into the chain after `after` (at the end when null),
    // ending in RETURN.
    BB *add(BB *after = nullptr) {
        BB *b = Make_BB();
        Return(b);
        if (!after) {
            after = First_BB;
            while (after && after->BB_next) after = after->BB_next;
        }
        if (after) {
            b->BB_next = after->BB_next;
            after->BB_next = b;
        } else {
            First_BB = b;
        }
        bbs.push_back(b);
        return b;
    }
};

// --- Dumps -----------------------------------------------------------------------------------

inline const char *Ending_Name(int32_t type) {
    static const char *const names[] = {"NONE", "GOTO", "LOGIF", "VARGOTO", "RETURN", "DOHEAD", "DOTAIL"};
    return type >= 0 && type <= 6 ? names[type] : "?";
}
inline const char *Condition_Name(intptr_t c) {
    static const char *const names[] = {"?", "==", "!=", ">", "<", ">=", "<=", "u>", "u<", "u>=", "u<="};
    if (c >= 0 && c <= 10) return names[c];
    if (c == 35) return "bit0";
    if (c == 36) return "bit1";
    return "f";
}

inline std::string Block_Name(const BB *b) { return b ? std::to_string(b->BB_id) : "-"; }

inline std::string Dump_Block(BB *b) {
    std::string s = std::to_string(b->BB_id);
    if (b->BB_num != b->BB_id) s += "(" + std::to_string(b->BB_num) + ")";
    s += " ";
    s += Ending_Name(b->BB_ending_type);
    char buf[64];
    switch (b->BB_ending_type) {
    case BB_GOTO: case BB_DOTAIL: s += " ->" + Block_Name(BB_goto(b)); break;
    case BB_DOHEAD: s += " ->" + Block_Name(BB_goto(b)) + " tail " + Block_Name(BB_dotail(b)); break;
    case BB_LOGIF:
        s += " ";
        s += Condition_Name(BB_condition(b));
        if (Condition_Name(BB_condition(b))[0] == 'f') s += std::to_string(BB_condition(b));
        s += " ->" + Block_Name(BB_branch(b, 0)) + "," + Block_Name(BB_branch(b, 1));
        break;
    case BB_VARGOTO:
        s += " ->";
        if (BB_vargoto_cnt(b) <= 0) s += "*";
        for (intptr_t i = 0; i < BB_vargoto_cnt(b); i++) s += (i ? "," : "") + Block_Name(BB_vargoto_branches(b)[i]);
        break;
    default: break;
    }
    if (b->BB_flag) { snprintf(buf, sizeof buf, " f=%x", unsigned(b->BB_flag)); s += buf; }
    if (b->BB_moreflag) { snprintf(buf, sizeof buf, " mf=%x", unsigned(b->BB_moreflag)); s += buf; }
    if (b->BB_tb) { snprintf(buf, sizeof buf, " tb=%x", unsigned(b->BB_tb)); s += buf; }
    if (int32_t n = Ins_Count(b)) s += " i=" + std::to_string(n);
    if (b->BB_label) {
        s += " L" + std::to_string(STL_val(b->BB_label));
        uint32_t mf = STL_moreflags(b->BB_label) & ~0xFu;
        if (STL_flags(b->BB_label) || mf) {
            snprintf(buf, sizeof buf, "/%x/%x", unsigned(STL_flags(b->BB_label)), unsigned(mf));
            s += buf;
        }
    }
    return s + "\n";
}

// The chain from first (First_BB by default), one line per block; stops after 1,000,000 lines
// so that a broken (cyclic) chain still ends.
inline std::string Dump_Chain(BB *first) {
    std::string out;
    int32_t n = 0;
    for (BB *b = first; b && n < 1000000; b = b->BB_next, n++) out += Dump_Block(b);
    return out;
}
inline std::string Dump() { return Dump_Chain(First_BB); }
inline std::string Dump_Dead() { return Dump_Chain(Dead_BBs); }

// The block numbers of the chain in order.
inline std::vector<int32_t> Chain() {
    std::vector<int32_t> out;
    for (BB *b = First_BB; b && out.size() < 10000000; b = b->BB_next) out.push_back(b->BB_id);
    return out;
}

// The values of a list in order.
inline std::vector<int32_t> Values(const LIST &l) {
    std::vector<int32_t> out;
    if (!l.first) return out;
    for (const LIST_CELL *c = l.first; c && c != &List_End; c = c->next) out.push_back(c->value);
    return out;
}

}  // namespace fg
