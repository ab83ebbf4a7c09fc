// Integer lists: cells from chunks of 16,352 bytes chained for freeing, a global free list,
// and the limit of 65,529 values per list. Appending to a list whose walk ran off its end
// moves the cursor to the new cell, so the walk picks up the new value. Each list keeps its
// last cell, so appending costs the same on a list of any length: lists that grow at their end
// (a live range's blocks, a depth-first order) would otherwise cost the square of their length.
#include "core/support/lists.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/diag/diag.h"
#include "core/diag/trace.h"

// Lists end at this cell's address, not at its value, so a list may hold LIST_END_VALUE as an
// ordinary value. Being shared, the cell must never go to give_cell or have its next changed.
LIST_CELL List_End = {LIST_END_VALUE, nullptr};

namespace {

// A chunk is this header followed by as many cells as fit in LIST_CHUNK_BYTES.
struct CHUNK {
    CHUNK *self;
    CHUNK *prev;
};

// On a 64-bit host, with a 16-byte header and 16-byte cells, this is (16352 - 16) / 16 = 1021
// cells.
constexpr size_t CELLS_PER_CHUNK = (LIST_CHUNK_BYTES - sizeof(CHUNK)) / sizeof(LIST_CELL);

LIST_CELL *chunk_cells(CHUNK *chunk) { return reinterpret_cast<LIST_CELL *>(chunk + 1); }

// The newest chunk; the prev links lead from it back to the oldest.
CHUNK *Last_Chunk = nullptr;
LIST_CELL *Free_Cells = nullptr;
int32_t Chunk_Count = 0;

// Reuses the most recently freed cell and takes a new chunk when none is free. Either way the cell
// comes back with its next on List_End and its value not set.
LIST_CELL *take_cell() {
    LIST_CELL *c;
    if (Free_Cells) {
        c = Free_Cells;
        Free_Cells = c->next;
        c->next = &List_End;
    } else {
        c = list_malloc();
    }
    return c;
}

// Overwrites the cell's next, so a caller that still needs the following cell reads it first.
void give_cell(LIST_CELL *c) {
    c->next = Free_Cells;
    Free_Cells = c;
}

void count_one(LIST *list) {
    list->count++;
    // The count is raised before the test, so the 65,529th value passes and the next one raises
    // the error.
    if (list->count > LIST_MAX_LEN) VX_INTERNAL_ERROR("Out of List len");
}

// The end case of every appending insertion.
void link_at_end(LIST *list, LIST_CELL *c) {
    // Reads the old last cell before replacing it; null means the list was empty, and then the
    // cell becomes the first and the cursor is left alone.
    LIST_CELL *last = list->last;
    list->last = c;
    if (!last) {
        list->first = c;
        return;
    }
    last->next = c;
    // A null cursor counts as a finished walk too: appending 7 and then 8 to a fresh list leaves
    // the cursor on the cell of 8.
    if (!list->cursor || list->cursor == &List_End) list->cursor = c;
}

// Counts the value before the cell is linked, so the caller must link it exactly once and not
// count it again.
LIST_CELL *new_cell(LIST *list, int32_t value) {
    count_one(list);
    LIST_CELL *c = take_cell();
    c->value = value;
    c->next = &List_End;
    return c;
}

void print_values(FILE *f, const LIST *list) {
    for (const LIST_CELL *c = list->first; c && c != &List_End; c = c->next)
        fprintf(f, " %ld", static_cast<long>(c->value));
}

FILE *trace_stream() { return Trace_File ? Trace_File : stdout; }

}  // namespace

// Overwrites Free_Cells, so it is to be called when the free list is empty, as take_cell does;
// cells still on it would no longer be reachable for reuse.
LIST_CELL *list_malloc() {
    CHUNK *chunk = static_cast<CHUNK *>(malloc(LIST_CHUNK_BYTES));
    if (!chunk) VX_FATAL_ERROR("list_malloc: out of memory");
    chunk->self = chunk;
    chunk->prev = Last_Chunk;
    Last_Chunk = chunk;
    Chunk_Count++;
    LIST_CELL *cells = chunk_cells(chunk);
    // Chains all cells but the last, which goes straight to the caller. With 1021 cells, 0 to 1019
    // form the free list, 1019 ending it with null, and 1020 is returned.
    for (size_t i = 0; i + 1 < CELLS_PER_CHUNK; i++)
        cells[i].next = i + 2 < CELLS_PER_CHUNK ? &cells[i + 1] : nullptr;
    Free_Cells = &cells[0];
    LIST_CELL *last = &cells[CELLS_PER_CHUNK - 1];
    last->next = &List_End;
    return last;
}

// Frees the cells of all lists at once without touching the LIST records, so a list used before
// must go through List_Init, not List_Free, before it is used again.
void list_release_all() {
    while (Last_Chunk) {
        CHUNK *prev = Last_Chunk->prev;
        free(Last_Chunk->self);
        Last_Chunk = prev;
    }
    Free_Cells = nullptr;
    Chunk_Count = 0;
}

int32_t List_Chunk_Count() { return Chunk_Count; }

void List_Init(LIST *list) {
    list->cursor = nullptr;
    list->first = &List_End;
    list->count = 0;
    list->last = nullptr;
}

void ARY_Init_List(ARY *ary, uint32_t n) {
    // Asks for at least one record, since malloc(0) may return null, which would be taken for
    // running out of memory.
    ary->lists = static_cast<LIST *>(malloc(sizeof(LIST) * (n ? n : 1)));
    if (!ary->lists) VX_FATAL_ERROR("ARY_Init_List: out of memory");
    ary->count = n;
    for (uint32_t i = 0; i < n; i++) List_Init(&ary->lists[i]);
}

// Grows only; a smaller or equal n changes nothing. The records move to a new block while their
// cells stay in place, so cell pointers remain good but a LIST pointer into the old array does
// not.
void ARY_Change_Size(ARY *ary, uint32_t n) {
    if (n <= ary->count) return;
    LIST *lists = static_cast<LIST *>(malloc(sizeof(LIST) * n));
    if (!lists) VX_FATAL_ERROR("ARY_Change_Size: out of memory");
    for (uint32_t i = 0; i < n; i++) {
        if (i < ary->count)
            lists[i] = ary->lists[i];
        else
            List_Init(&lists[i]);
    }
    free(ary->lists);
    ary->lists = lists;
    ary->count = n;
}

void List_Free(LIST *list) {
    LIST_CELL *c = list->first;
    // The null test lets a record that is all zeros be freed as well.
    while (c && c != &List_End) {
        LIST_CELL *next = c->next;
        give_cell(c);
        c = next;
    }
    List_Init(list);
}

void ARY_Free_Lists(ARY *ary) {
    // Gives back the cells before the records, since the records hold the only way to them.
    for (uint32_t i = ary->count; i-- > 0;) List_Free(&ary->lists[i]);
    free(ary->lists);
    ary->lists = nullptr;
    ary->count = 0;
}

void List_Append(LIST *list, int32_t value) { link_at_end(list, new_cell(list, value)); }

// Searches the whole list, so unlike List_Append its cost grows with the length; returns 0 and
// takes no cell when the value is there.
int32_t List_Add_Unique(LIST *list, int32_t value) {
    for (LIST_CELL *c = list->first; c != &List_End; c = c->next)
        if (c->value == value) return 0;
    link_at_end(list, new_cell(list, value));
    return 1;
}

void List_Prepend(LIST *list, int32_t value) {
    LIST_CELL *c = new_cell(list, value);
    c->next = list->first;
    list->first = c;
    // The cell is also the last when the list was empty. The cursor stays put, so a walk under way
    // does not visit the new value.
    if (!list->last) list->last = c;
}

namespace {

// Inserts before the first cell whose value is not below `value` (dup) or above it.
int32_t insert_sorted(LIST *list, int32_t value, bool dup) {
    LIST_CELL *prev = nullptr;
    LIST_CELL *c = list->first;
    for (; c != &List_End; prev = c, c = c->next) {
        // Stops at the first equal value, which relies on the list being in ascending order
        // already.
        if (!dup && c->value == value) return 0;
        if (c->value >= value) break;
    }
    LIST_CELL *n = new_cell(list, value);
    // A value above all others goes through link_at_end, which keeps the last cell and lets a
    // finished walk pick it up; an insertion further forward changes neither.
    if (c == &List_End) {
        link_at_end(list, n);
        return 1;
    }
    n->next = c;
    if (prev)
        prev->next = n;
    else
        list->first = n;
    return 1;
}

}  // namespace

int32_t List_Insert_Sorted(LIST *list, int32_t value) { return insert_sorted(list, value, false); }

void List_Insert_Sorted_Dup(LIST *list, int32_t value) { insert_sorted(list, value, true); }

int32_t List_Delete(LIST *list, int32_t value) {
    LIST_CELL *prev = nullptr;
    for (LIST_CELL *c = list->first; c != &List_End; prev = c, c = c->next) {
        if (c->value != value) continue;
        List_Delete_After(list, prev);
        return 1;
    }
    return 0;
}

// A non-null prev must be a cell of this list, not the end cell. With no cell after it, nothing
// changes and the end cell is returned.
LIST_CELL *List_Delete_After(LIST *list, LIST_CELL *prev) {
    LIST_CELL *c = prev ? prev->next : list->first;
    if (c == &List_End) return &List_End;
    if (prev)
        prev->next = c->next;
    else
        list->first = c->next;
    // Moves a walk about to visit the deleted cell on to the one after it, as the cell may soon
    // serve another list.
    if (list->cursor == c) list->cursor = c->next;
    // When the only cell goes, prev is null, which is how last marks an empty list.
    if (list->last == c) list->last = prev;
    list->count--;
    LIST_CELL *next = c->next;
    give_cell(c);
    return next;
}

// Deletes the cell before the cursor, the one the walk has just passed: in 4, 5, 6 with the cursor
// on 6, it removes 5 and the cursor stays on 6. Returns 0 when the cursor is null or on the first
// cell. Finding the cell takes a search from the front.
int32_t List_Delete_Current(LIST *list) {
    if (!list->cursor) return 0;
    LIST_CELL *prev = nullptr;
    for (LIST_CELL *c = list->first; c != &List_End; prev = c, c = c->next) {
        if (c->next != list->cursor) continue;
        if (prev)
            prev->next = c->next;
        else
            list->first = c->next;
        if (list->last == c) list->last = prev;
        list->count--;
        give_cell(c);
        return 1;
    }
    return 0;
}

void List_Reverse(LIST *list) {
    LIST_CELL *prev = &List_End;
    // The old first cell ends up last, so it is recorded before the links are turned.
    list->last = list->first == &List_End ? nullptr : list->first;
    for (LIST_CELL *c = list->first; c != &List_End;) {
        LIST_CELL *next = c->next;
        c->next = prev;
        prev = c;
        c = next;
    }
    list->first = prev;
    list->cursor = nullptr;
}

int32_t List_Member(const LIST *list, int32_t value) {
    for (const LIST_CELL *c = list->first; c != &List_End; c = c->next)
        if (c->value == value) return 1;
    return 0;
}

int32_t ARY_List_Member(const ARY *ary, uint32_t i, int32_t value) {
    // An index past the array counts as an empty list.
    return i < ary->count ? List_Member(&ary->lists[i], value) : 0;
}

void List_Print(const LIST *list, const char *format, ...) {
    FILE *f = trace_stream();
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fputs("\n", f);
    print_values(f, list);
    fputs("\n", f);
}

void ARY_Print_Lists(const ARY *ary, const char *format, ...) {
    FILE *f = trace_stream();
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fputs("\n", f);
    for (uint32_t i = 0; i < ary->count; i++) {
        if (ary->lists[i].first == &List_End) continue;
        fprintf(f, "%3d: ", static_cast<int>(i));
        print_values(f, &ary->lists[i]);
        fputs("\n", f);
    }
}
