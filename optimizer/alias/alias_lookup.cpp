// The hash tables that find an XAR by its key (symbol, signature): up to 50 open-addressing
// tables, each made on first need and counted full at about three quarters of its slots, so that
// quadratic probing always finds an empty slot in a table that is not full.
#include <cstdint>
#include <cstring>

#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "optimizer/alias/alias_state.h"

namespace {

struct XAR_TABLE {
    XAR **slots;
    int32_t count;
};

XAR_TABLE tables[XAR_TABLES];
int32_t tables_made;
XAR *shared_empty;

XAR **make_table(int32_t t) {
    void *p = pu_alloc(sizeof(XAR *) * XAR_TABLE_SLOTS);
    if (!p) VX_FATAL_ERROR("Out of memory in lookup_XAR");
    memset(p, 0, sizeof(XAR *) * XAR_TABLE_SLOTS);
    tables[t].slots = static_cast<XAR **>(p);
    tables[t].count = 0;
    tables_made = t + 1;
    return tables[t].slots;
}

}  // namespace

XAR **lookup_XAR(ST *symbol, uint32_t sig, int32_t insert) {
    // The slot follows the key's arithmetic on the symbol's address; where a table is, it is
    // never observable.
    uint32_t start = uint32_t((uintptr_t(symbol) + sig) & 0x7FFF) % uint32_t(XAR_TABLE_SLOTS);
    for (int32_t t = 0; t < XAR_TABLES; t++) {
        if (t >= tables_made) {
            if (!insert) {
                shared_empty = nullptr;
                return &shared_empty;
            }
            make_table(t);
        }
        XAR_TABLE &tab = tables[t];
        uint32_t slot = start, step = 1;
        for (int32_t probe = 0; probe < XAR_TABLE_PROBES; probe++) {
            XAR **s = &tab.slots[slot];
            if (*s) {
                if ((*s)->XAR_st == symbol && (*s)->XAR_sig == sig) return s;
            } else {
                if (tab.count < XAR_TABLE_FULL) {
                    if (insert) tab.count++;
                    return s;
                }
                break;
            }
            slot = (slot + step) % uint32_t(XAR_TABLE_SLOTS);
            step += 2;
        }
    }
    if (insert) VX_INTERNAL_ERROR("Hash table overflow in lookup_XAR");
    shared_empty = nullptr;
    return &shared_empty;
}

void Reset_XAR_Tables() {
    for (int32_t t = 0; t < XAR_TABLES; t++) tables[t] = XAR_TABLE{};
    tables_made = 0;
    shared_empty = nullptr;
}

void Fill_XAR_Tables_For_Test(int32_t n) {
    for (int32_t t = 0; t < n && t < XAR_TABLES; t++) {
        if (t >= tables_made) make_table(t);
        tables[t].count = XAR_TABLE_FULL;
    }
}

int32_t XAR_Tables_In_Use() { return tables_made; }
