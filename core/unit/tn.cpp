// The TN dictionary: the TN pool on the per-unit arena, the numbering of regular TNs in the TN
// table, and the literal chains that make one literal one TN. Literals take a TN number only for
// a moment and give it back, so they never use up the numbering of regular TNs.
#include "core/unit/tn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/run/phase.h"
#include "core/md/targ_literals.h"

int32_t Current_TN = 2;
int32_t Current_Literal_TN = 1;
TN **TN_Table = nullptr;
int32_t TN_Table_Capacity = 0;
TN **Literal_TN_Table = nullptr;
int32_t Literal_TN_Table_Capacity = 0;
TN_STATS TN_Stats = {};
void *(*IR_Pool_Block_Alloc)(size_t size) = malloc;

namespace {

struct VALUE_CELL {
    VALUE_CELL *next;
    TN *tn;
};
struct STRING_CELL {
    STRING_CELL *next;
    int32_t length;
    TN *tn;
};

// The chains: TN_BUCKETS of each kind while the unit has few literals, twice as many whenever its
// literals of that kind outnumber two per chain, so that a search stays short in a unit of tens
// of thousands of labels and constants. A literal's chain depends on its value (its text) alone,
// and regrouping keeps the order of each chain's cells, so the literals of one value stand in the
// same order as with fewer chains and a search finds the same one.
template <class CELL> struct CHAINS {
    std::vector<CELL *> heads = std::vector<CELL *>(size_t(TN_BUCKETS), nullptr);
    size_t cells = 0;
    CELL *&head(uint32_t key) { return heads[key % uint32_t(heads.size())]; }
    void clear() {
        heads.assign(size_t(TN_BUCKETS), nullptr);
        cells = 0;
    }
    // Pushes c at the head of its chain; key(c) gives the number its chain is chosen by.
    template <class KEY> void push(CELL *c, KEY key) {
        if (++cells > 2 * heads.size()) {
            std::vector<CELL *> old(2 * heads.size(), nullptr);
            old.swap(heads);
            std::vector<CELL *> tails(heads.size(), nullptr);
            for (CELL *from : old)
                for (CELL *next; from; from = next) {
                    next = from->next;
                    from->next = nullptr;
                    size_t b = key(from) % uint32_t(heads.size());
                    if (tails[b]) tails[b]->next = from;
                    else heads[b] = from;
                    tails[b] = from;
                }
        }
        CELL *&h = head(key(c));
        c->next = h;
        h = c;
    }
};

uint32_t value_key(const VALUE_CELL *c) { return uint32_t(c->tn->TN_litvalue); }
uint32_t string_key(const STRING_CELL *c) { return Literal_String_Hash(c->tn->TN_litstring, c->length); }

CHAINS<VALUE_CELL> Value_Chains;
CHAINS<STRING_CELL> String_Chains;

char *Pool_Cursor = nullptr;
int32_t Pool_Left = 0;  // TNs still free in the current block

int32_t tn_number_of(const void *tn) { return static_cast<const TN *>(tn)->TN_number; }
[[maybe_unused]] const bool Hooks_Set = (Diag_TN_Number = tn_number_of, true);

TN *take_pool_tn() {
    if (Pool_Left == 0) {
        void *block = IR_Pool_Block_Alloc(MEM_CHUNK_SIZE);
        pu_mark(block, Reset_TN_Pool);  // a refused block stops the run there
        Pool_Cursor = static_cast<char *>(block);
        Pool_Left = int32_t(MEM_CHUNK_SIZE / sizeof(TN));
    }
    TN *tn = reinterpret_cast<TN *>(Pool_Cursor);
    Pool_Cursor += sizeof(TN);
    Pool_Left--;
    memset(tn, 0, sizeof(TN));
    return tn;
}

// Grows a table of TN pointers so that index need fits; the array holds capacity + 1 entries.
void grow_table(TN ***table, int32_t *capacity, int32_t new_capacity, const char *what) {
    void *p = realloc(*table, (size_t(new_capacity) + 1) * sizeof(TN *));
    if (!p) VX_FATAL_ERROR("Out of memory for %s.", what);
    TN **t = static_cast<TN **>(p);
    int32_t old_entries = *table ? *capacity + 1 : 0;
    for (int32_t i = old_entries; i <= new_capacity; i++) t[i] = nullptr;
    *table = t;
    *capacity = new_capacity;
}

void enter_literal_table(TN *tn) {
    if (Current_Literal_TN > Literal_TN_Table_Capacity || !Literal_TN_Table) {
        // Doubling alone would leave a table of capacity 0 at 0.
        int64_t want = int64_t(Literal_TN_Table_Capacity) * 2;
        if (want < int64_t(Current_Literal_TN) + 1) want = int64_t(Current_Literal_TN) + 1;
        if (want > INT32_MAX - 1) VX_FATAL_ERROR("Out of memory for %s.", "literal TN table");
        grow_table(&Literal_TN_Table, &Literal_TN_Table_Capacity, int32_t(want), "literal TN table");
    }
    Literal_TN_Table[Current_Literal_TN++] = tn;
}

// Makes a TN and takes its number back: every literal carries number 1.
TN *new_literal(int32_t size, int32_t floating) {
    TN *tn = Gen_TN(size, floating);
    Current_TN--;
    TN_Table[Current_TN] = nullptr;
    tn->TN_number = 1;
    TN_Table[1] = tn;
    return tn;
}

void push_string_cell(TN *tn, int32_t length) {
    STRING_CELL *c = static_cast<STRING_CELL *>(pu_alloc(sizeof(STRING_CELL)));
    c->length = length;
    c->tn = tn;
    String_Chains.push(c, string_key);
}

void push_value_cell(TN *tn) {
    VALUE_CELL *c = static_cast<VALUE_CELL *>(pu_alloc(sizeof(VALUE_CELL)));
    c->tn = tn;
    Value_Chains.push(c, value_key);
}

}  // namespace

int32_t Literal_Value_Bucket(int32_t value) { return int32_t(uint32_t(value) % uint32_t(TN_BUCKETS)); }

void Reset_TN_Pool(void *) {
    Pool_Cursor = nullptr;
    Pool_Left = 0;
}

TN *Gen_TN(int32_t size, int32_t floating) {
    // Checked first, so that the number never wraps and no table is grown for a TN that
    // cannot be numbered.
    if (Current_TN >= TN_NUMBER_LIMIT)
        VX_INTERNAL_ERROR("Program unit %s is too big.", Cur_PU_Name ? Cur_PU_Name : "(none)");
    TN *tn = take_pool_tn();
    tn->TN_number = Current_TN;
    tn->TN_size = int16_t(size);
    uint32_t align = size == 8 ? 3 : size == 4 ? 2 : size == 2 ? 1 : 0;
    tn->TN_flags = align << TN_ALIGN_SHIFT;
    if (floating) tn->TN_flags |= TN_FLOAT;
    if (Current_TN > TN_Table_Capacity || !TN_Table) {
        // Grown by half, at least 1,000 entries: a fixed step would copy the table once per step
        // and a unit's TNs would cost the square of their number.
        int64_t want = int64_t(TN_Table_Capacity) + 1000;
        if (want < int64_t(TN_Table_Capacity) * 3 / 2) want = int64_t(TN_Table_Capacity) * 3 / 2;
        if (want > TN_NUMBER_LIMIT) want = TN_NUMBER_LIMIT;
        if (want < Current_TN) want = Current_TN;
        grow_table(&TN_Table, &TN_Table_Capacity, int32_t(want), "TN table");
    }
    TN_Table[Current_TN] = tn;
    Current_TN++;
    TN_Stats.run_total++;
    TN_Stats.unit_total++;
    if (TN_Stats.unit_total > TN_Stats.largest_unit) TN_Stats.largest_unit = TN_Stats.unit_total;
    return tn;
}

TN *Gen_Literal_TN(int32_t value, int32_t size, int32_t floating) {
    VALUE_CELL *&head = Value_Chains.head(uint32_t(value));
    uint32_t want_float = floating ? uint32_t(TN_FLOAT) : 0u;
    for (VALUE_CELL **link = &head; *link; link = &(*link)->next) {
        VALUE_CELL *c = *link;
        TN *tn = c->tn;
        if (tn->TN_litvalue == value && tn->TN_size == size && (tn->TN_flags & TN_FLOAT) == want_float) {
            if (link != &head) {
                *link = c->next;
                c->next = head;
                head = c;
            }
            return tn;
        }
    }
    TN *tn = new_literal(size, floating);
    tn->TN_flags |= TN_LIT | TN_HAS_VALUE;
    tn->TN_litvalue = value;
    push_value_cell(tn);
    enter_literal_table(tn);
    return tn;
}

uint32_t Literal_String_Hash(const char *text, int32_t length) {
    if (length <= 0) return 0;
    auto ch = [&](int32_t i) { return uint32_t(int32_t(static_cast<signed char>(text[i]))); };
    uint32_t h = ch(0);
    if (length <= 9) {
        for (int32_t i = 1; i < length; i++) h = h * 17u + ch(i);
        return h;
    }
    int32_t half = length / 2;
    const int32_t pos[8] = {1, 2, half - 1, half, half + 1, length - 3, length - 2, length - 1};
    for (int32_t p : pos) h = h * 17u + ch(p);
    return h;
}

TN *Gen_String_Literal_TN(const char *text, int32_t fresh) {
    int32_t length = int32_t(strlen(text));
    if (!fresh) {
        STRING_CELL *&head = String_Chains.head(Literal_String_Hash(text, length));
        for (STRING_CELL **link = &head; *link; link = &(*link)->next) {
            STRING_CELL *c = *link;
            if (c->length == length && memcmp(c->tn->TN_litstring, text, size_t(length)) == 0) {
                if (link != &head) {
                    *link = c->next;
                    c->next = head;
                    head = c;
                }
                return c->tn;
            }
        }
    }
    TN *tn = new_literal(4, 0);
    tn->TN_flags |= TN_LIT;
    char *copy = static_cast<char *>(pu_alloc(size_t(length) + 1));
    memcpy(copy, text, size_t(length) + 1);
    tn->TN_litstring = copy;
    push_string_cell(tn, length);
    enter_literal_table(tn);
    if (Is_Deferred_Literal_Text(copy)) tn->TN_flags |= TN_DEFERRED;
    return tn;
}

void Enter_Literal_TN(TN *tn) {
    if (!tn) {
        Value_Chains.clear();
        String_Chains.clear();
        return;
    }
    if (tn->TN_flags & TN_HAS_VALUE) {
        push_value_cell(tn);
    } else {
        push_string_cell(tn, tn->TN_litstring ? int32_t(strlen(tn->TN_litstring)) : 0);
    }
}

XTN *Gen_XTN(TN *tn, TN *match) {
    XTN *x = static_cast<XTN *>(pu_alloc(sizeof(XTN)));
    *x = XTN{};
    x->XTN_match = match;
    tn->TN_xtn = x;
    tn->TN_flags |= TN_HAS_XTN;
    return x;
}

void TN_Unit_Setup(int32_t current_tn, int32_t current_literal_tn, TN *first_tn) {
    Current_TN = current_tn;
    Current_Literal_TN = current_literal_tn;
    free(TN_Table);
    free(Literal_TN_Table);
    TN_Table = nullptr;
    Literal_TN_Table = nullptr;
    grow_table(&TN_Table, &TN_Table_Capacity, int32_t(std::min<int64_t>(int64_t(current_tn) + 999, INT32_MAX - 1)),
               "TN table");
    grow_table(&Literal_TN_Table, &Literal_TN_Table_Capacity,
               int32_t(std::min<int64_t>(int64_t(current_literal_tn) + 999, INT32_MAX - 1)), "literal TN table");
    TN_Table[1] = first_tn;
    Enter_Literal_TN(nullptr);
    TN_Stats.unit_total = 0;
}

void TN_Reset() {
    free(TN_Table);
    free(Literal_TN_Table);
    TN_Table = nullptr;
    Literal_TN_Table = nullptr;
    TN_Table_Capacity = 0;
    Literal_TN_Table_Capacity = 0;
    Current_TN = 2;
    Current_Literal_TN = 1;
    Enter_Literal_TN(nullptr);
    Pool_Cursor = nullptr;
    Pool_Left = 0;
    IR_Pool_Block_Alloc = malloc;
}
