// Macro bodies as stored and rebuilt (parameter markers, numbers, backslashes, strings,
// comments, the "<>" joiner), actual arguments as scanned, and whole runs whose lines grow past
// the line limit or whose expansions nest and multiply without bound.
#include <gtest/gtest.h>

#include "asm_harness.h"
#include "assembler/macros/macros.h"
#include "assembler/frame/record_streams.h"

#include <string>
#include <vector>

namespace {

struct BodyCase {
    const char *name;
    const char *line;
    std::vector<std::string> params;
    std::vector<std::string> args;  // index 0 unused
    const char *expanded;
};

std::string expand(const BodyCase &c, bool recording = false) {
    std::string out;
    rebuild_body_line(compress_body_line(c.line, c.params), c.args, recording, out);
    return out;
}

TEST(MacroBodies, CompressedLinesRebuildWithTheArguments) {
    std::vector<std::string> p35, a35(36);
    for (int i = 1; i <= 35; ++i) p35.push_back("p" + std::to_string(i));
    a35[35] = "Z";
    const BodyCase cases[] = {
        {"parameters replaced, other names copied", " add d,a,b\n", {"d", "a", "b"}, {"", "3", "4", "5"},
         " add 3,4,5\n"},
        {"a name that only starts like a parameter", " li ab,a\n", {"a"}, {"", "9"}, " li ab,9\n"},
        {"a missing argument is empty", " .long a+b\n", {"a", "b"}, {"", "1"}, " .long 1+\n"},
        {"numbers are never names", " .long 0x1f,1a,12b\n", {"x1f", "a", "b"}, {"", "X", "A", "B"},
         " .long 0x1f,1a,12b\n"},
        {"a backslash keeps a name from being a parameter", " .long \\a+a\n", {"a"}, {"", "7"},
         " .long a+7\n"},
        {"two backslashes give one", " .long a\\\\\n", {"a"}, {"", "7"}, " .long 7\\\n"},
        {"names inside a string are copied", " .byte \"a b\",a\n", {"a"}, {"", "7"}, " .byte \"a b\",7\n"},
        {"a name between kept backslashes inside a string is a parameter", " .byte \"\\\\a\\\\\"\n", {"a"},
         {"", "q"}, " .byte \"\\q\\\"\n"},
        {"a comment is copied unchanged", " .long a # a\n", {"a"}, {"", "7"}, " .long 7 # a\n"},
        {"a line starting with '#' is copied unchanged", "# a \\b\n", {"a"}, {"", "7"}, "# a \\b\n"},
        {"the joiner joins a parameter to the text after it", " .long a<>0\n", {"a"}, {"", "1"},
         " .long 10\n"},
        {"a joiner at the end of the line stays", " .long a<>\n", {"a"}, {"", "1"}, " .long 1<>\n"},
        {"a backslash in an argument protects the next character", " .byte a\n", {"a"}, {"", "1\\,2"},
         " .byte 1,2\n"},
        {"a quoted argument is copied whole", " .byte a\n", {"a"}, {"", "\"x\\,y\""}, " .byte \"x\\,y\"\n"},
        {"an escaped quote does not end a quoted argument", " .byte a\n", {"a"}, {"", "\"q\\\"\\,y\""},
         " .byte \"q\\\"\\,y\"\n"},
        {"the thirty-fifth parameter", " .long p35,p3\n", p35, a35, " .long Z,\n"},
    };
    for (const BodyCase &c : cases) EXPECT_EQ(expand(c), c.expanded) << c.name;
}

TEST(MacroBodies, RecordingKeepsTheJoinerForTheInnerDefinition) {
    BodyCase c{"", " .long a<>0\n", {"a"}, {"", "1"}, ""};
    EXPECT_EQ(expand(c, true), " .long 1<>0\n");
}

TEST(MacroBodies, ARebuiltLineIsCutAtTheLineLimit) {
    std::string stored = compress_body_line(" .long a,a,a,a\n", {"a"});
    std::string out;
    EXPECT_TRUE(rebuild_body_line(stored, {"", std::string(10000, '1')}, false, out));
    EXPECT_EQ(out.size(), ASM_MAX_LINE + 1);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_FALSE(rebuild_body_line(stored, {"", std::string(8000, '1')}, false, out));
}

TEST(MacroArguments, OneArgumentIsScannedAtTheCursor) {
    struct Row {
        const char *line;
        const char *arg;
        char stops_at;
    } rows[] = {
        {"  a , b\n", "a", ','},
        {"\"x, y\" z,w\n", "\"x, y\" z", ','},
        {"a\\,b,c\n", "a\\,b", ','},
        {"a # comment, not an argument\n", "a", '#'},
        {"trailing blanks\t \n", "trailing blanks", '\n'},
        {"a\\ \n", "a\\ ", '\n'},
        {"8(r1)\n", "8(r1)", '\n'},
        {"\"open string, to the end\n", "\"open string, to the end", '\n'},
        {"\"x\\\"y\", 5\n", "\"x\\\"y\"", ','},
        {"a\\\\ \t,b\n", "a\\\\", ','},
    };
    for (const Row &r : rows) {
        g_line = r.line;
        g_cursor = 0;
        std::string arg;
        scan_macro_argument(arg);
        EXPECT_EQ(arg, r.arg) << r.line;
        EXPECT_EQ(g_line[g_cursor], r.stops_at) << r.line;
    }
}

// Whole runs: messages on standard error.
bool has_message(const HarnessResult &r, int number) {
    return r.err.find("#A0" + std::to_string(number) + "-D") != std::string::npos;
}

TEST(MacroRuns, UniqueNamesThatWouldOverflowTheLineAreCut) {
    std::string names;
    while (names.size() < 32000) names += "a!,";
    names.pop_back();
    HarnessResult r = assemble_text(" .macro m\n .long " + names + "\n .mend\n m\n");
    EXPECT_TRUE(has_message(r, 620)) << r.err.substr(0, 400);
    EXPECT_EQ(r.status, 1);  // the names are undefined
}

TEST(MacroRuns, AnArgumentThatOverflowsTheRebuiltLineIsCut) {
    std::string big(9000, '1');
    HarnessResult r = assemble_text(" .macro m, a\n .long a,a,a,a\n .mend\n m " + big + "\n");
    EXPECT_TRUE(has_message(r, 620)) << r.err.substr(0, 400);
}

TEST(MacroRuns, DepthOneThousandEndsWith599) {
    HarnessResult r = assemble_text(" .mdepth 1000\n .macro r\n r\n .mend\n r\n .long !MDEPTH\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_message(r, 599)) << r.err;
    EXPECT_EQ(r.err.find("#A0599"), r.err.rfind("#A0599")) << "one refused call: " << r.err;
}

TEST(MacroRuns, AWorkLimitEndsARunawayExpansion) {
    // Each call doubles: 2^25 expansions without the limit. The message names the innermost
    // macro or repeat directive and the line of the file whose statement started it all.
    struct Row {
        const char *name;
        std::string source;
        long limit;
        const char *message;
    } rows[] = {
        {"a macro calling itself twice", " .macro d\n .long 0\n d\n d\n .mend\n\n d\n", 20000,
         "\"t.s\", line 7; (F) #A0777 Macro expansions exceed the limit of 20000 lines: d.\n"},
        {"a repeat block inside a macro", " .macro m\n .rept 2000000000\n .endrept\n .mend\n m\n", 1000,
         "\"t.s\", line 5; (F) #A0777 Macro expansions exceed the limit of 1000 lines: .REPT.\n"},
        {"a repeat block after its body", " .irepc c,\"ab\"\n .rept 2000000000\n .long 0\n .endrept\n .endrept\n",
         1000, "\"t.s\", line 5; (F) #A0777 Macro expansions exceed the limit of 1000 lines: .REPT.\n"},
        // Long lines count once per 32 characters: 100 lines of 300 characters pass 1000.
        {"long lines", " .rept 100\n .long 1" + std::string(300, ' ') + "\n .endrept\n", 1000,
         "\"t.s\", line 3; (F) #A0777 Macro expansions exceed the limit of 1000 lines: .REPT.\n"},
        // What the lines store counts too: 100 short lines, each with 29 data items or a unique
        // label, pass 1000 where their text alone would come to some 300 units.
        {"data items", " .rept 100\n .long 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29\n"
                       " .endrept\n",
         1000, "\"t.s\", line 3; (F) #A0777 Macro expansions exceed the limit of 1000 lines: .REPT.\n"},
        {"unique labels", " .macro m\nlab!: .long 0\n .mend\n .rept 100\n m\n .endrept\n", 1000,
         "\"t.s\", line 6; (F) #A0777 Macro expansions exceed the limit of 1000 lines: m.\n"},
    };
    for (const Row &row : rows) {
        long limit = row.limit;
        HarnessResult r = assemble_text(row.source, "t.s", [limit] { macro_set_work_limit(limit); });
        macro_set_work_limit(MACRO_WORK_LIMIT);
        EXPECT_EQ(r.status, 1) << row.name;
        // Pass 1 stops: none of the errors it recorded is printed.
        EXPECT_EQ(r.err, row.message) << row.name;
    }
    // The same sources stay within the bound when they repeat a tenth as often.
    for (const Row &row : rows) {
        if (row.source.find(" .rept 100\n") == std::string::npos) continue;
        std::string fewer = row.source;
        fewer.replace(fewer.find(" .rept 100\n"), 11, " .rept 10\n");
        long limit = row.limit;
        HarnessResult r = assemble_text(fewer, "t.s", [limit] { macro_set_work_limit(limit); });
        macro_set_work_limit(MACRO_WORK_LIMIT);
        EXPECT_EQ(r.status, 0) << row.name << "\n" << r.err;
    }
}

// Runs `source` and returns the number of macro bodies alive at its end; with `listing` the
// superseded definitions stay as symbols of their own (for the listing), else the new one takes
// over the symbol. Either way a superseded body is freed once no expansion of it is active.
size_t bodies_left_by(const std::string &source, bool listing, HarnessResult &r) {
    FILE *out, *err;
    harness_begin(out, err);
    harness_source(source, "t.s");
    g_asm.listing_enabled = listing;
    size_t live = 0;
    try {
        r.status = asm_run_passes();
    } catch (const AsmExit &e) {
        r.status = e.status;
    }
    live = macro_bodies_live();
    HarnessResult ended = harness_end(out, err, r.status);
    r.out = ended.out;
    r.err = ended.err;
    return live;
}

TEST(MacroRuns, SupersededBodiesAreFreedOnceNoExpansionUsesThem) {
    std::string many = " .sect .text\n";
    for (int i = 0; i < 300; ++i) many += " .macro m\n .long " + std::to_string(i) + "\n .mend\n m\n";
    struct Row {
        const char *name;
        std::string source;
        size_t user_bodies;  // beside the built-in ones
        int message;         // the one error the run reports, 0 for none
    } rows[] = {
        {"one definition", " .sect .text\n .macro m\n .long 1\n .mend\n m\n", 1, 0},
        {"300 redefinitions, each called", many, 1, 0},
        // Each level redefines the macro it runs in; the running bodies stay until their
        // expansions end, and each expansion goes on with its own lines.
        {"redefined inside its own expansion",
         " .sect .text\n .mdepth 6\n .macro m, n\n .long n\n .macro m, k\n .long k+100\n m k+1\n .mend\n"
         " m n+1\n .long n+1000\n .mend\n m 1\n m 50\n",
         1, 599},
        {"removed inside its own expansion", " .sect .text\n .macro m\n .mundef m\n .long 1\n .mend\n m\n m\n", 0,
         528},
        {"a built-in macro redefined twice", " .macro LD_ADDR\n .mend\n .macro LD_ADDR\n .mend\n", 0, 0},
    };
    HarnessResult plain;
    size_t builtin = bodies_left_by("", false, plain);
    for (const Row &row : rows) {
        for (bool listing : {false, true}) {
            HarnessResult r;
            size_t live = bodies_left_by(row.source, listing, r);
            std::string what = std::string(row.name) + (listing ? ", listed" : "");
            EXPECT_EQ(live, builtin + row.user_bodies) << what;
            if (row.message) EXPECT_TRUE(has_message(r, row.message)) << what << r.err;
            else EXPECT_EQ(r.status, 0) << what << r.err;
        }
    }
}

TEST(MacroRuns, BuiltinMacrosAreDefinedBeforeTheSourceAndHidden) {
    HarnessResult r = assemble_text(" MOVE_LOCAL 3,3\n MOVE_LOCAL 3,4\n .long LD_ADDR\n");
    // LD_ADDR is a macro, not a symbol: the reference is undefined.
    EXPECT_TRUE(has_message(r, 530)) << r.err;
    EXPECT_FALSE(has_message(r, 528)) << r.err;
}

}  // namespace
