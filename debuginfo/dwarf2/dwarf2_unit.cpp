// The compile unit, file table and line program of the DWARF 2 writer: written at the file's
// beginning, rows added as the emitter reports lines, closed at the file's end. The unit is
// closed whenever it was opened, so that every label its headers name gets defined.
#include "debuginfo/dwarf2/dwarf2_unit.h"

#include <cstdio>
#include <string>

#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/ir/debug_walks.h"
#include "core/ir/ir_file.h"
#include "core/ir/line_map.h"
#include "core/run/outputs.h"
#include "core/support/paths.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_frame.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_derived_types.h"
#include "debuginfo/dwarf2/dwarf2_struct_types.h"
#include "debuginfo/dwarf2/dwarf2_locations.h"
#include "debuginfo/dwarf2/dwarf2_routines.h"
#include "debuginfo/dwarf2/dwarf2_symbols.h"
#include "debuginfo/dwarf2/dwarf2_types.h"
#include "debuginfo/dwarf2/macro_info.h"

// Lengths and cross-references go out as labels, so each header is written before the contents it
// measures. Dwarf2_Begin_File clears the state, writes the headers and opens the unit. Dwarf2_Line
// then appends rows, each coded relative to the file and line held in these variables.
// Dwarf2_End_File adds the global variables and lets Dwarf2_Close_Sections define the end labels,
// under the same unit number that the headers used.
int32_t Dwarf2_Line_Label_Count = 0;
int32_t Dwarf2_Cur_File = 0;
int32_t Dwarf2_Last_Line = 1;
int32_t Dwarf2_Last_Row_Line = 0, Dwarf2_Last_Row_Column = 0;
int32_t Dwarf2_Unit_Open = 0;
ST *Dwarf2_Cur_Routine = nullptr;
int32_t Dwarf2_Tracking = 0;
int32_t Dwarf2_Collecting = 0;

namespace {

const char *const Producer = "Orvane Labs Varnel PPC C/C++ Compiler 3.5.11  ";

// Line-program parameters.
constexpr int32_t MIN_INSTR_LENGTH = 4;
// With these three values the special opcodes fill the byte exactly: advance -10 gives opcode 10
// and advance 235 gives 255. Since the range covers all 246 of them, a special opcode carries no
// address advance, so each row sets its address separately.
constexpr int32_t LINE_BASE = -10;
constexpr int32_t LINE_RANGE = 246;
constexpr int32_t OPCODE_BASE = 10;
// Operand counts of standard opcodes 1 to 9, in opcode order. The array size follows OPCODE_BASE,
// so raising the base calls for another entry here.
const uint8_t Standard_Opcode_Lengths[OPCODE_BASE - 1] = {0, 1, 1, 1, 1, 0, 0, 0, 1};

// emit_unit_die writes its values in exactly this order and in these forms; a change here needs
// the same change there.
const DW2_ATTR_FORM Cu_Attrs[] = {
    {DW_AT_sibling, DW_FORM_ref4},    {DW_AT_name, DW_FORM_string},      {DW_AT_comp_dir, DW_FORM_string},
    {DW_AT_producer, DW_FORM_string}, {DW_AT_language, DW_FORM_data1},   {DW_AT_stmt_list, DW_FORM_data4},
    {DW_AT_macro_info, DW_FORM_data4},
};
const DW2_SHAPE Cu_Shape = {DW2_SHAPE_COMPILE_UNIT, DW_TAG_compile_unit, 1, Cu_Attrs,
                            int32_t(sizeof Cu_Attrs / sizeof Cu_Attrs[0]), nullptr};

// Held here rather than in an arena: they outlive every arena release of the run.
std::string Unit_Name, Comp_Dir;
bool Names_Made = false;
// Dwarf2_New_Level as it was before the unit opened, held from Dwarf2_Emit_Compile_Unit to
// Dwarf2_Close_Sections.
int32_t Saved_New_Level = 0;

// Runs from whichever comes first, the unit's entry or one of the two accessors. Later changes of
// Src_File_Name or of the current directory go unseen until Dwarf2_Unit_Reset.
void make_names() {
    if (Names_Made) return;
    Unit_Name = Path_To_Slashes(Src_File_Name ? Src_File_Name : "");
    Comp_Dir = Path_To_Slashes(Path_Cur_Dir(""));
    Names_Made = true;
}

void emit_header_info(int32_t n) {
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Define_Label(DW2_DINFO_B, n);
    // Measured from the label just after this field, because a DWARF unit length does not count
    // itself. The end label is defined only when the unit closes.
    Dwarf2_Put_Label_Diff(DW2_DINFO_E, n, DW2_DINFO_P, n, nullptr);
    Dwarf2_Define_Label(DW2_DINFO_P, n);
    Dwarf2_Put_Short(2);
    // Always number 1, not n: all units share one abbreviation table.
    Dwarf2_Put_Label_Ref(DW2_DABBR_B, 1, nullptr);
    Dwarf2_Put_Byte(4, nullptr);
    Dwarf2_Pop_Section();
}

// Leaves the entry open: types, routines and variables written later become its children until
// Dwarf2_Close_Sections ends them.
void emit_unit_die(int32_t n) {
    Dwarf2_Abbrev(Cu_Shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Start_Die(Cu_Shape);
    Dwarf2_Put_Sibling_Attr();
    make_names();
    Dwarf2_Put_String(&Unit_Name[0], "DW_AT_name");
    Dwarf2_Put_String(&Comp_Dir[0], "DW_AT_comp_dir");
    Dwarf2_Put_Const_String(Producer, "DW_AT_producer");
    Dwarf2_Put_Byte(uint32_t(Dwarf2_Language_Code(IR_Language)), "DW_AT_language");
    Dwarf2_Put_Label_Ref(DW2_DLINE_B, n, "DW_AT_stmt_list");
    // This comment is part of the unit's text whatever fsm says.
    fprintf(Asm_Out_File, "\t%s\t%s\t# %s\n", ".ualong", DW2_DMACRO_B, "\"DW_AT_macro_info\"");
    Dwarf2_Pop_Section();
}

// A file's number is its place in this list, counted from 1, and DW_LNS_set_file refers to it by
// that number. The order must therefore agree with the numbers Get_File_Num_Line_Col returns.
void emit_file_table() {
    int32_t count = 0;
    const char **names = Source_File_Names(&count);
    for (int32_t i = 0; i < count; i++) {
        // The stored name is converted in place, as every DWARF 2 string is.
        Dwarf2_Put_String(const_cast<char *>(names[i] ? names[i] : ""), "file name");
        for (int k = 0; k < 3; k++) Dwarf2_Put_Byte(0, nullptr);  // directory, time, length
    }
}

// Two lengths are nested here. The prologue's ends in this function, after the file table, while
// the whole program's stays open for the rows and ends in Dwarf2_Close_Sections.
void emit_line_header(int32_t n) {
    Dwarf2_Push_File_Section(Dwarf2_Line_Section);
    Dwarf2_Define_Label(DW2_DLINE_B, n);
    Dwarf2_Put_Label_Diff(DW2_DLINE_E, n, DW2_DLINE_P, n, nullptr);
    Dwarf2_Define_Label(DW2_DLINE_P, n);
    Dwarf2_Put_Short(2);
    Dwarf2_Put_Label_Diff(DW2_DPROL_E, n, DW2_DPROL_B, n, nullptr);
    Dwarf2_Define_Label(DW2_DPROL_B, n);
    Dwarf2_Put_Byte(MIN_INSTR_LENGTH, "DWARF2_TARGET_MIN_INSTR_SIZE");
    Dwarf2_Put_Byte(1, nullptr);  // default_is_stmt
    // Readers take this byte as signed: -10 is 0xf6 in its low eight bits.
    Dwarf2_Put_Byte(uint32_t(LINE_BASE), "dw2_line_base");
    Dwarf2_Put_Byte(LINE_RANGE, "dw2_line_range");
    Dwarf2_Put_Byte(OPCODE_BASE, "dw2_opcode_base");
    for (uint8_t len : Standard_Opcode_Lengths) Dwarf2_Put_Byte(len, nullptr);
    // A lone zero ends the directory list, which is empty, so the files below carry directory 0,
    // the compilation directory.
    Dwarf2_Put_Byte(0, "include directories");
    emit_file_table();
    Dwarf2_Put_Byte(0, "file names");
    Dwarf2_Define_Label(DW2_DPROL_E, n);
    Dwarf2_Pop_Section();
}

void emit_aranges_header(int32_t n) {
    Dwarf2_Push_Section(DWARF2_ARANGES_SECTION);
    Dwarf2_Put_Label_Diff(DW2_DRANGE_E, n, DW2_DRANGE_B, n, nullptr);
    Dwarf2_Define_Label(DW2_DRANGE_B, n);
    Dwarf2_Put_Short(2);
    Dwarf2_Put_Label_Ref(DW2_DINFO_B, n, nullptr);
    Dwarf2_Put_Byte(4, "DWARF2_TARGET_ADDRESS_SIZE");
    Dwarf2_Put_Byte(0, nullptr);  // segment size
    // The fields so far take 4 + 2 + 4 + 1 + 1 = 12 bytes; this word brings them to 16, a multiple
    // of the 8-byte address and length pair.
    Dwarf2_Put_Word(0, nullptr);  // padding up to the first tuple
    Dwarf2_Pop_Section();
}

void emit_pubnames_header(int32_t n) {
    Dwarf2_Push_Section(DWARF2_PUBNAMES_SECTION);
    Dwarf2_Put_Label_Diff(DW2_DNAME_E, n, DW2_DNAME_B, n, nullptr);
    Dwarf2_Define_Label(DW2_DNAME_B, n);
    Dwarf2_Put_Short(2);
    Dwarf2_Put_Label_Ref(DW2_DINFO_B, n, nullptr);
    // The unit's full size, counted from its first byte and so including the length field, unlike
    // the length in emit_header_info.
    Dwarf2_Put_Label_Diff(DW2_DINFO_E, n, DW2_DINFO_B, n, nullptr);
    Dwarf2_Pop_Section();
}

// DW_LNE_set_address with a row label.
void put_set_address(int32_t k) {
    Dwarf2_Put_Byte(0, nullptr);
    // Length of the extended opcode that the zero byte introduces: one byte of opcode plus a
    // four-byte address.
    Dwarf2_Put_Byte(5, nullptr);
    Dwarf2_Put_Byte(2, "DW_LNE_set_address");
    Dwarf2_Put_Label_Ref(DW2_LL_I, k, nullptr);
}

// The line program's and the open unit's state as a file begins.
void reset_file_state() {
    Dwarf2_Line_Label_Count = 0;
    Dwarf2_Cur_File = 0;
    // A line program's line register starts at 1, so the first advance is counted from there.
    Dwarf2_Last_Line = 1;
    Dwarf2_Last_Row_Line = Dwarf2_Last_Row_Column = 0;
    Dwarf2_Unit_Open = 0;
    Dwarf2_Cur_Routine = nullptr;
}

void file_variable(ST *symbol, const char *name) { Dwarf2_Emit_Symbol(symbol, name, 0); }

}  // namespace

bool Dwarf2_Active() { return (Symbolic_Debug_Mode & 0x7) != 0; }
bool Dwarf2_Writing() { return Dwarf2_Unit_Open && Dwarf2_Active(); }

int32_t Dwarf2_Language_Code(int32_t language) {
    switch (language) {
    case 1: return 0x7;  // DW_LANG_Fortran77
    case 2: return 0x2;  // DW_LANG_C
    case 3: return 0x1;  // DW_LANG_C89
    default: return 0x4;  // DW_LANG_C_plus_plus
    }
}

// The pointer leads into Unit_Name, so it must not be kept across Dwarf2_Unit_Reset.
const char *Dwarf2_Unit_Name() {
    make_names();
    return Unit_Name.c_str();
}

const char *Dwarf2_Comp_Dir() {
    make_names();
    return Comp_Dir.c_str();
}

void Dwarf2_Begin_File() {
    Dwarf2_Reset_Output_State(int32_t(Ctrl_Int(CTRL_fsm)));
    // Done before the mode is tested, so that a file without debug output leaves the unit marked
    // closed and the later hooks write nothing.
    reset_file_state();
    Dwarf2_Fde_Open = Dwarf2_Stmt_Label_Written = 0;
    if (!Dwarf2_Active()) return;
    Init_Static_Prefixes();
    Dwarf2_Emit_Compile_Unit();
    Dwarf2_Unit_Open = 1;
    if (Symbolic_Debug_Mode & 0x2) Walk_Scope_Types_Ext(0, Dwarf2_Emit_Type_If_Needed, Dwarf2_Typedef_Filter);
}

void Dwarf2_Emit_Compile_Unit() {
    int32_t n = ++Dwarf2_Cu_Number;
    Dwarf2_Push_Section(DWARF2_MACINFO_SECTION);
    // Defined even when the table has no entries, since the unit's entry refers to it regardless;
    // the section then holds just the terminating zero byte.
    Dwarf2_Define_Label(DW2_DMACRO_B, 0);
    Macro_Table.emit_dwarf(Asm_Out_File);
    Dwarf2_Pop_Section();
    emit_header_info(n);
    emit_unit_die(n);
    emit_line_header(n);
    emit_aranges_header(n);
    emit_pubnames_header(n);
    Dwarf2_Emit_Cie();
    // The first top-level entry takes a fresh label; the unit's own level is restored at the close.
    Saved_New_Level = Dwarf2_New_Level;
    Dwarf2_New_Level = 1;
    Dwarf2_Frame_End_Written = 0;
}

// Outside Fortran the result depends on order: TQ_WRITTEN is set by Dwarf2_Emit_Type, so the type
// must have been described before its typedef gets here.
void Dwarf2_Typedef_Filter(const char *name, TPDEF *tpdef) {
    if (!tpdef || (tpdef->TPDEF_flags & 0x4)) return;
    TY *type = tpdef->TPDEF_type;
    // Outside Fortran only a typedef of a type already described, and not a class's own name.
    if (IR_Language != 1 && (!type || !(type->TY_qual & TQ_WRITTEN) || (type->TY_flags & TYF_X))) return;
    // The named type's own entry defines its label: this entry takes none.
    Dwarf2_Emit_Typedef(name, type, 0, 1);
}

void Dwarf2_Line(int32_t ir_line) {
    if (!Dwarf2_Writing() || !Dwarf2_Cur_Routine || (Dwarf2_Cur_Routine->ST_moreflags & STMF_NO_DEBUG)) return;
    // The number is used up even if no row follows. Gaps do no harm, as labels need only be
    // distinct.
    int32_t k = ++Dwarf2_Line_Label_Count;
    int32_t file = 0, line = 0, column = 0;
    if (ir_line == -1) file = Dwarf2_Cur_File;
    else Get_File_Num_Line_Col(ir_line, &file, &line, &column);
    if (file == 0) return;
    if (file == Dwarf2_Cur_File && line == Dwarf2_Last_Row_Line && column == Dwarf2_Last_Row_Column) return;
    Dwarf2_Last_Row_Line = line;
    Dwarf2_Last_Row_Column = column;
    // Must come before the section switch: the label marks the current place in the code, which
    // the row's address then names.
    Dwarf2_Define_Label(DW2_LL_I, k);
    Dwarf2_Push_File_Section(Dwarf2_Line_Section);
    if (file != Dwarf2_Cur_File) {
        Dwarf2_Put_Byte(4, "DW_LNS_set_file");
        Dwarf2_Put_ULEB128(uint32_t(file), nullptr);
        Dwarf2_Cur_File = file;
    }
    put_set_address(k);
    Dwarf2_Put_Byte(5, "DW_LNS_set_column");
    Dwarf2_Put_ULEB128(uint32_t(column), nullptr);
    // Taken in 64 bits so that the difference of two 32-bit lines cannot overflow.
    int64_t advance = int64_t(line) - Dwarf2_Last_Line;
    int64_t special = OPCODE_BASE - LINE_BASE + advance;
    if (special >= OPCODE_BASE && special <= 255) {
        Dwarf2_Put_Byte(uint32_t(special), nullptr);
    } else {
        Dwarf2_Put_Byte(3, "DW_LNS_advance_line");
        Dwarf2_Put_SLEB128(advance, nullptr);
        // Advancing the line only changes the register; the copy adds the row.
        Dwarf2_Put_Byte(1, "DW_LNS_copy");
    }
    Dwarf2_Pop_Section();
    Dwarf2_Last_Line = line;
}

void Dwarf2_End_File() {
    if (!Dwarf2_Unit_Open) return;
    // Has to precede the closing, which ends the unit's list of children.
    if (Symbolic_Debug_Mode & 0x2) Walk_Global_Vars(file_variable);
    Dwarf2_Close_Sections();
}

void Dwarf2_Close_Sections() {
    int32_t n = Dwarf2_Cu_Number;
    if (!Dwarf2_Frame_End_Written) Dwarf2_Frame_End_Once();
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_End_Children();
    Dwarf2_New_Level = Saved_New_Level;
    // Placed after the last child, so the unit's sibling reference leads past its whole tree.
    Dwarf2_Define_Label(DW2_LD_I, Dwarf2_Pop_Word(&Dwarf2_Sibling_Stack));
    Dwarf2_Define_Label(DW2_DINFO_E, n);
    Dwarf2_Pop_Section();
    // The sequence ends at the end of the code, not wherever the trailer left the output.
    int32_t k = ++Dwarf2_Line_Label_Count;
    Dwarf2_Push_Section(Text_Section_Name);
    Dwarf2_Define_Label(DW2_LL_I, k);
    Dwarf2_Pop_Section();
    Dwarf2_Push_File_Section(Dwarf2_Line_Section);
    put_set_address(k);
    Dwarf2_Put_Byte(0, nullptr);
    // Length 1: the end-of-sequence opcode has no operand.
    Dwarf2_Put_Byte(1, nullptr);
    Dwarf2_Put_Byte(1, "DW_LNE_end_sequence");
    Dwarf2_Define_Label(DW2_DLINE_E, n);
    Dwarf2_Pop_Section();
    // Ending a sequence puts the reader's registers back to their initial values, so the writer's
    // copies follow; file 0 makes a later row name its file again.
    Dwarf2_Last_Line = 1;
    Dwarf2_Cur_File = 0;
    Dwarf2_Push_Section(DWARF2_ABBREV_SECTION);
    // Must follow the last abbreviation of the file, because a zero code ends the table for
    // readers.
    Dwarf2_Put_Byte(0, "end of abbrev tables");
    Dwarf2_Define_Label(DW2_DABBR_E, 1);
    Dwarf2_Pop_Section();
    Dwarf2_Push_Section(DWARF2_ARANGES_SECTION);
    // A pair of zeros, address and length, ends the range list; the name table below needs a
    // single zero offset.
    Dwarf2_Put_Word(0, nullptr);
    Dwarf2_Put_Word(0, nullptr);
    Dwarf2_Define_Label(DW2_DRANGE_E, n);
    Dwarf2_Pop_Section();
    Dwarf2_Push_Section(DWARF2_PUBNAMES_SECTION);
    Dwarf2_Put_Word(0, nullptr);
    Dwarf2_Define_Label(DW2_DNAME_E, n);
    Dwarf2_Pop_Section();
    Dwarf2_Unit_Open = 0;
}

void Dwarf2_Unit_Reset() {
    reset_file_state();
    // Beginning a file leaves these two as they are; they are cleared here.
    Dwarf2_Tracking = Dwarf2_Collecting = 0;
    Unit_Name.clear();
    Comp_Dir.clear();
    Names_Made = false;
    Saved_New_Level = 0;
}

void Dwarf2_Writer_Reset() {
    Dwarf2_Output_Reset_For_Run();
    Dwarf2_Unit_Reset();
    Dwarf2_Frame_Reset();
    Dwarf2_Routines_Reset();
    Dwarf2_Symbols_Reset();
    Dwarf2_Locations_Reset();
    Dwarf2_Types_Reset();
    Dwarf2_Struct_Types_Reset();
    // Dwarf2_Emit_Compile_Unit writes whatever the table holds, so entries left from one run would
    // appear in the next if that run read no macro records.
    Macro_Table.clear();
}
