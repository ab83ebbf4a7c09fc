// The debug hooks as whole vxcgen runs call them: a recording set installed before code
// generation marks each call in the assembly output, so the order of the calls and their place
// among the instructions show together. The empty set (suppress 1, object format 7) leaves no
// trace of debug output at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "debuginfo/hooks.h"
#include "tests/debuginfo/hook_script/hook_script.h"

namespace {

// f and f2 enter one routine; B1 has two line markers in a row, B3 ends with one.
const char *const Two_Entries = R"(file "t.c"
debug 6
suppress SUPPRESS
flags chunks
chunk first=1 last=40 line=1 file="t.c"
sym f class=func sclass=defined type=I4
sym f2 class=func sclass=defined type=I4
unit f entries=2 debug=6 stack=8
  entry f f2
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  formal b type=I4 parm=2
  lit k1 value=1
  lit k2 value=2
  lit l3 value=3
  lit l4 value=4
  lit l7 value=7
  lit l8 value=8
  tn s
  tn r
  block B1 entry=f lines=1..4 entrylines=1..9 goto=B3
    ins OP_LINENO l3 line=3
    ins OP_LINENO l4 line=4
    ins s = OP_IADD a k1 line=4
  block B2 entry=f2 lines=6..6 entrylines=6..9 goto=B3
    ins s = OP_IADD b k2 line=6
  block B3 lines=7..8 return=r
    ins OP_LINENO l7 line=7
    ins r = OP_IADD s a line=7
    ins OP_LINENO l8 line=8
)";

std::string fixture(const char *suppress) {
    std::string t = Two_Entries;
    t.replace(t.find("SUPPRESS"), 8, suppress);
    return t;
}

std::vector<std::string> calls;

void mark(const std::string &what) {
    calls.push_back(what);
    fprintf(Asm_Out_File, "#hook %s\n", what.c_str());
}
const char *name_of(ST *s) { return s && s->ST_name ? s->ST_name : "?"; }
void r_setup(ST *s, int32_t line) { mark(std::string("setup ") + name_of(s) + " " + std::to_string(line)); }
void r_start(ST *s, int32_t line) { mark(std::string("start ") + name_of(s) + " " + std::to_string(line)); }
void r_entry(ST *s, int32_t line) { mark(std::string("entry ") + name_of(s) + " " + std::to_string(line)); }
void r_finish(int32_t line) { mark("finish " + std::to_string(line)); }
void r_end() { mark("end"); }
void r_line(int32_t line) { mark("line " + std::to_string(line)); }
void r_stmt(BB *, CGINS *) { mark("stmt_label"); }

void install_recording() {
    Dbg_Hooks.routine_setup = r_setup;
    Dbg_Hooks.routine_start = r_start;
    Dbg_Hooks.routine_entry = r_entry;
    Dbg_Hooks.routine_finish = r_finish;
    Dbg_Hooks.routine_end = r_end;
    Dbg_Hooks.line = r_line;
    Dbg_Hooks.stmt_label = r_stmt;
}

int count(const std::string &what) {
    int n = 0;
    for (const std::string &c : calls) n += c == what;
    return n;
}

size_t index_of(const std::string &what) {
    for (size_t i = 0; i < calls.size(); i++)
        if (calls[i] == what) return i;
    return calls.size();
}

// The next instruction line after a marker line.
std::string line_after(const std::string &text, const std::string &marker) {
    size_t at = text.find(marker + "\n");
    if (at == std::string::npos) return "";
    at += marker.size() + 1;
    while (at < text.size() && (text[at] == '#' || text[at] == '.' || text.compare(at, 2, "CL") == 0))
        at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

TEST(DebugHookOrder, RecordingSetThroughTheEmitter) {
    calls.clear();
    hookscript::Result r = hookscript::compile(fixture("0"), {}, install_recording);
    ASSERT_EQ(r.status, 0) << r.err;
    // Set-up, finish and end once; start and entry per entry block.
    const struct {
        const char *call;
        int times;
    } counts[] = {
        {"setup f 1", 1}, {"start f 1", 1}, {"entry f 1", 1}, {"start f2 6", 1}, {"entry f2 6", 1},
        {"finish 9", 1},  {"end", 1},        {"stmt_label", 1},
        // Of two line markers in a row only the second is reported; a block's last one is.
        {"line 3", 0},    {"line 4", 1},     {"line 7", 1},    {"line 8", 1},
    };
    for (const auto &c : counts) EXPECT_EQ(count(c.call), c.times) << c.call << "\n" << r.text;
    EXPECT_LT(index_of("setup f 1"), index_of("start f 1"));
    EXPECT_LT(index_of("start f 1"), index_of("entry f 1"));
    EXPECT_LT(index_of("finish 9"), index_of("stmt_label"));
    EXPECT_LT(index_of("stmt_label"), index_of("end"));
    EXPECT_EQ(calls.back(), "end");
    // Slot 16 comes right before the routine's last real instruction, the return.
    EXPECT_EQ(line_after(r.text, "#hook stmt_label"), "\tbclr\t0x14,0x0") << r.text;
    calls.clear();
}

// Neither the empty set nor the xml format writes anything of the debug writer's.
TEST(DebugHookOrder, EmptySetWritesNoDebugOutput) {
    // The same fixture with the DWARF 2 set writes its sections.
    EXPECT_NE(hookscript::compile(fixture("0")).text.find(".debug_info"), std::string::npos);
    const struct {
        const char *suppress;
        std::vector<std::string> flags;
    } rows[] = {
        {"1", {}},
        {"0", {"-Xoform=xml"}},
    };
    for (const auto &row : rows) {
        hookscript::Result r = hookscript::compile(fixture(row.suppress), row.flags);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(r.text.find("f"), std::string::npos);
        for (const char *trace : {".debug_", "..d", "..L", ".push_sect", ".ualong", ".uashort"})
            EXPECT_EQ(r.text.find(trace), std::string::npos) << trace << " with suppress " << row.suppress << "\n" << r.text;
    }
}

}  // namespace
