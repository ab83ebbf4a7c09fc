// The file header and trailer in each dialect, the final copy of the second output with its
// one-character line convention, and the FORTRAN common blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/output/common_blocks.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/output/final_copy.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon_settings.h"
#include "debuginfo/hooks.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// A run-wide state reset, the empty debug hooks, and both outputs opened in a scratch directory.
struct Files {
    InProcess ip;
    vxtest::TempDir dir;
    // Both strings are built from dir, so they must be declared after it. They stay members
    // because the constructor hands out their c_str() pointers, which are valid only while the
    // strings live unchanged.
    std::string s = dir.file("x.s"), d = dir.file("x.D");
    // The two file names have to be in place before Open_Outputs, and Pre_Configure runs ahead of
    // both. Tests therefore make their own settings after constructing the fixture, not before.
    Files() {
        Install_Null_Hooks();
        Pre_Configure();
        Asm_File_Name = s.c_str();
        Temp_File_Name = d.c_str();
        Open_Outputs();
    }
    // The stream is still open and buffered while the file is read back by name, so it is flushed
    // first; without that, recent lines could be absent. The stream stays usable, so a test may
    // write more afterwards.
    std::string asm_text() {
        fflush(Asm_Out_File);
        return vxtest::read_file(s);
    }
    std::string temp_text() {
        fflush(Temp_Asm_File);
        return vxtest::read_file(d);
    }
};

TEST(FileHeader, LinesByDialectAndControls) {
    struct Row {
        int32_t oform;
        int32_t sfpe, big, initbl, ufr, reg_numbers;
        const char *reninit;
        const char *expected;
    };
    // One row per line.
    const Row rows[] = {
        {OFORM_QXV, 0, 1, 0, 0, 1, nullptr,
         "\t.cputype\t\"603/F\"\n\t.aloff\n\t.endian\tbig\n\t.lflags\tnr\n\t.equ\t._PPC_EMB_initflag,0\n"},
        {OFORM_QXV, 1, 0, 1, 1, 0, "ri",
         "\t.cputype\t\"603/NF\"\n\t.aloff\n\t.equ\t._PPC_EMB_initrn_ri,0\n\t.endian\tlittle\n\t.lflags\tr\n"
         "\t.equ\t._PPC_EMB_initflag,1\n\t.equ\t._PPC_EMB_unrefflag,1\n"},
        {OFORM_EABI, 0, 1, 0, 0, 1, nullptr, ""},
        {OFORM_GNU, 0, 1, 0, 0, 1, nullptr, "\t.toc\n"},
        {OFORM_WINCE, 0, 1, 0, 0, 1, nullptr,
         "\t.section\t.drectve,\"iR\"\n\t.byte\t\"-defaultlib:LIBC \"\n\t.byte\t\"-defaultlib:OLDNAMES \"\n"
         "\t.previous\n"},
    };
    for (const Row &r : rows) {
        // A new fixture for each row gives an empty output file, so asm_text() holds this row's
        // header alone and can be compared whole.
        Files f;
        Object_Format = r.oform;
        Near_Data_Limit = 0;
        Set_Control_Value(CTRL_sfpe, r.sfpe);
        Tcon_Settings.big_endian = r.big;
        Set_Control_Value(CTRL_initbl, r.initbl);
        Set_Control_Value(CTRL_ufr, r.ufr);
        Reg_Number_Flag = r.reg_numbers;
        // The control carries a pointer as an integer, hence the intptr_t cast. Rows with a null
        // reninit leave the control alone and expect no ._PPC_EMB_initrn_ line; "ri" puts
        // ._PPC_EMB_initrn_ri between .aloff and the .endian line.
        if (r.reninit) Set_Control_Value(CTRL_reninit, intptr_t(New_Ctrl_Val(r.reninit, nullptr)));
        Emit_File_Begin();
        EXPECT_EQ(f.asm_text(), r.expected) << r.oform;
        // The default dialect's divide-check hook loses its leading '.'.
        EXPECT_STREQ(Divcheck_Hook_Name, r.oform == OFORM_QXV ? "__qxv_user_divcheck_hook" : ".__qxv_user_divcheck_hook");
        // These must be nonzero in every dialect, including EABI, where the header text itself is
        // empty.
        EXPECT_NE(R0_Row, 0);
        EXPECT_NE(R11_Row, 0);
        EXPECT_NE(R12_Row, 0);
    }
}

// The values stand for leftovers of an earlier file. Emit_File_Begin has to clear them, or the
// trailer would declare helpers such as __fltused and __savegpr_14 that this file never needs.
TEST(FileHeader, ResetsThePerFileState) {
    Files f;
    Fltused_Flag = 1;
    Save_Routine_Used[14] = 1;
    Profile_Counter_Size = 12;
    Emit_File_Begin();
    Emit_File_End();
    EXPECT_EQ(f.asm_text().find("extern"), std::string::npos) << f.asm_text();
}

// File-level symbols: the table's last row has index -1.
ST make_sym(const char *name, int32_t cls, int32_t sclass, uint32_t flags, uint32_t moreflags) {
    ST s{};
    // The symbol keeps the caller's pointer, so the name must outlive it; the callers here pass
    // string literals.
    s.ST_name = const_cast<char *>(name);
    s.ST_moreflags = uint32_t(cls) | moreflags;
    // The storage class starts at bit 4, so class 2 would give 0x20. A class of 8 or more would
    // reach bit 7, which the trailer test uses as a flag of its own.
    s.ST_flags = (uint32_t(sclass) << 4) | flags;
    return s;
}

TEST(FileTrailer, ExternLinesAndRoutinesCalledBehindTheUsersBack) {
    constexpr uint32_t REF7 = 1u << 7, REF16 = 1u << 16, USED22 = 1u << 22, ASM5 = 1u << 5, IMP17 = 1u << 17;
    // The rows separate the conditions. Bit 22 alone writes nothing for a function ("unused") but
    // is enough for a variable ("var2"), as bit 7 is ("var"). "quiet" has neither bit, and "local"
    // is static, so both stay out.
    std::vector<ST> syms = {
        make_sym("callee", CLASS_FUNC, SC_EXTERN, REF7, USED22),        // .extern callee
        make_sym("other", CLASS_FUNC, SC_EXTERN, REF16, USED22),        // .extern other
        make_sym("unused", CLASS_FUNC, SC_EXTERN, 0, USED22),           // neither bit 7 nor 16
        make_sym("asmfn", CLASS_FUNC, SC_EXTERN, REF7, USED22 | ASM5),  // an assembly-text routine
        make_sym("dll", CLASS_FUNC, SC_EXTERN, REF7, USED22 | IMP17),   // imported
        make_sym("var", CLASS_VAR, SC_EXTERN, REF7, 0),
        make_sym("var2", CLASS_VAR, SC_EXTERN, 0, USED22),
        make_sym("quiet", CLASS_VAR, SC_EXTERN, 0, 0),
        make_sym("local", CLASS_FUNC, SC_STATIC, REF7, USED22),
    };
    // For an ordinary function WINNT writes two lines, the name with ".." in front and the plain
    // name, while an imported one gets just its __imp_ line. XML drops the ordinary symbols but
    // keeps the import and the helper routines.
    struct Row {
        int32_t oform;
        const char *expected;
    };
    // The symbols are visited from index -1 down, so the last row of the table comes first.
    const Row rows[] = {
        {OFORM_QXV,
         "\t.extern\tvar2\n\t.extern\tvar\n\t.extern\t__imp_dll\n\t.extern\tother\n\t.extern\tcallee\n"
         "\t.extern\t__fltused\n\t.extern\t__savegpr_14\n\t.extern\t__restgpr_14\n\t.extern\t__restgpr_20\n"},
        {OFORM_WINNT,
         "\t.extern\tvar2\n\t.extern\tvar\n\t.extern\t__imp_dll\n\t.extern\t..other\n\t.extern\tother\n"
         "\t.extern\t..callee\n\t.extern\tcallee\n"
         "\t.extern\t__fltused\n\t.extern\t__savegpr_14\n\t.extern\t__restgpr_14\n\t.extern\t__restgpr_20\n"},
        {OFORM_XML, "\t.extern\t__imp_dll\n\t.extern\t__fltused\n\t.extern\t__savegpr_14\n\t.extern\t__restgpr_14\n"
                    "\t.extern\t__restgpr_20\n"},
    };
    for (const Row &r : rows) {
        Files f;
        Object_Format = r.oform;
        // With nine symbols, index -1 is syms[8] ("local") and index -9 is syms[0] ("callee"),
        // which is why callee comes out last among them.
        Global_ST = syms.data();
        N_Global_Syms = int32_t(syms.size());
        Emit_File_Begin();
        // Set after Emit_File_Begin, which would clear them. Entry 20 is marked before entry 14,
        // yet the expected text has 14 first: the order follows the register number, not the order
        // of marking.
        Fltused_Flag = 1;
        Restore_Routine_Used[20] = 1;
        Restore_Routine_Used[14] = 1;
        Save_Routine_Used[14] = 1;
        // The header differs by dialect, so its length is taken here and cut off below, leaving
        // only the trailer to compare.
        long header = ftell(Asm_Out_File);
        Emit_File_End();
        EXPECT_EQ(f.asm_text().substr(size_t(header)), r.expected) << r.oform;
        // syms is local to the test; clearing the table keeps later tests from walking freed
        // storage.
        Global_ST = nullptr;
        N_Global_Syms = 0;
    }
}

TEST(FileTrailer, TrapAndDivideCheckRoutines) {
    struct Row {
        int32_t oform;
        const char *expected;
    };
    // Without TOC addressing the descriptor references write nothing; only the default
    // dialect declares the routines.
    const Row rows[] = {
        {OFORM_QXV, "\t.extern\t__qxv_user_divcheck_hook\n\t.extern\t__nullcheck_trap\n\t.extern\t__gc_make_gray\n"},
        {OFORM_EABI, "\t.extern\t._ptrgl\n"},
    };
    for (const Row &r : rows) {
        Files f;
        Object_Format = r.oform;
        Emit_File_Begin();
        long header = ftell(Asm_Out_File);
        // The names go in with a leading '.' and are declared without it. Trap slot 2 is left
        // unset and adds no line; slots 1 and 3 follow the divide-check hook in slot order.
        Divcheck_Desc = Note_Func_Desc(".__qxv_user_divcheck_hook", 0, 0);
        Trap_Descs[1] = Note_Func_Desc(".__nullcheck_trap", 0, 0);
        Trap_Descs[3] = Note_Func_Desc(".__gc_make_gray", 0, 0);
        Emit_File_End();
        EXPECT_EQ(f.asm_text().substr(size_t(header)), r.expected) << r.oform;
    }
}

// The counter words that profiled units address by name: the routine's declaration and the
// words of every unit of the file, zeros in the dialect's zero-initialised section.
TEST(FileTrailer, ProfilingCountersInTheZeroSection) {
    Files f;
    Emit_File_Begin();
    long header = ftell(Asm_Out_File);
    Profile_Level = 1;
    Profile_Counter_Size = 12;
    Emit_File_End();
    EXPECT_EQ(f.asm_text().substr(size_t(header)),
              "\t.extern\t.mcount\n\t.sect\t.bss\n\t.align\t4\n.prof.ctrs:\n\t.space\t12\n");
    // Without profiled units nothing is written.
    Files g;
    // Constructing g has redirected the run-wide streams, so this output lands in g's file and
    // must be read through g, although f is still alive.
    Emit_File_Begin();
    header = ftell(Asm_Out_File);
    Profile_Level = 1;
    // The level stays at 1, so the zero size alone must suppress both the .mcount declaration and
    // the section.
    Profile_Counter_Size = 0;
    Emit_File_End();
    EXPECT_EQ(g.asm_text().substr(size_t(header)), "");
    Profile_Level = 0;
}

TEST(FinalCopy, LineConventionOfTheSecondOutput) {
    // Plain lines come first, with a leading '-' turned into a space. Next come the '>' lines,
    // then the '<' lines by ascending group character, input order being kept within a group: two,
    // one, three in groups 2, 1, 2 come out as one, two, three. The marks are removed. A literal
    // such as "\x02" "b" is split because b would otherwise be read as another hex digit.
    struct Row {
        const char *second, *copied;
    };
    // One row per line: the second output as written, what follows the data-section line.
    const Row rows[] = {
        {"a\nb\n", "a\nb\n"},
        {">late\nfirst\n-x\n", "first\n x\nlate\n"},
        {"<\x02" "b\n<\x01" "a\n>d\nplain\n", "plain\nd\na\nb\n"},
        {"<\x02two\n>d1\n-m\n<\x01one\n>d2\nz\n<\x02three\n", " m\nz\nd1\nd2\none\ntwo\nthree\n"},
        // A '<' line without a group character (1..127, the line end excepted) is an ordinary line.
        {"<\x80x\n<\n<", "<\x80x\n<\n<"},
        {"", ""},
    };
    for (const Row &r : rows) {
        Files f;
        // Text already in the main output shows that the copy is appended after it. The
        // data-section line is expected even when the second output is empty.
        fputs("code\n", Asm_Out_File);
        fputs(r.second, Temp_Asm_File);
        Copy_Temp_Asm_File();
        EXPECT_EQ(f.asm_text(), std::string("code\n\t.sect\t.data\n") + r.copied) << r.second;
    }
}

TEST(FinalCopy, LongLinesAreCopiedWhole) {
    Files f;
    std::string long_line(20000, 'w');
    fprintf(Temp_Asm_File, "%s\nend\n", long_line.c_str());
    Copy_Temp_Asm_File();
    EXPECT_EQ(f.asm_text(), "\t.sect\t.data\n" + long_line + "\nend\n");
}

TEST(FinalCopy, XmlDescriptionCopiesNothing) {
    Files f;
    Object_Format = OFORM_XML;
    fputs("data\n", Temp_Asm_File);
    Copy_Temp_Asm_File();
    // Not even the data-section line is written in this dialect.
    EXPECT_EQ(f.asm_text(), "");
}

TEST(CommonBlocks, LargestSizeOnceDefinedNeverAlignmentBySize) {
    // One unit's view of the blocks: name, storage class, size.
    struct Use {
        const char *name;
        int32_t sclass, size;
    };
    // blk is seen with 8, 32 and 16 and must end at 32, keeping the place of its first record.
    // mine is common in the first unit but defined in the second, which removes it from the result
    // altogether.
    const std::vector<std::vector<Use>> units = {
        {{"blk", SC_COMMON, 8}, {"mine", SC_COMMON, 4}, {"big", SC_COMMON, 4096}},
        {{"blk", SC_COMMON, 32}, {"mine", SC_DEFINED, 4}, {"four", SC_COMMON, 4}},
        {{"blk", SC_COMMON, 16}, {".DUMMY%PTR_ST.", SC_COMMON, 4}, {"five", SC_COMMON, 5}},
    };
    // Alignment follows size: 4 gives 4, 5 and 32 give 8, and 4096 gives 16, or 8 under EABI. With
    // bss set, each block becomes a label and .space in .bss instead of a .comm line.
    struct Row {
        int32_t oform, bss;
        const char *expected;
    };
    // Newest record first: five, four, big, blk (mine is defined, the dummy never written).
    const Row rows[] = {
        {OFORM_QXV, 0,
         "\t.extern\tfive\n\t.comm\tfive,5,8\n\t.extern\tfour\n\t.comm\tfour,4,4\n"
         "\t.extern\tbig\n\t.comm\tbig,4096,16\n\t.extern\tblk\n\t.comm\tblk,32,8\n"},
        {OFORM_EABI, 0,
         "\t.extern\tfive\n\t.comm\tfive,5,8\n\t.extern\tfour\n\t.comm\tfour,4,4\n"
         "\t.extern\tbig\n\t.comm\tbig,4096,8\n\t.extern\tblk\n\t.comm\tblk,32,8\n"},
        {OFORM_WINNT, 0, "\t.comm\tfive,5#,8\n\t.comm\tfour,4#,4\n\t.comm\tbig,4096#,16\n\t.comm\tblk,32#,8\n"},
        {OFORM_QXV, 1,
         "\t.extern\tfive\n\t.sect\t.bss\n\t.align\t8\nfive:\t.space\t5\n"
         "\t.extern\tfour\n\t.sect\t.bss\n\t.align\t4\nfour:\t.space\t4\n"
         "\t.extern\tbig\n\t.sect\t.bss\n\t.align\t16\nbig:\t.space\t4096\n"
         "\t.extern\tblk\n\t.sect\t.bss\n\t.align\t8\nblk:\t.space\t32\n"},
    };
    for (const Row &r : rows) {
        Files f;
        Object_Format = r.oform;
        Set_Control_Value(CTRL_bss, r.bss);
        IR_Language = 1;
        // Records build up across units, so the list is emptied once per row, before the first
        // unit; resetting inside the loop would lose the earlier sizes.
        Reset_Common_Blocks();
        // types and syms die at the end of each turn, before Emit_Common_Blocks runs, so the
        // records cannot depend on them.
        for (const std::vector<Use> &unit : units) {
            // Sized in advance because the symbols store &types[i]; growing the vector later could
            // move its elements and leave those pointers dangling.
            std::vector<TY> types(unit.size());
            std::vector<ST> syms;
            for (size_t i = 0; i < unit.size(); i++) {
                types[i].TY_size = unit[i].size;
                ST s = make_sym(unit[i].name, CLASS_VAR, unit[i].sclass, 0, 0);
                s.ST_type = &types[i];
                syms.push_back(s);
            }
            Global_ST = syms.data();
            N_Global_Syms = int32_t(syms.size());
            Collect_Common_Blocks();
        }
        Global_ST = nullptr;
        N_Global_Syms = 0;
        Emit_Common_Blocks();
        EXPECT_EQ(f.temp_text(), r.expected) << r.oform;
    }
}

TEST(CommonBlocks, OnlyForFortran) {
    Files f;
    // The symbol is of the kind collected in the previous test under language 1, so the language
    // value is what must keep the list empty.
    IR_Language = 3;
    TY t{};
    t.TY_size = 8;
    ST s = make_sym("blk", CLASS_VAR, SC_COMMON, 0, 0);
    s.ST_type = &t;
    Global_ST = &s;
    N_Global_Syms = 1;
    Reset_Common_Blocks();
    Collect_Common_Blocks();
    Global_ST = nullptr;
    N_Global_Syms = 0;
    EXPECT_EQ(Common_Blocks, nullptr);
}

}  // namespace
