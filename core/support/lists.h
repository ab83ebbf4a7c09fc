// Integer lists (LIST) and arrays of lists (ARY): singly linked lists of 32-bit values whose
// cells come from chunks of their own with one global free list. Every list ends in the one
// shared end cell. Walk a list in place: for (c = l->first; c != &List_End; c = c->next).
// A list keeps its last cell as well, so that appending never walks it; every change of a
// list's cells goes through the operations here, which keep it.
#pragma once
#include <cstdint>

struct LIST_CELL {
    int32_t value;
    LIST_CELL *next;
};

struct LIST {
    LIST_CELL *cursor;  // next cell an iteration visits; null or the end cell when it is over
    LIST_CELL *first;   // the end cell when the list is empty
    uint32_t count;
    LIST_CELL *last;    // the last cell; null when the list is empty
};

struct ARY {
    uint32_t count;
    LIST *lists;  // list i is lists[i]
};

constexpr uint32_t LIST_MAX_LEN = 65529;
constexpr int32_t LIST_END_VALUE = 0x0FFFFFFF;
constexpr int32_t LIST_CHUNK_BYTES = 16352;

extern LIST_CELL List_End;

LIST_CELL *list_malloc();
void list_release_all();
// Number of chunks taken since the last list_release_all (tests watch chunk use).
int32_t List_Chunk_Count();

void List_Init(LIST *list);
void ARY_Init_List(ARY *ary, uint32_t n);
void ARY_Change_Size(ARY *ary, uint32_t n);
void List_Free(LIST *list);
void ARY_Free_Lists(ARY *ary);
void List_Append(LIST *list, int32_t value);
int32_t List_Add_Unique(LIST *list, int32_t value);
void List_Prepend(LIST *list, int32_t value);
int32_t List_Insert_Sorted(LIST *list, int32_t value);
void List_Insert_Sorted_Dup(LIST *list, int32_t value);
int32_t List_Delete(LIST *list, int32_t value);
int32_t List_Delete_Current(LIST *list);
// Deletes the cell after prev (the first cell when prev is null) without a search, for a walk
// that keeps the cell before its position; returns the cell that followed the one deleted.
LIST_CELL *List_Delete_After(LIST *list, LIST_CELL *prev);
int32_t List_Member(const LIST *list, int32_t value);
int32_t ARY_List_Member(const ARY *ary, uint32_t i, int32_t value);
// Reverses the order of the list's values in place; a walk of it is over.
void List_Reverse(LIST *list);
void List_Print(const LIST *list, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ARY_Print_Lists(const ARY *ary, const char *format, ...) __attribute__((format(printf, 2, 3)));
