// The own-format writer through the hook-script harness, as exact text: the file's records, a
// routine with its formal, locals, block and a line in an included header, types (first number,
// qualified, self-referring, bit-field with padding, two dimensions, a continued enumeration,
// bool with the extended types off), C++ descriptions, and the selection switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/debuginfo/own/own_fixture.h"

namespace own_writer_test {

using namespace owntest;

hookscript::Result run(const std::string &fixture, const std::string &script, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "-tc195");
    hookscript::Result r = hookscript::run(fixture, script, flags);
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The "._" lines of the text, the rest left out.
std::string records(const std::string &text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind("\t._", 0) == 0 || line.rfind("\t.extern", 0) == 0) out += line + "\n";
        at = end + 1;
    }
    return out;
}

// A routine with a formal in memory (offset 8 with the frame's length added), two locals, a
// nested block, and lines that go into the header and back.
TEST(OwnWriter, RoutineLinesAndIncludedHeader) {
    std::string fixture = header() + "sym f class=func sclass=defined type=int\n" +
                          unit("f", 1,
                               "  local q class=var sclass=formal form=mem type=int base=formal ofst=8\n  local i type=int base=stack ofst=12 scope=1\n"
                               "  local j type=int base=stack ofst=16 scope=2\n  dformal q\n");
    // The frame's length as the unit gives it: 64, so the formal stands at 8 + 64.
    fixture.replace(fixture.find(" stack=32"), 9, " stack=32 framelen=64");
    hookscript::Result r = run(fixture, "begin_file\n" + open_routine("f", 2) +
                                            "line 3\ncode nop\nline 3\nblock_begin 2 4\nline 202\ncode nop\n"
                                            "line 203\nline 5\nblock_end 2 6\n" + close_routine(7) + "end_file\n");
    const std::string want = "\t._mmisc\t50,1,7,4,\"3.5.11  \"\n\t._file\t" + cwd() + R"(/t.c
	._type	256,x,"f",65,0,0,16,0,0
	._f_x_d	f,0,256
	._v_a_d	q,72,16
	._v_a_d	i,12,16
	._line	2,0
	._line	3,0
	._line	4,0
	._f_s_d	,0,0
	._v_a_d	j,16,16
	._file	)" + cwd() + R"(/t.h
	._line	2,0
	._line	3,0
	._endf
	._line	5,0
	._end
	._line	7,0
	._end
	._endf
)";
    EXPECT_EQ(records(r.text), want);
}

TEST(OwnWriter, Selection) {
    std::string fixture = header() + "sym f class=func sclass=defined type=int\n" + unit("f", 1);
    std::string plain = hookscript::compile(fixture).text;
    hookscript::Result own = hookscript::compile(fixture, {"-tc195"});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(plain.find("\t._f_"), std::string::npos);
    EXPECT_NE(plain.find(".debug_info"), std::string::npos);
    EXPECT_EQ(own.text.find(".debug_"), std::string::npos);
    EXPECT_NE(own.text.find("\t._f_x_d\tf,0,"), std::string::npos) << own.text;
    // The lowest switch wins.
    EXPECT_NE(hookscript::compile(fixture, {"-tc195", "-tc191"}).text.find(".stabs"), std::string::npos);
}

}  // namespace own_writer_test

namespace own_writer_test {

// Two routines, f calling g twice: with debug information off and ufr 1, the main file's record,
// one call record per callee and routine, the marker routine carrying them, and the closing
// "._endf"; with ufr 0 none of it.
TEST(OwnWriter, CallRecordsWithDebugOff) {
    std::string fixture = header(2, 0) + "sym f class=func sclass=defined type=int\nsym g class=func sclass=defined type=int\n" +
                          "unit g debug=0 stack=8\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  lit c0 value=0\n"
                          "  tn r\n  block B1 entry=g lines=1..2 return=r\n    ins r = OP_COPY c0 line=1\n"
                          "unit f debug=0 stack=8\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  lit c0 value=0\n"
                          "  tn r\n  tn s\n  block B1 entry=f lines=11..12 return=r\n    call r = g() line=11\n"
                          "    call s = g() line=12\n";
    hookscript::Result r = hookscript::compile(fixture, {"-tc195", "-Xufr=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(records(r.text), "\t._file\t" + cwd() + R"(/t.c
	._f_s_d	"__KVDCPP",0,0
	._pmisc	50,7,7,4,"3.5.11  "
	._pmisc	90,102,"g",0,0
	._pmisc	90,102,"f",0,0
	._pmisc	90,99,"f","g"
	._end
	._endf
)");
    hookscript::Result none = hookscript::compile(fixture, {"-tc195"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(records(none.text), "");
    // ufr 2 stops the run with the writer's internal error (its report names the writer's
    // source), at file begin with debug information off and at routine set-up with it on.
    std::string on = fixture;
    for (size_t at; (at = on.find("debug=0")) != std::string::npos;) on.replace(at, 7, "debug=6");
    on.replace(on.find("\ndebug 0\n"), 9, "\ndebug 6\n");
    for (const std::string &f : {fixture, on}) {
        hookscript::Result bad = hookscript::compile(f, {"-tc195", "-Xufr=2", "-Xoform=eabi"});
        EXPECT_NE(bad.status, 0);
        EXPECT_NE(bad.err.find("own_writer."), std::string::npos) << bad.err;
    }
}

// A newline in a name would split a record: it is written as a blank.
TEST(OwnWriter, LineBreakInNameBecomesBlank) {
    std::string fixture = header() + "sym \"a\\nb\" class=var sclass=defined type=int\n";
    hookscript::Result r = run(fixture, "begin_file\nend_file\n");
    EXPECT_NE(r.text.find("\t._v_x_d\t16,a b,a b\n"), std::string::npos) << r.text;
}

}  // namespace own_writer_test

namespace own_writer_test {

// Register lives with tracking on: a register written with a variable's value gives "._alive"
// with its name before that instruction, a later write of another value "._alive" with the
// register number; a write of a pair kills the lives of both its halves; the routine's finish
// ends the lives still open; without tracking there are none.
TEST(OwnWriter, RegisterLives) {
    std::string fixture = header() + "sym f class=func sclass=defined type=int\n" +
                          "unit f debug=6 stack=32\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n"
                          "  local v type=int base=stack ofst=8 scope=1\n  lit k value=1\n"
                          "  tn tv flags=0x400 reg=1\n  tn tp\n  tn r\n"
                          "  block B1 entry=f lines=1..9 return=r\n    ins tv = OP_COPY k tree=(TK_ID v) line=1\n"
                          "    ins tp = OP_COPY k line=1\n    ins r = OP_COPY k line=1\n";
    std::string lives = "write tv r3\ncode li 3,1\nwrite tv r3\ncode nop\nwrite tp r3\ncode li 3,2\n"
                        "write tv r3\ncode li 3,1\nwrite tv r4\ncode li 4,1\nwrite tp 9\ncode li 3,0\n"
                        "write tv r5\ncode li 5,1\n";
    std::string script = "begin_file\n" + open_routine("f", 1) + "tracking 1\n" + lives + close_routine(2) + "end_file\n";
    hookscript::Result r = run(fixture, script);
    std::string got = r.text.substr(r.text.find("\t._alive"));
    got = got.substr(0, got.find("\t._line"));
    EXPECT_EQ(got, R"(	._alive	v
	li 3,1
	nop
	._alive	3
	li 3,2
	._alive	v
	li 3,1
	._alive	v
	li 4,1
	._alive	3
	._alive	4
	li 3,0
	._alive	v
	li 5,1
	blr
)") << r.text;
    EXPECT_NE(r.text.find("\t._line\t2,0\n\t._alive\t5\n\t._end\n"), std::string::npos) << r.text;
    hookscript::Result off = run(fixture, "begin_file\n" + open_routine("f", 1) + lives + close_routine(2) + "end_file\n");
    EXPECT_EQ(off.text.find("._alive"), std::string::npos) << off.text;
}

}  // namespace own_writer_test
