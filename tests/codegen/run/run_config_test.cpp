// The run table's own checks: a fixture's run.cfg as read, and the ".extern" and call counts
// over assembly text, which must fail where the output is wrong and not only pass.
#include <gtest/gtest.h>

#include "tests/codegen/run/run_config.h"
#include "tests/support/test_support.h"

namespace {

// One run.cfg goes through the reader with several kinds of line at once, and the checks follow
// each word to its own field of the RunConfig. A word filed under the wrong field or variant
// therefore shows up as a mismatch.
TEST(RunConfig, ReadsGroupVariantsLibraryTrapsAndChecks) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("run.cfg"),
                       "# comment\ngroup RunCheck\nlibrary soft\nvariant divgrd -Xdivgrd=1 -Xsfpe=1\n"
                       "variant nan -Xfltedge=1 arg=nan gas_only\nvariant lines -XO2 zoned\ntrap zero 43 __zerocheck_trap\n"
                       "extern _lldiv\ncalls __llsl 3\n");
    // The error is checked first: a line the reader rejects would explain the mismatches after it.
    vxrun::RunConfig cfg = vxrun::read_run_config(dir.path);
    EXPECT_EQ(cfg.error, "");
    EXPECT_EQ(cfg.group, "RunCheck");
    EXPECT_EQ(cfg.library, "soft");
    // ASSERT ends the test here on a wrong count, since the lines below index the vector and would
    // read past its end.
    ASSERT_EQ(cfg.variants.size(), 3u);
    // Only the -X words count as options; the variant's name, divgrd, is not among them.
    EXPECT_EQ(cfg.variants[0].options, (std::vector<std::string>{"-Xdivgrd=1", "-Xsfpe=1"}));
    EXPECT_EQ(cfg.variants[1].arg, "nan");
    EXPECT_TRUE(cfg.variants[1].gas_only);
    // The third variant has zoned and the second does not, so a flag must stay with the line that
    // sets it.
    EXPECT_FALSE(cfg.variants[1].zoned);
    EXPECT_TRUE(cfg.variants[2].zoned);
    // The word zoned is taken out of the line: the options are exactly -XO2, with nothing extra
    // for the compiler to see.
    EXPECT_EQ(cfg.variants[2].options, std::vector<std::string>{"-XO2"});
    ASSERT_EQ(cfg.traps.size(), 1u);
    EXPECT_EQ(cfg.traps[0].status, 43);
    EXPECT_EQ(cfg.traps[0].text, "__zerocheck_trap");
    EXPECT_EQ(cfg.externs, std::vector<std::string>{"_lldiv"});
    ASSERT_EQ(cfg.calls.size(), 1u);
    EXPECT_EQ(cfg.calls[0].second, 3);

    // Without run.cfg: the standard group and variants.
    vxtest::TempDir empty;
    // A second folder is needed because the first one already holds a run.cfg.
    vxrun::RunConfig none = vxrun::read_run_config(empty.path);
    EXPECT_EQ(none.group, "Fixtures");
    EXPECT_TRUE(none.variants.empty());

    for (const char *bad : {"library spe\n", "trap zero x __zerocheck_trap\n", "calls __llsl\n", "varient x\n"}) {
        vxtest::write_file(dir.file("run.cfg"), std::string("group FloatConv\n") + bad);
        EXPECT_NE(vxrun::read_run_config(dir.path).error.find("run.cfg:2:"), std::string::npos) << bad;
    }
}

// Backward means laid out earlier in the same unit, or the block itself. In the second row T is
// the third block and BODY the second, so logif=BODY..X goes back, while both goto=T go forward.
// In unit g, B1 comes after B2, so the jump is forward although unit f also has a B1 ahead of it
// in the text.
TEST(RunConfig, BackwardBranchesMarkTheFixturesWithLoops) {
    struct Row {
        const char *ir;
        bool loops;
    } rows[] = {
        {"unit f\n  block B1 entry=f logif=B1..B2 cond=1 a=x b=y\n  block B2 return=x\n", true},
        {"unit f\n  block B1 entry=f goto=T\n  block BODY goto=T\n  block T logif=BODY..X cond=4 a=i b=n\n"
         "  block X return=s\n",
         true},
        {"unit f\n  block B1 entry=f dohead goto=L dotail=T\n  block L goto=T\n  block T dotail ivar=i goto=B1\n",
         true},
        {"unit f\n  block B1 entry=f vargoto=x list=t targets=B2,B1\n  block B2 return=x\n", true},
        // Forward branches only, and a jump to a block of the same name in another unit.
        {"unit f\n  block B1 entry=f logif=B2..B3 cond=1 a=x b=y\n  block B2 goto=B3\n  block B3 return=x\n", false},
        {"unit f\n  block B1 entry=f goto=B2\n  block B2 return=x\nunit g\n  block B2 entry=g goto=B1\n"
         "  block B1 return=x\n",
         false},
        {"# block B1 goto=B1\nunit f\n  block B1 entry=f return=x  # goto=B1\n", false},
    };
    vxtest::TempDir dir;
    for (const Row &r : rows) {
        vxtest::write_file(dir.file("f.ir"), r.ir);
        EXPECT_EQ(vxrun::has_backward_branch(dir.file("f.ir")), r.loops) << r.ir;
    }
    // A file that does not exist counts as having no loops.
    EXPECT_FALSE(vxrun::has_backward_branch(dir.file("none.ir")));
}

// The zoned form of a fixture: instructions, cells and calls of a line get its zone; lines 0
// and unnumbered ones, given zones, block headers and comments stay as written.
TEST(RunConfig, ZoneByLineGivesEachSourceLineItsZone) {
    const std::string in = "unit f stack=8\n"
                           "  block B1 entry=f lines=1..3 return=r\n"
                           "    ins a = OP_LOAD p k0 unique line=1 # line=9\n"
                           "    ins b = OP_LOAD p k0 unique line=12 zone=4\n"
                           "    ins c = OP_IADD a b line=0\n"
                           "    ins d = OP_IADD a b\n"
                           "    cell x line=3\n"
                           "    call r = g(a, 1) line=3\n";
    const std::string want = "unit f stack=8\n"
                             "  block B1 entry=f lines=1..3 return=r\n"
                             "    ins a = OP_LOAD p k0 unique line=1 zone=2 # line=9\n"
                             "    ins b = OP_LOAD p k0 unique line=12 zone=4\n"
                             "    ins c = OP_IADD a b line=0\n"
                             "    ins d = OP_IADD a b\n"
                             "    cell x line=3 zone=4\n"
                             "    call r = g(a, 1) line=3 zone=4\n";
    // The whole text is compared, so spacing, line order and the final newline must survive too.
    EXPECT_EQ(vxrun::zone_by_line(in), want);
}

TEST(RunConfig, ExternOnceBeforeTheFirstCall) {
    struct Row {
        const char *text;
        const char *want;  // "" or the start of the complaint
    } rows[] = {
        {"\t.extern\t_lldiv\nf:\n\tbl\t_lldiv\n\tbl\t_lldiv\n", ""},
        {"f:\n\tbl\t_lldiv\n\t.extern\t_lldiv\n", "_lldiv: used on line 2 before its .extern on line 3"},
        {"\t.extern\t_lldiv\n\t.extern\t_lldiv\n\tbl\t_lldiv\n", "_lldiv: 2 .extern lines"},
        {"\tbl\t_lldiv\n", "_lldiv: 0 .extern lines"},
        {"\t.extern\t_lldiv\n", "_lldiv: declared but never used"},
        // _ulldiv and _lldiv_x name other routines.
        {"\t.extern\t_lldiv\n\tbl\t_ulldiv\n\tbl\t_lldiv_x\n\tbl\t_lldiv\n", ""},
    };
    for (const Row &r : rows) EXPECT_EQ(vxrun::check_extern_once(r.text, "_lldiv").rfind(r.want, 0), 0u) << r.text;
    // Two of the four lines count: one calls __llsr, and one naming __llsl is commented out with
    // '#'.
    EXPECT_EQ(vxrun::count_calls("\tbl\t__llsl\n\tbl\t__llsr\n#\tbl\t__llsl\n\tbl\t__llsl\n", "__llsl"), 2);
}

}  // namespace
