// Pieces of the command line that have no program-level view of their own: the words of an
// option file, the normalised flag list, file-name helpers and the joined command line.
#include <gtest/gtest.h>

#include "assembler/asm_state.h"
#include "assembler/command_line.h"
#include "assembler/messages.h"
#include "assembler/run.h"

namespace {

TEST(OptionFileWords, WordsQuotesAndComments) {
    struct Row {
        const char *text;
        bool ok;
        std::vector<std::string> words;
    } rows[] = {
        {"-gk /* a comment */ 'my file.s'\n", true, {"-gk", "my file.s"}},
        {"  -o\tx.obj\r\n-k", true, {"-o", "x.obj", "-k"}},
        {"a\"b c\"d 'e''f'", true, {"ab cd", "ef"}},
        {"/*x*/-g", true, {"-g"}},
        {"/* one\n two */ /**/ -w", true, {"-w"}},
        {"-g /* never closed", false, {"-g"}},
        {"'unclosed quote", true, {"unclosed quote"}},
        {"", true, {}},
        {"x\x01y", true, {"x", "y"}},
    };
    for (const Row &r : rows) {
        std::vector<std::string> words;
        EXPECT_EQ(split_option_words(r.text, words), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(words, r.words) << r.text;
        }
    }
}

// Scans the whole vector and writes each result as letter[=argument], then "|" and the index
// of the first non-option argument.
std::string scan_all(const std::vector<std::string> &args) {
    AsmOptScan scan;
    std::string out, arg;
    for (;;) {
        int c = asm_getopt(args, ASM_OPTION_LETTERS, scan, arg);
        if (c == -1) break;
        out += static_cast<char>(c);
        if (c == ':') out += scan.letter;
        if (!arg.empty()) out += "=" + arg;
        out += ' ';
        if (c == '?' || c == ':') break;
    }
    return out + "|" + std::to_string(scan.index);
}

TEST(OptionScanner, StackedLettersAttachedAndSeparateArguments) {
    struct Row {
        std::vector<std::string> args;
        const char *result;
    } rows[] = {
        {{"vxcasm", "-gk", "t.s"}, "g k |2"},
        {{"vxcasm", "-gofoo.obj", "-k", "t.s", "-w"}, "g o=foo.obj k |3"},
        {{"vxcasm", "-o", "x.obj", "t.s"}, "o=x.obj |3"},
        {{"vxcasm", "-kl", "t.s"}, "k l |2"},
        {{"vxcasm", "-lname", "t.s"}, "l=name |2"},
        {{"vxcasm", "-o"}, ":o |2"},
        {{"vxcasm", "-o", "-k"}, ":o=-k |3"},
        {{"vxcasm", "-Q-e"}, ":Q=-e |2"},
        {{"vxcasm", "-kx", "t.s"}, "k ? |2"},
        {{"vxcasm", "-", "t.s"}, "|1"},
        {{"vxcasm", "t.s", "-k"}, "|1"},
        {{"vxcasm", "-f", "", "t.s"}, "f |3"},
    };
    for (const Row &r : rows) EXPECT_EQ(scan_all(r.args), r.result) << r.args[1];
}

TEST(FlagList, NormalisedToSingleCommas) {
    EXPECT_EQ(normalize_flag_list("NS, P=0 ,L 80"), "NS,P=0,L80");
    EXPECT_EQ(normalize_flag_list(",,S,,,X,"), "S,X");
    EXPECT_EQ(normalize_flag_list(" \t "), "");
}

TEST(FileNames, BaseNamesSuffixesAndFullNames) {
    EXPECT_EQ(asm_base_name("dir/t.s"), "t");
    EXPECT_EQ(asm_base_name("a.b.s"), "a.b");
    EXPECT_EQ(asm_base_name("dir.x/noext"), "noext");
    EXPECT_EQ(asm_base_name("x\\y.s"), "x\\y");
    EXPECT_EQ(add_default_suffix("dir.x/t", ".src"), "dir.x/t.src");
    EXPECT_EQ(add_default_suffix("t.s", ".src"), "t.s");
    g_asm.cwd = "/home/u/work";
    EXPECT_EQ(full_source_name("t.s"), "/home/u/work/t.s");
    EXPECT_EQ(full_source_name("./t.s"), "/home/u/work/t.s");
    EXPECT_EQ(full_source_name("../x/./t.s"), "/home/u/x/t.s");
    EXPECT_EQ(full_source_name("../../../../t.s"), "/t.s");
    EXPECT_EQ(full_source_name("/abs/t.s"), "/abs/t.s");
    std::string deep(600, 'd');
    EXPECT_EQ(full_source_name(deep + "/t.s"), "/home/u/work/" + deep + "/t.s");
    g_asm.cwd = "/";
    EXPECT_EQ(full_source_name("t.s"), "/t.s");
    g_asm = AsmRun();
}

TEST(CommandLineText, JoinedWhileBelow128) {
    std::vector<std::string> args = {"vxcasm", std::string(100, 'a'), std::string(20, 'b'), "c"};
    // 7 + 101 + 21 = 129 reaches 128 at the third argument: only the first two fit.
    EXPECT_EQ(join_command_line(args), "vxcasm " + std::string(100, 'a') + " ");
    EXPECT_EQ(join_command_line({"a", "b"}), "a b ");
}

TEST(QOption, LettersAndMessageNumbers) {
    g_asm = AsmRun();
    msg_enable_all();
    EXPECT_TRUE(parse_q_option("e, s"));
    EXPECT_EQ(g_asm.message_level, 4);
    EXPECT_FALSE(g_asm.summary_on);
    EXPECT_TRUE(parse_q_option("w"));
    EXPECT_EQ(g_asm.message_level, 4);  // only ever raised
    EXPECT_TRUE(parse_q_option("ms A0634,A0627"));
    EXPECT_TRUE(msg_is_off(134));
    EXPECT_TRUE(msg_is_off(127));
    EXPECT_FALSE(parse_q_option("x"));
    EXPECT_FALSE(parse_q_option("ms"));
    msg_enable_all();
    g_asm = AsmRun();
}

}  // namespace
