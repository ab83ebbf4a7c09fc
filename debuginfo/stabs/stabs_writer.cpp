// The stabs writer's hooks: the file's N_SO entries, the routine's N_FUN entry with its
// parameters and locals, line entries (N_SLINE, N_SOL on a change of file), block entries
// (N_LBRAC and N_RBRAC with the nesting depth) and, under numbered switch 68, N_BINCL and
// N_EINCL around what comes from an included file.
// Positions inside a routine are local labels "L$L" n minus the routine's entry label.
#include "debuginfo/stabs/stabs_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/debug_walks.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/support/paths.h"
#include "debuginfo/hooks.h"
#include "debuginfo/stabs/stabs_internal.h"
#include "debuginfo/typedef_alias.h"

TY *Stabs_Default_Int = nullptr;
TY *Stabs_Default_Char = nullptr;
ST *Stabs_Cur_Routine = nullptr;
int32_t Stabs_Type_Counter = 0;
int32_t Stabs_Alt_Entry_Line = 0;

namespace {

constexpr int32_t INCLUDE_SWITCH = 68;
constexpr int32_t SPECIES_NO_ROUTINE = 4;
constexpr int32_t SPECIES_MAIN = 3;
constexpr uint32_t MF_SKIP_LINES = 1u << 4;  // ST_moreflags of a C++ routine: no line entries
constexpr const char *EOF_LABEL = "L$Leof_label";

int32_t Label_Counter = 0;
int32_t Depth = 0;
int32_t Skip_Lines = 0;
int32_t Last_Line = 0;
std::string Cur_Source_File;
bool Have_Source_File = false;
bool File_Types_Written = false;

// Include tracking: one entry per file number, 0 the main source file.
struct INCLUDE_ENTRY {
    std::string name;
    int32_t number = -1;  // -1: empty
};
std::vector<INCLUDE_ENTRY> Includes;
int32_t Cur_Include = -1;
int32_t Numbers_In_Use = 1;
bool Include_Open = false;
bool Tracking = false;

bool fortran() { return IR_Language == 1; }

int32_t next_label() { return Label_Counter++; }

const char *main_file() { return Src_File_Name ? Src_File_Name : ""; }

void switch_file(const char *name, int32_t number) {
    if (size_t(number) >= Includes.size()) {
        size_t size = Includes.empty() ? 50 : Includes.size() * 2;
        if (size <= size_t(number)) size = size_t(number) + 50;
        Includes.resize(size);
    }
    if (Cur_Include == number) return;
    INCLUDE_ENTRY &entry = Includes[size_t(number)];
    if (entry.number < 0) entry = INCLUDE_ENTRY{name ? name : "", number};
    if (Include_Open) {
        Stabs_Entry_N(N_EINCL, 0, 0);
        Include_Open = false;
    }
    // The type counter runs on across the switch: references are plain numbers, which a reader
    // resolves within the whole file, so a counter of each file's own would give two types one
    // number.
    Cur_Include = number;
    if (number != 0) {
        Stabs_Entry(entry.name.c_str(), N_BINCL, 0, STABS_VALUE{nullptr, 0});
        Include_Open = true;
    }
}

void choose_default_types() {
    Stabs_Default_Int = Be_Type_Tbl[BETYPE_I4];
    if (fortran()) {
        const CTRL_VAL *v = Ctrl_List(CTRL_char);
        bool unsigned_char = v && v->text && v->text[0] == 'u';
        Stabs_Default_Char = Be_Type_Tbl[unsigned_char ? BETYPE_U1 : BETYPE_I1];
    } else {
        Stabs_Default_Char = Fe_Type_Tbl[FETYPE_CHAR];
    }
}

void needed(TY *type) {
    if (type && !fortran()) type->TY_flags |= TYF_NEEDED;
}

void file_types() {
    File_Types_Written = true;
    needed(Stabs_Default_Int);
    needed(Stabs_Default_Char);
    if (Stabs_Default_Int) Stabs_Type(Stabs_Default_Int);
    if (Stabs_Default_Char) Stabs_Type(Stabs_Default_Char);
    for (int32_t code = FETYPE_BAD; code <= FETYPE_LAST; code++) {
        TY *type = Fe_Type_Tbl[code];
        if (!type || Stabs_Described(type)) continue;
        needed(type);
        Stabs_Type(type);
    }
    Walk_Global_Types(Stabs_Type, Stabs_Typedef);
    // The walk meets only aggregates and enumerations; a typedef alias of another type is named
    // here, before the variables declared with it.
    for (int32_t i = -1; i >= -N_Global_Types; i--)
        if (TY *t = TY_From_Index(i); Typedef_Alias_Name(t)) Stabs_Type(t);
}

bool routine_gets_no_lines() {
    return !Stabs_Cur_Routine || (Stabs_Cur_Routine->ST_moreflags & STMF_NO_DEBUG) || Skip_Lines;
}

void main_program_name() {
    if (Cur_PU_Species == SPECIES_MAIN) Stabs_Entry("MAIN", N_MAIN, 0, STABS_VALUE{nullptr, 0});
}

}  // namespace

bool Stabs_Debug_On() { return (Symbolic_Debug_Mode & 0x7) != 0; }
bool Stabs_Types_On() { return (Symbolic_Debug_Mode & 0x2) != 0; }
bool Stabs_Cxx() { return IR_Language >= 4 && IR_Language <= 7; }

void Stabs_Main_File_Current() {
    if (Tracking) switch_file(main_file(), 0);
}

void Stabs_Set_File_For_Line(int32_t ir_line) {
    if (!Tracking) return;
    const char *file = nullptr;
    int32_t line = 0, column = 0;
    if (ir_line != 0) Get_File_Line_Col(ir_line, &file, &line, &column);
    if (ir_line == 0 || !file || strcmp(file, main_file()) == 0) {
        switch_file(main_file(), 0);
        return;
    }
    for (int32_t k = 1; k < Numbers_In_Use && size_t(k) < Includes.size(); k++)
        if (Includes[size_t(k)].number == k && Includes[size_t(k)].name == file) {
            switch_file(file, k);
            return;
        }
    switch_file(file, Numbers_In_Use++);
}

void Stabs_Begin_File() {
    Init_Static_Prefixes();
    Tracking = Trace_On(TK_SWITCH, INCLUDE_SWITCH) != 0;
    Include_Open = false;
    switch_file(main_file(), 0);
    Numbers_In_Use = 1;
    // Block hooks write their scope's types whether or not debug is on, so the default types
    // are there for them in every case.
    choose_default_types();
    if (!Stabs_Debug_On()) return;
    int32_t n = next_label();
    std::string label = "L$L" + std::to_string(n);
    const char *dir = Path_Cur_Dir(nullptr);
    if (dir) Stabs_Entry((std::string(dir) + "/").c_str(), N_SO, 0, STABS_VALUE{label.c_str(), 0});
    if (Src_File_Name && *Src_File_Name) {
        Stabs_Entry(Src_File_Name, N_SO, 0, STABS_VALUE{label.c_str(), 0});
        Stabs_Define_Label(n);
    }
    Cur_Source_File = main_file();
    Have_Source_File = true;
}

void Stabs_Routine_Setup(ST *symbol, int32_t) {
    if (!Stabs_Debug_On() || !symbol) return;
    if (!File_Types_Written) file_types();
    Stabs_Set_File_For_Line(symbol->ST_linenum);
    Skip_Lines = 0;
    Last_Line = 0;
    if (symbol->ST_moreflags & STMF_NO_DEBUG) return;
    if (Cur_PU_Species != SPECIES_NO_ROUTINE) Stabs_Cur_Routine = symbol;
    if (!fortran()) Stabs_Symbol(symbol, symbol->ST_name);
}

void Stabs_Routine_Start(ST *symbol, int32_t line) {
    if (!Stabs_Debug_On() || !symbol) return;
    if (Stabs_Cxx() && (symbol->ST_moreflags & MF_SKIP_LINES)) Skip_Lines = 1;
    // The entry hook comes after the prologue's first instruction: the entry line is given here,
    // at the routine's address, or no line would cover that address and a debugger would take
    // the whole routine for its prologue. The entry hook's line entry then adds nothing.
    // (A Fortran routine's own entry is written by the entry hook, and no line goes before it.)
    if (symbol == Stabs_Cur_Routine && line != 0 && !fortran()) Stabs_Put_Line(line);
}

void Stabs_Routine_Entry(ST *symbol, int32_t line) {
    if (!Stabs_Debug_On() || !symbol) return;
    if (symbol == Stabs_Cur_Routine) {
        if (fortran()) {
            main_program_name();
            std::string name = symbol->ST_name ? symbol->ST_name : "";
            Stabs_Symbol(symbol, name.c_str());
        }
        if (line != 0) Stabs_Put_Line(line);
        if (Stabs_Types_On() && line != 0) {
            Walk_Cur_Scope_Types(Stabs_Type, Stabs_Typedef);
            Walk_PU_Vars(Stabs_Symbol, 0);
            Stabs_Block_Begin(Cur_Pu_Scope, line);
        } else {
            Depth = 1;
            int32_t n = next_label();
            Stabs_Define_Label(n);
            Stabs_Entry_N_At_Label(N_LBRAC, 1, n);
        }
        return;
    }
    if (!Stabs_Cur_Routine || !fortran()) return;
    main_program_name();
    Stabs_Alt_Entry_Line = line;
    std::string name = symbol->ST_name ? symbol->ST_name : "";
    Stabs_Symbol(symbol, name.c_str());
    if (Stabs_Result_Copy) Stabs_Put_Result_Again(symbol->ST_type, name.c_str());
    if (Stabs_Types_On()) {
        Walk_Cur_Scope_Types(Stabs_Type, Stabs_Typedef);
        Walk_PU_Vars(Stabs_Symbol, 1);
    }
    Stabs_Put_Line(line);
}

void Stabs_Put_Line(int32_t ir_line) {
    if (routine_gets_no_lines() || ir_line == 0) return;
    const char *file = nullptr;
    int32_t line = 0, column = 0;
    Get_File_Line_Col(ir_line, &file, &line, &column);
    if (!file) file = "";
    if (!Have_Source_File || Cur_Source_File != file) {
        Cur_Source_File = file;
        Have_Source_File = true;
        Last_Line = 0;
        // The value is the label's address, not its distance from the entry: readers take an
        // N_SOL value as an address, and would otherwise give the new file's lines to code
        // before it.
        std::string label = "L$L" + std::to_string(Label_Counter);
        Stabs_Entry(file, N_SOL, 0, STABS_VALUE{label.c_str(), 0});
    }
    if (line != Last_Line) {
        Last_Line = line;
        int32_t n = next_label();
        Stabs_Define_Label(n);
        Stabs_Entry_N_At_Label(N_SLINE, line, n);
    }
}

void Stabs_Block_Begin(int32_t scope, int32_t) {
    Depth++;
    int32_t n = next_label();
    Walk_Scope_Types(scope, Stabs_Type, Stabs_Typedef);
    Walk_Scope_Vars(scope, Stabs_Symbol);
    Stabs_Define_Label(n);
    Stabs_Entry_N_At_Label(N_LBRAC, Depth, n);
}

void Stabs_Block_End(int32_t, int32_t) {
    int32_t n = next_label();
    Stabs_Define_Label(n);
    Stabs_Entry_N_At_Label(N_RBRAC, Depth, n);
    Depth--;
}

void Stabs_Routine_Finish(int32_t end_line) {
    if (!Stabs_Debug_On()) return;
    if (Skip_Lines) {
        Skip_Lines = 0;
        Last_Line = 0;
    }
    if (!Stabs_Cur_Routine) return;
    if (end_line != 0) Stabs_Put_Line(end_line);
    Stabs_Block_End(Cur_Pu_Scope, end_line);
}

void Stabs_Routine_End() {
    Stabs_Cur_Routine = nullptr;
    Stabs_Forget_Result();
}

void Stabs_Label(BB *) {}

void Stabs_End_File() {
    if (Stabs_Types_On()) {
        if (!File_Types_Written) file_types();
        Walk_Global_Vars(Stabs_Symbol);
    }
    if (!Stabs_Debug_On()) return;
    // An include left open by the last global variable is closed before the file ends.
    Stabs_Main_File_Current();
    Stabs_Entry("", N_SO, 0, STABS_VALUE{EOF_LABEL, 0});
    // The trailer leaves the output in the section of the file's last data; the end of the
    // file's code is where the label belongs.
    fprintf(Asm_Out_File, "\t.push_sect\t%s\n%s:\n\t.pop_sect\n", Text_Section_Name ? Text_Section_Name : ".text",
            EOF_LABEL);
}

void Install_Stabs_Dbg_Hooks() {
    Dbg_Hooks.begin_file = Stabs_Begin_File;
    Dbg_Hooks.end_file = Stabs_End_File;
    Dbg_Hooks.routine_setup = Stabs_Routine_Setup;
    Dbg_Hooks.routine_start = Stabs_Routine_Start;
    Dbg_Hooks.routine_entry = Stabs_Routine_Entry;
    Dbg_Hooks.routine_finish = Stabs_Routine_Finish;
    Dbg_Hooks.routine_end = Stabs_Routine_End;
    Dbg_Hooks.line = Stabs_Put_Line;
    Dbg_Hooks.block_begin = Stabs_Block_Begin;
    Dbg_Hooks.block_end = Stabs_Block_End;
    Dbg_Hooks.label = Stabs_Label;
}

void Stabs_Writer_Reset() {
    Stabs_Default_Int = Stabs_Default_Char = nullptr;
    Stabs_Cur_Routine = nullptr;
    Stabs_Type_Counter = 0;
    Stabs_Alt_Entry_Line = 0;
    Label_Counter = Depth = Skip_Lines = Last_Line = 0;
    Cur_Source_File.clear();
    Have_Source_File = false;
    File_Types_Written = false;
    Includes.clear();
    Cur_Include = -1;
    Numbers_In_Use = 1;
    Include_Open = false;
    Tracking = false;
    Stabs_Entry_Reset();
    Stabs_Symbols_Reset();
    Stabs_Types_Reset();
}
