// The 13 frame segments and their alternates as built into the program, one row per line:
// {base symbol, base-symbol variable, base TN, offset variable, first offset, deferred symbol,
// deferred variable, flags}.
#include "core/ir/frame_segments.h"

#include <initializer_list>

#include "core/run/configure.h"

namespace {

// Supplies the working segment tables, indexed by segment number with row 0 standing for no
// segment. Frame_Segments_Reset copies the constant rows into Frame_Segs and Frame_Seg_Alts, and
// the initializer at the end runs it once at program start. Frame_Segments_Configure then edits
// those copies in place for an object format. It does not undo an earlier configuration, so a
// change of format needs a reset first.
const FRAME_SEG Built_Segs[FRAME_SEG_COUNT + 1] = {
    {nullptr, SSV_NONE, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0},
    /*  1 */ {nullptr, SSV_STACK, nullptr, SZV_NONE, 24, nullptr, SSV_NONE, 0x129},
    /*  2 */ {nullptr, SSV_DATA, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0xA},
    /*  3 */ {nullptr, SSV_STACK, nullptr, SZV_NONE, 56, nullptr, SSV_FRAME_LEN, 0x149},
    /*  4 */ {nullptr, SSV_STACK, nullptr, SZV_NONE, 56, nullptr, SSV_NONE, 0x9},
    /*  5 */ {nullptr, SSV_STACK, nullptr, SZV_NONE, 24, nullptr, SSV_NONE, 0x129},
    /*  6 */ {nullptr, SSV_NONE, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0x4},
    /*  7 */ {nullptr, SSV_DATA, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0xA},
    /*  8 */ {nullptr, SSV_RDATA, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0xA},
    /*  9 */ {nullptr, SSV_STRING, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0xA},
    /* 10 */ {nullptr, SSV_CONST, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0xA},
    /* 11 */ {nullptr, SSV_CONST, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0xA},
    /* 12 */ {nullptr, SSV_NEAR_DATA, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0x9},
    /* 13 */ {nullptr, SSV_NEAR_DATA2, nullptr, SZV_NONE, 0, nullptr, SSV_NONE, 0x9},
};

// Alternates address locals, formal arguments and temporaries from the frame pointer.
const FRAME_SEG Built_Alts[FRAME_SEG_COUNT + 1] = {
    {}, {nullptr, SSV_FRAME, nullptr, SZV_NONE, 24, nullptr, SSV_NONE, 0x129},
    {}, {nullptr, SSV_FRAME, nullptr, SZV_NONE, 56, nullptr, SSV_FRAME_LEN, 0x149},
    {}, {nullptr, SSV_FRAME, nullptr, SZV_NONE, 24, nullptr, SSV_NONE, 0x129},
    {}, {}, {}, {}, {}, {}, {}, {},
};

// Where a segment has an alternate, both rows must start at the same offset, whichever base
// register addresses the data.
void set_first(int32_t seg, int32_t offset) {
    Frame_Segs[seg].first_offset = offset;
    if (Frame_Segs[seg].flags & SEGF_ALT) Frame_Seg_Alts[seg].first_offset = offset;
}

// Takes over the whole row, including base-symbol variable and flags. It is a copy at this moment:
// later changes to the source row do not reach it.
void copy_seg(int32_t to, int32_t from) {
    Frame_Segs[to] = Frame_Segs[from];
    if (Frame_Segs[from].flags & SEGF_ALT) Frame_Seg_Alts[to] = Frame_Seg_Alts[from];
}

}  // namespace

FRAME_SEG Frame_Segs[FRAME_SEG_COUNT + 1];
FRAME_SEG Frame_Seg_Alts[FRAME_SEG_COUNT + 1];

const char *const Frame_Seg_Titles[FRAME_SEG_COUNT + 1] = {
    "unknown",
    "Local Variables",
    "Local Static Variables",
    "Formal Arguments",
    "Actual Arguments",
    "Compiler-Generated Temporary Variables",
    "Return Address",
    "Local Data",
    "Local Read-Only Data",
    "Read-Only String Data",
    "Read-Only CONST Data",
    "Read-Only Literal Data",
    "unknown",
    "unknown",
};

const char *Seg_Sym_Var_Name(SEG_SYM_VAR v) {
    // Indexed by the enumerator's value, so a new SEG_SYM_VAR needs its name at the matching
    // position and the range test below extended.
    static const char *const names[] = {"(null)", "Stack_Sym", "Frame_Sym", "Data_Sym", "Rdata_Sym",
                                        "Near_Data_Sym", "Near_Data2_Sym", "Bss_Sym", "String_Sym",
                                        "Const_Sym", "Literal_Sym", "Frame_Len_Sym"};
    return v >= SSV_NONE && v <= SSV_FRAME_LEN ? names[v] : "(unknown)";
}

const char *Seg_Size_Var_Name(SEG_SIZE_VAR v) {
    // The order differs from the symbol names above: Frame_Len comes before the string, constant
    // and literal sizes here, but last there.
    static const char *const names[] = {"(null)", "Stack_Size", "Frame_Size", "Data_Size",
                                        "Rdata_Size", "Near_Data_Size", "Near_Data2_Size", "Bss_Size",
                                        "Frame_Len", "String_Size", "Const_Size", "Literal_Size"};
    return v >= SZV_NONE && v <= SZV_LITERAL ? names[v] : "(unknown)";
}

void Frame_Segments_Reset() {
    for (int32_t i = 0; i <= FRAME_SEG_COUNT; i++) {
        // Whole rows are overwritten, so base symbols and offsets stored since the last reset are
        // lost.
        Frame_Segs[i] = Built_Segs[i];
        Frame_Seg_Alts[i] = Built_Alts[i];
    }
}

void Frame_Segments_Configure(int32_t object_format) {
    // Locals then start at 8 instead of 24, and formal arguments at 16 instead of 56. Formats not
    // named in these branches keep the built-in offsets.
    if (object_format == OFORM_QXV || object_format == OFORM_EABI) {
        set_first(1, 8);
        set_first(3, 16);
        set_first(4, 8);
        set_first(5, 8);
    } else if (object_format == OFORM_WINCE) {
        for (int32_t seg : {1, 3, 4, 5}) set_first(seg, 8);
    }
    // Formats without separate string, constant and literal sections use the read-only data row
    // for them, and the next step does the same for near data with the data row. OFORM_WINCE, for
    // example, redirects 9 to 11 but keeps 12 and 13, while OFORM_EABI does the reverse.
    if (object_format != OFORM_QXV && object_format != OFORM_EABI)
        for (int32_t seg : {9, 10, 11}) copy_seg(seg, 8);
    if (object_format != OFORM_QXV && object_format != OFORM_WINCE)
        for (int32_t seg : {12, 13}) copy_seg(seg, 7);
}

namespace {
// Exists for its initializer's side effect. Static initializers in other source files may run
// before it, so they cannot count on filled tables.
const bool Segs_Built = (Frame_Segments_Reset(), true);
}
