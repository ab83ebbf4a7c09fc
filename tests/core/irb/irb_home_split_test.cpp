// The homes that register allocation gives values crossing blocks are loaded and stored through
// the IR builder: a home beyond 32 KiB whose low half is 0x8000 is reached through a high half
// that rounds up and the displacement -32768, never rewritten through r0 as a whole offset, even
// beside an IR access at the same low half that the peephole does rewrite.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "core/irb/irb_expr.h"
#include "tests/core/irb/irbuild_run.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

std::string compile_bighome(const std::vector<std::string> &flags) {
    vxtest::TempDir dir;
    std::string fixture = std::string(VX_TEST_DATA) + "/fixtures/bighome/bighome";
    std::vector<std::string> args = {fixture + ".ir", fixture + ".stmts", "-s", dir.file("bighome.s")};
    args.insert(args.end(), flags.begin(), flags.end());
    {
        InProcess guard;
        Irb_Expr_Reset();
        CaptureFd err(2);
        EXPECT_EQ(exit_status_of([&] { irbuild::Run(args); }), 0) << err.text();
    }
    return vxtest::read_file(dir.file("bighome.s"));
}

TEST(IrbHomeSplit, HomeBeyond32KiBTakesTheSignedLowHalf) {
    // The default controls give the crossing value a home; the full allocator keeps it in a
    // register instead.
    {
        std::string s = compile_bighome({});
        // The home at sp + 0x28000: its store and its load take -32768 from a base register.
        std::regex access(R"(\t(stw|lwz)\t[0-9]+,-32768\([0-9]+\)\n)");
        auto begin = std::sregex_iterator(s.begin(), s.end(), access);
        std::set<std::string> kinds;
        for (auto it = begin; it != std::sregex_iterator(); ++it) kinds.insert((*it)[1]);
        EXPECT_EQ(kinds, (std::set<std::string>{"lwz", "stw"})) << s;
        EXPECT_EQ(s.find("LD_IMM32\t0,0x28000"), std::string::npos) << s;
        // The IR's own access at sp + 0x18000 still goes through r0.
        EXPECT_NE(s.find("LD_IMM32\t0,0x18000"), std::string::npos) << s;
    }
}

}  // namespace
