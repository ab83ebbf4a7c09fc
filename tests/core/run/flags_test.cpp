// The flag walk in-process: derived file names, special words, letters without a handler,
// missing values, and the argument files that come before it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/run/args.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/diag/trace.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// Magic with language 3, flags 0, and a control block that sets no control.
const std::string IR_HEAD = std::string("\xb3\xaa\xaa\xaa\0\0\0\0\x99\0\0\0", 12) + std::string(20, '\0');

// Runs the flag walk in a fresh directory holding the given IR files.
struct FlagRun {
    // Members are destroyed after the destructor body, so the process has already left the
    // directory when dir goes away.
    vxtest::TempDir dir;
    std::string old_cwd;
    explicit FlagRun(std::initializer_list<const char *> ir_files) {
        char buf[4096];
        old_cwd = getcwd(buf, sizeof buf) ? buf : ".";
        // Both subdirectories must exist before the loop writes files such as "dir/x.B" and
        // "dir.old/prog" into them.
        mkdir((dir.path + "/dir").c_str(), 0777);
        mkdir((dir.path + "/dir.old").c_str(), 0777);
        for (const char *f : ir_files) vxtest::write_file(dir.file(f), IR_HEAD);
        // From here on the relative names in the test tables, and the output names derived from
        // them, refer to this directory.
        EXPECT_EQ(chdir(dir.path.c_str()), 0);
    }
    ~FlagRun() { EXPECT_EQ(chdir(old_cwd.c_str()), 0); }
};

// Returns -1 when Parse_Flags comes back normally, otherwise the status it tried to exit with.
int parse(std::vector<std::string> words, std::string *err_text = nullptr) {
    // The reset lets one test call parse several times without results of the earlier walk leaking
    // into the next.
    Vxcgen_Reset();
    // The walk expects a program name in argv[0], so the tables list just the words after it.
    words.insert(words.begin(), "vxcgen");
    Argv a(words);
    CaptureFd err(2);
    int st = exit_status_of([&] { Parse_Flags(a.argc(), a.argv()); });
    if (err_text) *err_text = err.text();
    return st;
}

TEST(Flags, DerivedNames) {
    struct Row {
        std::vector<std::string> args;
        const char *ir, *s, *d, *j;
    };
    // One row per line: arguments, then the IR, assembly, second-output and IPA names.
    const Row rows[] = {
        {{"-b", "dir/x.B"}, "dir/x.B", "dir/x.s", "dir/x.D", "dir/x.J"},
        {{"dir/x.B"}, "dir/x.B", "dir/x.s", "dir/x.D", "dir/x.J"},
        {{"-b", "dir/x.B", "-s", "out.s"}, "dir/x.B", "out.s", "dir/x.D", "dir/x.J"},
        {{"-sfoo", "o.s", "-d", "t.D", "-jx", "i.J", "x.B"}, "x.B", "o.s", "t.D", "i.J"},
        {{"dir.old/prog"}, "dir.old/prog", "dir.s", "dir.D", "dir.J"},
        {{"prog"}, "prog", "prog.s", "prog.D", "prog.J"},
        {{"", "x.B", ""}, "x.B", "x.s", "x.D", "x.J"},
    };
    for (const Row &r : rows) {
        // run is declared before ip, so ip is destroyed first, while the directory is still
        // current.
        FlagRun run({"dir/x.B", "x.B", "dir.old/prog", "prog"});
        InProcess ip;
        std::string err;
        EXPECT_EQ(parse(r.args, &err), -1) << err;
        EXPECT_EQ(err, "");
        EXPECT_STREQ(IR_File_Name, r.ir);
        EXPECT_STREQ(Asm_File_Name, r.s);
        EXPECT_STREQ(Temp_File_Name, r.d);
        EXPECT_STREQ(IPA_File_Name, r.j);
    }
}

TEST(Flags, CommandLineErrors) {
    struct Row {
        std::vector<std::string> args;
        int status;       // -1: the walk goes on to the end
        const char *err;  // standard error
    };
    // One row per line.
    const Row rows[] = {
        {{}, 1, "(E); <cmd-line>; no .B file specified\n"},
        {{"-o", "a.s", "x.B"}, 1, "(E); <cmd-line>; unknown flag: -o\n"},
        {{"x.B", "-bx"}, 1, "(E); <cmd-line>; unknown flag: -bx\n"},
        {{"x.B", "-ux"}, 1, "(E); <cmd-line>; unknown flag: -ux\n"},
        {{"x.B", "-w1"}, 1, "(E); <cmd-line>; unknown flag: -w1\n"},
        {{"x.B", "-["}, 1, "(E); <cmd-line>; unknown flag: -[\n"},
        {{"x.B", "-_x"}, 1, "(E); <cmd-line>; unknown flag: -_x\n"},
        {{"x.B", "-`"}, 1, "(E); <cmd-line>; unknown flag: -`\n"},
        {{"x.B", "-{"}, 1, "(E); <cmd-line>; unknown flag: -{\n"},
        {{"x.B", "-"}, 1, "(E); <cmd-line>; unknown flag: -\n"},
        {{"x.B", "-X"}, 1, "(E); <cmd-line>; unknown flag: -X\n"},
        {{"x.B", "-t"}, 1, "(E); <cmd-line>; unknown flag: -t\n"},
        {{"x.B", "-b"}, 1, "(E); <cmd-line>; missing file name after -b\n"},
        {{"x.B", "-s"}, 1, "(E); <cmd-line>; missing file name after -s\n"},
        {{"x.B", "-dfoo"}, 1, "(E); <cmd-line>; missing file name after -dfoo\n"},
        {{"x.B", "-j"}, 1, "(E); <cmd-line>; missing file name after -j\n"},
        {{"-b", "x.B", "y.B"}, -1, "(E); <cmd-line>; multiple .B files specified\n"},
        {{"x.B", "y.B"}, -1, "(E); <cmd-line>; multiple input file names: x.B y.B\n"},
        {{"x.B", "-gdwarf"}, -1, "(E); <cmd-line>; obsolete flag -gdwarf\n"},
        {{"x.B", "-V"}, -1, "Quenmar compiler: VXCGEN version 3.5.11  \n"},
        {{"x.B", "-l"}, -1, ""},
    };
    for (const Row &r : rows) {
        // Both files exist, so whatever is reported comes from the words and not from opening the
        // input.
        FlagRun run({"x.B", "y.B"});
        InProcess ip;
        std::string err;
        EXPECT_EQ(parse(r.args, &err), r.status) << r.err;
        EXPECT_EQ(err, r.err);
    }
    // The bare name loses against -b; the first bare name stays.
    FlagRun run({"x.B", "y.B"});
    InProcess ip;
    parse({"-b", "x.B", "y.B"});
    EXPECT_STREQ(IR_File_Name, "x.B");
    EXPECT_EQ(Error_Count, 1);
    // -b wins even when it comes last: x.B is taken first, the bare y.B is refused, then -b puts
    // y.B in its place.
    parse({"x.B", "y.B", "-b", "y.B"});
    EXPECT_STREQ(IR_File_Name, "y.B");
}

TEST(Flags, SpecialWordsAndAcceptedLetters) {
    FlagRun run({"x.B"});
    InProcess ip;
    std::string err;
    // -l swallows the word after it. Were "skipped-arg" taken as a bare name, x.B would be a
    // second input and err would not be empty.
    EXPECT_EQ(parse({"-fakedata", "-Kr", "-Tmyext", "-Qwo", "-nRt", "-nKmac", "-Ksod", "-Kkold", "-KR", "-Kspe",
                     "-Flc", "-F1.2.3", "-z", "-a", "-Afoo", "-C", "-D1", "-E", "-H", "-Iinc", "-J", "-Kxyz", "-M",
                     "-U", "-p", "-l", "skipped-arg", "-g", "x.B"},
                    &err),
              -1)
        << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(Fakedata_Flag, 1);
    EXPECT_EQ(Kr_Flag, 1);
    EXPECT_STREQ(Ext_Name, "myext");
    EXPECT_EQ(Qwo_Flag, 1);
    EXPECT_EQ(No_Kmac_Flag, 1);
    EXPECT_EQ(Ksod_Flag, 1);
    EXPECT_EQ(Kkold_Flag, 1);
    // Unlike its neighbours, -KR clears its flag instead of raising it.
    EXPECT_EQ(Reg_Number_Flag, 0);
    EXPECT_EQ(Kspe_Flag, 1);
    EXPECT_EQ(Flc_Flag, 1);
    // The whole word is kept, including the "-F", whereas -Flc is recognised as a special word and
    // sets a flag of its own.
    EXPECT_STREQ(IPA_Version_Arg, "-F1.2.3");
    EXPECT_EQ(Kap_Z_Flag, 1);
    EXPECT_STREQ(IR_File_Name, "x.B");
    // sinllev starts at 3, so the 0 shows that -g had its effect.
    EXPECT_EQ(Ctrl_Int(CTRL_sinllev), 0);  // the -g pre-scan
}

TEST(Flags, ControlLettersAndTrace) {
    FlagRun run({"x.B"});
    InProcess ip;
    std::string err;
    // The controls are reached in three spellings: "reg=2" with a value, "quit1" with the number
    // joined to the name, and "mopt" with no value at all.
    EXPECT_EQ(parse({"-w", "-u", "-Xreg=2", "-XXquit1", "-XYmopt", "-tc42", "-td0x100", "-O2", "x.B"}, &err), -1)
        << err;
    EXPECT_EQ(Ctrl_Int(CTRL_diag), 0);
    EXPECT_EQ(Ctrl_Int(CTRL_implicit), 0);
    EXPECT_EQ(Ctrl_Int(CTRL_reg), 1);  // -O2 comes after -Xreg=2
    EXPECT_EQ(Ctrl_Int(CTRL_quit), 1);
    EXPECT_EQ(Ctrl_Int(CTRL_mopt), 3);  // the bare value
    EXPECT_EQ(Trace_Switch_42, 1);
    EXPECT_EQ(Emit_Trace_D100, 1);
}

TEST(Flags, IRFileMustExistAndBeAnIRFile) {
    FlagRun run({"none"});
    vxtest::write_file(run.dir.file("bad.B"), "not an IR file");
    // Two bytes, far fewer than the 32 of IR_HEAD, so the file ends inside the header.
    vxtest::write_file(run.dir.file("short.B"), std::string("\xb0\xaa", 2));
    InProcess ip;
    std::string err;
    // Input file problems end with MSG_FATAL_TEXT and an (F) message, while mistakes in the words
    // themselves exit with 1.
    EXPECT_EQ(parse({"missing.B"}, &err), MSG_FATAL_TEXT);
    EXPECT_EQ(err, "(F); \"\"; : Could not open missing.B\n");
    EXPECT_EQ(parse({"bad.B"}, &err), MSG_FATAL_TEXT);
    EXPECT_EQ(err, "(F); \"\"; : bad.B is not in proper format.\n");
    EXPECT_EQ(parse({"short.B"}, &err), MSG_FATAL_TEXT);
    // The directory is the one that FlagRun creates for its nested files.
    EXPECT_EQ(parse({"dir"}, &err), MSG_FATAL_TEXT);  // a directory reads as nothing
}

TEST(Flags, LongFileName) {
    FlagRun run({"none"});
    // 4000 characters exceed what Linux file systems accept for one name component, so the open
    // must fail.
    std::string name(4000, 'n');
    InProcess ip;
    std::string err;
    EXPECT_EQ(parse({name + ".B"}, &err), MSG_FATAL_TEXT);
    // The assembly name is derived in full before the open fails, so a fixed-size buffer that cut
    // it would show here. Comparing with a std::string checks the characters, not the address.
    EXPECT_EQ(Asm_File_Name, name + ".s");
    EXPECT_NE(err.find("Could not open nnnn"), std::string::npos);
}

// Argument files.

std::vector<std::string> expand(std::vector<std::string> words, int *status = nullptr, std::string *err = nullptr) {
    Argv a(words);
    // argc and argv are local copies because the expansion returns a new count and may replace the
    // vector through the pointer.
    int argc = a.argc();
    char **argv = a.argv();
    CaptureFd cap(2);
    int st = exit_status_of([&] { argc = Expand_Response_Files(argc, &argv); });
    if (status) *status = st;
    if (err) *err = cap.text();
    std::vector<std::string> out;
    // After an exit the expansion did not finish and argc was not assigned, so the result is left
    // empty and the caller goes by status and err.
    if (st != -1) return out;
    for (int i = 0; i < argc; i++) out.push_back(argv[i]);
    // The expanded vector must keep the null pointer behind its last word, as the argv of main has
    // it.
    EXPECT_EQ(argv[argc], nullptr);
    return out;
}

TEST(ArgumentFiles, LinesBecomeArguments) {
    InProcess ip;
    vxtest::TempDir d;
    std::string long_line(5000, 'L');
    // The CR before each LF is dropped, the blank line becomes an empty argument, and "@nested"
    // stays a plain word because files are not expanded inside files. The long line must arrive
    // uncut.
    vxtest::write_file(d.file("crlf"), "-b\r\nx.B\r\n\r\n@nested\r\n" + long_line + "\r\n");
    // A blank inside a line does not split it, and the last line counts without a newline.
    vxtest::write_file(d.file("lf"), "-s\nout file.s\nlast");
    vxtest::write_file(d.file("empty"), "");
    // A CR that is not followed by LF is ordinary text and stays in the argument.
    vxtest::write_file(d.file("cr_only"), "a\rb\n");
    // Words from a file take the place of their '@' word, so "-V" must come out between the lines
    // of the two files.
    auto out = expand({"vxcgen", "@" + d.file("crlf"), "-V", "@" + d.file("lf"), "@" + d.file("empty"),
                       "@" + d.file("cr_only")});
    EXPECT_EQ(out, (std::vector<std::string>{"vxcgen", "-b", "x.B", "", "@nested", long_line, "-V", "-s",
                                             "out file.s", "last", "a\rb"}));
    // Without any '@' the vector stays as it was; an empty file alone gives no argument.
    EXPECT_EQ(expand({"vxcgen", "x.B"}), (std::vector<std::string>{"vxcgen", "x.B"}));
    EXPECT_EQ(expand({"vxcgen", "@" + d.file("empty"), "x.B"}), (std::vector<std::string>{"vxcgen", "x.B"}));
}

TEST(ArgumentFiles, MissingFileIsFatal) {
    InProcess ip;
    int st;
    std::string err;
    expand({"vxcgen", "@/nonexistent/args"}, &st, &err);
    EXPECT_EQ(st, 1);
    // The message names the path without its '@' and ends with the system's text for the failed
    // open.
    EXPECT_EQ(err, "(E); <cmd-line>; cannot open argument file /nonexistent/args: No such file or directory\n");
}

}  // namespace
