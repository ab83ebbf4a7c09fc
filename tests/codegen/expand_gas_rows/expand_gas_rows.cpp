// expand_gas_rows: the special expansion's case table judged by GNU as. Every row is expanded,
// given the test register assignment and printed in output mode under a label of its own; the
// whole source goes through gas-compat and powerpc-linux-gnu-as -mppc, which must take it without
// a message, and objdump -M raw of the rows that compute condition-register bit numbers and
// shifts must show the BO, BI, bit and shift fields of the table. The 8-byte integer rows go
// through the same way, and the call expansion's rows in a source of their own.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "core/run/configure.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/codegen/expand/expand_bitfield_rows.h"
#include "tests/codegen/expand/expand_64bit_cases.h"
#include "tests/codegen/expand/expand_calls_cases.h"
#include "tests/codegen/expand/expand_ppc_cases.h"
#include "tests/codegen/gas_rows.h"
#include "tests/codegen/test_reg_assign.h"
#include "tests/support/test_support.h"

namespace {

bool printed(const CGINS *cg) {
    int32_t op = cg->CGINS_ins->INS_opcode;
    return op != MOP_gprcombine && op != MOP_label && CGINS_Is_Real_Insn(cg);
}

std::string row_source(const special::Case &c) {
    special::Scope s;
    CGINS *first = special::Run(c, s);
    Test_Assign_Registers(first);
    return Gas_Row_Source(c.name, first, printed);
}

// The trap call of the divide guard is the emitter's to write and is left out of the call rows.
bool printed_call(const CGINS *cg) {
    int32_t op = cg->CGINS_ins->INS_opcode;
    return op != MOP_label && op != MOP_gdiv_trap_call && CGINS_Is_Real_Insn(cg);
}

std::string row_source(const calls::Case &c) {
    calls::Scope s;
    CGINS *first = calls::Run(c, s);
    Test_Assign_Registers(first);
    return Gas_Row_Source(c.name, first, printed_call);
}

// The labels, then a nop; the rows' text follows.
std::string source_head(std::initializer_list<const char *> labels) {
    std::string src;
    for (const char *l : labels) src += std::string(l) + ":\n";
    return src + "\tnop\n";
}

// Assembles the source into dir/rows.o and expects no message.
void assemble_silently(const std::string &src, const vxtest::TempDir &dir) {
    printf("%s", src.c_str());
    Gas_Result as = Gas_Assemble(src, dir.path, dir.file("rows.o"));
    ASSERT_NE(as.status, -1) << as.text;
    EXPECT_EQ(as.status, 0);
    EXPECT_EQ(as.text, "");
}

// One disassembled line with single spaces and condition-register bits as numbers: "4*cr6+gt"
// is 25 and "eq" is 2.
std::string plain(std::string text) {
    for (char &ch : text)
        if (ch == '\t') ch = ' ';
    text = std::regex_replace(text, std::regex(" +"), " ");
    static const std::map<std::string, int> bits = {{"lt", 0}, {"gt", 1}, {"eq", 2}, {"so", 3}};
    std::smatch m;
    std::regex field("4\\*cr([0-7])\\+(lt|gt|eq|so)");
    while (std::regex_search(text, m, field))
        text = m.prefix().str() + std::to_string(4 * std::stoi(m[1]) + bits.at(m[2])) + m.suffix().str();
    std::regex bare("([ ,])(lt|gt|eq|so)(?=,|$)");
    while (std::regex_search(text, m, bare))
        text = m.prefix().str() + m[1].str() + std::to_string(bits.at(m[2])) + m.suffix().str();
    return text;
}

// objdump -d -M raw (32-bit PowerPC, whose bc takes the hint bit in BO), instruction texts by
// the row label they follow.
std::map<std::string, std::vector<std::string>> disassemble(const std::string &object) {
    vxtest::RunResult d = vxtest::run({"powerpc-linux-gnu-objdump", "-d", "-M", "raw,ppc", object});
    std::map<std::string, std::vector<std::string>> rows;
    std::string current;
    std::istringstream in(d.out);
    std::regex head("^[0-9a-f]+ <case_([A-Za-z0-9_]+)>:");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, head)) {
            current = m[1];
            continue;
        }
        size_t t1 = l.find(":\t");
        if (t1 == std::string::npos || current.empty()) continue;
        size_t t2 = l.find('\t', t1 + 2);
        if (t2 == std::string::npos) continue;
        rows[current].push_back(plain(l.substr(t2 + 1)));
    }
    return rows;
}

struct expand_gas_special : ::testing::Test {
    void SetUp() override {
        Configure_Reset();
        Emit_Counts_Reset();
        Object_Format = OFORM_EABI;
    }
    void TearDown() override {
        Configure_Reset();
        Emit_Counts_Reset();
    }
};

}  // namespace

TEST_F(expand_gas_special, EveryRowAssemblesAndBitFieldsReadBack) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    // Labels the rows branch to or address.
    std::string src = source_head({"L..3", "sym"});
    for (const special::Case &c : special::Cases()) src += row_source(c);
    for (const special::Case &c : special::Bitfield_Cases()) src += row_source(c);
    for (const special::Case &c : long64::Cases()) src += row_source(c);
    vxtest::TempDir dir;
    assemble_silently(src, dir);
    if (HasFatalFailure()) return;

    std::map<std::string, std::vector<std::string>> rows = disassemble(dir.file("rows.o"));
    // Row, instruction index, what objdump -M raw must begin with.
    struct Want {
        const char *row;
        size_t index;
        const char *text;
    };
    const Want wants[] = {
        {"cmp64_tail_c3", 0, "bc 5,14,"},      {"cmp64_pos_imm_tail", 0, "bc 5,2,"},
        {"cror_ge", 0, "cror 2,1,2"},          {"cror_le_fields", 0, "cror 6,24,26"},
        {"bcle_on_c6", 0, "bc 4,25,"},         {"bcle", 0, "bc 4,1,"},
        {"decbctrne0", 0, "bc 16,0,"},         {"bceq", 0, "bc 12,2,"},
    };
    for (const Want &w : wants) {
        const std::vector<std::string> &got = rows[w.row];
        ASSERT_GT(got.size(), w.index) << w.row;
        EXPECT_EQ(got[w.index].compare(0, strlen(w.text), w.text), 0) << w.row << ": " << got[w.index];
    }
    // rlwinm rD,rS,shift,31,31 after the mfcr.
    for (auto [row, shift] : {std::pair<const char *, int>{"getcrfbit_eq_field_0", 3}, {"getcrfbit_lt_c6", 25}}) {
        const std::vector<std::string> &got = rows[row];
        ASSERT_EQ(got.size(), 3u) << row;
        EXPECT_EQ(got[0].compare(0, 5, "mfcr "), 0) << got[0];
        std::regex rl("^rlwinm r[0-9]+,r[0-9]+," + std::to_string(shift) + ",31,31$");
        EXPECT_TRUE(std::regex_search(got[1], rl)) << row << ": " << got[1];
    }
    // Each rotate-and-mask of the bit-field rows reads back with the rotation and mask bounds of
    // its row, and each arithmetic shift with its count.
    std::regex made("^MOP_(rlinm|srai) \\S+ = \\S+, ([0-9, ]+)$");
    for (const special::Case &c : special::Bitfield_Cases()) {
        const std::vector<std::string> &got = rows[c.name];
        for (size_t k = 0; k < c.want.size(); k++) {
            std::smatch m;
            if (!std::regex_search(c.want[k], m, made)) continue;
            std::string fields = std::regex_replace(m[2].str(), std::regex(" "), "");
            std::string mnemonic = m[1] == "rlinm" ? "rlwinm" : "srawi";
            ASSERT_GT(got.size(), k) << c.name;
            std::regex back("^" + mnemonic + " r[0-9]+,r[0-9]+," + fields + "$");
            EXPECT_TRUE(std::regex_search(got[k], back)) << c.name << ": " << got[k] << ", want " << c.want[k];
        }
    }
    // The 8-byte rows: mulli only with 16 signed bits, the shift counts and the carry pairs.
    const std::pair<const char *, const char *> long_wants[] = {
        {"mpy_32767", "mulli r[0-9]+,r[0-9]+,32767$"},     {"mpy_100000", "mullw r[0-9]+,r[0-9]+,r[0-9]+$"},
        {"ashr_40", "srawi r[0-9]+,r[0-9]+,8$"},           {"lshl_63", "rlwinm r[0-9]+,r[0-9]+,31,0,0$"},
        {"lshr_1", "rlwinm r[0-9]+,r[0-9]+,31,1,31$"},    {"iadd_pairs", "adde r[0-9]+,r[0-9]+,r[0-9]+$"},
        {"isub_5", "addic r[0-9]+,r[0-9]+,-5$"},          {"isub_pairs", "subfe r[0-9]+,r[0-9]+,r[0-9]+$"},
    };
    for (auto [row, pattern] : long_wants) {
        std::regex want("^" + std::string(pattern));
        bool found = false;
        for (const std::string &text : rows[row]) found = found || std::regex_search(text, want);
        EXPECT_TRUE(found) << row << " has no " << pattern;
    }
    // The compare tail's low-word compare sits between the skip and its target.
    const std::vector<std::string> &tail = rows["cmp64_tail_c3"];
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[1].compare(0, 5, "cmpl "), 0) << tail[1];
    EXPECT_NE(tail[0].find("<case_cmp64_tail_c3+0x8>"), std::string::npos) << tail[0];
}

// The call rows run in the default object format, as the call expansion's own table test does.
TEST(expand_gas_calls, EveryRowAssembles) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    Configure_Reset();
    Emit_Counts_Reset();
    std::string src = source_head({"callee", "dcallee", "asm_callee", "._ptrgl"});
    for (const calls::Case &c : calls::Cases()) src += row_source(c);
    vxtest::TempDir dir;
    assemble_silently(src, dir);
    Configure_Reset();
    Emit_Counts_Reset();
}
