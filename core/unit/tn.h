// Temporary names (TN): the value and operand record of the IR, the XTN extension that alias
// and interprocedural analysis use, and the TN dictionary of the current unit. Regular TNs are
// numbered from 2 and kept in the TN table by number; literal TNs all carry the number 1 and are
// found by value (or by text) in hashed chains, most recently used first: 83 chains of each
// kind, more as a unit's literals grow past two per chain.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct INS;
struct XTN;

// TN_flags bits.
enum : uint32_t {
    TN_LIT = 1u << 0,
    TN_HAS_VALUE = 1u << 1,    // clear for a string literal
    TN_DUMMY = 1u << 2,
    TN_LOAD = 1u << 3,
    TN_STORE = 1u << 4,
    TN_VOLATILE = 1u << 5,
    TN_INVARIANT = 1u << 6,
    TN_FIXED_LOC = 1u << 7,
    TN_ARG = 1u << 8,
    TN_CALL = 1u << 9,
    TN_RADICAL = 1u << 10,
    TN_PARM = 1u << 11,        // bound to a register: TN_reg is valid
    TN_ADDR = 1u << 12,
    TN_HAS_XTN = 1u << 13,     // TN_xtn points to the extension
    TN_FLOAT = 1u << 14,
    TN_SWITCHVAR = 1u << 15,
    TN_ALIAS_MARK = 1u << 20,  // set only by alias analysis
    TN_LIVE = 1u << 22,        // must stay live
    TN_DESTROYED = 1u << 23,
    TN_VOLDEP = 1u << 24,      // value of a volatile access or computed from one
    TN_UNALIGNED = 1u << 25,
    TN_PURIFYSW = 1u << 26,
    TN_EXCVOL = 1u << 27,
    TN_DEFERRED = 1u << 28,    // string literal that names the frame length
    TN_ALIGN_SHIFT = 29,       // bits 29-30: log2 of the access alignment
    TN_ALIGN_MASK = 3u << 29,
    TN_INTERFACE = 1u << 31,
};

struct TN {
    uint32_t TN_flags;
    int32_t TN_number;  // 2.. for regular TNs, 1 for every literal
    int16_t TN_size;    // bytes
    int16_t TN_reg;     // register-table row when TN_PARM is set; 0 none yet
    union {
        int32_t TN_litvalue;   // literal with TN_HAS_VALUE
        char *TN_litstring;    // literal without it
        XTN *TN_xtn;           // TN_HAS_XTN
        intptr_t TN_info;      // 0 otherwise
    };
    INS *TN_def;        // defining instruction or null
    intptr_t TN_aux1;   // word of later phases, 0 when made
};

inline int32_t TN_Align_Class(const TN *tn) { return int32_t((tn->TN_flags & TN_ALIGN_MASK) >> TN_ALIGN_SHIFT); }
inline bool TN_Is_Literal(const TN *tn) { return (tn->TN_flags & TN_LIT) != 0; }

// XTN_flags bits.
enum : uint16_t {
    XTN_WRTN_OUT = 0x01, XTN_LD_ST = 0x02, XTN_ARG = 0x04, XTN_CALL = 0x08,
    XTN_VDNE = 0x10,     // alias analysis has described the access: its vectors are final
    XTN_TDNE = 0x20, XTN_PTRREF = 0x40, XTN_VOL = 0x80, XTN_CONST = 0x100,
    XTN_VIRTCALL = 0x200,
};

struct AR;
struct BV;

struct XTN {
    TN *XTN_match;      // for a store, the load TN of the same location; for an argument by
                        // address, the register copy of the variable
    AR *XTN_ar;         // the access's alias region, or null
    BV *XTN_ref;        // for a call, the TNs it may read
    BV *XTN_alias;      // for an access, the loads it may touch; for a call, the TNs it may write
    uint16_t XTN_flags;
    int16_t XTN_ipa_num;  // -1: no interprocedural number
};

// Dictionary state of the current unit.
extern int32_t Current_TN;          // the number the next regular TN gets
extern int32_t Current_Literal_TN;  // the index the next literal gets in the literal table
extern TN **TN_Table;               // by number; entry 1 is the most recent literal
extern int32_t TN_Table_Capacity;   // the array holds capacity + 1 entries
extern TN **Literal_TN_Table;       // 1 .. Current_Literal_TN - 1
extern int32_t Literal_TN_Table_Capacity;

constexpr int32_t TN_BUCKETS = 83;
constexpr int32_t TN_NUMBER_LIMIT = 2147483639;

// Run statistics for the resource report (never reset).
struct TN_STATS {
    int64_t run_total;
    int32_t unit_total;
    int32_t largest_unit;
};
extern TN_STATS TN_Stats;

// The per-unit start of the dictionary, for the unit reader: Current_TN and
// Current_Literal_TN take the file's values, the TN and literal tables are made anew (capacity
// Current_TN + 999 and Current_Literal_TN + 999, zero-filled), TN table entry 1 := first_tn,
// and both bucket sets are emptied.
void TN_Unit_Setup(int32_t current_tn, int32_t current_literal_tn, TN *first_tn);
// Clears the pool's cursor; the per-unit arena calls it when it frees the pool's blocks.
void Reset_TN_Pool(void *block);

TN *Gen_TN(int32_t size, int32_t floating);
TN *Gen_Literal_TN(int32_t value, int32_t size, int32_t floating);
TN *Gen_String_Literal_TN(const char *text, int32_t fresh);
void Enter_Literal_TN(TN *tn);
XTN *Gen_XTN(TN *tn, TN *match);
uint32_t Literal_String_Hash(const char *text, int32_t length);
// The value chain of a literal while there are 83: the value taken as unsigned, modulo 83.
int32_t Literal_Value_Bucket(int32_t value);

// Dumps (tn_dump.cpp).
void fPrint_TN(FILE *stream, const TN *tn);
void Print_TN_Dedicated_Reg(const TN *tn, FILE *stream);
void Dump_TN(FILE *stream, const TN *tn);
void Print_TN(const TN *tn);
void Print_All_TNs();

// Blocks of the IR pools (TNs, instructions, chain cells) come from here; tests replace it to
// see a refused block.
extern void *(*IR_Pool_Block_Alloc)(size_t size);

// Everything of the dictionary back to the start of a run, tables freed (tests).
void TN_Reset();
