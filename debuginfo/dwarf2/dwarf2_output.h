// What every DWARF 2 writer function shares: DWARF 2 is written as assembler text into
// Asm_Out_File, interleaved with the code, and the assembler computes sizes and offsets from
// local labels. Here are the per-file state, the output primitives, the label families, the
// abbreviations, the framing and chaining of DIEs, type references and register numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "debuginfo/dwarf2/dwarf2_names.h"

struct TY;

// ---- Per-file state ----------------------------------------------------------------------

constexpr int32_t DWARF2_SHAPE_COUNT = 63;
constexpr int32_t DWARF2_SIBLING_STEP = 15;  // static size and growth of the sibling stack
constexpr int32_t DWARF2_HI_PC_STEP = 10;    // static size and growth of the hi-pc stack

extern int32_t Dwarf2_Comments_On;                        // copy of fsm taken at file begin
extern int32_t Dwarf2_Abbrev_Codes[DWARF2_SHAPE_COUNT];   // per shape: its code, 0 = not written
extern int32_t Dwarf2_Next_Abbrev_Code;
extern int32_t Dwarf2_Die_Label_Count;                    // "..Ld.i" numbers handed out
extern int32_t Dwarf2_New_Level;                          // innermost level has no pending label
// The compile-unit counter: 0 at the start of the run, incremented by the compile-unit writer;
// numbers "..dinfo.b" and the other per-unit labels, and the sibling references.
extern int32_t Dwarf2_Cu_Number;

// A stack of label numbers that starts in static storage and moves to the checked heap when a
// push would fill it.
struct DW2_STACK {
    int32_t *words;
    int32_t top;        // number of words held
    int32_t capacity;
    int32_t step;       // growth, also the static size
    int32_t *static_words;
};
extern DW2_STACK Dwarf2_Sibling_Stack;  // per open DIE level: the label its next DIE takes
extern DW2_STACK Dwarf2_Hi_Pc_Stack;    // "..Lp.h" numbers of open routines and blocks

// Section names. The three per-file ones are followed by Dwarf2_Section_Suffix (always empty).
extern const char *Dwarf2_Info_Section;   // ".debug_info"
extern const char *Dwarf2_Line_Section;   // ".debug_line"
extern const char *Dwarf2_Frame_Section;  // ".debug_frame"
extern const char *Dwarf2_Section_Suffix; // ""
constexpr const char *DWARF2_ABBREV_SECTION = ".debug_abbrev";
constexpr const char *DWARF2_ARANGES_SECTION = ".debug_aranges";
constexpr const char *DWARF2_PUBNAMES_SECTION = ".debug_pubnames";
constexpr const char *DWARF2_MACINFO_SECTION = ".debug_macinfo";
constexpr const char *DWARF2_LOC_SECTION = ".debug_loc";

// The per-file part of the file-begin reset: abbreviation codes cleared, next code 1, comments
// from fsm, section names set; Dwarf2_New_Level, the label counter and the stacks are untouched.
void Dwarf2_Reset_Output_State(int32_t comments_on);
// Everything back to the start of a run, heap stacks freed (tests run many files in one process).
void Dwarf2_Output_Reset_For_Run();

// ---- Label families ----------------------------------------------------------------------
// A label is its family's prefix followed by a decimal number, without digits when it is 0.

constexpr const char *DW2_DINFO_B = "..dinfo.b", *DW2_DINFO_P = "..dinfo.p", *DW2_DINFO_E = "..dinfo.e";
constexpr const char *DW2_DABBR_B = "..dabbr.b", *DW2_DABBR_E = "..dabbr.e";
constexpr const char *DW2_DLINE_B = "..dline.b", *DW2_DLINE_P = "..dline.p", *DW2_DLINE_E = "..dline.e";
constexpr const char *DW2_DPROL_B = "..dprol.b", *DW2_DPROL_E = "..dprol.e";
constexpr const char *DW2_DFRAME_B = "..dframe.b", *DW2_DFRAME_P = "..dframe.p", *DW2_DFRAME_E = "..dframe.e";
constexpr const char *DW2_DFDE_P = "..dfde.p", *DW2_DFDE_E = "..dfde.e";
constexpr const char *DW2_DRANGE_B = "..drange.b", *DW2_DRANGE_E = "..drange.e";
constexpr const char *DW2_DNAME_B = "..dname.b", *DW2_DNAME_E = "..dname.e";
constexpr const char *DW2_DMACRO_B = "..dmacro.b";
constexpr const char *DW2_LD_I = "..Ld.i";    // a DIE's own label
constexpr const char *DW2_LT_I = "..Lt.i";    // a type DIE, by TY_tag
constexpr const char *DW2_LP_L = "..Lp.l";    // low pc: routine name, or the DIE's number
constexpr const char *DW2_LP_H = "..Lp.h";    // high pc, by the DIE's number
constexpr const char *DW2_LF_L = "..Lf.l", *DW2_LF_H = "..Lf.h";  // FDE start, last instruction
constexpr const char *DW2_LST_I = "..Lst.i";  // statement label of a routine's last instruction
constexpr const char *DW2_LL_I = "..Ll.i";    // a line-table row
constexpr const char *DW2_LX_B = "..Lx.b", *DW2_LX_E = "..Lx.e";  // location block in .debug_info
constexpr const char *DW2_LLL_I = "..Lll.i";  // a location list
constexpr const char *DW2_LLIF_B = "..Llif.b", *DW2_LLIF_E = "..Llif.e";  // one list entry's range
constexpr const char *DW2_LLEX_B = "..Llex.b", *DW2_LLEX_E = "..Llex.e";  // one list expression
constexpr const char *DW2_LIL_L = "..Lil.l";  // abstract inline instance, by ST_id_num
constexpr const char *DW2_LSM = "..Lsm";      // static class member declaration
constexpr const char *DW2_LF_I = "..Lf.i";    // a frame instruction's address

// prefix followed by n ("" for n = 0).
std::string Dwarf2_Label_Text(const char *prefix, int32_t n);

// ---- Output primitives (all to Asm_Out_File) ------------------------------------------------
// A comment argument is written as "\t# text" only while Dwarf2_Comments_On; null means none.

void Dwarf2_Push_File_Section(const char *name);  // one of the three per-file names
void Dwarf2_Push_Section(const char *name);
void Dwarf2_Pop_Section();
void Dwarf2_Put_Byte(uint32_t value, const char *comment);
void Dwarf2_Put_ULEB128(uint64_t value, const char *comment);
void Dwarf2_Put_SLEB128(int64_t value, const char *comment);
void Dwarf2_Put_Short(uint32_t value);
void Dwarf2_Put_Word(uint32_t value, const char *comment);
void Dwarf2_Put_Label_Ref(const char *prefix, int32_t n, const char *comment);
// end minus start.
void Dwarf2_Put_Label_Diff(const char *end_prefix, int32_t end_n, const char *start_prefix, int32_t start_n,
                           const char *comment);
// Turns every backslash of text into '/' in place (callers rely on the stored text changing),
// then writes it as a .string with '"' and control characters escaped; a text longer than the
// assembler's line allows is written as several .byte pieces and a .byte 0.
void Dwarf2_Put_String(char *text, const char *comment);
// The same for a text that must not change: only the escaping and the pieces.
void Dwarf2_Put_Const_String(const char *text, const char *comment);
// The lines that write n bytes of text and an end byte: one .string line, or .byte pieces and a
// .byte 0x0 when the text is too long for one string operand. blank is what follows the
// directive ("\t", or "\t " in the macro lines).
std::string Dwarf2_String_Lines(const char *text, size_t n, const char *blank, const char *comment);
void Dwarf2_Put_Align(uint32_t value);
void Dwarf2_Define_Label(const char *prefix, int32_t n);
void Dwarf2_Define_Name_Label(const char *prefix, const char *name);  // "%s%s:"

// LEB128 bytes of a value, low group first.
std::string Dwarf2_ULEB128_Bytes(uint64_t value);
std::string Dwarf2_SLEB128_Bytes(int64_t value);

// Buffer writers: the same lines appended to a growable text (location expressions).
void Dwarf2_Sprint_Byte(std::string &buffer, uint32_t value, const char *comment);
void Dwarf2_Sprint_ULEB128(std::string &buffer, uint64_t value, const char *comment);
void Dwarf2_Sprint_SLEB128(std::string &buffer, int64_t value, const char *comment);

// ---- Abbreviations ---------------------------------------------------------------------------

struct DW2_ATTR_FORM {
    uint8_t attr;
    uint8_t form;
};

// One DIE shape: its slot in Dwarf2_Abbrev_Codes, tag, children flag and attribute list.
struct DW2_SHAPE {
    int32_t slot;                // 0 .. DWARF2_SHAPE_COUNT-1; DW2_SHAPE_COMPILE_UNIT is the unit's
    uint32_t tag;
    int32_t children;            // 1 yes, 0 no
    const DW2_ATTR_FORM *attrs;
    int32_t attr_count;
    const char *tag_comment;     // null: the DW_TAG_ name
};

// Shape slots; each writer takes its own numbers from its range.
enum : int32_t {
    DW2_SHAPE_COMPILE_UNIT = 0,
    DW2_SHAPE_SYMBOL_FIRST = 1,   // symbol, routine, block and label entries: 1..31
    DW2_SHAPE_TYPE_FIRST = 32,    // type entries: 32..62
};

// The shape's abbreviation code; on first use writes the abbreviation into .debug_abbrev (the
// compile unit's preceded by "..dabbr.b" 1).
int32_t Dwarf2_Abbrev(const DW2_SHAPE &shape);

// ---- DIE framing ------------------------------------------------------------------------------
// Call inside a .debug_info push.

// Writes the own label and the abbreviation code; returns the own "..Ld.i" number.
int32_t Dwarf2_Start_Die(const DW2_SHAPE &shape);
// After the attributes of a DIE that owns children.
void Dwarf2_Open_Children();
// Ends the innermost children chain (the last child's sibling label, then a byte 0).
void Dwarf2_End_Children();
// DW_AT_sibling (DW_FORM_ref4): the label the next DIE at this level takes, from the unit start.
void Dwarf2_Put_Sibling_Attr();
void Dwarf2_Grow_Sibling_Stack();
void Dwarf2_Grow_Word_Stack(DW2_STACK *stack);
void Dwarf2_Push_Word(DW2_STACK *stack, int32_t value);
int32_t Dwarf2_Pop_Word(DW2_STACK *stack);  // an empty stack is an internal error

// ---- Types and registers -----------------------------------------------------------------------

// DW_AT_type as DW_FORM_ref_addr: "0" for a null type reference, else "..Lt.i" with the TY_tag;
// a type qualified only by the top alignment bit refers to its unqualified type.
void Dwarf2_Put_Type_Attr(TY *type);
// 1 when the type gets no DIE of its own, so references to it are 0.
int32_t Dwarf2_Type_Ref_Is_Null(TY *type);
// DWARF register number of a register-table row: link register 108, floating registers 32-63,
// others their hardware number.
int32_t Dwarf2_Reg_Number(int32_t row);
// The type's label: "..Lt.i" and its TY_tag as a signed 24-bit number, without digits for 0; a
// negative number is spelled with "m" for its sign ("..Lt.im3"), since "..Lt.i-3" would read as
// a difference. Type entries define the same text.
std::string Dwarf2_Type_Label(const TY *type);
