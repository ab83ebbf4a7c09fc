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
