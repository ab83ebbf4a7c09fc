// Emission extensions: the interrupt wrapper over its controls (and its text through GNU as),
// far calls, the register save area, the size, variable and parameter comments, the source
// listing beside the code, and absolute path names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "codegen/emit/emit_comments.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_interrupt.h"
#include "codegen/output/source_listing.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/ir/line_map.h"
#include "core/run/outputs.h"
#include "core/support/paths.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/support/ppc_oracle/objects.h"
#include "tests/support/test_support.h"

namespace {

using irtest::read_back;

// Runs each test with Asm_Out_File pointing at a temporary file and a unit of one block, so a test
// emits, then compares what taken() returns with the expected text. TearDown undoes the globals
// that SetUp and the tests change.
struct emit_extensions : ::testing::Test {
    FILE *saved_out = Asm_Out_File;
    FILE *out = tmpfile();
    ST isr{};
    BB entry{};
    BB_ENTRY entry_rec{};
    BB *saved_first = First_BB;
    char isr_name[4] = "isr";
    void SetUp() override {
        Asm_Out_File = out;
        Init_Controls();
        Configure_Reset();
        Text_Section_Dir = ".sect\t.text";  // the default dialect's text section
        Interrupt_Entry_Reset();
        Emit_Counts_Reset();
        Emit_Comments_Reset();
        isr.ST_name = isr_name;
        // Bit 28 marks an interrupt routine; with the word cleared, Emit_Interrupt_Entry returns 0
        // and writes nothing.
        isr.ST_qxvflags = 1u << 28;
        // The storage class sits in ST_flags from bit 4 up.
        isr.ST_flags = uint32_t(SC_DEFINED) << 4;
        entry_rec.BB_entry_name = &isr;
        entry.BB_flag = BBF_ENTRY;
        entry.BB_entry = &entry_rec;
        // Emit_Interrupt_Entry takes no routine argument; the chain First_BB, entry, entry_rec,
        // isr leads to the symbol.
        First_BB = &entry;
    }
    void TearDown() override {
        Asm_Out_File = saved_out;
        fclose(out);
        // First_BB points into the fixture, so it must be put back before the fixture is
        // destroyed.
        First_BB = saved_first;
        Kr_Flag = 0;
        Fsm_Value = 0;
        Init_Controls();
        Configure_Reset();
        Source_Listing_Reset();
        Emit_Counts_Reset();
        Emit_Comments_Reset();
    }
    // What was written since the last call.
    std::string taken() {
        std::string s = read_back(out);
        // The file is replaced, not rewound, so a FILE pointer copied from out before this call is
        // dead afterwards; Asm_Out_File has to follow it.
        fclose(out);
        out = tmpfile();
        Asm_Out_File = out;
        return s;
    }
    void controls(int32_t usestack, int32_t sepsect, int32_t shjump) {
        Set_Control_Value(CTRL_intusestack, usestack);
        Set_Control_Value(CTRL_intsepsect, sepsect);
        Set_Control_Value(CTRL_intshjump, shjump);
    }
};

// Expected text of a four-instruction far call. It overwrites r12 and the link register, which is
// why the wrapper saves both before its first call.
std::string far(const std::string &name) {
    return "\taddis\t12,0,ha(" + name + ")\n\taddi\t12,12,lo(" + name + ")\n\tmtlr\t12\n\tblrl\n";
}

// SPRG0 holds the address of a save area: the link register at 0, R12 at 4. R11 is parked in SPRG1
// while it serves as the base. R12 is stored before mflr overwrites it, and restored last because
// it carries the link register back; each load through R12 destroys the base, so SPRG0 is read
// twice.
const std::string Sprg_Wrapper =
    "\t.extern\t_interrupt_save\n"
    "\t.extern\t_interrupt_restore\n"
    "\t.sect\t.text\n"
    "\t.globl\tENT.isr\n"
    "ENT.isr:\n"
    "\t.supervisoron\n"
    "\tmtspr\t273,11\t\t\t# save R11 in SPRG1\n"
    "\tmfspr\t11,272\t\t\t# move SPRG0 to R11\n"
    "\tstw\t12,4(11)\t\t# save R12\n"
    "\tmflr\t12\t\t\t# get link register\n"
    "\tstw\t12,0(11)\t\t# ..and save\n"
    "\tmfspr\t11,273\t\t\t# restore R11\n" +
    far("_interrupt_save") + far("isr") + far("_interrupt_restore") +
    "\tmfspr\t12,272\t\t\t# move SPRG0 to R12\n"
    "\tlwz\t12,0(12)\t\t# restore link register\n"
    "\tmtlr\t12\n"
    "\tmfspr\t12,272\t\t\t# move SPRG0 to R12\n"
    "\tlwz\t12,4(12)\t\t# restore R12\n"
    "END.isr:\n"
    "\trfi\n"
    "\t.supervisoroff\n";

}  // namespace

TEST_F(emit_extensions, InterruptWrapperThroughTheSpecialRegisters) {
    controls(0, 0, 0);
    // Six instructions save, three far calls take 12, five restore and one returns: 4 * (6 + 12 +
    // 5) + 4 = 96 bytes.
    EXPECT_EQ(Emit_Interrupt_Entry(0), 96);
    EXPECT_EQ(taken(), Sprg_Wrapper);
    // The extern lines come once per file; size-only writes nothing.
    EXPECT_EQ(Emit_Interrupt_Entry(1), 96);
    EXPECT_EQ(taken(), "");
    Emit_Interrupt_Entry(0);
    // The second wrapper starts at its section line because the two extern lines were already
    // written.
    EXPECT_EQ(taken(), Sprg_Wrapper.substr(Sprg_Wrapper.find("\t.sect")));
    // A routine that is not an interrupt routine has no wrapper.
    isr.ST_qxvflags = 0;
    EXPECT_EQ(Emit_Interrupt_Entry(0), 0);
    EXPECT_EQ(taken(), "");
}

TEST_F(emit_extensions, InterruptWrapperVariants) {
    controls(1, 1, 0);  // the controls' start values: on the stack, in its own section
    // With a static routine the expected text has no .globl line for ENT.isr.
    isr.ST_flags = uint32_t(SC_STATIC) << 4;
    Kr_Flag = 1;
    // Saving below the stack pointer needs no base register, so save and restore take three
    // instructions each: 4 * 18 + 4 = 76 bytes.
    EXPECT_EQ(Emit_Interrupt_Entry(0), 4 * (3 + 12 + 3) + 4);
    EXPECT_EQ(taken(), "\t.extern\t_interrupt_save\n\t.extern\t_interrupt_restore\n"
                       "\t.sect\tSEC.isr[ax]\n"
                       "ENT.isr:\n\t.supervisoron\n"
                       "\tstw\t12,-4(1)\t\t# save R12\n\tmflr\t12\t\t\t# get link register\n"
                       "\tstw\t12,-8(1)\t\t# ..and save\n" +
                           far("_interrupt_save") + far("isr") + far("_interrupt_restore") +
                           "\tlwz\t12,-8(1)\t\t# restore link register\n\tmtlr\t12\n"
                           "\tlwz\t12,-4(1)\t\t# restore R12\n"
                           "END.isr:\n\tbclr\t0x14,0x0\n\t.supervisoroff\n");
    controls(0, 0, 1);
    // The control's value is a pointer passed as an integer. The prefix replaces "_interrupt_" in
    // both helper names, giving _my_save and _my_restore.
    Set_Control_Value(CTRL_intprefix, intptr_t(New_Ctrl_Val("_my_", nullptr)));
    // With intshjump each call is a single bl, so the three calls add 3 instructions instead of
    // 12: 4 * 14 + 4 = 60 bytes.
    EXPECT_EQ(Emit_Interrupt_Entry(0), 4 * (6 + 3 + 5) + 4);
    std::string t = taken();
    EXPECT_NE(t.find("\tbl\t_my_save\n\tbl\tisr\n\tbl\t_my_restore\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("addis"), std::string::npos);
}

TEST_F(emit_extensions, FarCalls) {
    // The result counts instructions, not bytes, and the called name is the two strings joined.
    EXPECT_EQ(Emit_Far_Call(0, "f", "_x"), 4);
    EXPECT_EQ(taken(), far("f_x"));
    EXPECT_EQ(Emit_Far_Call(1, "f", "_x"), 4);
    EXPECT_EQ(taken(), "");
    Set_Control_Value(CTRL_intshjump, 1);
    EXPECT_EQ(Emit_Far_Call(0, "f", ""), 1);
    EXPECT_EQ(taken(), "\tbl\tf\n");
}

TEST_F(emit_extensions, WrapperAssemblesWithGnuAs) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    for (int32_t usestack : {0, 1}) {
        // Giving sepsect the opposite of usestack lets two passes cover both values of both
        // controls.
        controls(usestack, 1 - usestack, 0);
        // Each pass assembles its own file, so the once-per-file extern lines have to be written
        // again.
        Interrupt_Entry_Reset();
        Kr_Flag = usestack;
        Emit_Interrupt_Entry(0);
        vxtest::TempDir dir;
        // The appended label gives the wrapper's call to isr a target in the same file.
        vxtest::write_file(dir.file("isr.s"), taken() + "isr:\n\tblr\n");
        vxtest::RunResult t =
            vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("isr.s")});
        ASSERT_EQ(t.status, 0) << t.err;
        ppc_oracle::SECTIONS sections;
        std::string error;
        EXPECT_TRUE(ppc_oracle::Assemble(t.out, &sections, &error)) << error << "\n" << t.out;
    }
}

TEST_F(emit_extensions, GprSaveAreaSize) {
    // Registers 14 to 31 are 18 words, 72 bytes; a first register above 31 gives 0, not a negative
    // size.
    EXPECT_EQ(GPR_Save_Area_Size(14), 72);
    EXPECT_EQ(GPR_Save_Area_Size(31), 4);
    EXPECT_EQ(GPR_Save_Area_Size(32), 0);
    EXPECT_EQ(GPR_Save_Area_Size(40), 0);
    // A reserved register drops out of the area only when it lies in the range: from 14 there
    // remain 17 words, 68 bytes, while 21 to 31 keep their 11 words, 44 bytes.
    Reserve_GPR(20);
    EXPECT_EQ(GPR_Save_Area_Size(14), 68);
    EXPECT_EQ(GPR_Save_Area_Size(21), 44);
}

TEST_F(emit_extensions, SizeComment) {
    int32_t saved_len = Frame_Len;
    Frame_Len = 48;
    Count_Emitted_Insts(5);
    Emit_Size_Comment();
    Routine_Calls_Asm_Text = 1;
    Object_Format = OFORM_XML;
    Emit_Size_Comment();
    Frame_Len = saved_len;
    EXPECT_EQ(taken(), "# Code=20 bytes Stack=48 bytes\n<!--  Code=20+asm() bytes Stack=48 bytes -->\n");
    // Five instructions were counted once but two size comments written: each adds the routine's
    // count to the total and leaves that count standing.
    EXPECT_EQ(Emitted_Insts_Total, 10);
}

TEST_F(emit_extensions, LocalVariableAndParameterComments) {
    ST *saved_stack = Stack_Sym, *saved_frame = Frame_Sym;
    ST stack{}, frame{}, other{};
    Stack_Sym = &stack;
    Frame_Sym = &frame;
    ST a{}, b{}, saved{};
    a.ST_base = &stack;
    a.ST_ofst = 8;
    b.ST_base = &frame;
    b.ST_ofst = 0x1c;
    saved.ST_base = &stack;
    saved.ST_flags = uint32_t(SC_SAVED) << 4;
    // The heading comes with the first variable only, and the SC_SAVED symbol gets no line. The
    // base symbol decides between sp and fp.
    Emit_Local_Var_Comments(&a, "a");
    Emit_Local_Var_Comments(&saved, "s");
    Emit_Local_Var_Comments(&b, "b");
    EXPECT_EQ(taken(), "# Allocation of Local Variables\n# _____________________________\n# sp is reg r1\n"
                       "# a = 0x8(sp) ;\n# b = 0x1c(fp) ;\n");

    // Parameters: a register variable, one elsewhere, one on the stack, one marked to be skipped.
    irtest::UnitScope unit(10);
    TN *in_r3 = Gen_TN(4, 0);
    in_r3->TN_flags |= TN_PARM;
    // TN_reg uses the allocator's numbering, in which 1 is printed as r3.
    in_r3->TN_reg = 1;
    char n1[] = "x", n2[] = "y", n3[] = "z", n4[] = "w";
    ST x{}, y{}, z{}, w{};
    x.ST_name = n1;
    x.ST_moreflags = CLASS_VAR;
    x.ST_flags = uint32_t(FORM_REG) << 8;
    x.ST_base = &other;
    // For a register variable ST_ofst holds the number of its TN, not a memory offset.
    x.ST_ofst = in_r3->TN_number;
    y.ST_name = n2;
    y.ST_base = &other;
    z.ST_name = n3;
    z.ST_base = &stack;
    w.ST_name = n4;
    w.ST_base = &other;
    w.ST_moreflags = 1u << 7;
    PARAM p[4] = {};
    ST *homes[4] = {&x, &y, &z, &w};
    for (int i = 0; i < 4; i++) {
        p[i].PARAM_flags = 1;
        p[i].PARAM_internal = homes[i];
        p[i].PARAM_next = i < 3 ? &p[i + 1] : nullptr;
    }
    ST fn{};
    fn.ST_params = p;
    Emit_Param_Comments(&fn);
    // y, neither in a register nor based on the stack symbol, prints as "?"; z on the stack and w
    // with bit 7 set print nothing.
    EXPECT_EQ(taken(), "# x  = r3 ;\n# y  = ? ;\n");
    Stack_Sym = saved_stack;
    Frame_Sym = saved_frame;
}

TEST_F(emit_extensions, SourceListingKeepsInStep) {
    vxtest::TempDir dir;
    std::string path = dir.file("main.c");
    std::string long_line(10000, 'q');
    // The last line deliberately lacks its newline, and the second is 10000 characters long, so it
    // must come through unsplit.
    vxtest::write_file(path, "one\n" + long_line + "\nthree\nfour");
    const char *saved_src = Src_File_Name;
    Src_File_Name = path.c_str();
    Fsm_Value = 1;
    Open_Source_Listing(path.c_str());
    Emit_Source_Lines(2);
    EXPECT_EQ(taken(), "#one\n#" + long_line + "\n");
    Emit_Source_Lines(2);  // already copied
    Emit_Source_Lines(1);
    EXPECT_EQ(taken(), "");
    // Source_Listing_Next is the first line not yet copied; a request below it writes nothing and
    // does not move it back.
    EXPECT_EQ(Source_Listing_Next, 3);
    Emit_Source_Lines(9);  // the last line gets its newline
    EXPECT_EQ(taken(), "#three\n#four\n");

    // Control fsm off, or a line of another file: nothing.
    Open_Source_Listing(path.c_str());
    Fsm_Value = 0;
    // Nothing is consumed while the control is off: line one is still there to be written further
    // down.
    Emit_Source_Lines(3);
    Fsm_Value = 1;
    char other_name[] = "other.h";
    SOURCE_CHUNK chunks[2] = {{1, 10, 1, other_name}, {11, 20, 1, const_cast<char *>(path.c_str())}};
    SOURCE_CHUNK *saved_chunks = Source_Chunks;
    int32_t saved_n = N_Source_Chunks;
    Source_Chunks = chunks;
    N_Source_Chunks = 2;
    Line_Map_Reset();
    Emit_Source_Lines(5);
    EXPECT_EQ(taken(), "");
    Emit_Source_Lines(11);
    EXPECT_EQ(taken(), "#one\n");
    Source_Chunks = saved_chunks;
    N_Source_Chunks = saved_n;
    Line_Map_Reset();
    // Under the xml description each line is an XML comment.
    Object_Format = OFORM_XML;
    Emit_Source_Lines(2);
    EXPECT_EQ(taken(), "<!-- " + long_line + " -->\n");
    Src_File_Name = saved_src;
}

TEST_F(emit_extensions, FullPathNames) {
    EXPECT_STREQ(Full_Path_Name("/a/b.c"), "/a/b.c");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(Full_Path_Name("b.c")), std::string(cwd) + "/b.c");
    vxtest::TempDir dir;
    std::string deep = dir.path;
    // Forty components of ten characters add 400 to the path, while each name stays short enough
    // for mkdir.
    for (int i = 0; i < 40; i++) {
        deep += "/directory";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_GT(deep.size(), 300u);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    std::string got = Full_Path_Name("b.c");
    // The working directory belongs to the whole process, so it is put back before the result is
    // compared and before the temporary directory goes away.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(got, deep + "/b.c");
}
