// The frame section of the DWARF 2 writer: the CIE with the compile unit, an FDE per routine
// opened by the routine-start hook and closed by the routine-end hook. The FDE carries no
// instructions, so the CIE's rules hold at every address; its range ends at the label that the
// statement-label hook puts on the routine's last instruction.
#include "debuginfo/dwarf2/dwarf2_frame.h"

#include <cstdio>

#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"
#include "debuginfo/hooks.h"

int32_t Dwarf2_Routine_Number = 0;
int32_t Dwarf2_Frame_End_Written = 0;
int32_t Dwarf2_Fde_Open = 0;
int32_t Dwarf2_Stmt_Label_Written = 0;

namespace {

constexpr int32_t CODE_ALIGN = 4;
constexpr int32_t DATA_ALIGN = -4;
constexpr int32_t SP_DWARF_REG = 1;

// The frame-address rule that Dwarf2_Set_Loc changes, reset at every routine start.
int32_t Cfa_Reg = SP_DWARF_REG;
int32_t Cfa_Offset = 0;
int32_t Frame_Insn_Label_Count = 0;

bool no_debug_entry(const ST *routine) { return routine && (routine->ST_moreflags & STMF_NO_DEBUG); }

// A register operand: the short form for the first 64 registers, else the extended opcode.
void put_reg_op(uint32_t short_op, uint32_t extended_op, int32_t reg, const char *name) {
    if (reg >= 0 && reg < 64) {
        Dwarf2_Put_Byte(short_op | uint32_t(reg), name);
    } else {
        Dwarf2_Put_Byte(extended_op, name);
        Dwarf2_Put_ULEB128(uint32_t(reg), nullptr);
    }
}

void put_cfa_insn(const DBG_LOC_REC &rec) {
    int32_t reg = Dwarf2_Reg_Number(rec.reg);
    switch (rec.kind) {
    case 1: {
        // Saved at CFA + offset; DWARF 2 has only unsigned factored offsets.
        int32_t factored = rec.offset / DATA_ALIGN;
        if (rec.offset % DATA_ALIGN != 0 || factored < 0) {
            Dwarf2_Put_Byte(0x0, "DW_CFA_nop");
            break;
        }
        put_reg_op(0x80, 0x05, reg, "DW_CFA_offset");
        Dwarf2_Put_ULEB128(uint32_t(factored), nullptr);
        break;
    }
    case 2: put_reg_op(0xc0, 0x06, reg, "DW_CFA_restore"); break;
    case 3:
        Dwarf2_Put_Byte(0x7, "DW_CFA_undefined");
        Dwarf2_Put_ULEB128(uint32_t(reg), nullptr);
        break;
    case 4:
        Dwarf2_Put_Byte(0x8, "DW_CFA_same_value");
        Dwarf2_Put_ULEB128(uint32_t(reg), nullptr);
        break;
    case 5:
        Dwarf2_Put_Byte(0x9, "DW_CFA_register");
        Dwarf2_Put_ULEB128(uint32_t(reg), nullptr);
        Dwarf2_Put_ULEB128(uint32_t(Dwarf2_Reg_Number(rec.reg2)), nullptr);
        break;
    case 6: Dwarf2_Put_Byte(0xa, "DW_CFA_remember_state"); break;
    case 7: Dwarf2_Put_Byte(0xb, "DW_CFA_restore_state"); break;
    case 8:
        Cfa_Reg = reg;
        Cfa_Offset = rec.offset;
        Dwarf2_Put_Byte(0xc, "DW_CFA_def_cfa");
        Dwarf2_Put_ULEB128(uint32_t(Cfa_Reg), nullptr);
        Dwarf2_Put_ULEB128(uint32_t(Cfa_Offset), nullptr);
        break;
    case 9:
        Cfa_Reg = reg;
        Dwarf2_Put_Byte(0xd, "DW_CFA_def_cfa_register");
        Dwarf2_Put_ULEB128(uint32_t(Cfa_Reg), nullptr);
        break;
    case 10:
        Cfa_Offset = int32_t(uint32_t(Cfa_Offset) + uint32_t(rec.offset));
        Dwarf2_Put_Byte(0xe, "DW_CFA_def_cfa_offset");
        Dwarf2_Put_ULEB128(uint32_t(Cfa_Offset), nullptr);
        break;
    default: break;
    }
}

}  // namespace

void Dwarf2_Emit_Cie() {
    Dwarf2_Push_File_Section(Dwarf2_Frame_Section);
    Dwarf2_Define_Label(DW2_DFRAME_B, 1);
    Dwarf2_Put_Label_Diff(DW2_DFRAME_E, 1, DW2_DFRAME_P, 1, nullptr);
    Dwarf2_Define_Label(DW2_DFRAME_P, 1);
    Dwarf2_Put_Word(0xffffffffu, "CIE id");
    Dwarf2_Put_Byte(1, "CIE version");
    Dwarf2_Put_Byte(0, "CIE augmentation");
    Dwarf2_Put_ULEB128(CODE_ALIGN, "Code alignment");
    Dwarf2_Put_SLEB128(DATA_ALIGN, "Data alignment");
    Dwarf2_Put_Byte(108, "return address register");
    Dwarf2_Put_Byte(0xc, "DW_CFA_def_cfa");
    Dwarf2_Put_ULEB128(SP_DWARF_REG, nullptr);
    Dwarf2_Put_Byte(0, nullptr);
    Dwarf2_Put_Align(4);
    Dwarf2_Pop_Section();
}

void Dwarf2_Frame_End_Once() {
    if (Dwarf2_Frame_End_Written) return;
    Dwarf2_Push_File_Section(Dwarf2_Frame_Section);
    Dwarf2_Define_Label(DW2_DFRAME_E, 1);
    Dwarf2_Pop_Section();
    Dwarf2_Frame_End_Written = 1;
}

void Dwarf2_Routine_Start(ST *routine, int32_t entry_line) {
    if (!Dwarf2_Writing() || !routine || no_debug_entry(routine)) return;
    // The routine's entry may name this label as its low pc even when it gets no FDE.
    if (routine->ST_name) Dwarf2_Define_Name_Label(DW2_LP_L, routine->ST_name);
    if (routine->ST_moreflags & (1u << 4)) return;
    // The entry-line row needs an open routine; a second entry block keeps the first one open.
    ST *open = Dwarf2_Cur_Routine;
    Dwarf2_Cur_Routine = routine;
    Dwarf2_Line(entry_line);
    Dwarf2_Cur_Routine = open;
    Cfa_Reg = SP_DWARF_REG;
    Cfa_Offset = 0;
    // One FDE per routine, however many entry blocks it has.
    if (Dwarf2_Fde_Open) return;
    int32_t k = Dwarf2_Routine_Number;
    Dwarf2_Define_Label(DW2_LF_L, k);
    Dwarf2_Push_File_Section(Dwarf2_Frame_Section);
    Dwarf2_Put_Label_Diff(DW2_DFDE_E, k, DW2_DFDE_P, k, nullptr);
    Dwarf2_Define_Label(DW2_DFDE_P, k);
    Dwarf2_Put_Label_Ref(DW2_DFRAME_B, 1, "CIE offset");
    Dwarf2_Put_Label_Ref(DW2_LF_L, k, "FDE start location");
    fprintf(Asm_Out_File, "\t%s\t%s-%s+%d\n", ".ualong", Dwarf2_Label_Text(DW2_LF_H, k).c_str(),
            Dwarf2_Label_Text(DW2_LF_L, k).c_str(), 4);
    Dwarf2_Pop_Section();
    Dwarf2_Fde_Open = 1;
}

void Dwarf2_Stmt_Label(BB *, CGINS *) {
    if (!Dwarf2_Writing() || !Dwarf2_Cur_Routine || no_debug_entry(Dwarf2_Cur_Routine)) return;
    Dwarf2_Define_Label(DW2_LST_I, Dwarf2_Routine_Number);
    Dwarf2_Define_Label(DW2_LF_H, Dwarf2_Routine_Number);
    Dwarf2_Stmt_Label_Written = 1;
}

void Dwarf2_Frame_Routine_End(ST *routine) {
    if (!Dwarf2_Writing() || no_debug_entry(routine)) return;
    int32_t k = Dwarf2_Routine_Number;
    // No real instruction in the closing block: the range ends with the word before here.
    if (!Dwarf2_Stmt_Label_Written) {
        fprintf(Asm_Out_File, "\t.equ\t%s,$-4\n", Dwarf2_Label_Text(DW2_LST_I, k).c_str());
        fprintf(Asm_Out_File, "\t.equ\t%s,$-4\n", Dwarf2_Label_Text(DW2_LF_H, k).c_str());
    }
    if (Dwarf2_Fde_Open) {
        Dwarf2_Push_File_Section(Dwarf2_Frame_Section);
        Dwarf2_Put_Align(4);
        Dwarf2_Define_Label(DW2_DFDE_E, k);
        Dwarf2_Pop_Section();
    }
    Dwarf2_Fde_Open = 0;
    Dwarf2_Stmt_Label_Written = 0;
}

void Dwarf2_Set_Loc(const DBG_LOC_REC *rec) {
    // Outside an FDE the instruction would land between entries or inside the CIE.
    if (!rec || rec->kind < 1 || rec->kind > 10 || !Dwarf2_Writing() || !Dwarf2_Fde_Open) return;
    static const bool at_address[11] = {false, true, true, false, false, true, false, false, true, true, true};
    int32_t j = 0;
    if (at_address[rec->kind]) {
        j = ++Frame_Insn_Label_Count;
        Dwarf2_Define_Label(DW2_LF_I, j);
    }
    Dwarf2_Push_File_Section(Dwarf2_Frame_Section);
    if (at_address[rec->kind]) {
        Dwarf2_Put_Byte(0x1, "DW_CFA_set_loc");
        Dwarf2_Put_Label_Ref(DW2_LF_I, j, nullptr);
    }
    put_cfa_insn(*rec);
    Dwarf2_Pop_Section();
}

void Dwarf2_Frame_Reset() {
    Dwarf2_Routine_Number = 0;
    Dwarf2_Frame_End_Written = 0;
    Dwarf2_Fde_Open = 0;
    Dwarf2_Stmt_Label_Written = 0;
    Cfa_Reg = SP_DWARF_REG;
    Cfa_Offset = 0;
    Frame_Insn_Label_Count = 0;
}
