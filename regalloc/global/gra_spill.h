// Spill, reload and recompute code of the full global allocator: the memory home of a global,
// the insertions, the removal of a block from a range with its code fixes, and the predicates
// that say when a value is a constant, recomputable or already in memory.
#pragma once
#include <cstdint>

struct BB;
struct GRA_LR;
struct INSCH;
struct ND;
struct TN;

ND *gra_spill_home(TN *tn);
void insert_spill_load(BB *bb, int32_t recompute, TN *tn);
void insert_spill_store(TN *tn, int32_t constant, BB *bb);
void remove_bb_from_lr(GRA_LR *lr, int32_t bb_num);
void full_spill_lr(GRA_LR *lr);
void delete_const_def(BB *bb, TN *tn);
void fix_sets_for_deleted_insch(BB *bb, INSCH *cell);
int32_t def_is_recomputable(const TN *tn);
// 1 when more than one instruction wrote the global TN when the allocator set up.
int32_t gra_written_more_than_once(const TN *tn);
int32_t tn_is_const_quantity(const TN *tn);
int32_t tn_home_is_valid(const TN *tn, const ND *tree);
INSCH *store_is_redundant(BB *bb, TN *tn);
INSCH *use_is_store_to_home(BB *bb, TN *tn);
// The exposed use of the TN when it stores the value to its home, whether or not the block uses
// the TN again after it (use_is_store_to_home's candidate).
INSCH *exposed_store_to_home(BB *bb, TN *tn);
// Spill statistics of one event in a block (the weighted counters add 1 + its nest level).
void gra_count_load(BB *bb);
void gra_count_store(BB *bb);
void gra_count_deleted_def(BB *bb);
void gra_count_deleted_use(BB *bb);
