// Reading the IR file's header and its global part: the header fields, then at
// "glob_stab_location" the global symbol, type and member tables, the section symbols, the
// basic-type table, typedefs and assembler strings, the source chunks and location maps, and
// the hand-off to the macro reader; then back to the first program unit.
#include <cstring>

#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/ir/ir_fields.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_header.h"
#include "core/ir/ir_index.h"
#include "core/ir/ir_reader.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/run/phase.h"
#include "core/run/profile.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "debuginfo/dwarf2/macro_info.h"

// Loads what the whole run needs from the IR file before its first program unit is read, and
// leaves it in globals. Read_IR_Header drives the pass and must start with the stream at the pid
// word. Fields carry no tags that the reader could search for, so each call takes whatever comes
// next and the order of the reads is the file format itself. Record counts are checked against the
// bytes left before their tables are allocated, and marker words after several tables stop a read
// that has lost its place.
int32_t IR_Pid = 0;
int32_t IR_Time = 0;
const char *FE_Version = nullptr;
int32_t Num_PU_Cnt = 0;
int32_t Glob_Stab_Location = 0;
int32_t Elm_Count = 0;
int32_t Suppress_Debug = 0;
int32_t Alignof_Function_Body = 0;
const char *Cmd_Line_Options_String = nullptr;

namespace {

// A table of n rows of T from the permanent arena.
template <typename T>
T *perm_rows(int32_t n) {
    // A count of zero still allocates one row, so the request is never for zero bytes.
    return static_cast<T *>(perm_alloc(size_t(n ? n : 1) * sizeof(T)));
}

// Global counts are written negated.
int32_t global_count(const char *name) {
    // A stored -120 means 120 rows, matching the negative indexes that name global rows; a
    // positive word stops the run.
    int32_t v = Get_IR_Word(name);
    if (v > 0) IR_FAIL("%s %1d is positive", name, int(v));
    // Negated in 64 bits because the lowest 32-bit value has no positive 32-bit counterpart.
    int64_t n = -int64_t(v);
    IR_Check_Count(n, name, 4);
    return int32_t(n);
}

void read_section(const char *sym_name, const char *size_name, ST **sym, int32_t *size) {
    *sym = Get_IR_ST(sym_name, 1);
    *size = Get_IR_Word(size_name);
}

// Builds the list in file order by appending at the tail, and returns null for a count of zero.
// The minimum of 1 byte per record is the length byte that even a null string occupies.
ASM_STR *read_asm_strings() {
    int32_t n = Get_IR_Word("ASM_str_count");
    IR_Check_Count(n, "ASM_str_count", 1);
    ASM_STR *first = nullptr, *last = nullptr;
    for (int32_t i = 0; i < n; i++) {
        ASM_STR *a = static_cast<ASM_STR *>(mem_alloc(sizeof(ASM_STR), IR_Arena));
        a->text = Get_IR_String("ASM_string");
        // The strings are written as lines; no string is an empty line.
        if (!a->text) a->text = static_cast<char *>(mem_alloc(1, IR_Arena));
        if (last) last->next = a;
        else first = a;
        last = a;
    }
    return first;
}

}  // namespace

void Read_Global_Symtab(int32_t global) {
    N_Global_Syms = global_count("N_Global_Syms");
    N_Global_Types = global_count("N_Global_Types");
    N_Global_Flds = global_count("N_Global_Flds");
    // The tables are allocated before the loops below run, because ST_From_Index and TY_From_Index
    // supply the rows those loops fill.
    Global_ST = perm_rows<ST>(N_Global_Syms);
    Global_TY = perm_rows<TY>(N_Global_Types);
    Global_FLD = perm_rows<FLD>(N_Global_Flds);
    IR_Init_Fld_Marks(1);
    read_section("Rdata_Sym", "Rdata_Size", &Rdata_Sym, &Rdata_Size);
    read_section("Data_Sym", "Data_Size", &Data_Sym, &Data_Size);
    read_section("Near_Data_Sym", "Near_Data_Size", &Near_Data_Sym, &Near_Data_Size);
    read_section("Near_Data2_Sym", "Near_Data2_Size", &Near_Data2_Sym, &Near_Data2_Size);
    read_section("Bss_Sym", "Bss_Size", &Bss_Sym, &Bss_Size);
    read_section("String_Sym", "String_Size", &String_Sym, &String_Size);
    read_section("Const_Sym", "Const_Size", &Const_Sym, &Const_Size);
    read_section("Literal_Sym", "Literal_Size", &Literal_Sym, &Literal_Size);
    // Global rows are numbered downwards from -1, so three symbols are read as -1, -2 and -3.
    for (int32_t i = -1; i >= -N_Global_Syms; i--) Read_Global_ST(ST_From_Index(i));
    Read_IR_Marker(-65);
    for (int32_t i = -1; i >= -N_Global_Types; i--) {
        if (IR_Trace) {
            // The IDX line goes to stdout while field traces may go to Trace_File; flushing first
            // keeps them in order when both reach the same place.
            if (Trace_File) fflush(Trace_File);
            printf("IDX %1d:\n", int(i));
        }
        Read_TY(i, TY_From_Index(i), global);
    }
    Read_IR_Marker(-66);
    for (int32_t i = 0; i < 12; i++) Be_Type_Tbl[i] = Get_IR_TY("Be_Type_Tbl");
    uint32_t set[2];
    set[0] = uint32_t(Get_IR_Word("fetype_set"));
    set[1] = uint32_t(Get_IR_Word("fetype_set"));
    // The two words form a bit set indexed by type code: code 40 is bit 8 of set[1]. A word is
    // present in the file only for a set bit, so it must be consumed even when its index turns out
    // to be unusable.
    for (int32_t c = 12; c <= 57; c++)
        if (set[c / 32] & (1u << (c % 32))) {
            // Only the stabs writer uses these, so a word that names no global type is kept as
            // none rather than stopping the read.
            int32_t index = Get_IR_Word("Fe_Type");
            Fe_Type_Tbl[c] = index < 0 && index >= -N_Global_Types ? TY_From_Index(index) : nullptr;
        }
    Comp_Res_Type = Get_IR_TY("Comp.Res.Type");
    // The strings are in the file only when this flag is set; reading them without it would take
    // the TPDEF count as their own.
    if (IR_Flags & 0x01) Global_Asm_Strings = Cur_Asm_Strings = read_asm_strings();
    int32_t n = Get_IR_Word("TPDEF count");
    IR_Check_Count(n, "TPDEF count", 4);
    TPDEF *last = nullptr;
    for (int32_t i = 0; i < n; i++) {
        TPDEF *d = Read_TPDEF();
        if (last) last->TPDEF_next = d;
        else Typedef_List = d;
        last = d;
    }
    File_Has_Asm_Stmts = Get_IR_Word("File_Has_Asm_Stmts");
}

// Each chunk has three words, the 12 bytes used for the count check, and then either a filename or
// the index of an earlier chunk. Chunks may start at the same IR line as their predecessor but not
// before it.
void Read_Source_Chunks() {
    int32_t n = Get_IR_Word("N_Source_Chunks");
    IR_Check_Count(n, "N_Source_Chunks", 12);
    Source_Chunks = static_cast<SOURCE_CHUNK *>(perm_alloc(size_t(n ? n : 1) * sizeof(SOURCE_CHUNK)));
    for (int32_t i = 0; i < n; i++) {
        SOURCE_CHUNK *c = &Source_Chunks[i];
        c->first_ir_line = Get_IR_Word("first_tqir_line");
        c->last_ir_line = Get_IR_Word("last_tqir_line");
        uint32_t line = uint32_t(Get_IR_Word("first_file_line"));
        // The map is searched as sorted by IR line.
        if (c->last_ir_line < c->first_ir_line)
            IR_FAIL("source chunk %1d ends at IR line %1d before it begins at %1d", int(i), int(c->last_ir_line),
                    int(c->first_ir_line));
        if (i > 0 && c->first_ir_line < Source_Chunks[i - 1].first_ir_line)
            IR_FAIL("source chunk %1d begins before the chunk before it", int(i));
        c->first_file_line = int32_t(line & 0x7FFFFFFFu);
        if (line & 0x80000000u) {
            int32_t k = Get_IR_Word("filename_idx");
            if (k < 0 || k >= i) IR_FAIL("filename_idx %1d names no earlier chunk", int(k));
            c->filename = Source_Chunks[k].filename;
        } else {
            c->filename = Get_IR_String("chunk->filename");
        }
        // Raised chunk by chunk, so the count covers only entries that are completely filled.
        N_Source_Chunks = i + 1;
    }
    Read_IR_Marker(-67);
}

// An entry needs 6 bytes, a 4-byte sequence number and a 2-byte column. Columns are packed two to
// a word with the first in the high half: three entries take two words, and the low half of the
// second is ignored.
void Read_Location_Maps() {
    int32_t n = Get_IR_Word("N_Location_Maps");
    IR_Check_Count(n, "N_Location_Maps", 6);
    Location_Map_Seq = static_cast<int32_t *>(perm_alloc(size_t(n ? n : 1) * sizeof(int32_t)));
    Location_Map_Col = static_cast<int32_t *>(perm_alloc(size_t(n + 1) * sizeof(int32_t)));
    for (int32_t i = 0; i < n; i++) Location_Map_Seq[i] = Get_IR_Word("Location_Mapped_Seq_Num");
    for (int32_t k = 0; k < (n + 1) / 2; k++) {
        uint32_t w = uint32_t(Get_IR_Word("Location_Mapped_Column_Num"));
        Location_Map_Col[2 * k] = int32_t(w >> 16);
        if (2 * k + 1 < n) Location_Map_Col[2 * k + 1] = int32_t(w & 0xFFFF);
    }
    N_Location_Maps = n;
    Read_IR_Marker(-69);
}

int32_t Read_IR_Header(const char *name) {
    Bour_Sym.ST_name = const_cast<char *>("B.O.U.R");
    Bour_Sym.ST_flags = uint32_t(SC_STATIC) << 4;
    IR_Arena = &Perm_Arena;
    IR_In_Unit = 0;
    IR_Pid = Get_IR_Word("pid");
    IR_Time = Get_IR_Word("time");
    FE_Version = Get_IR_String("front end version number");
    Num_PU_Cnt = Get_IR_Word("num_pu_cnt");
    if (Num_PU_Cnt < 0) IR_FAIL("negative num_pu_cnt %1d", int(Num_PU_Cnt));
    Glob_Stab_Location = Get_IR_Word("glob_stab_location");
    // The location is a file offset, so a value below 1 cannot point to a global part.
    if (Glob_Stab_Location < 1) VX_FATAL_ERROR("No symbol tbl:  probably incomplete file %s", name);
    Max_Symbolic_Debug_Mode = Symbolic_Debug_Mode = Get_IR_Word("Max_Symbolic_Debug_Mode");
    Elm_Count = Get_IR_Word("elm_count");
    Suppress_Debug = Get_IR_Word("Suppress_Debug");
    Alignof_Function_Body = Get_IR_Word("Alignof_Function_Body");
    Cmd_Line_Options_String = Get_IR_String("Cmd_Line_Options_String");
    const char *file = Get_IR_String("file name");
    Src_File_Name = file ? file : "";
    Name_To_Id(Src_File_Name);
    IR_Language = Get_IR_Word("Language");
    // The units follow the header directly, so this position must be saved before the jump to the
    // global part.
    int64_t first_unit = IR_Offset();
    IR_Seek(Glob_Stab_Location);
    Read_Global_Symtab(1);
    Init_Frame_Segments();
    // The flags word tells which optional blocks are present, and they must be read in this order.
    if (IR_Flags & 0x08) Read_Source_Chunks();
    if (IR_Flags & 0x10) Read_Location_Maps();
    read_macro_info_table(IR_File);
    if (IR_Flags & 0x02) IR_FAIL("MBFF_WEAK_IDENTIFIERS without IMPLEMENT_WEAK_IDENTIFIERS");
    Attach_Profile_Data(1);
    // Sets both the stream and the reader's own position, whatever the macro reader did with the
    // stream it was handed.
    IR_Seek(first_unit);
    // Switched only after the global reads, so that global strings and tables stay in the
    // permanent arena while later ones go to the unit's.
    IR_Arena = &PU_Arena;
    return Num_PU_Cnt;
}

// Clears the header values only; the global tables and their counts are not touched here.
void IR_Header_Reset() {
    IR_Pid = IR_Time = Num_PU_Cnt = Glob_Stab_Location = Elm_Count = Suppress_Debug = Alignof_Function_Body = 0;
    FE_Version = Cmd_Line_Options_String = nullptr;
    IR_In_Unit = 0;
    // The language and flags words come first in the file; a run that stops before reading
    // them must not see the previous program's (a Fortran program's common blocks, say).
    IR_Language = 0;
    IR_Flags = 0;
}
