// The frame-segment table of the machine description: 13 segments (locals, formal and actual
// arguments, temporaries, data sections, ...) each addressed from a base symbol through a
// base TN and allocated through an offset variable, with alternate rows for the segments
// that a frame pointer can address. Configuration changes first offsets and copies rows; the
// per-unit set-up fills base symbols, TNs and offset variables.
#pragma once
#include <cstdint>

struct ST;
struct TN;

// The globals a segment row refers to, by name: the section symbols and sizes of the file and
// the per-unit segment symbols and sizes (Stack_Sym, Frame_Sym, Frame_Len_Sym, Stack_Size, ...)
// that the IR reader sets.
enum SEG_SYM_VAR : int32_t {
    SSV_NONE, SSV_STACK, SSV_FRAME, SSV_DATA, SSV_RDATA, SSV_NEAR_DATA, SSV_NEAR_DATA2,
    SSV_BSS, SSV_STRING, SSV_CONST, SSV_LITERAL, SSV_FRAME_LEN,
};
enum SEG_SIZE_VAR : int32_t {
    SZV_NONE, SZV_STACK, SZV_FRAME, SZV_DATA, SZV_RDATA, SZV_NEAR_DATA, SZV_NEAR_DATA2,
    SZV_BSS, SZV_FRAME_LEN, SZV_STRING, SZV_CONST, SZV_LITERAL,
};

// Flag bits of a segment.
enum : uint32_t {
    SEGF_INCR = 0x8,    // allocated upwards
    SEGF_DECR = 0x10,   // allocated downwards; neither: a unique item
    SEGF_ALT = 0x100,   // the segment has an alternate row
};

struct FRAME_SEG {
    ST *base_sym;
    SEG_SYM_VAR base_var;    // the global that holds the base symbol for the unit
    TN *base_tn;
    SEG_SIZE_VAR offset_var; // the global offset that grows as the segment is allocated
    int32_t first_offset;
    ST *deferred_sym;
    SEG_SYM_VAR deferred_var;
    uint32_t flags;
};

constexpr int32_t FRAME_SEG_COUNT = 13;
// Indexed 1..13 (entry 0 unused); an alternate row is meaningful when the segment has SEGF_ALT.
extern FRAME_SEG Frame_Segs[FRAME_SEG_COUNT + 1];
extern FRAME_SEG Frame_Seg_Alts[FRAME_SEG_COUNT + 1];
extern const char *const Frame_Seg_Titles[FRAME_SEG_COUNT + 1];
const char *Seg_Sym_Var_Name(SEG_SYM_VAR v);
const char *Seg_Size_Var_Name(SEG_SIZE_VAR v);

// The layout of an object format (first offsets and copied rows).
void Frame_Segments_Configure(int32_t object_format);
// Back to the rows as built in.
void Frame_Segments_Reset();
