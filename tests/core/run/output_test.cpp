// The outputs: the second output is truncated when opened, an output that cannot be opened
// is message 1030, and a write error found when closing is fatal, never a quiet success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"
#include "core/run/outputs.h"
#include "core/run/run.h"
#include "debuginfo/hooks.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

TEST(Outputs, SecondOutputIsTruncatedThenAppended) {
    InProcess ip;
    vxtest::TempDir d;
    std::string s = d.file("x.s"), t = d.file("x.D");
    vxtest::write_file(t, "left over from an earlier run\n");
    Asm_File_Name = s.c_str();
    Temp_File_Name = t.c_str();
    Open_Outputs();
    fputs("data\n", Temp_Asm_File);
    fputs("code\n", Asm_Out_File);
    Close_Outputs();
    EXPECT_EQ(vxtest::read_file(t), "data\n");
    EXPECT_EQ(vxtest::read_file(s), "code\n");
}

TEST(Outputs, UnopenableOutputIs1030) {
    InProcess ip;
    vxtest::TempDir d;
    std::string t = d.file("x.D");
    Asm_File_Name = "/nonexistent-dir/x.s";
    Temp_File_Name = t.c_str();
    CaptureFd err(2);
    EXPECT_EQ(exit_status_of([] { Open_Outputs(); }), MSG_CANT_OPEN_TEMP);
    EXPECT_EQ(err.text(), "Can't open temporary file (/nonexistent-dir/x.s)\n");
}

TEST(Outputs, WriteErrorIsFatal) {
    InProcess ip;
    vxtest::TempDir d;
    std::string t = d.file("x.D");
    Asm_File_Name = "/dev/full";
    Temp_File_Name = t.c_str();
    Open_Outputs();
    fputs("code that cannot be written\n", Asm_Out_File);
    CaptureFd err(2);
    EXPECT_EQ(exit_status_of([] { Close_Outputs(); }), MSG_FATAL_TEXT);
    EXPECT_EQ(err.text(), "(F); \"\"; : Error writing to /dev/full\n");
}

// The end of the run checks both outputs before it lets the diagnostics decide the status: a
// full disk on either output is fatal even when nothing else went wrong, and the data of the
// second output lands behind the code only when it was written completely.
TEST(Outputs, EndOfRunChecksTheOutputsBeforeTheStatus) {
    struct Row {
        const char *s, *d;  // null: a file in the scratch directory
        bool error_reported;
        int status;
        const char *err;
    };
    // One row per line.
    const Row rows[] = {
        {nullptr, nullptr, false, 0, ""},
        {nullptr, nullptr, true, 1, "(E); <cmd-line>; earlier\n"},
        {"/dev/full", nullptr, false, MSG_CANT_WRITE, "Could not write to /dev/full\n"},
        {nullptr, "/dev/full", false, MSG_FATAL_TEXT, "(F); \"\"; : Error writing file /dev/full\n"},
    };
    for (const Row &r : rows) {
        InProcess ip;
        vxtest::TempDir d;
        std::string s = d.file("x.s"), t = d.file("x.D");
        Asm_File_Name = r.s ? r.s : s.c_str();
        Temp_File_Name = r.d ? r.d : t.c_str();
        Install_Null_Hooks();
        Pre_Configure();
        Open_Outputs();
        fputs("code\n", Asm_Out_File);
        fputs("data\n", Temp_Asm_File);
        CaptureFd err(2);
        if (r.error_reported) Ctrl_Error("earlier");
        EXPECT_EQ(exit_status_of([] { End_Of_Run(); }), r.status) << Asm_File_Name << " " << Temp_File_Name;
        EXPECT_EQ(err.text(), r.err);
        if (!r.s && !r.d) {
            EXPECT_EQ(vxtest::read_file(s), "code\n\t.sect\t.data\ndata\n");
        }
    }
}

TEST(Outputs, OutputsMustNotBeTheIRFileOrEachOther) {
    struct Row {
        const char *s, *d, *err;
    };
    // One row per line: -s name, -d name, the error (null: accepted).
    const Row rows[] = {
        {"x.B", "x.D", "(E); <cmd-line>; output x.B is the IR file\n"},
        {"x.s", "./x.B", "(E); <cmd-line>; output ./x.B is the IR file\n"},
        {"o.s", "o.s", "(E); <cmd-line>; the assembly output and the second output are the same file: o.s\n"},
        {"old.s", "./old.s", "(E); <cmd-line>; the assembly output and the second output are the same file: old.s\n"},
        {"/dev/null", "/dev/null", nullptr},
    };
    for (const Row &r : rows) {
        InProcess ip;
        vxtest::TempDir d;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(d.path.c_str()), 0);
        vxtest::write_file("x.B", "IR");
        vxtest::write_file("old.s", "");
        IR_File = fopen("x.B", "rb");
        Asm_File_Name = r.s;
        Temp_File_Name = r.d;
        CaptureFd err(2);
        int st = exit_status_of([] { Open_Outputs(); });
        EXPECT_EQ(st, r.err ? 1 : -1) << r.s << " " << r.d;
        EXPECT_EQ(err.text(), r.err ? r.err : "");
        EXPECT_EQ(vxtest::read_file("x.B"), "IR");
        ASSERT_EQ(chdir(cwd), 0);
    }
}

}  // namespace
