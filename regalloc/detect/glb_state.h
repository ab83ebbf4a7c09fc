// The state of global detection for the current unit: the TN-to-global map behind its one
// accessor, the global-to-TN array, the block table, the collection sets and the trace switches
// read once per unit. Valid from Find_Globals until Free_Global_Tables.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/support/bitvec.h"

struct BB;
struct INSCH;
struct TN;

struct GLB_SWITCHES {
    int32_t progress;     // 13/1 or -4/1
    int32_t resources;    // 13/1 or -4/2
    int32_t dead_code;    // 13/2
    int32_t reserve;      // 13/4
    int32_t reserve_one;  // 13/8
    int32_t exposed;      // 13/0x20
    int32_t dumps;        // 13/0x80
    int32_t no_dups;      // 13/0x100 (forced on in debug mode)
    int32_t from_top;     // 13/0x200
    int32_t no_adjust1;   // 13/0x400
    int32_t no_adjust2;   // 13/0x800
    int32_t copy_fwd;     // 13/0x2000
    int32_t no_sink;      // 13/0x4000
    int32_t no_literal;   // 26/0x20
    int32_t no_hoist;     // numbered switch 55
    int32_t no_nonvol;    // numbered switch 56
    int32_t no_addr_fold; // numbered switch 57
};

struct GLB_STATE {
    int32_t count;             // globals
    int32_t *tn_gtn;           // by TN number: -1 not global, 0 candidate, then the number
    int32_t tn_gtn_capacity;
    int32_t *gtn_tn;           // by global number: its TN number, increasing
    int32_t gtn_tn_len;
    BB **bbs;                  // by block number 1 .. BB_Count - 1
    int32_t bbs_len;
    BV defined_here;           // TNs defined so far in the block being collected
    BV live_tns;               // live TNs of the dead-code and reservation walks
    BV referenced;             // debug mode: every TN referenced
    int32_t save_mode;
    int32_t first_collection;
    int32_t copy_forwarding;
    int32_t local_sets_made;
    int32_t collect_modified;  // Compute_Reaching fills `modified`
    BV *modified;              // language 1: globals a block modifies (not only reloads)
    int32_t save_list_count;   // TNs that need saving (filled by the saving rewrite)
    int32_t priority_dense;
    GLB_SWITCHES sw;
    // The cell the collection walk is rewriting (null: none) and, by TN number, the last cell
    // before it that defines the TN, under the walk's stamp: every cell before the one being
    // rewritten has been walked, and the rewrites change no earlier cell.
    const INSCH *walk_cell;
    uint32_t walk_stamp;
    std::vector<std::pair<uint32_t, INSCH *>> walk_defs;
};
extern GLB_STATE Glb;

// The global number of a TN: -1 for none, a literal, or a TN made after the map beyond what
// the map can grow to cover. Every read of the map goes through here, so a TN made by a
// rewrite after the map was built is covered by the growth rule.
int32_t TN_Gtn(const TN *tn);
int32_t TN_Number_Gtn(int32_t tn_number);
// Sets the map entry of a TN number (growing the map first when needed).
void Set_TN_Gtn(int32_t tn_number, int32_t value);
// Grows the map to 6/5 of Current_TN; returns it.
int32_t *grow_tn_gtn_map();
// The TN of a global number.
TN *Gtn_TN(int32_t g);

// The dedicated TNs that global detection treats as globals when they carry the PARM flag.
int32_t Is_Special_Dedicated_TN(const TN *tn);
// The unit's frame pointer counts for the stack rules of liveness.
int32_t Frame_Pointer_Rule();

// The frees of the end of Find_Globals and of the end of global allocation.
void Free_Find_Globals_Sets();
void Free_Global_Tables();
// Back to the start of a run (tests).
void Find_Globals_Reset();
