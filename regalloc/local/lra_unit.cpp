// The local allocator's per-unit state: the three TN-indexed tables (each TN's chain of ranges,
// the range holding its register, its spill home) sized a fifth above the TN count and grown
// when later TNs pass them, the TN bit vectors, the heap blocks whose refusal ends the run, and
// the unit's closing reports.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "codegen/cgins.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/lra.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/reg_walk.h"

LRA_UNIT LRA_Unit;
void *(*LRA_Block_Alloc)(size_t size) = malloc;

namespace lra_unit_impl {

// The stops of the table and pool code name the utilities' module, whichever file holds them.
[[noreturn]] void fatal(const char *text) {
    VX_HERE();
    Err_Src_File = "lra_util";
    Fatal_Error("%s", text);
}

// The table length for a TN count: a fifth more, in 32-bit words; 0 when that overflows.
int32_t table_length(int32_t count) {
    int64_t n = int64_t(count) * 6 / 5;
    if (n > INT32_MAX || n < count) return 0;
    return int32_t(n);
}

void free_tables() {
    free(LRA_Unit.tn_chain);
    free(LRA_Unit.tn_bound);
    free(LRA_Unit.tn_home);
    LRA_Unit.tn_chain = LRA_Unit.tn_bound = nullptr;
    LRA_Unit.tn_home = nullptr;
    LRA_Unit.tn_len = 0;
}

// The three tables at `len` entries, the first `old` kept, the rest zero.
void size_tables(int32_t len, int32_t old) {
    size_t bytes = sizeof(void *) * size_t(len > 0 ? len : 1);
    auto regrow = [&](auto *&table) {
        using T = std::remove_reference_t<decltype(*table)>;
        T *fresh = static_cast<T *>(Clear_Growable_Malloc(bytes));
        if (table && old > 0) memcpy(fresh, table, sizeof(T) * size_t(old));
        free(table);
        table = fresh;
    };
    regrow(LRA_Unit.tn_chain);
    regrow(LRA_Unit.tn_bound);
    regrow(LRA_Unit.tn_home);
    LRA_Unit.tn_len = len;
}

void free_bv(BV *bv) {
    if (bv->words) BV_Free_Words(bv);
    *bv = BV{};
}

// A TN's index into the tables, growing them when the TN came after them.
int32_t table_index(const TN *tn) {
    if (!tn) VX_INTERNAL_ERROR("LRA TN tables: no TN");
    int32_t n = tn->TN_number;
    if (n >= LRA_Unit.tn_len) lra_grow_tn_tables();
    if (n < 0 || n >= LRA_Unit.tn_len)
        VX_INTERNAL_ERROR("LRA TN tables: TN%d is beyond the %d TNs of the unit", int(n), int(Current_TN));
    return n;
}

// A bit vector that covers the TN, grown (new bits clear) when the TN came after it.
void cover_tn(BV *set, const TN *tn) {
    if (!tn || tn->TN_number < 0) VX_INTERNAL_ERROR("LRA TN bit vector: no TN");
    int32_t need = tn->TN_number + 1;
    if (need < Current_TN) need = Current_TN;
    if (!set->words || set->nbits < 0)
        BV_Init(set, need, 0);
    else if (tn->TN_number >= set->nbits)
        BV_Resize(set, need, 0);
}

}  // namespace lra_unit_impl

using namespace lra_unit_impl;

void *LRA_Malloc(size_t size) {
    void *p = LRA_Block_Alloc(size ? size : 1);
    if (!p) fatal("LRA_Malloc: out of memory");
    return p;
}

void *Clear_Growable_Malloc(size_t size) {
    void *p = LRA_Block_Alloc(size ? size : 1);
    if (!p) fatal("Clear_Growable_Malloc <lra>: out of memory");
    memset(p, 0, size ? size : 1);
    return p;
}

void lra_grow_tn_tables() {
    if (Current_TN <= LRA_Unit.tn_len) return;
    int32_t old = LRA_Unit.tn_len;
    int32_t len = table_length(Current_TN);
    if (len < Current_TN || len < old) fatal("Program too big: ran out of temporary names");
    if (LRA_Trace(0x1))
        fprintf(Trace_File, "\t<lra BB:%d> GROWING LRA TN tables from %d to %d\n",
                LRA_Block.bb ? int(LRA_Block.bb->BB_num) : -1, int(old), int(len));
    size_tables(len, old);
}

// The index first: growing moves the tables.
LRA_LR *&LRA_TN_Chain(const TN *tn) {
    int32_t n = table_index(tn);
    return LRA_Unit.tn_chain[n];
}
LRA_LR *&LRA_TN_Bound(const TN *tn) {
    int32_t n = table_index(tn);
    return LRA_Unit.tn_bound[n];
}
ND *&LRA_TN_Home(const TN *tn) {
    int32_t n = table_index(tn);
    return LRA_Unit.tn_home[n];
}

int32_t LRA_TN_Bit(BV *set, const TN *tn) {
    cover_tn(set, tn);
    return BV_Bit(set, tn->TN_number);
}

void LRA_Set_TN_Bit(BV *set, const TN *tn) {
    cover_tn(set, tn);
    BV_Set_Bit(set, tn->TN_number);
}

void LRA_Init_PU() {
    if (!LRA_Unit.sets_made) {
        LRA_Sets_Init();
        LRA_Unit.sets_made = 1;
    }
    // A unit that stopped before its summary leaves its blocks behind: they go first.
    if (!LRA_Unit.pool_blocks.empty()) LRA_Pool_Release();
    int32_t len = table_length(Current_TN);
    if (len < Current_TN) fatal("Program too big: ran out of temporary names");
    free_tables();
    size_tables(len, 0);
    LRA_Unit.tn_count = Current_TN;
    free_bv(&LRA_Unit.home_written);
    free_bv(&LRA_Unit.match_written);
    BV_Init(&LRA_Unit.home_written, Current_TN, 0);
    BV_Init(&LRA_Unit.match_written, Current_TN, 0);
    LRA_Unit.free_list = nullptr;
    LRA_Unit.records = 0;
    LRA_Live_Out_Regs_Reset();
    // Spill temporaries are frame symbols of the unit that made them: none comes over.
    for (auto &list : LRA_Unit.spill_temps) list.clear();
    LRA_Unit.spilled = 0;
    LRA_Unit.stats = 0;
    LRA_Unit.scheduled_blocks = LRA_Unit.entry_blocks = 0;
    LRA_Unit.report_pending = 1;
    LRA_Block.lrs = LRA_Block.oldest = nullptr;
    LRA_Block.forced.clear();
    LRA_Block.home_tns.clear();
}

void LRA_Summary() {
    // The free spill temporaries are this unit's frame slots: reused in a later unit they would
    // address that unit's frame, so every list is emptied here.
    for (auto &list : LRA_Unit.spill_temps) list.clear();
    LRA_Unit.spilled = 0;
    free_tables();
    if (!LRA_Unit.pool_blocks.empty()) LRA_Pool_Release();
    LRA_Unit.free_list = nullptr;
    // The live-out register cache is keyed by block record, and records of another unit may
    // come back at the same address: it starts empty for the branch clean-up and every unit.
    LRA_Live_Out_Regs_Reset();
    Delete_Branches_To_Next();
    LRA_Live_Out_Regs_Reset();
    free_bv(&LRA_Unit.home_written);
    free_bv(&LRA_Unit.match_written);

    FILE *f = Trace_File;
    int32_t lines = Trace_On(20, 0x1);
    int32_t resources = Trace_On(TK_WORD4, 2);
    if (lines) {
        fputs("\nRegisters Used by this Program Unit:\n", f);
        for (int32_t r = 0; r < REG_USED_COUNT && r < CRDT_ROW_COUNT; r++) {
            if (!Reg_Used[r]) continue;
            fputs((CRDT_Rows[r].CRDT_flags & CRF_PRESERVED) ? "    SAVE: " : "          ", f);
            fprintf(f, "Reg %2d => ", int(r));
            Print_Reg(r);
            fputc('\n', f);
        }
    }
    if (resources || lines || Trace_On(20, 0x8) || Trace_Word4_16) {
        const LRA_COUNTERS &c = LRA_Counters;
        fputs("\nLocal Register Allocator Spill Summary:\n", f);
        fprintf(f, "<lra>\t loads added: %8d\t(weighted: %d)\n", int(c.loads), int(c.loads_weight));
        fprintf(f, "<lra>\tstores added: %8d\t(weighted: %d)\n", int(c.stores), int(c.stores_weight));
        fprintf(f, "<lra>\tDEFs deleted: %8d\t(weighted: %d)\n", int(c.deleted), int(c.deleted_weight));
    }
    if (resources) {
        // The time and memory hooks measure nothing here; their labels stay.
        static const char banner[] = "===================================================================\n";
        fputs("\nLRA resource usage for current Program Unit:\n\t", f);
        fprintf(f, "\n%sRunning LRA resource usage Summary:\t", banner);
        fputs(banner, f);
    }
    int32_t n = LRA_Unit.scheduled_blocks;
    if (n > 0 && (lines || Trace_Word4_16 || Trace_On(TK_WORD4, 1))) {
        if (n == BB_Count - 1)
            fprintf(f, "\n(All) %d Blocks were scheduled.\n", int(n));
        else
            fprintf(f, "\n%d (of %d) Blocks were scheduled.\n", int(n), int(BB_Count - 1));
    }
}

void LRA_Reset() {
    free_tables();
    if (!LRA_Unit.pool_blocks.empty()) LRA_Pool_Release();
    free_bv(&LRA_Unit.home_written);
    free_bv(&LRA_Unit.match_written);
    free_bv(&LRA_Block.call_cycles);
    free_bv(&LRA_Block.tns);
    // The register sets are the run's: made once, kept across units and runs.
    int32_t sets = LRA_Unit.sets_made;
    LRA_Unit.pool_blocks.clear();
    for (auto &list : LRA_Unit.spill_temps) list.clear();
    LRA_Unit.tn_count = 0;
    LRA_Unit.free_list = nullptr;
    LRA_Unit.records = 0;
    LRA_Unit.stats = LRA_Unit.scheduled_blocks = LRA_Unit.entry_blocks = 0;
    LRA_Unit.report_pending = 0;
    LRA_Unit.sets_made = sets;
    LRA_Block.bb = nullptr;
    LRA_Order_Reset();
    LRA_Block.trace = 0;
    LRA_Block.next_to_bind = nullptr;
    LRA_Block.lrs = LRA_Block.oldest = nullptr;
    LRA_Block.forced.clear();
    LRA_Block.home_tns.clear();
    LRA_Block.last_cycle = LRA_Block.exit_cycle = 0;
    LRA_Block.lock_count = LRA_Block.lock_ends_known = 0;
    for (int32_t i = 0; i < LRA_LOCK_SLOTS; i++) LRA_Block.locks[i] = LRA_Block.lock_ends[i] = nullptr;
    LRA_Block.liveout_restore = LRA_Block.liveout_restore_lock = nullptr;
    LRA_Block.lock_search = LRA_Block.since_motion = LRA_Block.motion_failed = LRA_Block.split_removed = 0;
    LRA_Block.opnd_lrs.clear();
    LRA_Block.last_store = nullptr;
    LRA_Block.numbered_at = LRA_NOT_NUMBERED;
    LRA_Block.moved_at = LRA_NOT_NUMBERED;
    LRA_Block.moved_from = nullptr;
    LRA_Block.moved_to = nullptr;
    LRA_Block.held.clear();
    LRA_Block.serials = 0;
    LRA_Sets.special_reg = -1;
    LRA_Unit.spilled = 0;
    LRA_Block.forced_override = -1;
    LRA_Block.loads = LRA_Block.stores = LRA_Block.deleted = 0;
    LRA_Block.has_call = LRA_Block.sched_on = LRA_Block.first_call = LRA_Block.inserted = 0;
    LRA_Block_Alloc = malloc;
    LRA_Cycle_Limit = 2147483639;
    LRA_Live_Out_Regs_Reset();
}
