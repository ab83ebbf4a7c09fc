// Basic blocks (BB): the chain of a unit's blocks with their instruction chains and endings, the
// current block of instruction building with its insertion point, and the dumps and size checks
// of blocks. A block's six exit words mean different things by ending type; the accessors below
// name them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/unit/ins.h"

struct ST;
struct TN;
struct CGINS;
struct GRB;

// Ending types.
enum : int16_t {
    BB_NOT_ENDED = 0, BB_GOTO = 1, BB_LOGIF = 2, BB_VARGOTO = 3, BB_RETURN = 4, BB_DOHEAD = 5, BB_DOTAIL = 6,
};

// BB_flag bits read here.
enum : uint32_t { BBF_ENTRY = 1u << 0, BBF_I = 1u << 2 };

struct BB_ENTRY {
    ST *BB_entry_name;
    int32_t BB_entry_line;
    int32_t BB_end_line;
};

// One exit word: a block, a TN, a symbol, a block array or a count, by ending type.
union BB_EXIT {
    struct BB *bb;
    TN *tn;
    ST *st;
    struct BB **bbs;
    intptr_t word;
};

constexpr intptr_t BB_EXIT_UNUSED = 0x0FFFFFFF;  // the unused DOHEAD words

struct BB {
    ST *BB_label;
    BB_ENTRY *BB_entry;     // entry blocks only
    BB *BB_next;
    int32_t BB_id;
    int32_t BB_num;         // printed first by dumps
    INSCH *BB_firstINSCH;
    INSCH *BB_lastINSCH;
    CGINS *BB_firstCG;
    CGINS *BB_lastCG;
    uint32_t BB_flag;
    uint32_t BB_moreflag;
    int16_t BB_nest;
    int16_t BB_ending_type;
    int16_t BB_first_line;
    int16_t BB_last_line;
    int16_t BB_branch_line;
    int32_t BB_tb;          // try-block word of the IR builder when the block was started
    GRB *BB_grb;            // global register bindings
    BB_EXIT BB_exit[6];
};

// Exit words by ending type.
inline BB *&BB_goto(BB *b) { return b->BB_exit[0].bb; }                 // GOTO, DOHEAD, DOTAIL
inline TN *&BB_condval1(BB *b) { return b->BB_exit[0].tn; }             // LOGIF
inline BB *&BB_branch(BB *b, int32_t i) { return b->BB_exit[1 + i].bb; } // LOGIF: 0 true, 1 false
inline TN *&BB_condval2(BB *b) { return b->BB_exit[3].tn; }
inline intptr_t &BB_condition(BB *b) { return b->BB_exit[4].word; }
inline TN *&BB_vargoto(BB *b) { return b->BB_exit[0].tn; }             // VARGOTO
inline intptr_t &BB_vargoto_cnt(BB *b) { return b->BB_exit[1].word; }
inline BB **&BB_vargoto_branches(BB *b) { return b->BB_exit[2].bbs; }
inline ST *&BB_vargoto_listvar(BB *b) { return b->BB_exit[3].st; }
inline TN *&BB_return_tn(BB *b) { return b->BB_exit[1].tn; }           // RETURN
inline TN *&BB_return_tn2(BB *b) { return b->BB_exit[2].tn; }
inline TN *&BB_return_addr(BB *b) { return b->BB_exit[3].tn; }
inline BB *&BB_dotail(BB *b) { return b->BB_exit[1].bb; }              // DOHEAD
inline TN *&BB_doivar_tn(BB *b) { return b->BB_exit[1].tn; }           // DOTAIL

// Building state.
extern BB *Current_BB;
extern INSCH *Current_INSCH;  // insertion point: Append_INS links after it
extern int32_t Current_Zone;
extern int32_t BB_Count;      // the next block number
extern BB *First_BB;          // the unit's first block

extern const char *const BB_Exit_Names[7];

INSCH *Insert_INS(BB *bb, INS *ins, INSCH *where, int32_t before);
INSCH *Insert_INS_In_BB(BB *bb, INS *ins, int32_t at_start);
void Delete_INSCH(BB *bb, INSCH *cell);
void Delete_Current_INSCH(INSCH *cell);
INSCH *Append_INS(INS *ins, int32_t line);
void Set_Current_BB(BB *bb);
void Set_Current_BB_If(BB *bb);
BB *Init_BB(BB *bb);
BB *Alloc_BB();
void Start_New_BB(BB *bb);
BB *New_BB();
void Fall_Into_New_BB();
void End_BB_With_GOTO(BB *target);
// The ending step of a LOGIF on the two compared TNs; the IR builder evaluates the comparison
// tree's kids into them.
void End_BB_With_LOGIF_TNs(TN *left, int32_t condition, TN *right, BB *true_bb, BB *false_bb);
// Ends the current block on a comparison tree: its first kid's value against the second kid's
// (a literal TN when the constant fits the compare for that condition); the body is the IR builder's.
struct ND;
void End_BB_With_LOGIF(ND *cond, int32_t condition, BB *true_bb, BB *false_bb);
void Begin_Prefix_Code();
void End_Prefix_Code(BB *bb);
int32_t BB_Is_Empty(BB *bb);

// Dumps and checks (bb_dump.cpp).
void Print_INSCH(FILE *stream, const INSCH *cell);
void Print_INS(INS *ins);
void Print_INSCH_List(INSCH *first);
void Print_BB(BB *bb);
// A copy whose source and result sizes differ fails; with allow_literal a literal source passes
// (after register allocation literals stand in for values of any size).
int32_t Check_Copy_Sizes(BB *bb, int32_t report, int32_t allow_literal = 0);
void Check_BB(BB *bb);
void Dump_BBs();
void Print_Tr_Dump_Header(int32_t n, const char *phase);

// Building state back to the start of a run (tests).
void BB_Reset();
