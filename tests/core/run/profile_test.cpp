// Profile feedback over small result files in tests/core/profile: times, shares and calls,
// unreadable lines, the "%profile<n>" expansion of control inline, profile names with
// patterns and numbered prefixes, and the heuristic of routines unlikely to be called.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/run/profile.h"
#include "core/ir/symtab.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// Interpret_Profile_File takes this path as it is; an assignment to pstat that names the file
// passes it through esc first.
std::string fixture(const char *name) { return std::string(VX_TEST_DATA) + "/profile/" + name; }

// A path as a value of an assignment: '%' before each character the language reserves.
std::string esc(const std::string &path) {
    // For example, "/a-b/x" becomes "/a%-b/x". Separators that belong to the assignment itself,
    // such as the '+' between two files, are added by the caller after escaping.
    std::string out;
    for (char c : path) {
        if (c == '+' || c == '-' || c == '=' || c == ':' || c == ',') out += '%';
        out += c;
    }
    return out;
}

// Assigns the controls, then settles them; returns what was reported.
std::string settle(const std::string &assignments) {
    // Capturing starts before the parse, so the returned text holds the messages of both steps.
    CaptureFd err(2);
    EXPECT_EQ(Parse_Control_Assignment(assignments.c_str(), 0), 0) << assignments;
    Settle_Controls();
    return err.text();
}

// Shares of a result file computed by awk, one "name share" line per routine.
std::string awk_shares(const std::string &file) {
    // Field 4 is a running total, so a routine's time is the difference from the line before.
    // Running totals 0.5 and 2.0, for instance, give times 0.5 and 1.5 and shares 0.25 and 0.75.
    // The heading line and lines with fewer than five fields are skipped. The sort is needed
    // because awk walks an array in no fixed order.
    std::string cmd = "awk 'NR > 1 && NF >= 5 { t[$1] += $4 - prev; prev = $4; total += $4 - prev0; prev0 = $4 } "
                      "END { for (n in t) printf \"%s %.6f\\n\", n, t[n] / total }' " + file + " | sort";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // When the pipe cannot be opened the result is empty, and the caller's comparison with
    // our_shares then fails.
    if (p) pclose(p);
    return out;
}

// Builds the text that awk_shares gives, from the profile table. The names must be passed in
// sorted order, because the two results are compared as whole strings.
std::string our_shares(std::initializer_list<const char *> names) {
    std::string out;
    for (const char *n : names) {
        // No share is negative, so a lookup that leaves this value alone cannot pass for a real
        // result.
        double share = -1;
        int32_t calls = 0;
        EXPECT_EQ(Prof_Get(n, &share, &calls), 1) << n;
        char buf[128];
        // The format must stay the same as in the awk program; six decimals also hide tiny
        // differences in floating-point rounding.
        snprintf(buf, sizeof buf, "%s %.6f\n", n, share);
        out += buf;
    }
    return out;
}

}  // namespace

TEST(Profile, TimesSharesAndCalls) {
    InProcess ip;
    Interpret_Profile_File(fixture("two.prof").c_str());
    PROF_REC *a = Prof_Lookup_Name("a", 0);
    PROF_REC *b = Prof_Lookup_Name("b", 0);
    ASSERT_TRUE(a && b);
    EXPECT_DOUBLE_EQ(a->time, 0.5);
    EXPECT_DOUBLE_EQ(b->time, 1.5);
    // A share is the routine's time over the time of all routines: 0.5 / (0.5 + 1.5) = 0.25.
    EXPECT_DOUBLE_EQ(a->share, 0.25);
    EXPECT_DOUBLE_EQ(b->share, 0.75);
    EXPECT_EQ(a->calls, 3);
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(our_shares({"a", "b"}), awk_shares(fixture("two.prof")));
    EXPECT_EQ(Prof_Lookup_Name("c", 0), nullptr);
    double share;
    int32_t calls;
    EXPECT_EQ(Prof_Get("c", &share, &calls), 0);
}

TEST(Profile, SharesAgreeWithAwk) {
    InProcess ip;
    Interpret_Profile_File(fixture("xyz.prof").c_str());
    EXPECT_EQ(our_shares({"x", "y", "z"}), awk_shares(fixture("xyz.prof")));
    EXPECT_EQ(Prof_Lookup_Name("y", 0)->calls, 41);  // 40.5 rounded
}

TEST(Profile, TwoFilesAddUp) {
    InProcess ip;
    // The bare '+' separates the two files in the list, while a '+' inside either path is escaped
    // by esc.
    std::string err = settle("pstat=" + esc(fixture("two.prof")) + "+" + esc(fixture("more.prof")));
    EXPECT_EQ(err, "");
    PROF_REC *a = Prof_Lookup_Name("a", 0);
    ASSERT_NE(a, nullptr);
    // Calls add up by name across the files: two.prof alone gives 3 for this routine, so more.prof
    // brings the other 2.
    EXPECT_EQ(a->calls, 5);
    EXPECT_DOUBLE_EQ(a->time, 0.5 + 1.5);
    PROF_REC *c = Prof_Lookup_Name("c", 0);
    ASSERT_NE(c, nullptr);  // the last line has no line end and keeps its last character
    EXPECT_DOUBLE_EQ(c->time, 1.0);
    // Shares are taken over the time of both files together; shares kept from each file separately
    // would not sum to 1 here.
    EXPECT_DOUBLE_EQ(a->share + c->share + Prof_Lookup_Name("b", 0)->share, 1.0);
}

TEST(Profile, UnreadableLines) {
    InProcess ip;
    CaptureFd err(2);
    Interpret_Profile_File(fixture("bad.prof").c_str());
    Interpret_Profile_File(fixture("forms.prof").c_str());
    std::string text = err.text();
    size_t warnings = 0;
    // The step at++ moves past the start of the last match; without it find would return the same
    // place forever.
    for (size_t at = 0; (at = text.find("could not be interpreted", at)) != std::string::npos; at++) warnings++;
    EXPECT_EQ(warnings, 10u + 3u) << text;  // ten of the twelve bad lines, then three of forms.prof
    EXPECT_NE(text.find("bad.prof, line 11, could not be interpreted"), std::string::npos) << text;
    EXPECT_EQ(text.find("bad.prof, line 12,"), std::string::npos) << text;
    for (int line : {4, 5, 7})
        EXPECT_NE(text.find("forms.prof, line " + std::to_string(line) + ", could"), std::string::npos) << text;
    EXPECT_NE(Prof_Lookup_Name("good", 0), nullptr);
    EXPECT_EQ(Prof_Lookup_Name("fine", 0)->calls, 3);  // 2.6 rounded
    EXPECT_NE(Prof_Lookup_Name("sixfield", 0), nullptr);
    EXPECT_EQ(Prof_Lookup_Name("three", 0), nullptr);
}

TEST(Profile, LongLinesAreUnreadable) {
    InProcess ip;
    vxtest::TempDir dir;
    // With the 16 characters of its numbers the line is 212 characters long. Its fields have the
    // same form as those of the "ok" line, so length is what makes it unreadable.
    std::string name(196, 'n');
    vxtest::write_file(dir.file("long.prof"), "h\n" + name + " 0.1 0.10 0.50 1\nok 0.1 0.10 0.60 1\n");
    CaptureFd err(2);
    Interpret_Profile_File(dir.file("long.prof").c_str());
    EXPECT_NE(err.text().find("line 2, could not be interpreted"), std::string::npos) << err.text();
    EXPECT_EQ(Prof_Lookup_Name(name.c_str(), 0), nullptr);
    // The rejected line leaves the running total untouched: "ok" gets the full 0.60, not 0.60 -
    // 0.50 = 0.10.
    EXPECT_DOUBLE_EQ(Prof_Lookup_Name("ok", 0)->time, 0.6);
}

TEST(Profile, MissingFilesWarn) {
    InProcess ip;
    std::string missing = fixture("none.prof");
    std::string err = settle("pstat=" + esc(missing));
    EXPECT_NE(err.find("(W); "), std::string::npos) << err;
    EXPECT_NE(err.find("; Profile result file " + missing + " could not be opened\n"), std::string::npos) << err;
    // Clears the pstat value of the first part; with it still set, the message about a missing
    // value would not be reported.
    Init_Controls();
    err = settle("inline=%profile3");
    EXPECT_NE(err.find("; No value of CONTROL_PSTAT\n"), std::string::npos) << err;
    // The "%profile3" entry is taken out of the list even though there was no profile to expand it
    // from.
    EXPECT_EQ(list_text(CTRL_inline), "");
    Init_Controls();
    // The same request as before, but diag=0 silences the warning.
    err = settle("diag=0,inline=%profile3");
    EXPECT_EQ(err, "");
}

TEST(Profile, InlineFromTheProfile) {
    struct Row {
        const char *inline_value;
        const char *result;
    };
    // The number limits how many profile names are taken: 1 gives x, 2 gives x and y, 99 gives all
    // three, and no number gives none. Results read from right to left, profile names first and
    // then the names written after the request, so "%profile1+m+n" ends as "n+m+x:100". The number
    // after a colon is the routine's call count, and a qualifier on the request itself, as in
    // "%profile2:q", is dropped.
    const Row rows[] = {
        {"%profile2", "y:41+x:100"},
        {"%profile", ""},
        {"%profile+m+n", "n+m"},
        {"%profile1+m+n", "n+m+x:100"},
        {"%profile99", "z:7+y:41+x:100"},
        {"%profile2:q", "y:41+x:100"},
        {"m+%profile2", "m+%profile2"},  // only a first name asks for the profile
    };
    for (const Row &r : rows) {
        InProcess ip;
        // The inline value is not escaped, since its '+' and ':' have to act as separators.
        std::string err = settle("pstat=" + esc(fixture("xyz.prof")) + ",inline=" + r.inline_value);
        EXPECT_EQ(err, "") << r.inline_value;
        EXPECT_EQ(list_text(CTRL_inline), r.result) << r.inline_value;
    }
    // A routine the profile table does not hold gets no qualifier; pstat may come from "%file".
    InProcess ip;
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("files"), fixture("xyz.prof") + "\n");
    std::string err = settle("pstat=%file:" + dir.file("files"));
    EXPECT_EQ(err, "");
    // The profile table was filled from xyz.prof by settle above. Pointing pstat at two.prof
    // afterwards makes the expansion pick names, a and b, that the table lacks, so they come out
    // without call counts.
    Set_Control_Value(CTRL_pstat, reinterpret_cast<intptr_t>(New_Ctrl_Val(perm_strdup(fixture("two.prof").c_str()), nullptr)));
    Parse_Control_Assignment("inline=%profile5", 0);
    // Called directly, because settling the controls again would load two.prof into the table and
    // the names would get counts.
    Check_Profile_Control();
    EXPECT_EQ(list_text(CTRL_inline), "b+a");
}

TEST(Profile, HashAndNames) {
    InProcess ip;
    EXPECT_EQ(Prof_Hash(""), 0);
    // Characters are added in turn to three bytes, lowest first, and the number they form is taken
    // modulo 101: "abc" gives 0x636261 = 6513249, which leaves 62.
    EXPECT_EQ(Prof_Hash("abc"), 62);
    EXPECT_EQ(Prof_Hash("abcd"), 61);  // byte 0 holds 'a' + 'd' = 197
    EXPECT_EQ(Prof_Hash("\xff\x01\x01\x02"), (0x010101 & 0x7FFFFFFF) % 101);  // 0xff + 0x02 wraps to 1
    struct Row {
        int32_t format, language;
        const char *field;
        const char *name;  // null: no name
    };
    // Language 1 under format 3 requires a trailing underscore and drops it; format 1 requires a
    // leading dot. Numbered prefixes are skipped, but the form matters: ".12.34..main" yields a
    // name and ".12.34.main" yields none.
    const Row rows[] = {
        {3, 3, "main", "main"},
        {3, 1, "main_", "main"},
        {3, 1, "main", nullptr},
        {1, 3, ".main", "main"},
        {1, 3, "main", nullptr},
        {1, 3, ".12.34..main", "main"},
        {1, 3, ".12.34.main", nullptr},
        {1, 3, ".12.3x.main", "main"},
        {1, 3, ".12", nullptr},
        {1, 3, ".12.", nullptr},
        {1, 3, ".1a2", nullptr},
        {1, 3, ".1a2b", nullptr},
        {1, 3, ".1a2b.f", "f"},
        {2, 1, "SF12.f", "f"},
        {3, 3, "SF7.helper", "helper"},
    };
    for (const Row &r : rows) {
        // Prof_Line_Name receives only the field and takes format and language from these globals,
        // so both are set for each row and put back after the loop.
        Object_Format = r.format;
        IR_Language = r.language;
        const char *got = Prof_Line_Name(r.field);
        if (!r.name) {
            EXPECT_EQ(got, nullptr) << r.field;
        } else {
            EXPECT_STREQ(got, r.name) << r.field << " format " << r.format;
        }
    }
    Object_Format = 3;
    IR_Language = 0;
}

TEST(Profile, LikelyCalled) {
    InProcess ip;
    struct Row {
        const char *name;
        int32_t language;
        int32_t likely;
    };
    // Finding "err" somewhere in a name is not enough: "terrain" and "ferry" stay likely, while
    // "terror" and "errno" do not. Letter case is ignored. The short underscore forms count only
    // under language 1, and one letter more, as in "_d_wlx", makes the name likely again.
    const Row rows[] = {
        {"fatal_error", 3, 0}, {"terrain", 3, 1}, {"my_err", 3, 0}, {"MyError", 3, 0}, {"terror", 3, 0},
        {"ferry", 3, 1}, {"terrain_exit", 3, 0}, {"exit_now", 3, 0}, {"allocate", 3, 0}, {"init.x", 3, 0},
        {"initialize", 3, 1}, {"errno", 3, 0}, {"STOP_ALL", 3, 0}, {"blowfish", 3, 0}, {"main", 3, 1},
        {"_d_wl", 3, 1}, {"_d_wl", 1, 0}, {"_d_rf", 1, 0}, {"_d_wn", 1, 0}, {"_d_ru", 1, 0}, {"_d_wx", 1, 1},
        {"_d_wlx", 1, 1}, {"_s_wil", 1, 0}, {"_e_rsf", 1, 0}, {"_s_wdn", 1, 0}, {"_s_wxl", 1, 1},
        {"_x_wil", 1, 1}, {"_s_aif", 1, 1}, {"_sxril", 1, 1}, {"_d_", 1, 1}, {"main", 1, 1},
    };
    for (const Row &r : rows) {
        IR_Language = r.language;
        EXPECT_EQ(Likely_Called(r.name), r.likely) << r.name << " language " << r.language;
    }
    IR_Language = 3;
    std::string long_name(200, 'e');
    // Replacing four characters by four keeps the length at 200. At that length the leading "exit"
    // has no effect; one character fewer and it makes the routine unlikely.
    long_name.replace(0, 4, "exit");
    EXPECT_EQ(Likely_Called(long_name.c_str()), 1);
    EXPECT_EQ(Likely_Called(long_name.substr(0, 199).c_str()), 0);
    IR_Language = 0;
}

TEST(Profile, AttachProfileData) {
    InProcess ip;
    // Zeroed rows start with null estimates, which the first check relies on to show that nothing
    // was attached.
    ST rows[4] = {};
    const char *names[4] = {"fatal_error", "terrain", "a", "b"};
    for (int i = 0; i < 4; i++) {
        rows[i].ST_name = const_cast<char *>(names[i]);
        rows[i].ST_moreflags = i == 3 ? CLASS_VAR : CLASS_FUNC;
    }
    ST *saved_st = Global_ST;
    int32_t saved_n = N_Global_Syms;
    // The global table points at a local array from here on, so it has to be put back before the
    // array goes out of scope.
    Global_ST = rows;
    N_Global_Syms = 4;
    auto est = [&](int i) { return static_cast<PROF_EST *>(rows[i].STF_prof_est); };

    Attach_Profile_Data(1);  // reg 0: nothing
    for (int i = 0; i < 4; i++) EXPECT_EQ(est(i), nullptr);

    Parse_Control_Assignment("reg=1", 0);
    Attach_Profile_Data(1);
    // Addresses are compared, not contents: without a profile, routines share two static
    // estimates.
    EXPECT_EQ(est(0), &Prof_Unlikely);
    EXPECT_EQ(est(1), &Prof_Normal);
    EXPECT_EQ(est(2), &Prof_Normal);
    EXPECT_EQ(est(3), nullptr);  // not a routine
    EXPECT_FLOAT_EQ(Prof_Normal.share, 0.2f);
    EXPECT_EQ(Prof_Normal.calls, 10);
    EXPECT_EQ(Prof_Unlikely.calls, 1);

    // With a profile only the profiled names change, and the shared estimates stay as they are.
    settle("pstat=" + esc(fixture("two.prof")));
    // Control reg is still 1 from the assignment above; only pstat is new.
    Attach_Profile_Data(1);
    EXPECT_EQ(est(0), &Prof_Unlikely);
    EXPECT_EQ(est(1), &Prof_Normal);
    // The profiled routine needs an estimate of its own, since writing 0.25 and 3 into Prof_Normal
    // would change "terrain" as well.
    ASSERT_NE(est(2), &Prof_Normal);
    EXPECT_FLOAT_EQ(est(2)->share, 0.25f);
    EXPECT_EQ(est(2)->calls, 3);
    EXPECT_FLOAT_EQ(Prof_Normal.share, 0.2f);
    EXPECT_EQ(Prof_Normal.calls, 10);
    // Clearing the pointer tells "left alone" from "given the same shared estimate again", which
    // the checks above cannot.
    rows[1].STF_prof_est = nullptr;
    Attach_Profile_Data(1);
    EXPECT_EQ(est(1), nullptr);  // with pstat, names without a record are left alone
    Attach_Profile_Data(0);      // a unit without symbols
    Global_ST = saved_st;
    N_Global_Syms = saved_n;
}
