// expand_gas_64bit: every row of the 8-byte integer expansion's table, given the test register
// assignment and printed in output mode under a label of its own, must assemble with GNU as
// (-mppc, after gas-compat) without a message; objdump shows the immediates and shift counts of
// the multiplies and shifts as the table has them.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit_counts.h"
#include "core/configure.h"
#include "core/ins.h"
#include "core/opcodes.h"
#include "tests/codegen/expand_64bit_cases.h"
#include "tests/codegen/test_reg_assign.h"
#include "tests/support/test_support.h"

namespace {

// The scope has to outlive the printing, as the instructions are made within it. Registers are
// assigned before printing, since output mode writes the text that the assembler reads.
std::string row_source(const special::Case &c) {
    special::Scope s;
    CGINS *first = special::Run(c, s);
    Test_Assign_Registers(first);
    std::string src = std::string("case_") + c.name + ":\n";
    // What is skipped here takes no place in the disassembly, so this filter also decides the
    // instruction indices that the wanted patterns use.
    for (CGINS *cg = first; cg; cg = cg->CGINS_next)
        if (cg->CGINS_ins->INS_opcode != MOP_gprcombine && CGINS_Is_Real_Insn(cg))
            src += std::string("\t") + sPrint_CGINS(cg, CGT_OUTPUT) + "\n";
    // The nop gives each label an address of its own. Without it a row that prints no instruction
    // would share its address with the next label, and objdump would head the code with only one
    // of them.
    return src + "\tnop\n";
}

// objdump -d texts by the row label they follow, with single spaces.
std::map<std::string, std::vector<std::string>> disassemble(const std::string &object) {
    // raw turns off the extended mnemonics, so a shift shows as rlwinm with all its fields, as the
    // patterns expect.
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
        // An instruction line holds the address and a colon, a tab, the bytes, a tab and the text.
        // The second search starts past the first tab; lines without both tabs are passed over.
        size_t t1 = l.find(":\t");
        if (t1 == std::string::npos || current.empty()) continue;
        size_t t2 = l.find('\t', t1 + 2);
        if (t2 == std::string::npos) continue;
        std::string text = l.substr(t2 + 1);
        for (char &ch : text)
            if (ch == '\t') ch = ' ';
        rows[current].push_back(std::regex_replace(text, std::regex(" +"), " "));
    }
    return rows;
}

struct expand_gas_64bit : ::testing::Test {
    void SetUp() override {
        Configure_Reset();
        Emit_Counts_Reset();
        // The object format is global, so it is set after the reset; TearDown resets again to keep
        // it from later tests.
        Object_Format = OFORM_EABI;
    }
    void TearDown() override {
        Configure_Reset();
        Emit_Counts_Reset();
    }
};

}  // namespace

TEST_F(expand_gas_64bit, EveryRowAssemblesWithItsFields) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    std::string src;
    for (const special::Case &c : long64::Cases()) src += row_source(c);
    printf("%s", src.c_str());

    vxtest::TempDir dir;
    vxtest::write_file(dir.file("rows.s"), src);
    vxtest::RunResult compat =
        vxtest::run({"python3", std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("rows.s")});
    ASSERT_EQ(compat.status, 0) << compat.err;
    vxtest::write_file(dir.file("gas.s"), compat.out);
    vxtest::RunResult as = vxtest::run({"powerpc-linux-gnu-as", "-mppc", "-o", dir.file("rows.o"), dir.file("gas.s")});
    EXPECT_EQ(as.status, 0);
    // Also catches warnings, which leave the exit status at 0.
    EXPECT_EQ(as.out + as.err, "");

    std::map<std::string, std::vector<std::string>> rows = disassemble(dir.file("rows.o"));
    // Row, instruction index, the pattern objdump's text must match.
    struct Want {
        const char *row;
        // Counts from 0 at the row's label.
        size_t index;
        const char *pattern;
    };
    // ashr_40 takes the low word from the high word shifted by 40 - 32 = 8, and fills the high
    // word with the sign. 100000 is 1 * 65536 + 34464, hence the 1 in lis. isub_5 adds -5, whose
    // high word is -1, so addme adds the carry and -1.
    const Want wants[] = {
        {"mpy_32767", 2, "^mulli r[0-9]+,r[0-9]+,32767$"},
        {"mpy_100000", 0, "^(lis r[0-9]+|addis r[0-9]+,r?0),1$"},
        {"mpy_100000", 3, "^mullw "},
        {"ashr_40", 0, "^srawi r[0-9]+,r[0-9]+,8$"},
        {"ashr_40", 1, "^srawi r[0-9]+,r[0-9]+,31$"},
        {"lshl_63", 0, "^rlwinm r[0-9]+,r[0-9]+,31,0,0$"},
        {"lshr_1", 0, "^rlwinm r[0-9]+,r[0-9]+,31,1,31$"},
        {"iadd_pairs", 0, "^addc "},
        {"iadd_pairs", 1, "^adde "},
        {"isub_5", 0, "^addic r[0-9]+,r[0-9]+,-5$"},
        {"isub_5", 1, "^addme "},
    };
    for (const Want &w : wants) {
        const std::vector<std::string> &got = rows[w.row];
        // A label that objdump did not show gives an empty list here, so the test fails with the
        // row's name before got is indexed.
        ASSERT_GT(got.size(), w.index) << w.row;
        EXPECT_TRUE(std::regex_search(got[w.index], std::regex(w.pattern))) << w.row << ": " << got[w.index];
    }
}
