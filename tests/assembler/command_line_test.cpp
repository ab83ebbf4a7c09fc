// Pieces of the command line that have no program-level view of their own: the words of an
// option file, the flag list and the settings it leaves, file-name helpers, the include search
// and the joined command line.
#include <gtest/gtest.h>

#include "assembler/frame/asm_state.h"
#include "assembler/frame/command_line.h"
#include "assembler/frame/messages.h"
#include "assembler/frame/run.h"
#include "dvs/iset/install.h"
#include "tests/support/test_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the command-line helpers by calling them directly, with no assembler run. Most tests walk
// a table of rows, each giving an input and the result expected, and print the input when a row
// fails. The settings under test live in the global g_asm, and a few in dvs_install, so tests that
// change them reset them before a case and again at the end. The include test also changes the
// process's working directory and must put it back.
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
    // Quotes join to the text they touch: a"b c"d is the one word "ab cd", and 'e''f' is "ef". A
    // control byte such as \x01 parts words just as a blank does.
    for (const Row &r : rows) {
        std::vector<std::string> words;
        EXPECT_EQ(split_option_words(r.text, words), r.ok) << r.text;
        // For text that ends inside a quote or comment only the false result is checked; the words
        // listed in those rows are not compared.
        if (r.ok) {
            EXPECT_EQ(words, r.words) << r.text;
        }
    }
}

// Scans the whole vector and writes each result as letter[=argument], then "|" and the index
// of the first non-option argument.
std::string scan_all(const std::vector<std::string> &args) {
    // The scan object carries the position from call to call, also inside a stacked word such as
    // -gk, so one object must serve the whole vector.
    AsmOptScan scan;
    std::string out, arg;
    for (;;) {
        int c = asm_getopt(args, ASM_OPTION_LETTERS, scan, arg);
        if (c == -1) break;
        out += static_cast<char>(c);
        // ':' reports a missing argument, and the option it belongs to is found in scan.letter.
        if (c == ':') out += scan.letter;
        // An empty argument prints like none at all. For -f "" it is the index 3 in "f |3" that
        // shows the empty word was consumed.
        if (!arg.empty()) out += "=" + arg;
        out += ' ';
        // An error ends the scan, so "k ? |2" for -kx holds nothing after the bad letter.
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
    // In the second row the scan stops at t.s, index 3, and never sees the -w behind it. The
    // letter l takes only an attached argument: -lname gives "l=name", while -kl leaves t.s alone.
    // For -o a following -k is refused as the argument, yet it is handed back and passed over,
    // hence ":o=-k |3".
    for (const Row &r : rows) EXPECT_EQ(scan_all(r.args), r.result) << r.args[1];
}

TEST(FlagList, NormalisedToSingleCommas) {
    // Blanks go even from inside an item, so "L 80" becomes "L80", and empty items between commas
    // vanish.
    EXPECT_EQ(normalize_flag_list("NS, P=0 ,L 80"), "NS,P=0,L80");
    EXPECT_EQ(normalize_flag_list(",,S,,,X,"), "S,X");
    EXPECT_EQ(normalize_flag_list(" \t "), "");
}

// The settings a flag list leaves behind; every other setting keeps its start-up value.
TEST(FlagList, AppliedSettings) {
    // The page_line_count column is one more than lpage in each row: 55 gives 56, P20 gives 21,
    // and P=0 gives 65535 and 65536. Of the switches only R, A and W start on, so the second row,
    // which flips all twelve, expects 111100011111. In "M,NM" the later item wins.
    struct Row {
        const char *list;
        int lpage, lwidth, page_line_count, maxdepth, common_align, selftest;
        const char *switches;  // S M I X R A W K C O V F after the list
    } rows[] = {
        {"NS,P=0,L 80", 65535, 80, 65536, 25, 0, 0, "000011100000"},
        {"s,x,nR,na,nw,k,c,o,v,f,m,i", 55, 132, 56, 25, 0, 0, "111100011111"},
        {"P20,L=4096", 20, 4096, 21, 25, 0, 0, "000011100000"},
        {"L40,d=3,B 8,T=2", 55, 40, 56, 3, 8, 2, "000011100000"},
        {"M,NM", 55, 132, 56, 25, 0, 0, "000011100000"},
    };
    for (const Row &r : rows) {
        asm_reset();
        // The T setting is kept in dvs_install, which has its own reset; without it the 2 from
        // "T=2" would still be there for the next row.
        dvs_install_reset();
        apply_flag_list(r.list);
        EXPECT_EQ(g_asm.lpage, r.lpage) << r.list;
        EXPECT_EQ(g_asm.lwidth, r.lwidth) << r.list;
        EXPECT_EQ(g_asm.page_line_count, r.page_line_count) << r.list;
        EXPECT_EQ(g_asm.maxdepth, r.maxdepth) << r.list;
        EXPECT_EQ(g_asm.common_align, r.common_align) << r.list;
        EXPECT_EQ(dvs_install.selftest_mode, r.selftest) << r.list;
        std::string switches;
        for (int i = 0; i < FLAG_ROWS; ++i) switches += static_cast<char>('0' + g_asm.flags[i]);
        EXPECT_EQ(switches, r.switches) << r.list;
    }
    asm_reset();
    apply_flag_list("P=0,L80,B4");
    EXPECT_TRUE(g_asm.lpage_set && g_asm.lwidth_set && g_asm.common_align_set);
    EXPECT_FALSE(g_asm.flag_set[FLAG_S]);
    // This list is applied on top of the last one, without a reset. flag_set records that a flag
    // was named, not its value, so switching S off sets it too.
    apply_flag_list("NS");
    EXPECT_TRUE(g_asm.flag_set[FLAG_S]);
    asm_reset();
    dvs_install_reset();
}

TEST(OpenInclude, AsWrittenThenAlongTheDirectoriesInOrder) {
    vxtest::TempDir dir;
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd) != nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    mkdir("a", 0700);
    mkdir("b", 0700);
    // The contents tell which directory a file was found in, since the same name exists in
    // several.
    vxtest::write_file("a/inc.h", "a\n");
    vxtest::write_file("b/inc.h", "b\n");
    vxtest::write_file("b/only_b.h", "b\n");
    vxtest::write_file("inc2.h", "here\n");
    vxtest::write_file("b/inc2.h", "b\n");
    struct Row {
        std::string name;
        std::vector<std::string> dirs;
        int result;
        const char *contents;
    } rows[] = {
        {"inc.h", {"a/", "b/"}, 0, "a\n"},
        {"inc.h", {"b/", "a/"}, 0, "b\n"},
        {"only_b.h", {"a/", "b/"}, 0, "b\n"},
        {"inc2.h", {"b/"}, 0, "here\n"},  // the name as written comes first
        {"missing.h", {"a/", "b/"}, 50, ""},
        {"inc.h", {}, 50, ""},
        {"/inc.h", {"a/"}, 50, ""},  // a name beginning with '/' is not searched
    };
    // Only EXPECT is used from here on, so a failed row cannot leave the test before the old
    // directory is restored.
    for (const Row &r : rows) {
        asm_reset();
        g_asm.include_dirs = r.dirs;
        // A copy is passed because open_include may rewrite the name, as the -g case below shows.
        std::string name = r.name;
        FILE *f = nullptr;
        EXPECT_EQ(open_include(name, &f), r.result) << r.name;
        if (!f) continue;
        char line[16] = {};
        EXPECT_TRUE(fgets(line, sizeof line, f) != nullptr);
        EXPECT_STREQ(line, r.contents) << r.name;
        EXPECT_EQ(name, r.name);  // without -g the name stays as written
        fclose(f);
    }
    // Under -g the name becomes the full path of the file found; -Q F keeps it as written.
    asm_reset();
    g_asm.debug_g = true;
    g_asm.cwd = dir.path;
    g_asm.include_dirs.assign(1, "a/");
    std::string name = "inc.h";
    FILE *f = nullptr;
    EXPECT_EQ(open_include(name, &f), 0);
    if (f) fclose(f);
    EXPECT_EQ(name, dir.path + "/a/inc.h");
    g_asm.names_as_written = true;
    // The call under -g left the full path in name, so the short name is put back before the next
    // one.
    name = "inc.h";
    EXPECT_EQ(open_include(name, &f), 0);
    if (f) fclose(f);
    EXPECT_EQ(name, "inc.h");
    // The fuzz target turns include opening off.
    g_asm.include_opening = false;
    // The same name was found just above with the same directories, so the 50 comes from the
    // switch alone.
    EXPECT_EQ(open_include(name, &f), 50);
    EXPECT_EQ(chdir(old_cwd), 0);
    asm_reset();
}

TEST(FileNames, BaseNamesSuffixesAndFullNames) {
    // Only the last suffix is cut, and only '/' parts directories: the backslash in x\y.s stays. A
    // dot in a directory name is no suffix, so dir.x/t still gets .src.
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
    // Four steps up from a directory three deep: the extra one stays at the root.
    EXPECT_EQ(full_source_name("../../../../t.s"), "/t.s");
    EXPECT_EQ(full_source_name("/abs/t.s"), "/abs/t.s");
    // A 600-character directory name must come through uncut.
    std::string deep(600, 'd');
    EXPECT_EQ(full_source_name(deep + "/t.s"), "/home/u/work/" + deep + "/t.s");
    // With the root as working directory no second slash may appear.
    g_asm.cwd = "/";
    EXPECT_EQ(full_source_name("t.s"), "/t.s");
    g_asm = AsmRun();
}

TEST(CommandLineText, JoinedWhileBelow128) {
    // The last word would bring the 108 characters only to 110, yet it is missing from the result:
    // joining stops at the first word that does not fit.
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
    // The printed number is 500 above the one msg_is_off takes: A0634 is message 134 and A0627 is
    // 127.
    EXPECT_TRUE(parse_q_option("ms A0634,A0627"));
    EXPECT_TRUE(msg_is_off(134));
    EXPECT_TRUE(msg_is_off(127));
    EXPECT_FALSE(parse_q_option("x"));
    // The letters ms need at least one message number after them.
    EXPECT_FALSE(parse_q_option("ms"));
    msg_enable_all();
    g_asm = AsmRun();
}

}  // namespace
