// The source position handed to the divide-check hook when control hooksrc asks for it: the
// routine's name and the file name as read-only strings in r3 and r4 and the line in r5 (the file
// and the line alone under -Kkold), by ha/lo halves in the default dialect and through the TOC
// elsewhere; a line beyond 16 bits is built by addis and ori.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codegen/cgins.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_inline.h"
#include "codegen/output/file_begin_end.h"
#include "core/run/configure.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/ir/frame_segments.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

constexpr int16_t R3 = 1, R4 = 2, R5 = 3;

struct emit_check_args : ::testing::Test {
    InProcess ip;
    irtest::UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    TY types[12]{};
    TY *saved_types[12];
    ST strings{}, data{}, routine{};
    FRAME_SEG saved_segs[2] = {Frame_Segs[7], Frame_Segs[9]};
    FILE *out = tmpfile();
    void SetUp() override {
        memcpy(saved_types, Be_Type_Tbl, sizeof saved_types);
        for (int32_t i = 1; i < 12; ++i) {
            types[i].TY_kind = KIND_SCALAR;
            types[i].TY_btype = uint8_t(i);
            types[i].TY_size = types[i].TY_align = 4;
            Be_Type_Tbl[i] = &types[i];
        }
        types[BETYPE_I1].TY_size = types[BETYPE_I1].TY_align = 1;
        routine.ST_name = const_cast<char *>("divide");
        Primary_Entry_Sym = &routine;
        Init_Controls();
        Configure_Reset();
        Object_Format = OFORM_QXV;
        Cur_Model_Mask = 0x200;
        Temp_Asm_File = tmpfile();
        Asm_Out_File = out;
        Emit_Inline_Reset();
        Const_Nodes_Reset();  // the strings' labels count from Nst.0
        Set_Control_Value(CTRL_hooksrc, 1);
        strings.ST_name = const_cast<char *>("STR");
        Frame_Segs[9].base_sym = &strings;
        Frame_Segs[9].offset_var = SZV_STRING;
        Frame_Segs[9].flags = SEGF_INCR;
        // Outside the default dialect literals go to the data segment.
        data.ST_name = const_cast<char *>("DAT");
        Frame_Segs[7].base_sym = &data;
        Frame_Segs[7].offset_var = SZV_DATA;
        Frame_Segs[7].flags = SEGF_INCR;
        Data_Size = 0;
        Src_File_Name = "div.c";
        String_Size = 0;
    }
    void TearDown() override {
        memcpy(Be_Type_Tbl, saved_types, sizeof saved_types);
        Frame_Segs[7] = saved_segs[0];
        Frame_Segs[9] = saved_segs[1];
        Data_Size = String_Size = 0;
        Primary_Entry_Sym = nullptr;
        Src_File_Name = "";
        fclose(Temp_Asm_File);
        Temp_Asm_File = nullptr;
        Asm_Out_File = nullptr;
        fclose(out);
        Cur_Model_Mask = saved_model;
        Kkold_Flag = 0;
        Init_Controls();
        Configure_Reset();
        Emit_Inline_Reset();
        Divcheck_Desc = nullptr;
    }
    std::string written() {
        fflush(out);
        std::string s = irtest::read_back(out);
        rewind(out);
        if (ftruncate(fileno(out), 0) != 0) ADD_FAILURE();
        return s;
    }
    // A guarded divide whose last operand carries the IR line.
    CGINS *divide(int32_t ir_line) {
        CGINS *c = Gen_CGINS(MOP_divs_guarded, nullptr, nullptr, 4, 0, 3, Gen_TN(4, 0), Gen_TN(4, 0),
                             Gen_Literal_TN(ir_line, 4, 0));
        c->CGINS_res_reg = R3;
        c->CGINS_opnd_reg[0] = R4;
        c->CGINS_opnd_reg[1] = R5;
        return c;
    }
};

// The line that loads the register between the hook's mtctr (or second lwz) and the call.
std::string between(const std::string &text, const char *from, const char *to) {
    size_t a = text.find(from), b = text.find(to);
    if (a == std::string::npos || b == std::string::npos || b < a) return "<missing>";
    a += strlen(from);
    return text.substr(a, b - a);
}

}  // namespace

TEST_F(emit_check_args, PositionOfTheDivisionBeforeTheHookCall) {
    Emit_Guarded_Div(divide(42));
    // The arguments are loaded inside the frame that keeps the registers the hook may change.
    std::string text = written();
    EXPECT_EQ(text.substr(0, text.find("\tstwu")), "\tcmpi\t0,0x0,5,0x0\n\tbc\t0x5,0x2,L.G.1\n");
    EXPECT_EQ(between(text, "\tstfd\t13,176(1)\n", "\tlwz\t3,28(1)\n"),
              "\taddis\t3,0,ha(__qxv_user_divcheck_hook)\n"
              "\tlwz\t3,lo(__qxv_user_divcheck_hook)(3)\n\tmtctr\t3\n"
              "\taddis\t3,0,ha(Nst.0)\n\taddic\t3,3,lo(Nst.0)\n"
              "\taddis\t4,0,ha(Nst.1)\n\taddic\t4,4,lo(Nst.1)\n"
              "\taddi\t5,0,42\n\tbcctrl\t0x14,0x1e\n");
    EXPECT_EQ(text.substr(text.rfind("\taddi\t1,")), "\taddi\t1,1,192\nL.G.1:\n");
    // The two strings are written once, with their terminating zeros, each under the label the
    // code reaches it by.
    std::string data = irtest::read_back(Temp_Asm_File);
    EXPECT_NE(data.find("Nst.0:\n\t.byte\t0x64, 0x69, 0x76, 0x69, 0x64, 0x65, 0x0"), std::string::npos) << data;
    EXPECT_NE(data.find("Nst.1:\n\t.byte\t0x64, 0x69, 0x76, 0x2e, 0x63, 0x0"), std::string::npos) << data;

    // A line beyond 16 bits, then the file and line alone under -Kkold (r3 and r4).
    Emit_Guarded_Div(divide(70000));
    EXPECT_EQ(between(written(), "lo(Nst.1)\n", "\tbcctrl"), "\taddis\t5,0,0x1\n\tori\t5,5,0x1170\n");
    Kkold_Flag = 1;
    Emit_Inline_Reset();
    Emit_Guarded_Div(divide(7));
    EXPECT_EQ(between(written(), "\tmtctr\t3\n", "\tbcctrl"),
              "\taddis\t3,0,ha(Nst.1)\n\taddic\t3,3,lo(Nst.1)\n\taddi\t4,0,7\n");
}

TEST_F(emit_check_args, TocFormatsReachTheStringsThroughTheirBase) {
    Object_Format = OFORM_AIX;
    Emit_Guarded_Div(divide(3));
    EXPECT_EQ(between(written(), "\tlwz\t11,0x0(11)\n", "\tbl\t._ptrgl"),
              "\tlwz\t3,T.DAT(2)\n\taddic\t3,3,0\n\tlwz\t4,T.DAT(2)\n\taddic\t4,4,7\n\taddi\t5,0,3\n");
    // Without hooksrc the hook is called with nothing loaded.
    Set_Control_Value(CTRL_hooksrc, 0);
    Emit_Guarded_Div(divide(3));
    EXPECT_EQ(between(written(), "\tlwz\t11,0x0(11)\n", "\tbl\t._ptrgl"), "");
}
