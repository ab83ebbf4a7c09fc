// Numbered messages and free-text reports: their texts, what they count, the exit status that
// Exit_By_Severity derives, the fatal stops and their statuses, and bounded formatting.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <string>

#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/run/phase.h"
#include "core/diag/trace.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

// Counts newline characters, so text after the last newline adds nothing: "a\nb" gives 1. The
// checks below rely on this to prove that a cut message still ends its line.
int count_lines(const std::string &s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Runs f in a child process with the real exit and returns what the shell would see.
template <typename F>
int shell_status_of(F f) {
    // Stdio buffers are copied by fork. Without this flush, output pending in the parent would be
    // written a second time when the child leaves through the real exit.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The child's messages go to /dev/null, since only its exit status matters here and its
        // reports would clutter the test output.
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        f();
        // Reached only when f returns instead of ending the process. 200 marks that case, and
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(200);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // WEXITSTATUS holds just the low eight bits of the status. A child killed by a signal has no
    // exit status and yields -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(ReportMsg, TablesAgreeWithThemselves) {
    EXPECT_EQ(Msg_Record_Count(), 69);
    EXPECT_EQ(Msg_First_Mismatch(), 0);
}

TEST(ReportMsg, HundredCountedErrorsAbortWith1019) {
    InProcess ip;
    CaptureFd err(2);
    int status = exit_status_of([] {
        // The bound lies well past the limit, so it is the hundredth report that ends the run, not
        // the end of the loop.
        for (int i = 0; i < 150; i++) Report_Msg(MSG_UNIMPLEMENTED, "Read_PU");
    });
    EXPECT_EQ(status, MSG_TOO_MANY_ERRORS);
    const std::string &t = err.text();
    // 100 reports plus the closing "Too many errors" line make 101. A limit that was off by one
    // would show up here.
    EXPECT_EQ(count_lines(t), 101);
    EXPECT_EQ(t.substr(0, 32), "Unimplemented function: Read_PU\n");
    EXPECT_EQ(t.substr(t.size() - 40), "Too many errors -- compilation aborting\n");
}

TEST(ReportMsg, TheShellSeesTheLowByteOf1019) {
    int st = shell_status_of([] {
        for (int i = 0; i < 100; i++) Report_Msg(MSG_UNIMPLEMENTED, "x");
    });
    // 1019 is 3 * 256 + 251, so the shell sees 251. That differs from the 200 given when the
    // reports return, so the two outcomes cannot be confused.
    EXPECT_EQ(st, 1019 & 0xFF);
}

// One report and its expected effects. A fatal message stops with its own number as the status,
// such as 1030, while other counted messages add 1 and return.
struct MsgCase {
    const char *name;
    std::function<void()> report;
    const char *text;       // the whole line
    int counted;            // Msg_Error_Count afterwards
    int status;             // VxExit status, -1 when the report returns
};

TEST(ReportMsg, TextsCountsAndStatuses) {
    struct Sym {
        const char *name;
    } sym{"main"};
    // Static, so that a lambda without captures can name it. Only its address is passed on: the
    // hook installed below ignores its argument and returns 77, which gives "tn77".
    static int tn_numbers = 0;
    const MsgCase cases[] = {
        {"unknown number", [] { Report_Msg(5555); }, "Unknown error code (5555)\n", 1, -1},
        {"known group without table", [] { Report_Msg(3001); }, "Unknown error code (3001)\n", 1, -1},
        {"printed not counted", [] { Report_Msg(MSG_ILLEGAL_TRACE_KIND, -9); }, "Illegal trace kind (-9)\n", 0, -1},
        {"flag text", [] { Report_Msg(MSG_UNRECOGNIZED_FLAG, "-tq"); }, "Unrecognized flag: -tq\n", 0, -1},
        {"four ints", [] { Report_Msg(MSG_FLAG_RANGE, 9, 0, 4, 4); }, "Flag value (9) out of range (0..4): 4 used\n", 0, -1},
        {"float", [] { Report_Msg(1010, 3, 1.5f); }, "Undefined error code: 3, 1.500000e+00\n", 1, -1},
        {"double", [] { Report_Msg(1011, 3, 0.25); }, "Undefined error code: 3, 2.50000000000000e-01\n", 1, -1},
        {"symbol", [&] { Report_Msg(1015, 2, &sym); }, "Undefined error code: 2, symbol 'main'\n", 1, -1},
        {"temporary name", [] { Report_Msg(1016, 2, &tn_numbers); }, "Undefined error code: 2, tn77\n", 1, -1},
        {"fatal 1030", [] { Report_Msg(MSG_CANT_OPEN_TEMP, "x.s"); }, "Can't open temporary file (x.s)\n", 1, 1030},
        {"fatal 1037", [] { Report_Msg(MSG_OUT_OF_MEMORY, "Init_IRA"); }, "Out of memory in Init_IRA\n", 1, 1037},
        {"group 7", [] { Report_Msg(7013, 4); }, "Inconsistent DDG in BB:4\n", 1, 7013},
        {"group 7 warning", [] { Report_Msg(7004, 1, "OP_ADD"); }, "Missing (NULL) operand #1 for operator OP_ADD\n", 0, -1},
        {"group 12", [] { Report_Msg(12000, "stack"); }, "Internal screwup: stack\n", 1, 12000},
        {"null text", [] { Report_Msg(MSG_TEXT, (const char *)nullptr); }, "(null)\n", 0, -1},
    };
    for (const MsgCase &c : cases) {
        // Built anew for each row, so the expected counts are 0 or 1 per message and not running
        // totals.
        InProcess ip;
        Diag_TN_Number = [](const void *) { return int32_t(77); };
        CaptureFd err(2);
        int status = exit_status_of(c.report);
        // The hook is global, so it is cleared before the checks and cannot leak into later tests.
        Diag_TN_Number = nullptr;
        EXPECT_EQ(err.text(), c.text) << c.name;
        EXPECT_EQ(Msg_Error_Count, c.counted) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(Error_Count, 0) << c.name;  // numbered messages keep their own books
    }
}

TEST(ReportMsg, OverLongTextIsCutNotOverrun) {
    InProcess ip;
    std::string huge(20000, 'x');
    CaptureFd err(2);
    Report_Msg(MSG_TEXT, huge.c_str());
    Ctrl_Error("%s", huge.c_str());
    const std::string &t = err.text();
    // Two reports of 20000 characters must give exactly two lines, so the newline has to survive
    // the cut in both the numbered and the free-text path.
    EXPECT_EQ(count_lines(t), 2);
    EXPECT_LE(t.size(), 2 * 4096u);
    EXPECT_EQ(t.compare(0, 20, std::string(20, 'x')), 0);
}

// The return value tells whether a line was printed: the five calls expected to return 1 match the
// five lines compared at the end, and those expected to return 0 leave no text.
TEST(FreeText, PrefixesAndSilence) {
    InProcess ip;
    Src_File_Name = "prog.c";
    Cur_Line = 12;
    CaptureFd err(2);
    EXPECT_EQ(Ctrl_Error("bad %d", 1), 1);
    EXPECT_EQ(Ctrl_Warning("careful"), 1);
    EXPECT_EQ(Cur_Line_Error("oops"), 1);
    EXPECT_EQ(Line_Warning(40, "w%s", "x"), 1);
    EXPECT_EQ(Cur_Line_Info("info"), 0);  // only with diag 2
    Set_Control_Value(CTRL_diag, 0);
    EXPECT_EQ(Cur_Line_Warning("hidden"), 0);
    EXPECT_EQ(Ctrl_Warning("hidden"), 0);
    Set_Control_Value(CTRL_diag, 2);
    EXPECT_EQ(Cur_Line_Info("shown"), 1);
    // Stays silent even though diag is 2 at this point, so it is not the diag level alone that
    // decides here.
    EXPECT_EQ(Opt_Cur_Line_Error("guarded"), 0);
    EXPECT_EQ(err.text(),
              "(E); <cmd-line>; bad 1\n"
              "(W); <cmd-line>; careful\n"
              "(E); \"prog.c\", line 12; oops\n"
              "(W); \"prog.c\", line 40; wx\n"
              "(I); \"prog.c\", line 12; shown\n");
    // Only "bad 1" and "oops" count as errors. The warnings and the later info line neither add to
    // the count nor lower the worst severity.
    EXPECT_EQ(Error_Count, 2);
    EXPECT_EQ(Worst_Severity, WORST_ERROR);
}

TEST(FreeText, MappedLinePosition) {
    InProcess ip;
    Diag_Map_Line = [](int32_t line, const char **file, int32_t *out) {
        *file = "inc/h.h";
        *out = line - 100;
        return true;
    };
    Cur_Line = 105;
    CaptureFd err(2);
    Cur_Line_Error("e");
    Diag_Map_Line = nullptr;
    EXPECT_EQ(err.text(), "(E); \"inc/h.h\", line 5; e\n");
}

// With no errors counted, severity 1 fails only at quit 2, while severity 2 fails from quit 1 on.
// A nonzero Error_Count gives status 1 even at quit 0, and the last row shows this holds with
// worst severity 0 too.
TEST(ExitBySeverity, StatusTable) {
    struct Row {
        int worst, quit, errors, status;
    };
    // One row per line: worst severity, control quit, Error_Count, expected status.
    const Row rows[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 0},
        {1, 1, 0, 0},
        {1, 2, 0, 1},
        {2, 0, 0, 0},
        {2, 1, 0, 1},
        {2, 2, 0, 1},
        {3, 0, 1, 1},
        {0, 0, 1, 1},
    };
    for (const Row &r : rows) {
        InProcess ip;
        // The state is set directly, not through reports, so that combinations such as one error
        // with worst severity 0 can be tried.
        Worst_Severity = r.worst;
        Error_Count = r.errors;
        Set_Control_Value(CTRL_quit, r.quit);
        Msg_Error_Count = 5;  // numbered errors never change the status
        EXPECT_EQ(exit_status_of([] { Exit_By_Severity(); }), r.status)
            << "worst " << r.worst << " quit " << r.quit;
    }
}

TEST(FatalStops, BlowUpReportsItsPlaceAndAbortsOnReentry) {
    InProcess ip;
    Cur_Phase_Name = "Optimizer";
    Cur_PU_Name = "foo";
    {
        CaptureFd err(2);
        int status = exit_status_of([] {
            // Blow_UP is called directly here, so its place is set by hand. The report drops the
            // directories and keeps "licm.cpp".
            Err_Src_File = "/src/optimizer/licm.cpp";
            Err_Src_Line = 321;
            Blow_UP("bad %s", "loop");
        });
        EXPECT_EQ(status, MSG_ASSERTION);
        EXPECT_EQ(err.text(), "Assertion failed in (foo. Optimizer phase) licm.cpp:321 : bad loop\n");
    }
    // A failure while the report is written aborts instead of recursing.
    CaptureFd err(2);
    // This second call shares the InProcess of the first, whose stop was turned into a returned
    // status. Blow_UP therefore counts as still active and must raise VxAbort. The place set
    // earlier, licm.cpp:321, is still in force.
    bool aborted = false;
    try {
        Blow_UP("again");
    } catch (const VxAbort &) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(err.text(), "Inf loop in Blow_UP: (foo. Optimizer phase) licm.cpp:321:again\n");
}

// The realistic re-entry: the process ends through exit() while 1020 is reported, and an exit
// handler fails an assertion. The second entry must abort at once, not report again.
TEST(FatalStops, BlowUpEnteredAgainFromAnExitHandlerAborts) {
    fflush(nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        Vxcgen_Reset();
        // Registered before the first failure, because that failure ends in exit(), which then
        // runs this handler while the report is still marked as active.
        atexit([] { VX_BLOW_UP("second %d", 2); });
        Cur_Phase_Name = "Emit_Data";
        VX_BLOW_UP("first %d", 1);
        // Reached only if the first stop returns. The child would then exit normally and fail the
        // SIGABRT check in the parent.
        _exit(120);
    }
    // The parent must drop its own write end, otherwise read never reports end of file and the
    // loop below hangs after the child has died.
    close(fds[1]);
    std::string text;
    char buf[512];
    // The pipe is drained before waitpid. Waiting first could deadlock if the child filled the
    // pipe and blocked on a write.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGABRT) << text;
    EXPECT_NE(text.find("Assertion failed in (??. Emit_Data phase) diag_test.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(" : first 1\nInf loop in Blow_UP: (??. Emit_Data phase) diag_test.cpp:"), std::string::npos)
        << text;
    // The re-entry line puts the text straight after the line number, without the spaces around
    // the colon that the first report has.
    EXPECT_EQ(text.substr(text.size() - 10), ":second 2\n") << text;
    EXPECT_EQ(count_lines(text), 2) << text;
}

// Texts and names far beyond every buffer are cut; the line still ends and nothing is overrun
// (the sanitizers watch the buffers).
TEST(FatalStops, OverLongTextsAndNamesAreCut) {
    // Both strings are longer than the 4096 bytes allowed for a line, so the names alone would
    // overflow it. The rows keep pointers into them, so they must outlive the loop.
    std::string huge(20000, 'h'), name(5000, 'f');
    struct Row {
        const char *what;
        std::function<void()> stop;
        int status;
    };
    const Row rows[] = {
        {"Blow_UP", [&] { Blow_UP("%s", huge.c_str()); }, MSG_ASSERTION},
        {"Internal_Error", [&] { Internal_Error("%s", huge.c_str()); }, MSG_INTERNAL},
        {"Fatal_Error", [&] { Fatal_Error("%s", huge.c_str()); }, MSG_FATAL_TEXT},
        {"Fatal_Error, line", [&] { Cur_Line = 5; Fatal_Error("%s", huge.c_str()); }, MSG_FATAL_TEXT},
        {"Cur_Line_Error", [&] { Cur_Line_Error("%s", huge.c_str()); }, -1},
        {"Report_Msg 1048", [&] { Report_Msg(MSG_FATAL_TEXT, name.c_str(), huge.c_str()); }, MSG_FATAL_TEXT},
    };
    for (const Row &r : rows) {
        InProcess ip;
        Src_File_Name = name.c_str();
        Cur_PU_Name = name.c_str();
        Cur_Phase_Name = name.c_str();
        Err_Src_File = name.c_str();
        CaptureFd err(2);
        // Cur_Line_Error is the one row expecting -1: it reports and returns, while the others
        // stop with their message number.
        EXPECT_EQ(exit_status_of(r.stop), r.status) << r.what;
        const std::string &t = err.text();
        EXPECT_EQ(count_lines(t), 1) << r.what;
        EXPECT_LT(t.size(), 4097u) << r.what;
        EXPECT_EQ(t.back(), '\n') << r.what;
    }
}

TEST(FatalStops, BlowUpWithoutPlaceOrWithLongUnitName) {
    InProcess ip;
    std::string long_name(200, 'n');
    Cur_PU_Name = long_name.c_str();
    CaptureFd err(2);
    exit_status_of([] { Blow_UP("x"); });
    EXPECT_EQ(err.text(), "Assertion failed in (??. Just beginning common core phase) <unknown file>:0 : x\n");
}

TEST(FatalStops, InternalErrorPrintsOnlyThePosition) {
    InProcess ip;
    Src_File_Name = "a.c";
    {
        CaptureFd err(2);
        int status = exit_status_of([] {
            Err_Src_File = "core/btom.cpp";
            Err_Src_Line = 88;
            Internal_Error("hidden text %d", 1);
        });
        EXPECT_EQ(status, MSG_INTERNAL);
        // The message text is withheld. Only the place is shown, without directory and extension,
        // and the line part is missing until Cur_Line is set below.
        EXPECT_EQ(err.text(), "(F); \"a.c\"; btom.88\n");
    }
    Cur_Line = 7;
    CaptureFd err(2);
    exit_status_of([] { VX_INTERNAL_ERROR("x"); });
    // Only the first 24 characters are compared, because the rest includes the line number of the
    // macro in this file, which moves with every edit above it.
    EXPECT_EQ(err.text().substr(0, 24), "(F); \"a.c\", line 7; diag");
}

TEST(FatalStops, InternalErrorWithDetailTraceBecomesBlowUp) {
    InProcess ip;
    // With this trace bit set, Internal_Error stops with the assertion status instead and its text
    // is no longer hidden.
    Set_Trace(TK_WORD4, 4);
    CaptureFd err(2);
    int status = exit_status_of([] { VX_INTERNAL_ERROR("detail %d", 5); });
    EXPECT_EQ(status, MSG_ASSERTION);
    EXPECT_NE(err.text().find(": detail 5\n"), std::string::npos) << err.text();
}

TEST(FatalStops, FatalErrorPrefixes) {
    InProcess ip;
    {
        CaptureFd err(2);
        EXPECT_EQ(exit_status_of([] { Fatal_Error("Could not open %s", "x.B"); }), MSG_FATAL_TEXT);
        // With no source file or line set, the name prints as empty quotes and the line part is
        // left out.
        EXPECT_EQ(err.text(), "(F); \"\"; : Could not open x.B\n");
    }
    Src_File_Name = "m.c";
    Cur_Line = 3;
    {
        CaptureFd err(2);
        exit_status_of([] { Fatal_Error("disk"); });
        EXPECT_EQ(err.text(), "(F); \"m.c\", line 3; : disk\n");
    }
    Set_Trace(TK_WORD4, 4);
    Cur_Phase_Name = "Emit_Data";
    CaptureFd err(2);
    exit_status_of([] {
        Err_Src_File = "x/y/emit.cpp";
        Err_Src_Line = 9;
        Fatal_Error("disk");
    });
    // The same trace bit replaces the source position with the phase and the place in the
    // compiler. Unlike Internal_Error, this form keeps the file extension.
    EXPECT_EQ(err.text(), "(F); (Emit_Data phase) emit.cpp, 9; : disk\n");
}

TEST(DiagPrefix, ProgressPrefix) {
    InProcess ip;
    Program_Name = "/usr/x/vxcgen";
    EXPECT_EQ(Diag_Prefix(4), 0);  // only bit 1 is let through at start
    // Adds to the bits already let through, so the check for bit 1 further down still passes.
    Progress_Bits |= 4 | 0x10;
    CaptureFd out(1);
    EXPECT_EQ(Diag_Prefix(4), 1);
    printf("|\n");
    EXPECT_EQ(Diag_Prefix(0x10), 1);
    printf("|\n");
    EXPECT_EQ(Diag_Prefix(1), 1);
    printf("|\n");
    // The bar printed after each prefix makes the trailing blanks visible: none for bit 1, four
    // for bit 4 and six for bit 0x10. The program name loses its directories.
    EXPECT_EQ(out.text(), "vxcgen:    |\nvxcgen:      |\nvxcgen:|\n");
}

TEST(NameToId, RegistersOncePerName) {
    InProcess ip;
    EXPECT_EQ(Name_To_Id("alpha"), 1);
    EXPECT_EQ(Name_To_Id("beta"), 2);
    EXPECT_EQ(Name_To_Id("alpha"), 1);
    // The empty string is a name like the others. Getting 3 also shows that repeating "alpha" used
    // up no number.
    EXPECT_EQ(Name_To_Id(""), 3);
}

}  // namespace
