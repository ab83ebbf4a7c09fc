// A unit for the frame and save tests: the machine description of the allocators' fixture, one
// entry block that returns, the default dialect, a unit that calls, clean prologue and restore
// blocks, and the assembly output captured. Everything the frame code reads is put back after.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_insn.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/expand/ppc_expand_call.h"
#include "codegen/output/xml_elements.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon_settings.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/regalloc/util_fixture.h"

namespace frametest {

// The output text of every instruction of a list.
inline std::vector<std::string> lines(const BB *bb) {
    std::vector<std::string> out;
    for (CGINS *cg = bb ? bb->BB_firstCG : nullptr; cg; cg = cg->CGINS_next) out.push_back(sPrint_CGINS(cg, CGT_OUTPUT0));
    return out;
}

struct FrameUnit : ::testing::Test {
    utiltest::UtilUnit u;
    FILE *saved_out = Asm_Out_File;
    FILE *out = tmpfile();
    BB *entry = nullptr;
    BB_ENTRY rec{};
    ST fn{};
    char fn_name[2] = "f";
    int32_t saved_first_offset = Frame_Segs[1].first_offset;

    void SetUp() override {
        Init_Controls();
        Configure_Reset();
        // An earlier in-process run leaves its rows bound to TNs whose memory is gone.
        for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) CRDT_Rows[r].CRDT_tn = nullptr;
        Object_Format = OFORM_QXV;
        Text_Section_Dir = ".sect\t.text";
        Rdata_Section_Dir = ".sect\t.rodata";
        Tcon_Settings.word_dir = ".long";
        Hard_Float = 1;
        Emit_Frame_Reset();
        Frame_Segs[1].first_offset = 8;
        Unit_Makes_Calls = 1;
        Unit_Is_Leaf = 0;
        CR_Save_Needed = GRA_Float_Candidate = 0;
        Symbolic_Debug_Mode = 0;
        Return_Point_Flag = 0;
        Large_Offsets_Pending = 0;
        memset(GPR_Reserved, 0, sizeof GPR_Reserved);
        memset(Save_Routine_Used, 0, sizeof Save_Routine_Used);
        memset(Restore_Routine_Used, 0, sizeof Restore_Routine_Used);
        clear_lists();
        Stack_Size = 8;
        Frame_Len = 0;
        Label_Base = 0;
        Asm_Out_File = out;
        fn.ST_name = fn_name;
        fn.ST_moreflags = CLASS_FUNC;
        fn.ST_flags = uint32_t(SC_DEFINED) << 4;
        rec.BB_entry_name = &fn;
        entry = New_BB();
        entry->BB_flag |= BBF_ENTRY;
        entry->BB_entry = &rec;
        entry->BB_ending_type = BB_RETURN;
    }
    void TearDown() override {
        Asm_Out_File = saved_out;
        fclose(out);
        Frame_Segs[1].first_offset = saved_first_offset;
        memset(GPR_Reserved, 0, sizeof GPR_Reserved);
        clear_lists();
        Emit_Frame_Reset();
        Emit_Unit_Reset();
        Unit_Makes_Calls = Unit_Is_Leaf = CR_Save_Needed = GRA_Float_Candidate = 0;
        Symbolic_Debug_Mode = Return_Point_Flag = 0;
        Large_Offsets_Pending = 0;
        Stack_Size = Frame_Len = 0;
        Init_Controls();
        Configure_Reset();
    }
    static void clear_lists() {
        for (BB *bb : {&Prologue_BB, &Epilogue_BB}) {
            *bb = BB{};
            bb->BB_id = bb->BB_num = -1;
        }
    }
    std::string written() { return irtest::read_back(out); }
};

}  // namespace frametest
