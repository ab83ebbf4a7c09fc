// The assembly text that configuration decides, judged by the GNU assembler for PowerPC:
// registers written by number and by name assemble to the same bytes, and each POWER spelling
// of the AIX dialect (-mpwr) gives the bytes of its PowerPC row (-mppc).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// The words of the .text section of an assembly source as readelf dumps them ("" after a
// failure). readelf reads the object whatever machine -mpwr leaves in its header.
std::string text_words(const vxtest::TempDir &dir, const std::string &name, const std::string &source,
                       const std::string &option) {
    std::string as = vxtest::require_tool("powerpc-linux-gnu-as");
    std::string readelf = vxtest::require_tool("powerpc-linux-gnu-readelf");
    if (as.empty() || readelf.empty()) return "";
    vxtest::write_file(dir.file(name + ".s"), source);
    vxtest::RunResult r = vxtest::run({as, option, "-o", dir.file(name + ".o"), dir.file(name + ".s")});
    EXPECT_EQ(r.status, 0) << name << ":\n" << r.err << source;
    r = vxtest::run({readelf, "-x", ".text", dir.file(name + ".o")});
    EXPECT_EQ(r.status, 0) << r.err;
    // "  0x00000000 80640008 90640008 ... text": the four word columns after the address.
    std::string words;
    size_t at = 0;
    while ((at = r.out.find("  0x", at)) != std::string::npos) {
        size_t end = r.out.find('\n', at);
        std::string line = r.out.substr(at + 13, std::min<size_t>(36, end - at - 13));
        for (size_t i = 0; i + 8 <= line.size(); i += 9)
            if (line[i] != ' ') words += line.substr(i, 8) + " ";
        at = end;
    }
    return words;
}

void configure_with(const char *assignments, int32_t reg_number_flag) {
    Init_Controls();
    Reg_Number_Flag = reg_number_flag;
    ASSERT_EQ(Parse_Control_Assignment(assignments, 0), 0);
    Pre_Configure();
    Configure();
}

}  // namespace

TEST(ConfigureOracle, RegistersByNumberAndByName) {
    InProcess ip;
    vxtest::TempDir dir;
    std::string sources[2];
    for (int names = 0; names < 2; names++) {
        configure_with("oform=qxv", names ? 0 : 1);
        std::string &s = sources[names];
        for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
            const CRDT &c = CRDT_Rows[r];
            if (!(c.CRDT_flags & CRF_SINGLE)) continue;
            const char *n = Asm_Reg_Name(r);
            if (c.CRDT_flags & CRF_GPR) s += std::string("\taddi\t") + n + "," + n + ",1\n";
            else if (c.CRDT_classes & RClass_Rows[3].RC_bit) s += std::string("\tfmr\t") + n + "," + n + "\n";
        }
        Configure_Reset();
    }
    EXPECT_NE(sources[0], sources[1]);
    EXPECT_NE(sources[1].find("\taddi\tsp,sp,1\n"), std::string::npos);
    EXPECT_NE(sources[1].find("\taddi\trtoc,rtoc,1\n"), std::string::npos);
    std::string numbers = text_words(dir, "numbers", sources[0], "-mregnames");
    std::string names = text_words(dir, "names", sources[1], "-mregnames");
    EXPECT_EQ(numbers.size(), size_t(9 * (32 + 32)));  // r0..r31 (sp, rtoc and r13 among them), f0..f31
    EXPECT_EQ(numbers, names);
}

TEST(ConfigureOracle, PowerMnemonicsAssembleLikeTheirPowerPCRows) {
    InProcess ip;
    vxtest::TempDir dir;
    struct Row {
        int32_t opcode;
        const char *operands;
    };
    // "si" and "si." are left out: GNU as does not know that extended mnemonic; nor the
    // divisions, whose POWER "divs" is another instruction.
    const Row rows[] = {
        {MOP_st, "3,8(4)"}, {MOP_stu, "3,8(4)"}, {MOP_l, "3,8(4)"}, {MOP_lx, "3,4,5"}, {MOP_a, "3,4,5"},
        {MOP_acc, "3,4,5"}, {MOP_ai, "3,4,5"}, {MOP_aicc, "3,4,5"}, {MOP_oril, "3,4,5"}, {MOP_oriu, "3,4,5"},
        {MOP_andil, "3,4,5"}, {MOP_andiu, "3,4,5"}, {MOP_muli, "3,4,5"}, {MOP_muls, "3,4,5"},
        {MOP_mulscc, "3,4,5"}, {MOP_sf, "3,4,5"}, {MOP_sfcc, "3,4,5"}, {MOP_sli, "3,4,5"},
        {MOP_slicc, "3,4,5"}, {MOP_sri, "3,4,5"}, {MOP_sricc, "3,4,5"}, {MOP_srai, "3,4,5"},
        {MOP_sraicc, "3,4,5"},
    };
    std::vector<std::string> ppc;
    for (const Row &r : rows) ppc.push_back(Opdt_Row(r.opcode)->OPDT_mnemonic);
    configure_with("oform=aix", 1);
    std::string power_src, ppc_src;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        std::string power = Opdt_Row(rows[i].opcode)->OPDT_mnemonic;
        EXPECT_NE(power, ppc[i]) << Op_Name(rows[i].opcode);
        power_src += "\t" + power + "\t" + rows[i].operands + "\n";
        ppc_src += "\t" + ppc[i] + "\t" + rows[i].operands + "\n";
    }
    Configure_Reset();
    std::string power_bytes = text_words(dir, "power", power_src, "-mpwr");
    std::string ppc_bytes = text_words(dir, "ppc", ppc_src, "-mppc");
    EXPECT_EQ(power_bytes.size(), 9 * (sizeof rows / sizeof rows[0]));
    EXPECT_EQ(power_bytes, ppc_bytes) << power_src << ppc_src;
}
