// The working state of store removal, shared by its item search and its data flow. Everything
// here lives for one run of the step, except the kept TN set, which lives with the unit.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

struct BB;
struct INS;
struct ND;
struct ST;
struct TN;

struct REF_STORE_STATE {
    int32_t trace;         // trace 12/1 for the unit
    int32_t tn_rows;       // rows of item_of_tn: the TN count when the items were found
    int32_t *item_of_tn;   // by TN number: the item, -1 for none
    TN **item_tn;          // by item: its copy TN
    ST **item_sym;         // by item: the register variable
    int32_t items;
    int32_t deleted;       // stores deleted or converted
    int32_t blocks;        // BB_Count when the sets were made
    BB **by_number;        // the chain's blocks by number, 1 .. blocks - 1
    BV_ARRAY exposed_ref_arg, kill_mem_valid, gen_mem_valid, mem_valid_in, mem_valid_out;
    int32_t sets_made;
    BV *entry_valid;       // the items valid when an entry block starts
    BV *old_in, *old_out;  // a block step's sets before it
};
extern REF_STORE_STATE Ref_Store;

// The item of a TN, -1 for none (literals, TNs made after the search, no TN).
int32_t Ref_Store_Item(const TN *tn);
// The item whose variable the store's source tree names as its first kid, -1 for none.
int32_t Ref_Store_Item_Of_Store(const INS *ins);
// The register variable's symbol of a leaf, null when the leaf names none.
ST *Ref_Store_Leaf_Sym(const ND *leaf);
// Makes the kept TN set of the unit from the items.
void Ref_Store_Keep_Items();
// Forgets the kept TN set (the unit's storage still holds it until released).
void Ref_Store_Drop_Kept();
// Releases the item tables.
void Ref_Store_Free_Items();
