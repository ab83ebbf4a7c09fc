// IR instructions (INS) and the chain cells (INSCH) that link them into blocks, with their pools
// and the instruction table that value-numbers instructions as they are built: asking for an
// instruction that exists with the same opcode and operands gives back the existing one.
#pragma once
#include <cstddef>
#include <cstdint>

struct TN;
struct ND;
struct ST;

struct INS {
    int16_t INS_opcode;
    int16_t INS_nopnds;
    int32_t INS_mark;  // work word of later phases: a number (a TN's, a table index), never a pointer
    ND *INS_AST;       // source tree or null
    TN *INS_TN;        // result or null
    ST *INS_st;        // symbol or null
    TN *INS_opnd[1];   // INS_nopnds operands; room for at least one
};

inline size_t INS_Bytes(int32_t nopnds) {
    return offsetof(INS, INS_opnd) + sizeof(TN *) * size_t(nopnds > 1 ? nopnds : 1);
}

struct INSCH {
    INSCH *INSCH_next;  // also the link of the free list
    INSCH *INSCH_prev;
    INS *INSCH_ins;
    int32_t INSCH_line;
    int32_t INSCH_zone;  // cells made by insertion get zone 1
};

// Whether a cell belongs to a zone of the front end. Zone words 0 and 1 both mean "no zone": 1 is
// what insertion gives a cell, 0 what a front end (or fixture) that numbers no zones writes.
inline bool INSCH_Has_Zone(const INSCH *cell) { return cell && cell->INSCH_zone > 1; }

// 1 when the last Make_INS made a new instruction.
extern int32_t INS_Created;

// Counters for the resource report.
struct INS_STATS {
    int64_t ins_made;
    int64_t cells_made;
    int64_t cells_reused;
    int64_t blocks_started;
};
extern INS_STATS INS_Stats;

constexpr int32_t INS_TABLE_SLOTS = 1013;
constexpr int32_t INS_TABLE_LIMIT = 760;  // entries a table accepts
constexpr int32_t INS_TABLE_PROBES = 506;

// One table of the chain: the first is static, later ones come from the permanent arena.
struct INS_TABLE {
    INS **buckets;       // INS_TABLE_SLOTS entries, made on first probe after a reset
    INS **bucket_end;
    int32_t count;
    INS_TABLE *next;
};
extern INS_TABLE INS_Table_Head;

INS *Gen_INS(int32_t nopnds);
// Gives back an instruction that nothing refers to any more; a later Gen_INS of the same operand
// count reuses its room (until the unit ends).
void Recycle_INS(INS *ins);
INS *Copy_INS(const INS *ins);
INS *Make_INS(ND *tree, int32_t opcode, TN *result, int32_t size, int32_t fresh, int32_t same_tree,
              int32_t nopnds, ...);
INS *Find_INS(ND *tree, int32_t opcode, int32_t size, int32_t same_tree, int32_t nopnds, ...);
// The forms with an operand array behind the variadic ones.
INS *Make_INS_Array(ND *tree, int32_t opcode, TN *result, int32_t size, int32_t fresh, int32_t same_tree,
                    int32_t nopnds, TN *const *opnds);
INS *Find_INS_Array(ND *tree, int32_t opcode, int32_t size, int32_t same_tree, int32_t nopnds, TN *const *opnds);
INS *Lookup_INS(const INS *templ, int32_t size, int32_t *created, int32_t same_tree);
void Enter_INS_Table(INS *ins);
void Reset_INS_Table();
int32_t INS_Hash(const INS *ins);
int32_t INS_Equal(const INS *candidate, const INS *templ, int32_t same_tree);
void Assign_INS_Result(INS *ins, int32_t size);
int32_t Op_Has_Float_Result(int32_t opcode, ND *tree);

// The pools' reset routines, run when the per-unit arena frees their blocks.
void Reset_INS_Pool(void *block);
void Reset_INSCH_Pool(void *block);

INSCH *gen_insch(INS *ins, int32_t line, int32_t zone);
void Free_INSCH(INSCH *cell);

// The operand-exchange test of the constant folder: the operator that computes the same value
// with its two operands exchanged, 0 when there is none.
int32_t Reverse_Operands_Op(int32_t opcode);

// Instruction pools, table and counters back to the start of a run (tests).
void INS_Reset();
