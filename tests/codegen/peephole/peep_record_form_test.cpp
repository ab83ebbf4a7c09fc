// The record-form step on hand-bound blocks: every pair of its table, the compares that go and
// the ones that must stay (a load, a call, an update of the register, a carry still to be read,
// a second reader of c0, a branch on another field), the bit tests under control xopt, the trace
// lines, and "UCSI_LIST" deciding block by block through CG_Peephole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/peephole/peep_record_form.h"
#include "codegen/peephole/peephole.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "tests/codegen/sched/bound_block.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/support/test_support.h"

namespace {

namespace bt = boundtest;

// Fixture for the step that drops a compare with zero when the instruction producing the register
// can set c0 itself. On PowerPC the dot form of an instruction compares its result with 0, signed,
// and leaves the answer in c0, so "subfc r3; cmpwi r3,0; bne" can become "subfc. r3; bne". Blocks
// are built by hand with their registers already bound.
struct record_form : bt::BoundBlock {
    void SetUp() override {
        bt::BoundBlock::SetUp();
        Peep_Record_Form_Reset();
        // TraceLines looks for this number in its "B7" and "BB7" headings. A test that assigns
        // BB{} to the block loses it, which does no harm where no trace is read.
        bb.BB_num = 7;
    }
    void TearDown() override {
        // The switch is a global, so it is cleared here for the tests that follow, including the
        // derived fixture's, which turn it on.
        Peep_Record_Form_Every_Block = 0;
        Peep_Record_Form_Reset();
        bt::BoundBlock::TearDown();
    }
    // The second list binds registers with the result first: the condition field written, then the
    // register compared. The literal has no register and gets no entry here.
    CGINS *cmpwi(int16_t r, int32_t k, int32_t op = MOP_cmpi, int16_t field = bt::C0) {
        return add(op, {Gen_TN(4, 0), Gen_Literal_TN(k, 4, 0)}, {field, r});
    }
    // bc BO,BI,L..9 on c0.
    CGINS *bc(int32_t bo, int32_t bi = 2) {
        // BO 12 branches when the chosen condition bit is set, BO 4 when it is clear. BI counts
        // bits across the fields, four to each: 1 is c0's greater bit, 2 its equal bit, and 6 = 4
        // + 2 the equal bit of c1. The bound register stays c0 whatever BI says.
        return add(MOP_bc, {Gen_TN(4, 0), Gen_Literal_TN(bo, 4, 0), Gen_Literal_TN(bi, 4, 0), Gen_String_Literal_TN("L..9", 0)},
                   {0, bt::C0});
    }
};

// The plain instruction of a table row with registers r4, r5 and small immediates for its operands.
CGINS *rf_plain(record_form &f, int32_t opcode) {
    // The operand count and the kind of each operand come from the opcode's own table row, so one
    // builder serves instructions of different shapes.
    const OPDT *row = Opdt_Row(opcode);
    std::vector<TN *> opnds;
    std::vector<int16_t> regs = {bt::R3};
    int32_t n = int32_t((row->OPDT_code >> 16) & 0xFF);
    for (int32_t i = 0; i < n; i++) {
        bool imm = Desc_Kind(row->OPDT_opnd[i]) == DESC_IMM;
        // An ori with 0 is a plain copy, which addic. with 0 can replace; with other bits an OR
        // and an add may differ. Other immediates depend on their position: operand 1 gets 4,
        // operand 2 gets 5.
        opnds.push_back(imm ? bt::num(opcode == MOP_oril ? 0 : 3 + i) : bt::reg());
        // Entry 0 of regs is the result, r3, so operand i lands at entry i + 1. An immediate still
        // takes a place, as 0, to keep later registers lined up with their operands.
        regs.push_back(imm ? 0 : int16_t(bt::R4 + i));
    }
    return f.add(opcode, opnds, regs);
}

}  // namespace

// For each opcode the block is producer, compare of r3 with 0, and beq; afterwards only the
// rewritten producer and the branch may be left.
TEST_F(record_form, EveryPairOfTheTableReplacesTheCompare) {
    // The explicit size makes an extra opcode a compile error, but a removed one would leave a
    // zero entry at the end that the loop still visits. Change the number together with the list.
    const int32_t plain[34] = {MOP_a,     MOP_abs,  MOP_and,   MOP_andc,  MOP_cntlz, MOP_divs, MOP_doz,  MOP_eqv,
                               MOP_exts,  MOP_maskg, MOP_maskir, MOP_muls, MOP_nabs,  MOP_nand, MOP_neg,  MOP_nor,
                               MOP_or,    MOP_orc,  MOP_oril,  MOP_ai,    MOP_rlimi, MOP_rlinm, MOP_rlmi, MOP_rlnm,
                               MOP_rrib,  MOP_sf,   MOP_si,    MOP_sl,    MOP_sli,   MOP_sri,  MOP_sr,   MOP_sra,
                               MOP_srai,  MOP_xor};
    for (int32_t op : plain) {
        SCOPED_TRACE(Op_Name(op));
        bb = BB{};
        CGINS *p = rf_plain(*this, op);
        cmpwi(bt::R3, 0);
        CGINS *b = bc(12);
        Peep_Use_Record_Form(&bb);
        int32_t rec = Record_Form_Of(op);
        ASSERT_NE(rec, 0);
        // The record form's row sets a condition field and prints with a dot.
        EXPECT_TRUE(Opdt_Row(rec)->OPDT_flags & OPF_SETS_CR);
        // The opcode changes within the same instruction record, so p stays valid and is still the
        // first of the block. Its link to b below shows that the compare has been taken out.
        EXPECT_EQ(p->CGINS_ins->INS_opcode, rec);
        EXPECT_TRUE(p->CGINS_flags & CGF_COND_HOLDER);
        EXPECT_EQ(bb.BB_firstCG, p);
        EXPECT_EQ(p->CGINS_next, b);
        EXPECT_EQ(text()[1], "bc\t0xc,0x2,L..9");
    }
    // Zero is the answer for an opcode without a record form, which is why the loop asserts a
    // nonzero one before looking up its row.
    EXPECT_EQ(Record_Form_Of(MOP_l), 0);
    EXPECT_EQ(Record_Form_Of(MOP_addi), 0);
}

struct RfCase {
    const char *what;
    int32_t xopt;
    std::vector<std::string> before_branch;  // instructions as built below, by name
    // Because empty means unchanged, a case cannot use it to expect an empty block.
    std::vector<std::string> want;           // the block afterwards; empty: left as built
    // Counts from 0 in the resulting block. With -1 no instruction may carry the mark, since no
    // index equals it.
    int marked;                              // the instruction of want that carries the mark
};

// Checks the whole printed block and the mark on every instruction, so a wrong rewrite, a lost
// instruction and a stray mark all show. Instructions are chosen by name, and an unknown name
// fails the test instead of quietly shortening the block.
TEST_F(record_form, CompareGoesOrStays) {
    // Each case builds its block from these names.
    auto build = [&](const std::string &name) {
        TN *r3 = bt::reg();
        if (name == "lwz r3") add(MOP_l, {bt::reg(), bt::num(8)}, {bt::R3, bt::SP});
        else if (name == "subfc r3") add(MOP_sf, {bt::reg(), bt::reg()}, {bt::R3, bt::R4, bt::R5});
        else if (name == "and. r3") add(MOP_andcc, {bt::reg(), bt::reg()}, {bt::R3, bt::R4, bt::R5});
        else if (name == "and. r6") add(MOP_andcc, {bt::reg(), bt::reg()}, {bt::R6, bt::R4, bt::R5});
        else if (name == "andi. r3,8") add(MOP_andil, {bt::reg(), bt::num(8)}, {bt::R3, bt::R4});
        else if (name == "ori r6,r3") add(MOP_oril, {r3, bt::num(0)}, {bt::R6, bt::R3});
        else if (name == "ori r3,r4") add(MOP_oril, {bt::reg(), bt::num(0)}, {bt::R3, bt::R4});
        else if (name == "rlwinm r3,bit 28") add(MOP_rlinm, {bt::reg(), bt::num(0), bt::num(28), bt::num(28)}, {bt::R3, bt::R4});
        else if (name == "rlwinm r3,bits 27-28") add(MOP_rlinm, {bt::reg(), bt::num(0), bt::num(27), bt::num(28)}, {bt::R3, bt::R4});
        else if (name == "bl") add(MOP_bl, {Gen_String_Literal_TN("f", 0)}, {})->CGINS_flags |= CGF_CALL;
        else if (name == "lwzu r5,4(r3)") add(MOP_lu, {bt::reg(), bt::num(4)}, {bt::R5, bt::R3});
        else if (name == "stwu r5,4(r3)") add(MOP_stu, {bt::reg(), bt::reg(), bt::num(4)}, {0, bt::R5, bt::R3});
        else if (name == "stw r3") add(MOP_st, {bt::reg(), bt::reg(), bt::num(8)}, {0, bt::R3, bt::SP});
        else if (name == "addi r7") add(MOP_addi, {bt::reg(), bt::num(1)}, {bt::R7, bt::R7});
        else if (name == "adde r7") add(MOP_adde, {bt::reg(), bt::reg()}, {bt::R7, bt::R7, bt::R8});
        else if (name == "addc r7") add(MOP_a, {bt::reg(), bt::reg()}, {bt::R7, bt::R7, bt::R8});
        else if (name == "mfcr r7") add(MOP_mfcr, {bt::reg()}, {bt::R7, bt::C0});
        else if (name == "label") add(MOP_label, {bt::num(3)}, {});
        else if (name == "start") add(OP_NOOP_START, {}, {});
        else if (name == "stop") add(OP_NOOP_STOP, {}, {});
        else if (name == "cmpwi 0") cmpwi(bt::R3, 0);
        else if (name == "cmpwi 8") cmpwi(bt::R3, 8);
        else if (name == "cmpwi 12") cmpwi(bt::R3, 12);
        else if (name == "cmplwi 0") cmpwi(bt::R3, 0, MOP_cmpli);
        else if (name == "cmpwi c1") cmpwi(bt::R3, 0, MOP_cmpi, bt::C1);
        else if (name == "bc 12") bc(12);
        else if (name == "bc 4") bc(4);
        else if (name == "bc 12 gt") bc(12, 1);
        else if (name == "bc 12 c1 eq") bc(12, 6);
        else ADD_FAILURE() << "no builder for " << name;
    };
    // A signed and an unsigned compare with 0 agree on equality but not on less and greater, so
    // cmplwi may go only if nothing but c0's equal bit is read; mfcr reads the others too. In the
    // xopt cases bit 28 is worth 8, so the masked value is 0 or 8: "equal to 8" means "not 0", and
    // BO 12 becomes 4. Bits 27-28 can also give 16 or 24, where that reasoning fails.
    const RfCase cases[] = {
        {"subfc, cmpwi 0, bne", 0, {"subfc r3", "cmpwi 0", "bc 4"}, {"subfc.\t3,5,4", "bc\t0x4,0x2,L..9"}, 0},
        {"a store of R between", 0, {"subfc r3", "stw r3", "cmpwi 0", "bc 4"},
         {"subfc.\t3,5,4", "stw\t3,0x8(1)", "bc\t0x4,0x2,L..9"}, 0},
        {"a load has no record form", 0, {"lwz r3", "cmpwi 0", "bc 4"}, {}, -1},
        {"ori after the compare", 0, {"lwz r3", "cmpwi 0", "ori r6,r3", "bc 4"},
         {"lwz\t3,0x8(1)", "addic.\t6,3,0x0", "bc\t0x4,0x2,L..9"}, 1},
        {"ori before the compare", 0, {"lwz r3", "ori r6,r3", "cmpwi 0", "bc 4"},
         {"lwz\t3,0x8(1)", "addic.\t6,3,0x0", "bc\t0x4,0x2,L..9"}, 1},
        {"ori producing R", 0, {"ori r3,r4", "cmpwi 0", "bc 12"}, {"addic.\t3,4,0x0", "bc\t0xc,0x2,L..9"}, 0},
        {"record form of R already there", 0, {"and. r3", "cmpwi 0", "bc 4"}, {"and.\t3,4,5", "bc\t0x4,0x2,L..9"}, 0},
        {"record form of another register", 0, {"subfc r3", "and. r6", "cmpwi 0", "bc 4"}, {}, -1},
        {"a call between", 0, {"subfc r3", "bl", "cmpwi 0", "bc 4"}, {}, -1},
        {"a compare into c1 before the branch", 0, {"subfc r3", "cmpwi c1", "bc 4"}, {}, -1},
        {"only a branch", 0, {"bc 4"}, {}, -1},
        {"markers only", 0, {"start", "stop"}, {}, -1},
        {"between the block's markers", 0, {"start", "subfc r3", "cmpwi 0", "bc 4", "stop"},
         {"OP_NOOP_START", "subfc.\t3,5,4", "bc\t0x4,0x2,L..9", "OP_NOOP_STOP"}, 1},
        {"the block begins with the compare", 0, {"cmpwi 0", "bc 4"}, {}, -1},
        {"a label between producer and compare", 0, {"subfc r3", "label", "cmpwi 0", "bc 4"}, {}, -1},
        // An update of R between producer and compare: the branch would test R before the update.
        {"lwzu based on R between", 0, {"subfc r3", "lwzu r5,4(r3)", "cmpwi 0", "bc 4"}, {}, -1},
        {"stwu based on R between", 0, {"subfc r3", "stwu r5,4(r3)", "cmpwi 0", "bc 4"}, {}, -1},
        {"lwzu based on R before the ori", 0, {"lwz r3", "cmpwi 0", "lwzu r5,4(r3)", "ori r6,r3", "bc 4"}, {}, -1},
        // addic. writes the carry that a later adde reads; an addc in between makes it harmless.
        {"ori whose addic. would change a carry still read", 0, {"lwz r3", "cmpwi 0", "ori r6,r3", "adde r7", "bc 4"}, {}, -1},
        {"the carry is set again before it is read", 0, {"lwz r3", "cmpwi 0", "ori r6,r3", "addc r7", "adde r7", "bc 4"},
         {"lwz\t3,0x8(1)", "addic.\t6,3,0x0", "addc\t7,7,8", "adde\t7,7,8", "bc\t0x4,0x2,L..9"}, 1},
        {"cmplwi under beq", 0, {"subfc r3", "cmplwi 0", "bc 12"}, {"subfc.\t3,5,4", "bc\t0xc,0x2,L..9"}, 0},
        {"cmplwi under a branch on greater", 0, {"subfc r3", "cmplwi 0", "bc 12 gt"}, {}, -1},
        {"cmplwi under a branch on c1's equal bit", 0, {"subfc r3", "cmplwi 0", "bc 12 c1 eq"}, {}, -1},
        {"cmplwi whose c0 mfcr reads too", 0, {"subfc r3", "cmplwi 0", "mfcr r7", "bc 12"}, {}, -1},
        {"cmpwi 0 whose c0 mfcr reads too", 0, {"subfc r3", "cmpwi 0", "mfcr r7", "bc 12"},
         {"subfc.\t3,5,4", "mfcr\t7", "bc\t0xc,0x2,L..9"}, 0},
        {"xopt 1: single-bit rlwinm, beq becomes bne", 1, {"rlwinm r3,bit 28", "cmpwi 8", "bc 12"},
         {"rlwinm.\t3,4,0x0,0x1c,0x1c", "bc\t0x4,0x2,L..9"}, 0},
        {"xopt 1: andi. of the bit, bne becomes beq", 1, {"andi. r3,8", "cmpwi 8", "bc 4"},
         {"andi.\t3,4,0x8", "bc\t0xc,0x2,L..9"}, 0},
        {"without xopt the bit test stays", 0, {"rlwinm r3,bit 28", "cmpwi 8", "bc 12"}, {}, -1},
        {"xopt 1: a two-bit mask", 1, {"rlwinm r3,bits 27-28", "cmpwi 8", "bc 12"}, {}, -1},
        {"xopt 1: not a power of two", 1, {"rlwinm r3,bit 28", "cmpwi 12", "bc 12"}, {}, -1},
        {"xopt 1: not an equal-branch", 1, {"rlwinm r3,bit 28", "cmpwi 8", "bc 12 gt"}, {}, -1},
        {"xopt 1: a producer of another shape", 1, {"subfc r3", "cmpwi 8", "bc 12"}, {}, -1},
    };
    for (const RfCase &k : cases) {
        SCOPED_TRACE(k.what);
        bb = BB{};
        // Set for every case, including those with 0, so that a value from the case before does
        // not carry over.
        Set_Control_Value(CTRL_xopt, k.xopt);
        for (const std::string &name : k.before_branch) build(name);
        // Taken before the step runs, as the expected text for the cases that must stay as built.
        std::vector<std::string> before = text();
        Peep_Use_Record_Form(&bb);
        EXPECT_EQ(text(), k.want.empty() ? before : k.want);
        int i = 0;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next, i++)
            EXPECT_EQ((c->CGINS_flags & CGF_COND_HOLDER) != 0, i == k.marked) << sPrint_CGINS(c, CGT_OUTPUT0);
    }
}

// The compare is looked for among the last 100 instructions only.
TEST_F(record_form, CompareWithinTheLastHundred) {
    // The branch counts among the hundred: with 98 fillers the compare is the 100th instruction
    // from the end (1 + 98 + 1), with 99 it is the 101st. The producer lies one further back, so
    // at 98 it is found although it is outside the hundred itself.
    for (int32_t fill : {98, 99}) {
        SCOPED_TRACE(fill);
        bb = BB{};
        CGINS *p = add(MOP_sf, {bt::reg(), bt::reg()}, {bt::R3, bt::R4, bt::R5});
        cmpwi(bt::R3, 0);
        // The fillers touch neither r3 nor c0, and addi leaves the carry alone, so distance is the
        // only thing that can keep the compare.
        for (int32_t i = 0; i < fill; i++) add(MOP_addi, {bt::reg(), bt::num(1)}, {bt::R7, bt::R7});
        bc(4);
        Peep_Use_Record_Form(&bb);
        EXPECT_EQ(p->CGINS_ins->INS_opcode, fill == 98 ? MOP_sfcc : MOP_sf);
    }
}

TEST_F(record_form, TraceLines) {
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    Set_Trace(16, 4);
    add(MOP_sf, {bt::reg(), bt::reg()}, {bt::R3, bt::R4, bt::R5});
    // A store of r3 only reads it, so the compare can still go. It puts one more instruction
    // between compare and producer, matching the two "prev instr instr" lines expected below.
    add(MOP_st, {bt::reg(), bt::reg(), bt::num(8)}, {0, bt::R3, bt::SP});
    cmpwi(bt::R3, 0);
    bc(4);
    Peep_Use_Record_Form(&bb);
    // Read before the close, because a tmpfile is deleted when it is closed. The global is put
    // back before any assertion can leave the test.
    std::string t = irtest::read_back(Trace_File);
    fclose(Trace_File);
    Trace_File = saved;
    size_t at = 0;
    for (const char *line : {"===== B7 IN UCSI =====\n", "===== LAST FEW INSTRS of BB7 ======\n",
                             "BB: branch-on-not-equal\n", "found ", "===== found cmp against 0 ======\n",
                             "prev instr instr: ", "prev instr instr: ", "cmp reg set by instr: "}) {
        // Each search starts just past the previous match, so the lines must come in this order
        // and the repeated "prev instr instr: " has to occur twice.
        size_t next = t.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << " missing after offset " << at << " of:\n" << t;
        at = next + 1;
    }
    // The block is listed before the search: four instructions, one line each.
    size_t list = t.find("===== B7 IN UCSI =====\n") + 23;
    size_t last = t.find("===== LAST FEW INSTRS");
    int lines = 0;
    // The count starts 23 characters after the heading begins, its length with the newline, so the
    // heading's own line is left out.
    for (size_t i = list; i < last; i++) lines += t[i] == '\n';
    EXPECT_EQ(lines, 4);
}

// CG_Peephole runs the step under the test switch for blocks of the simple binder; "UCSI_LIST"
// in the current directory decides one block per line.
struct record_form_ucsi : record_form {
    vxtest::TempDir dir;
    std::string here;
    void SetUp() override {
        record_form::SetUp();
        char buf[4096];
        // The old directory is kept as a path for TearDown; if it cannot be read, "." makes the
        // later chdir stay where it is.
        here = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        Use_Simple_Binder = 1;
        Peep_Record_Form_Every_Block = 1;
    }
    void TearDown() override {
        Peep_Record_Form_Reset();
        // Runs before the member dir is destroyed, so the process is no longer inside the
        // temporary directory by then.
        if (chdir(here.c_str()) != 0) ADD_FAILURE() << "chdir back";
        record_form::TearDown();
    }
    // n blocks of "subfc; cmpwi 0; bne" through CG_Peephole: which of them lost their compare.
    std::vector<int> run_blocks(int n) {
        // Holds 1 for a block whose subfc became subfc. and 0 for one left alone. Nothing is reset
        // between the blocks, so they use up successive lines of the list, and a later call goes
        // on where this one stopped.
        std::vector<int> changed;
        for (int i = 0; i < n; i++) {
            bb = BB{};
            CGINS *p = add(MOP_sf, {bt::reg(), bt::reg()}, {bt::R3, bt::R4, bt::R5});
            cmpwi(bt::R3, 0);
            bc(4);
            CG_Peephole(&bb);
            changed.push_back(p->CGINS_ins->INS_opcode == MOP_sfcc);
        }
        return changed;
    }
};

// A line starting with 1 lets its block be changed and one starting with 0 does not. Blocks past
// the end of the list are left alone, so an empty file stops all five while a missing file lets
// all five through.
TEST_F(record_form_ucsi, OneLinePerBlock) {
    struct Case {
        const char *what;
        const char *file;  // null: no file
        std::vector<int> changed;
    };
    // The second "1" stands at offset 200 of a 300-character line. A reader taking the line in
    // pieces of 200 would treat the rest as a new line and change the second block, which must get
    // the 0 instead. The string has to outlive the table, which keeps only a pointer to it.
    const std::string long_line = "1" + std::string(199, 'x') + "1" + std::string(99, 'x') + "\n0\n";
    const Case cases[] = {
        {"lines 1, 0, 1", "1\n0\n1\n", {1, 0, 1, 0, 0}},
        {"no file", nullptr, {1, 1, 1, 1, 1}},
        {"an empty file", "", {0, 0, 0, 0, 0}},
        {"a last line without its newline", "0\n1", {0, 1, 0, 0, 0}},
        {"a line of 300 characters decides one block", long_line.c_str(), {1, 0, 0, 0, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Makes the step start again at the first line; without it a case would go on from the
        // list of the case before.
        Peep_Record_Form_Reset();
        // Removes the previous case's file, so that the case with a null pointer really runs
        // without one.
        unlink("UCSI_LIST");
        if (k.file) vxtest::write_file("UCSI_LIST", k.file);
        EXPECT_EQ(run_blocks(5), k.changed);
    }
}

TEST_F(record_form_ucsi, OnlyBlocksThatReachTheStepReadALine) {
    vxtest::write_file("UCSI_LIST", "0\n1\n");
    // Without the test switch the simple binder's blocks never reach the step.
    Peep_Record_Form_Every_Block = 0;
    // A 0 here could also come from the list's first line; that no line was read shows only in the
    // last check on this file.
    EXPECT_EQ(run_blocks(1), std::vector<int>{0});
    // Numbered switch 31 leaves the step out, and the line is kept for a later block.
    Peep_Record_Form_Every_Block = 1;
    Set_Trace(TK_SWITCH, 31);
    EXPECT_EQ(run_blocks(1), std::vector<int>{0});
    Clear_Trace(TK_SWITCH, 31);
    // The result 0, 1 proves that both earlier blocks left the list untouched. Had one of them
    // read a line, the first block here would have got the 1.
    EXPECT_EQ(run_blocks(2), (std::vector<int>{0, 1}));
    // The full local allocator's blocks reach it without the switch.
    Peep_Record_Form_Reset();
    Peep_Record_Form_Every_Block = 0;
    Use_Simple_Binder = 0;
    // With the list gone and the step reset, nothing holds the block back, so a change shows that
    // it reached the step with the test switch off.
    unlink("UCSI_LIST");
    EXPECT_EQ(run_blocks(1), std::vector<int>{1});
}

TEST_F(record_form_ucsi, UnreadableControlFileStopsTheRun) {
    // A directory of that name exists but cannot be read as a file. This must not pass for a
    // missing list, which would let every block be changed.
    ASSERT_EQ(mkdir("UCSI_LIST", 0777), 0);
    mdtest::StopResult r = mdtest::run_stopping([&] { run_blocks(1); });
    // Besides the status, the message must name the file in quotes, so that a stop for some other
    // reason does not satisfy the test.
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("\"UCSI_LIST\""), std::string::npos) << r.err;
    rmdir("UCSI_LIST");
}
