// Frame slots and data-segment offsets for symbols the code generator makes itself: spill
// temporaries in the routine's frame (first in the unit's reserved spill space), variables placed
// in a data segment, and one-dimensional array types.
#pragma once
#include <cstdint>

struct ND;
struct ST;
struct TY;

// Placement (ST_flags bits 28-31): a frame slot, written out in a data section, written elsewhere.
enum : int32_t { PLACE_FRAME = 5, PLACE_WRITTEN = 7, PLACE_ELSEWHERE = 8 };
int32_t ST_Placement(const ST *s);
void Set_ST_Placement(ST *s, int32_t placement);

// The current-offset counter of a segment (1..13), or null when it has none.
int32_t *Seg_Counter(int32_t segment);
// The offset rounded up to the alignment of an object of the type in the segment.
int32_t Align_Seg_Offset(int32_t segment, int32_t offset, TY *type);
// A slot in segment 5: the align type gives the alignment, the symbol's own type the size.
void Alloc_Frame_Slot(ST *symbol, TY *align_type);
// The next offset of a data segment by the symbol's own type; the counter moves past it.
void Place_In_Segment(ST *symbol, int32_t segment);
// A new one-dimensional array type of n elements from the lower bound.
TY *Make_Array_Type(TY *element, int32_t n, int32_t lower, int32_t flag, int32_t min_align);

// A TK_ID leaf naming a new spill temporary ".spill%04d" of the type (no slot yet).
ND *Aux_Spill_Temp(TY *type);
// The same, with its frame slot given at once (alignment by align_type).
ND *Aux_Spill_Temp_Alloc(TY *type, TY *align_type);
