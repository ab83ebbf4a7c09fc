// Small readers the store motion's files share: what kind of access an instruction is, a store's
// variable, the blocks of a region's slice and the blocks its exits lead to. They only read.
#pragma once
#include <cstdint>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/region/opt_graph.h"

inline bool Sm_Is_Call(const INS *ins) {
    int32_t op = ins->INS_opcode;
    const TN *r = ins->INS_TN;
    return (op == OP_CALL || op == OP_CALL2 || op == OP_VCALL) && r && !(r->TN_flags & (TN_STORE | TN_LOAD));
}
// The instructions that stand for a call or a point the outside world may look at memory.
inline bool Sm_Is_Call_Like(int32_t op) {
    return op == OP_INITCALL || op == OP_PUSHARG || op == OP_RETURN || op == OP_LINENO || op == OP_SCOPE ||
           op == OP_NOOP_START || op == OP_NOOP_STOP;
}
inline bool Sm_Is_Store(const INS *ins) { return ins->INS_TN && (ins->INS_TN->TN_flags & TN_STORE); }
inline bool Sm_Is_Load(const INS *ins) {
    return ins->INS_TN && (ins->INS_TN->TN_flags & TN_LOAD) && !(ins->INS_TN->TN_flags & TN_STORE) &&
           ins->INS_opcode != OP_REGCOPY && !Sm_Is_Call(ins);
}
// The instructions that read memory into their result. The front end gives a variable's TN the
// LOAD flag also where it computes the variable's new value (i = i + 1 into i's own TN): such an
// instruction changes the TN, it reads nothing.
inline bool Sm_Reads_Memory(int32_t op) {
    switch (op) {
    case OP_LOAD: case OP_LOADBYTE: case OP_LOADUBYTE: case OP_LOADHALF: case OP_LOADUHALF: case OP_LOADDOUBLE:
    case OP_LOADSDOUBLE: case OP_LOAD_SCALED: case OP_LOADBYTE_SCALED: case OP_LOADUBYTE_SCALED:
    case OP_LOADHALF_SCALED: case OP_LOADUHALF_SCALED: case OP_LOADDOUBLE_SCALED: return true;
    default: return false;
    }
}
inline bool Sm_Is_Subword_Store(int32_t op) {
    return op == OP_STOREBYTE || op == OP_STOREUBYTE || op == OP_STOREHALF || op == OP_STOREUHALF;
}
// The loads whose value an earlier store of the same block may give back (full words only).
inline bool Sm_Is_Word_Load(int32_t op) {
    return op == OP_LOAD || op == OP_LOADDOUBLE || op == OP_LOAD_SCALED || op == OP_LOADDOUBLE_SCALED;
}

// A store TN's variable (its load TN), 0 when it has none.
inline int32_t Sm_Var(int32_t store) {
    return Store_Var && store >= 2 && store < Ffa_Max_Words() ? Store_Var[store] : 0;
}

// A store that something outside the program may watch.
inline bool Sm_Volatile(int32_t store) {
    const TN *s = Ffa_TN(store), *m = Ffa_TN(Sm_Var(store));
    return (s && (s->TN_flags & TN_VOLATILE)) || (m && (m->TN_flags & TN_VOLATILE)) || Ffa_In(Volatile_TNs, store);
}

inline BB *Sm_BB(int32_t b) { return b >= 0 && b < Cur_BBcnt && Opt_BB_Table ? Opt_BB_Table[b] : nullptr; }
inline uint32_t Sm_Flags(int32_t b) {
    BB *bb = Sm_BB(b);
    return bb ? bb->BB_flag : 0;
}
inline bool Sm_Is_PE(int32_t b) { return (Sm_Flags(b) & BBF_PE) != 0; }
inline bool Sm_Is_PH(int32_t b) { return (Sm_Flags(b) & BBF_PH) != 0; }

// The first and last block numbers of a region's slice, clipped to the table.
inline int32_t Sm_First_BB(const RGN *g) { return g->hdrbbnum < 1 ? 1 : g->hdrbbnum; }
inline int32_t Sm_Last_BB(const RGN *g) { return g->lastbbnum < Cur_BBcnt ? g->lastbbnum : Cur_BBcnt - 1; }
inline bool Sm_In_Slice(const RGN *g, int32_t b) { return b >= Sm_First_BB(g) && b <= Sm_Last_BB(g); }

// The region whose summary the PE block pe inside region r's slice stands for: the region around
// the exit's source that is directly nested in r (-1 when there is none).
inline int32_t Sm_PE_Region(int32_t pe, int32_t r) {
    int32_t origin = PE_Origin ? PE_Origin[pe] : -1;
    if (origin < 0 || origin >= Cur_BBcnt || !BB_Rgn) return -1;
    int32_t n = BB_Rgn[origin];
    for (int32_t q = n; q > 0 && q < Rgn_Count; q = Rgn_Table[q]->parntrgnnum)
        if (Rgn_Table[q]->parntrgnnum == r) return q;
    return -1;
}

// The blocks region r's exits lead to: each PE's successor, past chains of PE blocks, in the
// order of the exits, each block once.
std::vector<int32_t> Sm_Exit_Blocks(int32_t r);
// 1 when stores may be placed at the start of every exit block of r: none is a PH or PE block,
// and every predecessor of one lies between r's PH and its last PE (r's own exits) and is no PE
// of another region.
int32_t Sm_Exits_Take_Stores(int32_t r);
// 1 when stores may be placed at the end of r's pre-holder: no predecessor of r's PH is a PE.
int32_t Sm_Preholder_Takes_Stores(int32_t r);
// The stores available at every exit of the region (Sm_Must_Exit) and, in the promoting form, at
// some exit (Sm_May_Exit), from the blocks' gen and kill sets; both cut down to Sm_Stores.
void Sm_Exit_Availability(const RGN *g);
// The current version of a store: the change counts of its variable (or of its alias vector's
// members when it has none) and of its non-literal operands.
int32_t Sm_Store_Version(const INS *store);
