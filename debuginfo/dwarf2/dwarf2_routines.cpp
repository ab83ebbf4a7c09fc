// The DWARF 2 hooks of routines, lexical blocks, inlined routines and source labels: they open
// the subprogram entry of the routine being emitted, nest lexical-block and inlined-routine
// entries inside it as the emitter meets scope markers, add label entries for source labels,
// end the routine's line rows and location lists, and close everything again.
//
// The main idea: every level this writer opens on the sibling and hi-pc stacks is counted, and
// only what was opened is closed. A routine whose own entry was left out opens no level, an
// inlined scope without a written abstract instance goes onto the pending-scope list instead,
// an end marker with nothing open closes nothing, and the routine's end closes whatever its
// scope markers left open; so the stacks stay balanced whatever order the markers come in.
#include "debuginfo/dwarf2/dwarf2_routines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/ir/debug_walks.h"
#include "core/ir/ir_unit.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_frame.h"
#include "debuginfo/dwarf2/dwarf2_locations.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_symbols.h"
#include "debuginfo/dwarf2/dwarf2_types.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"

namespace {

constexpr uint32_t QX_INLINE = 1u << 26;    // ST_qxvflags: inline routine with an abstract instance
constexpr int32_t SPECIES_NO_ENTRY = 4;     // a unit species that gets no routine entry
constexpr int32_t PENDING_STEP = 10;        // static size and growth of the pending-scope list

// Shape slots 1 to 3 (the symbol writer's start at 4).
const DW2_ATTR_FORM Block_Attrs[] = {
    {DW_AT_sibling, DW_FORM_ref4}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}};
const DW2_ATTR_FORM Inlined_Attrs[] = {{DW_AT_sibling, DW_FORM_ref4},
                                       {DW_AT_low_pc, DW_FORM_addr},
                                       {DW_AT_high_pc, DW_FORM_addr},
                                       {DW_AT_abstract_origin, DW_FORM_ref_addr}};
const DW2_ATTR_FORM Label_Attrs[] = {{DW_AT_low_pc, DW_FORM_addr}, {DW_AT_name, DW_FORM_string}};
const DW2_SHAPE Block_Shape = {1, DW_TAG_lexical_block, 1, Block_Attrs, 3, nullptr};
const DW2_SHAPE Inlined_Shape = {2, DW_TAG_inlined_subroutine, 1, Inlined_Attrs, 4, nullptr};
const DW2_SHAPE Label_Shape = {3, DW_TAG_label, 0, Label_Attrs, 2, nullptr};

// The open routine's entry was written, so its level and its hi-pc number are on the stacks.
int32_t Routine_Level_Open = 0;
// Lexical blocks and inlined routines with an entry, open in the current routine.
int32_t Open_Scopes = 0;

// Scope numbers of inlined routines that got no entry, innermost on top.
int32_t pending_static[PENDING_STEP];
DW2_STACK Pending_Scopes = {pending_static, 0, PENDING_STEP, PENDING_STEP, pending_static};

bool no_debug_entry(const ST *s) { return s && (s->ST_moreflags & STMF_NO_DEBUG); }

// A hook inside the routine may write: output is on, the unit open, a routine open that gets
// debug entries.
bool in_routine() { return Dwarf2_Writing() && Dwarf2_Cur_Routine && !no_debug_entry(Dwarf2_Cur_Routine); }

// Ends the innermost open level: its children chain, then its high pc where the code stands.
void close_level() {
    int32_t h = Dwarf2_Pop_Word(&Dwarf2_Hi_Pc_Stack);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_End_Children();
    Dwarf2_Pop_Section();
    Dwarf2_Define_Label(DW2_LP_H, h);
}

// After a block's or inlined routine's entry: its low pc here, its level open.
void open_level(int32_t own) {
    Dwarf2_Define_Label(DW2_LP_L, own);
    Dwarf2_Push_Word(&Dwarf2_Hi_Pc_Stack, own);
    Dwarf2_Open_Children();
    Open_Scopes++;
}

void walk_routine_variables(ST *routine) {
    if (routine->ST_qxvflags & QX_INLINE && Dwarf2_Abstract_Written(routine->ST_id_num)) {
        Walk_PU_Vars(Dwarf2_Emit_Symbol_Mode_2, 1);
        return;
    }
    Walk_Scope_Types_Ext(Cur_Pu_Scope, Dwarf2_Emit_Type_If_Needed, Dwarf2_Typedef_Filter);
    Dwarf2_Collecting = 1;
    Walk_PU_Vars(Dwarf2_Emit_Symbol_Mode_0, 1);
    Dwarf2_External_Copies(routine);
    Dwarf2_Collecting = 0;
}

}  // namespace

void Dwarf2_Routine_Setup(ST *routine, int32_t) {
    Dwarf2_Routine_Number++;
    if (!Dwarf2_Active()) return;
    Dwarf2_Reg_Vars_Clear();
    Dwarf2_Tracking = 0;
    // A scope left pending by an earlier routine's markers must not match this routine's.
    Pending_Scopes.top = 0;
    if (!Dwarf2_Writing() || no_debug_entry(routine)) return;
    Walk_Scope_Types_Ext(0, Dwarf2_Emit_Type_If_Needed, Dwarf2_Typedef_Filter);
    Dwarf2_Frame_End_Once();
}

void Dwarf2_Routine_Entry(ST *routine, int32_t) {
    Dwarf2_Tracking = 1;
    if (Dwarf2_Cur_Routine || !routine) return;
    Routine_Level_Open = 0;
    Open_Scopes = 0;
    // The entry is written before the routine counts as open: inside a routine, routine
    // symbols get no entries.
    if (Dwarf2_Writing() && !no_debug_entry(routine) && Cur_PU_Species != SPECIES_NO_ENTRY) {
        Dwarf2_Entering_Routine = routine;
        const char *name = routine->ST_username ? routine->ST_username : routine->ST_name;
        Routine_Level_Open = Dwarf2_Emit_Symbol_Entry(routine, name, 0);
        Dwarf2_Entering_Routine = nullptr;
    }
    Dwarf2_Cur_Routine = routine;
    if (!Dwarf2_Writing() || no_debug_entry(routine)) return;
    // Without its own entry the routine's variables become entries of the unit.
    if (Routine_Level_Open) Dwarf2_Open_Children();
    if (Symbolic_Debug_Mode & 0x2) walk_routine_variables(routine);
}

void Dwarf2_Routine_Finish(int32_t end_line) {
    if (!in_routine()) return;
    if (end_line != 0) Dwarf2_Line(end_line);
    Dwarf2_Emit_Loc_Lists();
}

void Dwarf2_Routine_End() {
    if (Dwarf2_Writing() && Dwarf2_Cur_Routine) {
        if (!no_debug_entry(Dwarf2_Cur_Routine)) {
            while (Open_Scopes > 0) {
                close_level();
                Open_Scopes--;
            }
            if (Routine_Level_Open) close_level();
        }
        Dwarf2_Frame_Routine_End(Dwarf2_Cur_Routine);
    }
    Dwarf2_Cur_Routine = nullptr;
    Routine_Level_Open = 0;
    Open_Scopes = 0;
}

void Dwarf2_Block_Begin(int32_t scope, int32_t) {
    if (!in_routine()) return;
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    int32_t own = Dwarf2_Start_Die(Block_Shape);
    Dwarf2_Put_Sibling_Attr();
    Dwarf2_Put_Label_Ref(DW2_LP_L, own, "DW_AT_low_pc");
    Dwarf2_Put_Label_Ref(DW2_LP_H, own, "DW_AT_high_pc");
    Dwarf2_Pop_Section();
    open_level(own);
    // A block's types and variables are written whatever the mode says of variables.
    Walk_Scope_Types_Ext(scope, Dwarf2_Emit_Type_If_Needed, Dwarf2_Typedef_Filter);
    Walk_Scope_Vars(scope, Dwarf2_Emit_Symbol_Mode_0);
}

void Dwarf2_Inline_Begin(int32_t scope, int32_t, ST *inlined) {
    if (!in_routine()) return;
    // Without an abstract instance in this file there is nothing to point at.
    if (!inlined || !Dwarf2_Abstract_Written(inlined->ST_id_num)) {
        Dwarf2_Push_Word(&Pending_Scopes, scope);
        return;
    }
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    int32_t own = Dwarf2_Start_Die(Inlined_Shape);
    Dwarf2_Put_Sibling_Attr();
    Dwarf2_Put_Label_Ref(DW2_LP_L, own, "DW_AT_low_pc");
    Dwarf2_Put_Label_Ref(DW2_LP_H, own, "DW_AT_high_pc");
    fprintf(Asm_Out_File, "# %s\n", inlined->ST_name ? inlined->ST_name : "");
    Dwarf2_Put_Label_Ref(DW2_LIL_L, inlined->ST_id_num, "DW_AT_abstract_origin");
    Dwarf2_Pop_Section();
    open_level(own);
    Walk_Scope_Vars(scope, Dwarf2_Emit_Symbol_Mode_2);
}

void Dwarf2_Block_End(int32_t scope, int32_t) {
    if (!in_routine()) return;
    if (Pending_Scopes.top > 0 && Pending_Scopes.words[Pending_Scopes.top - 1] == scope) {
        Pending_Scopes.top--;
        return;
    }
    // An end marker with no block of this routine open has nothing to close.
    if (Open_Scopes == 0) return;
    close_level();
    Open_Scopes--;
}

void Dwarf2_Label(BB *bb) {
    if (!in_routine() || !bb || !bb->BB_label) return;
    const char *source = bb->BB_label->STL_uname;
    if (!source || !*source) return;
    std::string name = source;
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    int32_t own = Dwarf2_Start_Die(Label_Shape);
    Dwarf2_Put_Label_Ref(DW2_LP_L, own, "DW_AT_low_pc");
    Dwarf2_Put_String(&name[0], "DW_AT_name");
    Dwarf2_Pop_Section();
    Dwarf2_Define_Label(DW2_LP_L, own);
}

void Dwarf2_Routines_Reset() {
    Routine_Level_Open = 0;
    Open_Scopes = 0;
    if (Pending_Scopes.words != Pending_Scopes.static_words) free(Pending_Scopes.words);
    Pending_Scopes = DW2_STACK{pending_static, 0, PENDING_STEP, PENDING_STEP, pending_static};
}
