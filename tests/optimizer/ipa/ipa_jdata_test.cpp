// The J data writer and its low-level reader. The writer's output for a fixed solver result is
// compared, byte for byte, with hex written by hand from the layout, in both media (a string
// ends with a zero byte in memory and with one blank in the file); the reader is fed short,
// unterminated and overlong items in both media.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_header.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "optimizer/ipa/ipa.h"
#include "optimizer/ipa/ipa_data.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/support/ipawrite/ipawrite.h"

namespace ipa_jdata_test {

// Hex text to bytes: pairs of hex digits, blanks and line breaks ignored; '~' stands for the
// end of a string in the medium at hand.
std::vector<uint8_t> jd_hex(const std::string &text, bool in_memory) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c == '~') {
            out.push_back(in_memory ? 0x00 : 0x20);
        } else if (isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
            if (digits.size() == 2) {
                out.push_back(uint8_t(strtoul(digits.c_str(), nullptr, 16)));
                digits.clear();
            }
        }
    }
    EXPECT_TRUE(digits.empty()) << "odd number of hex digits";
    return out;
}

std::string jd_show(const std::vector<uint8_t> &b) {
    std::string s;
    char h[4];
    for (size_t i = 0; i < b.size(); i++) {
        snprintf(h, sizeof h, "%02X", b[i]);
        s += h;
        s += (i % 16 == 15) ? '\n' : ' ';
    }
    return s;
}

std::vector<uint8_t> jd_file_bytes(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    for (int c; (c = getc(f)) != EOF;) out.push_back(uint8_t(c));
    fclose(f);
    return out;
}

std::string jd_temp_path(const char *stem) {
    char name[] = "/tmp/ipa_jdata_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    unlink(name);
    return std::string(name) + stem;
}

// The controls the writer reads, put back afterwards, and the solver's state cleared.
struct JdControls {
    intptr_t whole = Control_Table[CTRL_whole].current;
    intptr_t flex = Control_Table[CTRL_flex].current;
    intptr_t diag = Control_Table[CTRL_diag].current;
    JdControls() { Ipa_Reset(); }
    ~JdControls() {
        Control_Table[CTRL_whole].current = whole;
        Control_Table[CTRL_flex].current = flex;
        Control_Table[CTRL_diag].current = diag;
        Ipa_Reset();
    }
};

// A solver result built by hand: records owned by the test, linked as the reader links them.
struct JdResult {
    IPA_FILE file{};
    std::vector<std::unique_ptr<IPA_PROC>> procs;
    std::vector<std::vector<IPA_IU>> ius;
    std::vector<std::vector<IPA_CALL>> calls;
    std::vector<std::vector<uint32_t>> vecs;

    JdResult() {
        file.i_name = "prog.I";
        file.ident1 = 0x11223344;
        file.ident2 = 0x55667788;
    }
    IPA_PROC *proc(const char *name, uint32_t flags, uint32_t location) {
        procs.emplace_back(new IPA_PROC{});
        IPA_PROC *p = procs.back().get();
        p->name = name;
        p->flags = flags;
        p->location = location;
        p->file = &file;
        if (file.procs_tail) file.procs_tail->file_next = p;
        else file.procs = p;
        file.procs_tail = p;
        file.proc_count++;
        return p;
    }
    void set_ius(IPA_PROC *p, std::vector<IPA_IU> list) {
        ius.push_back(std::move(list));
        p->ius = ius.back().data();
        p->iu_count = int32_t(ius.back().size());
    }
    uint32_t *vec(std::initializer_list<int32_t> bits) {
        vecs.emplace_back(4, 0u);
        for (int32_t b : bits) ipa_set_bit(vecs.back().data(), b);
        return vecs.back().data();
    }
    void set_calls(IPA_PROC *p, std::vector<IPA_CALL> list) {
        calls.push_back(std::move(list));
        p->calls = calls.back().data();
        p->call_count = int32_t(calls.back().size());
    }
};

IPA_IU jd_iu(const char *name, uint16_t kind, int32_t length, uint16_t flags = 0) {
    IPA_IU iu{};
    iu.name = name;
    iu.kind = kind;
    iu.length = length;
    iu.flags = flags;
    return iu;
}

// Three named procedures, one alias and one without a name.
void jd_fill(JdResult &r) {
    IPA_PROC *main_p = r.proc("main", PROC_DEFINED, 0x1234);
    // Only the first part of a global object (negative length) with the exposed flag counts:
    // not its later part, not a local or a static one, not an unexposed global.
    r.set_ius(main_p, {jd_iu("g", IU_GLOBAL, -1, IU_EXPOSED), jd_iu("g", IU_GLOBAL, 4, IU_EXPOSED),
                       jd_iu("x", IU_LOCAL, -1, IU_EXPOSED), jd_iu("s", IU_STATIC, -1, IU_EXPOSED),
                       jd_iu("h", IU_GLOBAL, -1), jd_iu("k", IU_GLOBAL, -8, IU_EXPOSED | IU_MOD)});
    IPA_CALL c0{}, c1{};
    c0.mod = r.vec({0, 3});
    c0.ref = r.vec({0, 1, 5});
    r.set_calls(main_p, {c0, c1});  // the second call has no vectors: it touches nothing
    IPA_PROC *leaf = r.proc("leaf", PROC_DEFINED | PROC_STATIC, 0x40);
    r.set_ius(leaf, {jd_iu("a", IU_LOCAL, -1)});
    IPA_PROC *alt = r.proc("alt", PROC_DEFINED | PROC_IS_ALIAS, 0x80);
    alt->alias_of = leaf;
    r.proc("", PROC_DEFINED, 0x90);
    IPA_PROC *wide = r.proc("wide", PROC_DEFINED | PROC_CALLED_OUTSIDE, 0x7fffffff);
    std::vector<IPA_IU> many;
    for (int32_t i = 0; i < 34; i++) many.push_back(jd_iu("v", IU_LOCAL, i ? 4 : -1));
    r.set_ius(wide, many);
    IPA_CALL c2{};
    c2.mod = r.vec({0, 33});  // bits past the first word of the vector
    c2.ref = r.vec({0, 32});
    r.set_calls(wide, {c2});
}

const char *const jd_expected_hex = R"(
AC AC AC AC  44 33 22 11  88 77 66 55  02 00 01 00
4D 3B 31 ~  6D 61 69 6E ~  34 12 00 00
02 00 00 00  06 00 00 00  00 00 00 00  02 00 00 00  00 00 00 00
00 00 00 00  05 00 00 00
4D 3B 32 ~
00 00 00 00  03 02 00 01 00 02
00 00 00 00  00 00 00 00 00 00
4D 3B 33 ~
4D 3B 31 ~  6C 65 61 66 ~  40 00 00 00
00 00 00 00  01 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00
4D 3B 32 ~  4D 3B 33 ~
4D 3B 31 ~  77 69 64 65 ~  FF FF FF 7F
01 00 00 00  22 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00
4D 3B 32 ~
00 00 00 00  03 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  02 01
4D 3B 33 ~
4D 3B 34 ~
)";

TEST(IpaJData, WriterBytesInBothMedia) {
    for (bool in_memory : {true, false}) {
        SCOPED_TRACE(in_memory ? "memory" : "file");
        JdControls controls;
        Control_Table[CTRL_whole].current = 1;
        Control_Table[CTRL_flex].current = 2;
        JdResult r;
        jd_fill(r);
        std::string path = jd_temp_path(".J");
        r.file.j_name = path.c_str();
        Ipa_Run.file = &r.file;
        Ipa_Run.j_in_memory = in_memory;
        mdtest::StopResult s = mdtest::run_stopping([] { write_call_vectors(); });
        ASSERT_EQ(s.status, -1) << s.err;
        std::vector<uint8_t> got = in_memory ? std::vector<uint8_t>(Ipa_Run.buf, Ipa_Run.buf + Ipa_Run.buf_len)
                                             : jd_file_bytes(path);
        std::vector<uint8_t> want = jd_hex(jd_expected_hex, in_memory);
        EXPECT_EQ(jd_show(got), jd_show(want));
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, !in_memory) << "the J file is made only in the file medium";
        EXPECT_EQ(Ipa_Run.j_out, nullptr);
        Ipa_Run.file = nullptr;
        unlink(path.c_str());
    }
}

// The information names a procedure that no other unit file calls and that is not static yet;
// an alias is reported as well, though it gets no record.
TEST(IpaJData, CanBeMadeStaticInformation) {
    JdControls controls;
    JdResult r;
    jd_fill(r);
    Ipa_Run.file = &r.file;
    Ipa_Run.j_in_memory = true;
    for (int32_t diag : {1, 2}) {
        Ipa_Run.buf_len = 0;
        Control_Table[CTRL_diag].current = diag;
        mdtest::StopResult s = mdtest::run_stopping([] { write_call_vectors(); });
        ASSERT_EQ(s.status, -1) << s.err;
        const struct {
            const char *name;
            bool reported;
        } rows[] = {{"main", true}, {"leaf", false}, {"alt", true}, {"wide", false}};
        for (const auto &row : rows) {
            std::string text = std::string("Proc ") + row.name + " defined in prog.I can be made static";
            EXPECT_EQ(s.err.find(text) != std::string::npos, row.reported && diag == 2) << row.name << "\n" << s.err;
        }
        EXPECT_EQ(s.err.find(" defined in prog.I can be made static") != std::string::npos, diag == 2);
    }
    Ipa_Run.file = nullptr;
}

// The buffer starts at 512 KiB and takes its next step when a write would fill it to the last
// byte: a J data of 524,287 bytes stays in the first buffer, one of 524,288 does not, and the
// bytes written before the step survive it.
TEST(IpaJData, MemoryBufferGrowsBeforeItWouldFill) {
    const size_t fixed = 16 + 4 + 1 + 24 + 4 + 4 + 4;  // header, "M;1", the name's end, six words, marks
    for (size_t total : {size_t(524287), size_t(524288)}) {
        SCOPED_TRACE(total);
        JdControls controls;
        JdResult r;
        std::string name(total - fixed, 'n');
        r.proc(name.c_str(), PROC_DEFINED | PROC_STATIC, 7);
        Ipa_Run.file = &r.file;
        Ipa_Run.j_in_memory = true;
        mdtest::StopResult s = mdtest::run_stopping([] { write_call_vectors(); });
        ASSERT_EQ(s.status, -1) << s.err;
        EXPECT_EQ(Ipa_Run.buf_len, total);
        EXPECT_EQ(Ipa_Run.buf_cap, total < 524288 ? size_t(524288) : size_t(1048576));
        ASSERT_EQ(Ipa_Run.buf_len, total);
        EXPECT_EQ(memcmp(Ipa_Run.buf + 20, name.data(), name.size()), 0);
        EXPECT_EQ(Ipa_Run.buf[20 + name.size()], 0);
        EXPECT_EQ(memcmp(Ipa_Run.buf + total - 4, "M;4", 4), 0);
        Ipa_Run.file = nullptr;
    }
    // The step is taken whenever a write would reach the capacity, not only on the first.
    JdControls controls;
    Ipa_Run.j_in_memory = true;
    ipa_buf_reserve(4);
    Ipa_Run.buf_len = IPA_BUF_STEP - 5;
    ipa_buf_reserve(4);
    EXPECT_EQ(Ipa_Run.buf_cap, IPA_BUF_STEP);
    Ipa_Run.buf_len = IPA_BUF_STEP - 4;
    ipa_buf_reserve(4);
    EXPECT_EQ(Ipa_Run.buf_cap, 2 * IPA_BUF_STEP);
    Ipa_Run.buf_len = 2 * IPA_BUF_STEP - 4;
    ipa_buf_reserve(4);
    EXPECT_EQ(Ipa_Run.buf_cap, 3 * IPA_BUF_STEP);
}

// The J file cannot be made, or its last bytes cannot be written: fatal errors that name it.
TEST(IpaJData, FileWriteFailures) {
    mdtest::ShowInternalText show;
    const struct {
        const char *path;
        const char *message;
        const char *runtime;  // the runtime's text, or null
    } rows[] = {
        {"/nonexistent-dir/prog.J", "Could not create IPA output file /nonexistent-dir/prog.J", "ipa-J: "},
        // Everything fits the stream's buffer: only the flush at the end meets the full device.
        {"/dev/full", "Errors writing file /dev/full", nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        JdControls controls;
        JdResult r;
        jd_fill(r);
        r.file.j_name = row.path;
        Ipa_Run.file = &r.file;
        Ipa_Run.j_in_memory = false;
        mdtest::StopResult s = mdtest::run_stopping([] { write_call_vectors(); });
        EXPECT_EQ(s.status, MSG_FATAL_TEXT);
        EXPECT_NE(s.err.find(row.message), std::string::npos) << s.err;
        if (row.runtime) {
            EXPECT_NE(s.err.find(row.runtime), std::string::npos) << s.err;
        }
        EXPECT_EQ(Ipa_Run.j_out, nullptr);
        Ipa_Run.file = nullptr;
    }
}

// --- Reading back ---------------------------------------------------------------------------

// Puts bytes where the reader finds them: the memory buffer or a J file opened for reading.
void jd_feed(const std::vector<uint8_t> &bytes, bool in_memory, const std::string &path) {
    Ipa_Run.j_in_memory = in_memory;
    if (in_memory) {
        Ipa_Run.buf = static_cast<uint8_t *>(malloc(bytes.size() + 1));
        if (!bytes.empty()) memcpy(Ipa_Run.buf, bytes.data(), bytes.size());
        Ipa_Run.buf_len = bytes.size();
        Ipa_Run.buf_cap = bytes.size() + 1;
        Ipa_Run.buf_read = 0;
    } else {
        FILE *f = fopen(path.c_str(), "wb");
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        Ipa_Run.j_in = fopen(path.c_str(), "rb");
    }
}

// One read step of a script: 'w' a word, 's' a string into a buffer of `size` bytes, 'b' size
// bytes; the text is what the step gives (hex for words and bytes).
struct JdStep {
    char op;
    size_t size;
};

std::string jd_run_steps(const std::vector<JdStep> &steps) {
    std::string out;
    for (const JdStep &st : steps) {
        char text[32];
        if (st.op == 'w') {
            snprintf(text, sizeof text, "%08X", get_j_word());
            out += text;
        } else if (st.op == 's') {
            std::vector<char> buf(st.size + 8, '?');
            get_str(buf.data(), st.size);
            out += '"' + std::string(buf.data()) + '"';
        } else {
            std::vector<uint8_t> buf(st.size);
            get_j_bytes(buf.data(), buf.size());
            for (uint8_t b : buf) {
                snprintf(text, sizeof text, "%02X", b);
                out += text;
            }
        }
        out += ' ';
    }
    return out;
}

TEST(IpaJData, ReadingStopsAtTheEndOfTheData) {
    mdtest::ShowInternalText show;
    const std::string long_name(4999, 'q');
    std::string long_hex;
    for (char c : long_name) {
        char h[4];
        snprintf(h, sizeof h, "%02X", c);
        long_hex += h;
    }
    const struct {
        const char *what;
        std::string hex;  // '~' as in the writer's hex
        std::vector<JdStep> steps;
        std::string gives;  // the steps' texts before the stop
        const char *error;  // internal error text, or null when every step succeeds
        bool memory_only;
    } rows[] = {
        {"a word least significant byte first", "78 56 34 12 AC", {{'w', 0}, {'b', 1}}, "12345678 AC ", nullptr, false},
        {"a word cut short", "01 02 03", {{'w', 0}}, "", "J file out of sync: unexpected end of data", false},
        {"a word after the last", "01 02 03 04", {{'w', 0}, {'w', 0}}, "04030201 ",
         "J file out of sync: unexpected end of data", false},
        {"call bytes past the end", "4D 3B 33 ~ 01 02", {{'s', 30}, {'b', 3}}, "\"M;3\" ",
         "J file out of sync: unexpected end of data", false},
        {"a string filling its buffer", "41 42 43 ~ 4D ~", {{'s', 4}, {'s', 4}}, "\"ABC\" \"M\" ", nullptr, false},
        {"a string one longer than its buffer", "41 42 43 44 ~", {{'s', 4}}, "", "get_str buffer overflow", false},
        {"a name of 4,999 characters", long_hex + "~ 01 00 00 00", {{'s', 5000}, {'w', 0}},
         "\"" + long_name + "\" 00000001 ", nullptr, false},
        {"a name of 5,000 characters", long_hex + "71 ~", {{'s', 5000}}, "", "get_str buffer overflow", false},
        {"a string running past the data", "4D 3B", {{'s', 30}}, "", "J buffer string overflow", true},
        {"an empty string at the end of the data", "", {{'s', 30}}, "", "J buffer string overflow", true},
    };
    for (bool in_memory : {true, false}) {
        for (const auto &row : rows) {
            if (row.memory_only && !in_memory) continue;
            SCOPED_TRACE(std::string(in_memory ? "memory: " : "file: ") + row.what);
            JdControls controls;
            std::string path = jd_temp_path(".J");
            jd_feed(jd_hex(row.hex, in_memory), in_memory, path);
            std::string got;
            mdtest::StopResult s = mdtest::run_stopping([&] { got = jd_run_steps(row.steps); });
            if (row.error) {
                EXPECT_NE(s.status, -1);
                EXPECT_NE(s.err.find(row.error), std::string::npos) << s.err;
            } else {
                EXPECT_EQ(s.status, -1) << s.err;
                EXPECT_EQ(got, row.gives);
            }
            unlink(path.c_str());
        }
    }
}

// In the file a string ends at a blank or at the end of the file; the reader's view of what is
// left follows every kind of read.
TEST(IpaJData, FileStringEndsAtTheEndOfTheFile) {
    JdControls controls;
    std::string path = jd_temp_path(".J");
    jd_feed(jd_hex("4D 3B 31 20 01 00 00 00 4D 3B 34", false), false, path);
    EXPECT_EQ(ipa_j_left(), 11u);
    EXPECT_EQ(jd_run_steps({{'s', 30}}), "\"M;1\" ");
    EXPECT_EQ(ipa_j_left(), 7u);
    EXPECT_EQ(jd_run_steps({{'w', 0}, {'s', 30}, {'s', 30}}), "00000001 \"M;4\" \"\" ");
    EXPECT_EQ(ipa_j_left(), 0u);
    unlink(path.c_str());
}

// --- The checks of Ipa_Init -------------------------------------------------------------------

// The run-wide settings that Ipa_Init and the solver read, put back afterwards, and a folder with
// the IR file's name in it (the IR file itself is never opened).
struct JdInit {
    const int32_t rows[5] = {CTRL_callmod, CTRL_whole, CTRL_flex, CTRL_reg, CTRL_alias};
    intptr_t saved[5];
    const char *ir_name = IR_File_Name;
    const char *version = IPA_Version_Arg;
    int32_t above = Callmod_Above_1, time = IR_Time, pid = IR_Pid, language = IR_Language;
    FILE *trace = Trace_File;
    std::string dir, ir;
    JdInit() {
        for (int32_t i = 0; i < 5; i++) saved[i] = Control_Table[rows[i]].current;
        char name[] = "/tmp/ipa_init_XXXXXX";
        dir = mkdtemp(name);
        ir = dir + "/prog.B";
        IR_File_Name = ir.c_str();
        IPA_Version_Arg = nullptr;
        IR_Time = 0x1111;
        IR_Pid = 0x2222;
        IR_Language = 3;
        set(2, 0, 0, 0, 0);
        Ipa_Reset();
    }
    ~JdInit() {
        Ipa_Reset();
        for (int32_t i = 0; i < 5; i++) Control_Table[rows[i]].current = saved[i];
        IR_File_Name = ir_name;
        IPA_Version_Arg = version;
        Callmod_Above_1 = above;
        IR_Time = time;
        IR_Pid = pid;
        IR_Language = language;
        Trace_File = trace;
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    void set(int32_t callmod, int32_t whole, int32_t flex, int32_t reg, int32_t alias) {
        Control_Table[CTRL_callmod].current = callmod;
        Control_Table[CTRL_whole].current = whole;
        Control_Table[CTRL_flex].current = flex;
        Control_Table[CTRL_reg].current = reg;
        Control_Table[CTRL_alias].current = alias;
        Callmod_Above_1 = callmod > 1;
    }
    std::string path(const char *suffix) const { return dir + "/prog." + suffix; }
    void write(const std::string &file, const std::vector<uint8_t> &bytes) const {
        FILE *f = fopen(file.c_str(), "wb");
        ASSERT_TRUE(f);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void unit_file(const std::string &fixture) const {
        ipw::Output o = ipw::build(fixture);
        ASSERT_TRUE(o.ok) << o.line << ": " << o.message;
        write(path("I"), o.bytes);
    }
};

const char *const jd_two_procs = R"(
ident 0x1111 0x2222
description "prog.c"
proc main loc=0x40
proc sub static loc=0x99
)";

TEST(IpaInit, ChecksTheJDataAgainstThisCompilation) {
    const struct {
        const char *what;
        const char *fixture;
        int32_t callmod, whole, flex, reg;
        const char *version;  // the -F argument, or null
        int32_t time, pid;    // the IR file's identity words
        int32_t gives;        // Ipa_Init's answer when it returns
        const char *fatal;    // the fatal text instead ("%s": the J file's name)
        int32_t program_whole;
    } rows[] = {
        {"the first unit's position", jd_two_procs, 2, 0, 0, 0, nullptr, 0x1111, 0x2222, 0x40, nullptr, 0},
        {"whole with call effects", jd_two_procs, 2, 1, 0, 0, nullptr, 0x1111, 0x2222, 0x40, nullptr, 1},
        {"whole without call effects", jd_two_procs, 1, 1, 0, 3, nullptr, 0x1111, 0x2222, 0x40, nullptr, 0},
        {"no procedures", "ident 0x1111 0x2222\n", 2, 0, 0, 0, nullptr, 0x1111, 0x2222, -1, nullptr, 0},
        {"another compilation", jd_two_procs, 2, 0, 0, 0, nullptr, 0x1111, 0x2223, 0, "Out of date IPA output file %s", 0},
        {"identity words crossed", jd_two_procs, 2, 0, 0, 0, nullptr, 0x2222, 0x1111, 0,
         "Out of date IPA output file %s", 0},
        {"flex 2 without -F", jd_two_procs, 1, 0, 2, 0, nullptr, 0x1111, 0x2222, 0, "-F flag required", 0},
        {"flex 2 with -F", jd_two_procs, 1, 0, 2, 0, "-F4.5.6", 0x1111, 0x2222, 0x40, nullptr, 0},
        {"flex 2 with a short -F", jd_two_procs, 1, 0, 2, 0, "-F4.5", 0x1111, 0x2222, 0, "Malformed -F flag -F4.5", 0},
        {"flex 2 with a long -F", jd_two_procs, 1, 0, 2, 0, "-F4.5.6.7", 0x1111, 0x2222, 0,
         "Malformed -F flag -F4.5.6.7", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        JdInit init;
        init.set(row.callmod, row.whole, row.flex, row.reg, 0);
        IPA_Version_Arg = row.version;
        IR_Time = row.time;
        IR_Pid = row.pid;
        init.unit_file(row.fixture);
        std::string j = init.path("J");
        int32_t got = 0;
        mdtest::StopResult s = mdtest::run_stopping([&] { got = Ipa_Init(j.c_str()); });
        if (row.fatal) {
            EXPECT_EQ(s.status, MSG_FATAL_TEXT) << s.err;
            char text[256];
            snprintf(text, sizeof text, row.fatal, j.c_str());
            EXPECT_NE(s.err.find(text), std::string::npos) << s.err;
            continue;
        }
        ASSERT_EQ(s.status, -1) << s.err;
        EXPECT_EQ(got, row.gives);
        EXPECT_STREQ(Ipa_Run.expected_name, row.gives < 0 ? "" : "main");
        EXPECT_EQ(Ipa_Run.j_end, row.gives < 0);
        EXPECT_EQ(Ipa_Program_Whole, row.program_whole);
        if (row.version) {
            EXPECT_EQ(Ipa_Run.flex_version[0], 4);
            EXPECT_EQ(Ipa_Run.flex_version[1], 5);
            EXPECT_EQ(Ipa_Run.flex_version[2], 6);
        }
        // A unit file this small keeps the J data in memory: no J file is made.
        EXPECT_NE(access(j.c_str(), F_OK), 0);
    }
}

// Without a control that asks for the analysis, or without a name, nothing is read: not even a
// missing unit file is noticed.
TEST(IpaInit, NotNeededReadsNothing) {
    JdInit init;
    init.set(1, 0, 0, 0, 1);
    EXPECT_EQ(Ipa_Init(init.path("J").c_str()), -2);
    init.set(2, 0, 0, 0, 0);
    EXPECT_EQ(Ipa_Init(nullptr), -2);
    EXPECT_EQ(Ipa_Run.file, nullptr);
}

// A unit file of 10,000 KiB or more sends the J data to the J file, which Ipa_Init then opens by
// the name it is given: the solver's own J file, or another one.
TEST(IpaInit, LargeUnitFilesUseTheJFile) {
    // Head (four words) and description, no procedure: the length is the description's + 16.
    static const std::vector<uint8_t> large = [] {
        ipw::Output o = ipw::build("ident 0x1111 0x2222\ndescription \"d\"*10239984\n");
        return o.ok ? o.bytes : std::vector<uint8_t>();
    }();
    ASSERT_EQ(large.size(), size_t(10240000));
    std::vector<uint8_t> smaller(large);
    smaller.erase(smaller.begin() + 16);
    ASSERT_EQ(smaller.size(), size_t(10239999));

    const std::vector<uint8_t> own_j = jd_hex("AC AC AC AC 11 11 00 00 22 22 00 00 00 00 00 00 4D 3B 34 20", false);
    const struct {
        const char *what;
        bool large;
        const char *j_file;                // the name given to Ipa_Init: "own" for the solver's
        std::vector<uint8_t> j_bytes;      // written first under that name when not "own"
        const char *fatal;                 // "%s": the name given
    } rows[] = {
        {"the solver's J file", true, "own", {}, nullptr},
        {"one byte less: in memory", false, "own", {}, nullptr},
        {"a J file that is not there", true, "none.J", {}, "Could not open IPA output file %s"},
        {"a file of another kind", true, "other.J", {'h', 'e', 'l', 'l', 'o', ' ', 'J'},
         "IPA output file %s is not in proper format"},
        {"a file shorter than a word", true, "short.J", {0xAC, 0xAC}, "IPA output file %s is not in proper format"},
        {"a J file made with another flex", true, "flex.J",
         jd_hex("AC AC AC AC 11 11 00 00 22 22 00 00 01 00 00 00 4D 3B 34 20", false), "CONTROL_FLEX does not match"},
        {"a J file made elsewhere", true, "old.J",
         jd_hex("AC AC AC AC 11 11 00 00 23 22 00 00 00 00 00 00 4D 3B 34 20", false), "Out of date IPA output file %s"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        JdInit init;
        init.write(init.path("I"), row.large ? large : smaller);
        std::string own = init.path("J");
        std::string name = strcmp(row.j_file, "own") == 0 ? own : init.dir + "/" + row.j_file;
        if (!row.j_bytes.empty()) init.write(name, row.j_bytes);
        int32_t got = 0;
        mdtest::StopResult s = mdtest::run_stopping([&] { got = Ipa_Init(name.c_str()); });
        // The solver writes its J file only for the large unit file, whatever name Ipa_Init reads.
        EXPECT_EQ(access(own.c_str(), F_OK) == 0, row.large);
        if (row.large) {
            EXPECT_EQ(jd_show(jd_file_bytes(own)), jd_show(own_j));
        }
        if (row.fatal) {
            EXPECT_EQ(s.status, MSG_FATAL_TEXT) << s.err;
            char text[512];
            snprintf(text, sizeof text, row.fatal, name.c_str());
            EXPECT_NE(s.err.find(text), std::string::npos) << s.err;
            continue;
        }
        ASSERT_EQ(s.status, -1) << s.err;
        EXPECT_EQ(got, -1);
        EXPECT_EQ(Ipa_Run.j_in_memory, !row.large);
        EXPECT_EQ(Ipa_Run.j_in != nullptr, row.large);
    }
}

}  // namespace ipa_jdata_test
