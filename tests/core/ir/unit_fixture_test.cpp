// Program units written by the fixture writer: add.ir against its hand-written golden bytes,
// irdump --units on add.B and loop.B against expected text, two units read in a row, and
// damaged units (damage directives of the fixture language) read in this process, each
// stopping with the reader's report and status 25, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/support/memory.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "tests/core/ir/ir_test_util.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace {

std::string fixture_text(const char *name) { return vxtest::read_file(irt::data_dir() + "/fixtures/" + name); }

std::string write_b(const vxtest::TempDir &dir, const std::string &name, const std::string &text) {
    std::vector<uint8_t> b = irt::fixture(text);
    std::string path = dir.file(name);
    vxtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
}

TEST(UnitFixture, AddMatchesItsHandWrittenBytes) {
    std::vector<uint8_t> want = irt::hex_file(irt::data_dir() + "/golden/add.hex");
    std::vector<uint8_t> got = irt::fixture(fixture_text("add.ir"));
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) i++;
    EXPECT_EQ(i, want.size()) << "first difference at byte " << i;
    EXPECT_EQ(got.size(), want.size());
}

TEST(UnitFixture, MkirWritesTheSameBytes) {
    vxtest::TempDir dir;
    vxtest::RunResult r = vxtest::run({irt::bin("mkir"), irt::data_dir() + "/fixtures/add.ir", "-o", dir.file("add.B")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> want = irt::hex_file(irt::data_dir() + "/golden/add.hex");
    EXPECT_EQ(vxtest::read_file(dir.file("add.B")), std::string(want.begin(), want.end()));
}

TEST(UnitFixture, IrdumpUnitsPrintsBlocksAndTns) {
    vxtest::TempDir dir;
    struct Case {
        const char *fixture;
        bool soft;
        const char *expected;
    } cases[] = {
        {"add.ir", false, "add.units"},
        {"add.ir", true, "add.soft.units"},
        {"loop.ir", true, "loop.units"},
    };
    for (const Case &c : cases) {
        std::string b = write_b(dir, "t.B", fixture_text(c.fixture));
        std::vector<std::string> args = {irt::bin("irdump"), "--units"};
        if (c.soft) args.push_back("--soft-float");
        args.push_back(b);
        vxtest::RunResult r = vxtest::run(args);
        ASSERT_EQ(r.status, 0) << c.expected << ": " << r.err;
        EXPECT_EQ(irt::mask_addresses(r.out), vxtest::read_file(irt::data_dir() + "/golden/" + c.expected)) << c.expected;
    }
    // The points the expected text holds for add.B: the parameter TNs bound to r3 and r4 in the
    // instruction, the pairs from r3, and f1..f13 with hardware floating point only.
    std::string add = vxtest::read_file(irt::data_dir() + "/golden/add.units");
    EXPECT_NE(add.find("BB_Count =  2"), std::string::npos);
    EXPECT_NE(add.find("OP_IADD(TN2<<r3>>, TN3<<r4>>)"), std::string::npos);
    EXPECT_NE(add.find("THERE ARE NO DEAD BASIC BLOCKS"), std::string::npos);
    EXPECT_NE(add.find("Entrypoint: f"), std::string::npos);
    for (const char *reg : {"<<r3:2>>", "<<r5:2>>", "<<r7:2>>", "<<r9:2>>", "<<f1>>", "<<f13>>"})
        EXPECT_NE(add.find(reg), std::string::npos) << reg;
    std::string soft = vxtest::read_file(irt::data_dir() + "/golden/add.soft.units");
    EXPECT_EQ(soft.find("<<f1>>"), std::string::npos);
    EXPECT_NE(soft.find("TN30::sz4 FLOAT"), std::string::npos);
}

TEST(UnitFixture, TwoUnitsReadOneAfterTheOther) {
    vxtest::TempDir dir;
    std::string loop = fixture_text("loop.ir");
    std::string unit = loop.substr(loop.find("\nunit ") + 1);
    std::string b = write_b(dir, "two.B", loop + unit);
    vxtest::RunResult r = vxtest::run({irt::bin("irdump"), "--units", "--soft-float", b});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string one = vxtest::read_file(irt::data_dir() + "/golden/loop.units");
    std::string dump = one.substr(one.find("BB_Count"));
    std::string out = irt::mask_addresses(r.out);
    size_t first = out.find(dump);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(dump, first + dump.size()), std::string::npos) << out;
}

// ---- Damaged units, read in this process ----

using irt::UnitRead;


TEST(UnitFixture, GoodUnitsReadInProcess) {
    irt::SoftFloat soft;
    for (const char *f : {"add.ir", "loop.ir"}) {
        UnitRead r = irt::read_all_units(irt::fixture(fixture_text(f)));
        EXPECT_EQ(r.status, -1) << f << ": " << r.diag;
    }
}

// Fixtures written for a reader without floating-point registers: one with them stops at the
// parameter block and names the control, instead of binding the unit's own TNs to floating
// parameter registers.
TEST(UnitFixture, SoftFloatUnitsStopAReaderWithFloatingRegisters) {
    irt::SoftFloat soft;
    Hard_Float = 1;
    for (const char *f : {"loop.ir", "every.ir"}) {
        UnitRead r = irt::read_all_units(irt::fixture(fixture_text(f)));
        EXPECT_EQ(r.status & 0xFF, 25) << f;
        EXPECT_NE(r.diag.find("follows a parameter block of 28 TNs, written for software floating point (-Xsfpe=1)"),
                  std::string::npos)
            << f << ": " << r.diag;
    }
}

// One row per check: a fixture (add or loop), the damage lines, the report.
TEST(UnitFixture, DamagedUnitsStopWithTheirReport) {
    irt::SoftFloat soft;
    struct Row {
        const char *fixture;
        const char *damage;
        const char *text;
    } rows[] = {
        {"add.ir", "set BB_ending_type 9", "Bad ending type: 9"},
        {"add.ir", "set marker -60", "Marker -61 expected . got -60"},
        {"loop.ir", "set marker#12 0", "Marker -98 expected . got 0"},
        {"add.ir", "set BB_Count 0", "BB_Count 0 below 1"},
        {"add.ir", "set Current_TN 1", "Current_TN 1 below 2"},
        {"add.ir", "set Current_Literal_TN 0", "Current_Literal_TN 0 below 1"},
        {"add.ir", "set numast 2", "ND_kid0 2 with 2 kids outside the 2 nodes"},
        {"add.ir", "before ND header#4 word 128\nbefore ND header#4 word 5", "more tree nodes than numast 3"},
        {"add.ir", "set num entries 0", "num entries 0"},
        {"add.ir", "set Entry_point 5", "the first entry point is not a function symbol"},
        {"add.ir", "set Stack_Sym 0", "Stack_Sym: symbol index 0 names no symbol"},
        {"add.ir", "set Frame_Len_Sym 0", "Frame_Len_Sym: symbol index 0 names no symbol"},
        {"loop.ir", "set STV_copy_TN 1", "STV_copy_TN: TN index 1 names no TN"},
        {"add.ir", "set ND_kid0 1", "tree node 1 contains itself"},
        {"add.ir", "set ND_kid0 3", "ND_kid0 3 with 2 kids outside the 3 nodes"},
        {"add.ir", "set ND header 1153", "tree operator 1153 above 1152"},
        {"add.ir", "set ND header#2 145", "TK_LABEL leaf names symbol 5, not a label of the unit"},
        {"add.ir", "set ND header#2 1", "cannot be written in an IR file"},
        {"add.ir", "set ND_dec 0", "TK_ID leaf without a symbol"},
        {"loop.ir", "set ND_dec#4 -9", "TK_INT_CONST leaf names symbol -9, not a global constant of 24 value bytes"},
        {"add.ir", "set BB_label 0", "BB_label: symbol index 0 names no symbol"},
        {"add.ir", "set BB_return_tn 87", "BB_return_tn: TN index 87 names no TN"},
        {"loop.ir", "set BB_goto 4", "BB_goto: block 4 outside 1..3"},
        {"loop.ir", "set BB_condition 59", "BB_condition 59 outside 0..58"},
        {"loop.ir", "set BB_condval1 0", "BB_condval1: TN index 0 names no TN"},
        {"add.ir", "set ins number 2", "ins number 2 outside 1..1"},
        {"loop.ir", "set ins number#2 1", "ins number 1 used twice"},
        {"add.ir", "set INS_opnd 90", "INS_opnd: TN index 90 names no TN"},
        {"add.ir", "set INS_AST 4", "INS_AST: tree node 4 was not read"},
        {"add.ir", "set ins in BB 2", "ins in BB: instruction 2 was not read"},
        {"add.ir", "set TN2_flags 1", "TN 2: the literal flag must be set exactly on negative indexes"},
        {"loop.ir", "set TN-1_flags 0x20001", "TN -1: a literal cannot have an XTN"},
        {"loop.ir", "set TN-3_flags 0x100000", "TN -3: the literal flag must be set exactly on negative indexes"},
        {"loop.ir", "set TN-1_flags 0x100001", "TN -1: a string literal without a string"},
        {"add.ir", "set TN86_flags 0x40110000\nafter TN86_flags word 2", "TN 86: previous XTN 2 names no earlier TN with an XTN"},
        {"add.ir", "set TN2_flags 0x40100800\nafter TN2_flags word 90", "TN 2: regnum 90 is no register row"},
        {"add.ir", "set TN_to_INS 2", "TN_to_INS: instruction 2 was not read"},
        {"add.ir", "set First_Regular_TN 151000000", "First_Regular_TN 151000000 outside 0.."},
        {"add.ir", "set First_Regular_TN -1", "First_Regular_TN -1 outside 0.."},
        {"add.ir", "set Parm_TNs 60", "Parm_TNs 60 out of range"},
        {"add.ir", "set Zero_TN 99", "Zero_TN: TN index 99 names no TN"},
        {"add.ir", "set CFC_count 0x10000000", "CFC_count"},
        {"add.ir", "set unit control 0", "control number 0 out of range"},
        // A count that runs the unit reader through the global part to the end of the file.
        {nullptr, "flags asm\nnodefault sections betypes compres\nsym f class=func sclass=defined\nunit f softfloat\n"
                  "  block B1 entry=f return=0\nset ASM_str_count 150",
         "unexpected end of IR file"},
    };
    for (const Row &r : rows) {
        std::string text = r.fixture ? fixture_text(r.fixture) + "\n" + r.damage + "\n" : std::string(r.damage) + "\n";
        irw::Output o = irw::build(text);
        ASSERT_TRUE(o.ok) << r.damage << ": " << o.message;
        UnitRead got = irt::read_all_units(o.bytes);
        EXPECT_EQ(got.status & 0xFF, 25) << r.damage;
        EXPECT_NE(got.diag.find(r.text), std::string::npos) << r.damage << ": " << got.diag;
    }
}

// Every byte of loop.B's unit changed to 0x00, 0x7F, 0x80 and 0xFF in turn: a normal read or a
// reported failure with a non-zero status, never a crash, hang or sanitizer report.
TEST(UnitFixture, EveryUnitByteChangedReadsOrFails) {
    irt::SoftFloat soft;
    irw::Output o = irw::build(fixture_text("loop.ir"));
    ASSERT_TRUE(o.ok);
    // The unit lies between the header's last field and the global part.
    size_t start = 0, end = 0, at = 0;
    for (const irw::Field &f : o.fields) {
        if (f.unit_start) start = at;
        if (f.global_start) end = at;
        // Field sizes: words 4, strings their length byte and text.
        at += f.kind == 'w' ? 4 : f.kind == 'b' ? 1 : f.kind == 's' ? (f.null ? 1 : 1 + f.text.size()) : f.bytes.size();
    }
    ASSERT_GT(end, start);
    int failed = 0, read = 0;
    for (size_t i = start; i < end; i++) {
        for (uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
            if (o.bytes[i] == v) continue;
            std::vector<uint8_t> bad = o.bytes;
            bad[i] = v;
            UnitRead r = irt::read_all_units(bad);
            if (r.status == -1) {
                read++;
                continue;
            }
            failed++;
            ASSERT_NE(r.status, 0) << i;
            ASSERT_FALSE(r.diag.empty()) << "byte " << i << " -> " << int(v);
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(read, 0);
}

TEST(UnitFixture, WriterRefusesWhatTheFileCannotHold) {
    struct Row {
        const char *text;
        const char *message;
    } rows[] = {
        {"sym f class=func\nunit f\n  block B1 entry=f return=0\n    ins OP_IADD line=70000\n", "IR lines are 16 bits"},
        {"sym f class=func\nunit f\n  block B1 entry=f lines=1..70000 return=0\n", "IR lines are 16 bits"},
        {"sym f class=func\nunit f\n  block B1 entry=f return=nosuch\n", "unknown TN 'nosuch'"},
        {"sym f class=func\nunit f\n  block B1 entry=f goto=B9\n", "unknown block 'B9'"},
        {"sym f class=func\nunit f softfloat\n  formal a type=I4 parm=3.1\n", "no parameter kind 3"},
        {"sym f class=func\n  block B1\n", "unknown directive 'block'"},
        {"sym f class=func\nunit f\n  block B1 entry=f return=0\n    ins OP_IADD tree=(OP_IADD (TK_ID f)\n", "unbalanced"},
    };
    for (const Row &r : rows) {
        irw::Output o = irw::build(r.text);
        EXPECT_FALSE(o.ok) << r.text;
        EXPECT_NE(o.message.find(r.message), std::string::npos) << r.text << ": " << o.message;
    }
}

}  // namespace

namespace {

// every.ir holds every unit form of the fixture language; reading it checks that each lands
// where the reader puts it.
TEST(UnitFixture, EveryFormLandsWhereTheReaderPutsIt) {
    irt::SoftFloat soft;
    UnitRead r = irt::read_all_units(irt::fixture(fixture_text("every.ir")));
    ASSERT_EQ(r.status, -1) << r.diag;
    // The local array's bound trees take the first nodes: zofst 1, hi 2 (kids 3 and 4), stride 5.
    TY *vec = &Local_TY[1];
    EXPECT_EQ(TY_AR_ndims(vec), 1);
    EXPECT_EQ(TY_AR_zofst(vec), &PU_Nodes[1]);
    EXPECT_EQ(TY_AR_bound(vec, 0, 0), nullptr);
    EXPECT_EQ(TY_AR_bound(vec, 0, 1), &PU_Nodes[2]);
    EXPECT_EQ(ND_Kid(&PU_Nodes[2], 0), &PU_Nodes[3]);
    EXPECT_EQ(TY_AR_bound(vec, 0, 2), &PU_Nodes[5]);
    // The instruction trees follow; the second shares the first's kid range.
    BB *b1 = &PU_Blocks[1], *b2 = &PU_Blocks[2];
    const ND *t1 = b1->BB_firstINSCH->INSCH_ins->INS_AST;
    const ND *t2 = b2->BB_firstINSCH->INSCH_ins->INS_AST;
    EXPECT_EQ(t1, &PU_Nodes[6]);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(ND_Kid(t1, 0), ND_Kid(t2, 0));
    // Labels: the first with its user name, the second without; the entry block carries one.
    ST *top = b1->BB_label;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(*reinterpret_cast<int32_t *>(top->ST_name), 1);
    EXPECT_STREQ(top->STL_uname, "again");
    EXPECT_EQ(PU_Blocks[6].BB_label->STL_uname, nullptr);
    // Endings.
    EXPECT_EQ(b1->BB_ending_type, BB_GOTO);
    EXPECT_EQ(BB_goto(b1), nullptr);
    EXPECT_EQ(b2->BB_ending_type, BB_VARGOTO);
    ASSERT_EQ(BB_vargoto_cnt(b2), 2);
    EXPECT_EQ(BB_vargoto_branches(b2)[1], &PU_Blocks[3]);
    EXPECT_EQ(BB_vargoto_cnt(&PU_Blocks[4]), 0);
    EXPECT_EQ(BB_vargoto_branches(&PU_Blocks[4]), nullptr);
    EXPECT_EQ(PU_Blocks[3].BB_ending_type, BB_DOHEAD);
    EXPECT_EQ(BB_dotail(&PU_Blocks[3]), &PU_Blocks[5]);
    EXPECT_EQ(BB_doivar_tn(&PU_Blocks[5]), nullptr);
    EXPECT_EQ(BB_goto(&PU_Blocks[5]), &PU_Blocks[6]);
    EXPECT_EQ(BB_return_tn2(&PU_Blocks[6])->TN_size, 8);
    // The cell that repeats the first instruction, with its own line and zone.
    INSCH *again = PU_Blocks[3].BB_firstINSCH;
    EXPECT_EQ(again->INSCH_ins, b1->BB_firstINSCH->INSCH_ins);
    EXPECT_EQ(again->INSCH_line, 13);
    EXPECT_EQ(again->INSCH_zone, 4);
    EXPECT_EQ(b1->BB_firstINSCH->INSCH_zone, 3);
    // TNs: the dedicated Sp_TN first, then the parameter block, then x, y, z, q, c.
    EXPECT_EQ(Sp_TN, TN_Table[2]);
    EXPECT_EQ(First_Regular_TN, 31);
    TN *x = TN_Table[31], *y = TN_Table[32], *z = TN_Table[33];
    ASSERT_TRUE(x->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(x->TN_xtn->XTN_flags, 5);
    EXPECT_EQ(x->TN_xtn->XTN_match, TN_Table[3]);
    EXPECT_EQ(y->TN_xtn, x->TN_xtn);
    EXPECT_EQ(z->TN_xtn, x->TN_xtn);
    EXPECT_EQ(z->TN_reg, 9);
    EXPECT_EQ(z->TN_size, 2);
    EXPECT_EQ(TN_Table[34]->TN_size, 16);
    EXPECT_TRUE(TN_Table[34]->TN_flags & TN_FLOAT);
    EXPECT_EQ(TN_Table[35]->TN_size, 1);
    EXPECT_EQ(x->TN_def, b1->BB_firstINSCH->INSCH_ins);
    EXPECT_EQ(Literal_TN_Table[1]->TN_litvalue, 4);
    EXPECT_STREQ(Literal_TN_Table[2]->TN_litstring, "hi");
    // The formal a is bound to its parameter TN; the unit's lists.
    EXPECT_EQ(Local_ST[5].ST_ofst, 3);
    EXPECT_EQ(Local_ST[8].STV_copy_TN, x);
    EXPECT_EQ(Num_Entries, 2);
    EXPECT_STREQ(Entry_List[1]->ST_name, "h2");
    ASSERT_EQ(Num_Debug_Formals, 2);
    EXPECT_STREQ(Debug_Formals[1]->ST_name, "v");
    ASSERT_NE(Cur_Asm_Strings, nullptr);
    EXPECT_STREQ(Cur_Asm_Strings->text, "nop");
    ASSERT_NE(Cur_Asm_Strings->next, nullptr);
    EXPECT_STREQ(Cur_Asm_Strings->next->text, "");
    EXPECT_EQ(PU_Calls_Alloca, 1);
    EXPECT_EQ(Reserved_Spill_Space, 16);
}

}  // namespace

namespace {

// With symbol line numbers in the file, local symbols carry theirs too, whatever their own
// flag bits; without them, a symbol flag bit 7 reads no line.
TEST(UnitFixture, LocalSymbolLinesFollowTheFileFlag) {
    irt::SoftFloat soft;
    const char *unit = "sym f class=func sclass=defined\nunit f softfloat\n  local v type=I4 line=42 flags=0x80\n"
                       "  block B1 entry=f return=0\n";
    UnitRead r = irt::read_all_units(irt::fixture(std::string("flags stlines\n") + unit));
    ASSERT_EQ(r.status, -1) << r.diag;
    EXPECT_EQ(Local_ST[5].ST_linenum, 42);
    EXPECT_EQ(Local_ST[5].ST_type, Be_Type_Tbl[3]);
    r = irt::read_all_units(irt::fixture(unit));
    ASSERT_EQ(r.status, -1) << r.diag;
    EXPECT_EQ(Local_ST[5].ST_linenum, 0);
    EXPECT_EQ(Local_ST[5].ST_type, Be_Type_Tbl[3]);
}

}  // namespace

namespace {

// A loop unit whose TN i is written by INIT and INC, x by the load LD of gv and by ADD, y by
// YLD (a load whose tree names the routine f, no variable) and by the copy YC, z once by Z, and
// w by the instruction W that the two blocks both hold.
std::string defs_unit(const std::string &tn_lines) {
    return "sym f class=func sclass=defined type=I4\n"
           "sym gv class=var sclass=extern type=I4 more=0x400000\n"
           "unit f stack=8\n"
           "  tn sp dedicated=Sp_TN\n"
           "  tn ra dedicated=Rp_TN\n"
           "  formal n type=I4 parm=1\n"
           "  lit a_g str=\"gv\"\n"
           "  lit k0 value=0\n"
           "  lit k1 value=1\n"
           "  tn g\n" + tn_lines +
           "  block B1 entry=f lines=1..1 goto=B2\n"
           "    ins g = OP_COPY a_g line=1\n"
           "    ins i = OP_ILDLIT k0 name=INIT line=1\n"
           "    ins x = OP_LOAD g k0 tree=(TK_ID gv) unique name=LD line=1\n"
           "    ins y = OP_LOAD g k0 tree=(TK_ID f) unique name=YLD line=1\n"
           "    ins z = OP_IADD n k1 name=Z line=1\n"
           "    ins w = OP_IADD n k0 name=W line=1\n"
           "  block B2 lines=2..2 logif=B2..B3 cond=4 a=i b=n\n"
           "    ins x = OP_IADD x i name=ADD line=2\n"
           "    ins y = OP_COPY x name=YC line=2\n"
           "    ins i = OP_IADD i k1 name=INC line=2\n"
           "    cell W line=2\n"
           "  block B3 lines=3..3 return=x\n";
}

}  // namespace

// A TN that several instructions write keeps its defining instruction only as a home copy (its
// definition loads the variable its tree names); the reader drops any other, whichever writer
// the file names. The writer names none for such a TN unless it is a home copy.
TEST(UnitFixture, DefiningInstructionsOfTnsWrittenMoreThanOnce) {
    struct Row {
        const char *tns;   // the tn lines of i, x, y, z and w
        const char *name;  // the TN looked at
        int32_t def_op;    // the opcode of its defining instruction after reading, 0 for none
    };
    const char *plain = "  tn i\n  tn x\n  tn y\n  tn z\n  tn w\n";
    // One row per line.
    const Row rows[] = {
        {"  tn i def=INC\n  tn x\n  tn y\n  tn z\n  tn w\n", "i", 0},
        {"  tn i def=INIT\n  tn x\n  tn y\n  tn z\n  tn w\n", "i", 0},
        {plain, "i", 0},
        {"  tn i\n  tn x def=LD\n  tn y\n  tn z\n  tn w\n", "x", OP_LOAD},
        {plain, "x", OP_LOAD},
        {"  tn i\n  tn x def=ADD\n  tn y\n  tn z\n  tn w\n", "x", 0},
        {"  tn i\n  tn x\n  tn y def=YLD\n  tn z\n  tn w\n", "y", 0},
        {plain, "y", 0},
        {plain, "z", OP_IADD},
        {plain, "w", OP_IADD},
    };
    for (const Row &r : rows) {
        irt::SoftFloat soft;
        irw::Output out = irw::build(defs_unit(r.tns));
        ASSERT_TRUE(out.ok) << out.message;
        UnitRead u = irt::read_all_units(out.bytes);
        ASSERT_EQ(u.status, -1) << u.diag;
        TN *tn = TN_Table[out.units[0].tns.at(r.name)];
        EXPECT_EQ(tn->TN_def ? tn->TN_def->INS_opcode : 0, r.def_op) << r.name << " with\n" << r.tns;
    }
}

// The reader's trace counts them per unit.
TEST(UnitFixture, TheReaderTraceCountsTnsWrittenMoreThanOnce) {
    vxtest::TempDir dir;
    std::string b = write_b(dir, "t.B", defs_unit("  tn i def=INC\n  tn x\n  tn y def=YLD\n  tn z\n  tn w\n"));
    vxtest::RunResult r = vxtest::run({irt::bin("vxcgen"), b, "-s", dir.file("t.s"), "-tt7,0x10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("TNs written more than once with a defining instruction: 3 (home copies kept: 1)\n"),
              std::string::npos);
}

namespace {

// What alias information needs of a fixture: a member named by its id in a TO_MOS tree, a union,
// a volatile type, an address-taken local, a callee's flag bits, and the call form's options: the
// call's tree on its OP_INITCALL (inittree) and an address argument, whose push result is an ARG
// TN with an XTN of its own and whose tree is the argument's TO_ADDR. Without the options the
// form is as before: no tree on the OP_INITCALL, DUMMY push results without XTNs.
TEST(UnitFixture, CallFormOptionsAndTheTypesOfAliasFixtures) {
    const char *fixture =
        "sym f class=func sclass=defined type=I4\n"
        "sym poke class=func sclass=extern type=I4 flags=0x800 more=0x400020\n"
        "type S kind=struct fetype=40 size=8 align=4\n"
        "  field field name=\"a\" ofst=0 type=I4 id=S.a\n"
        "  field field name=\"b\" ofst=4 type=I4 id=S.b\n"
        "type U kind=struct fetype=41 size=4 align=4\n"
        "  field field name=\"i\" ofst=0 type=I4 id=U.i\n"
        "  field bitfield name=\"h\" ofst=0 type=U4 width=5 pos=3 id=U.h\n"
        "qual VI of=I4 volatile\n"
        "sym g class=var sclass=extern type=S more=0x400000\n"
        "sym vg class=var sclass=extern type=VI more=0x400000\n"
        "unit f stack=16\n"
        "  tn sp dedicated=Sp_TN\n"
        "  tn ra dedicated=Rp_TN\n"
        "  local x type=I4 base=stack ofst=8 flags=0x80\n"
        "  local u type=U base=stack ofst=12\n"
        "  lit k8 value=8\n"
        "  lit k0 value=0\n"
        "  lit ag str=\"g\"\n"
        "  tn ax\n"
        "  tn pg\n"
        "  tn v flags=0x8 xtn=2 match=v\n"
        "  tn r\n"
        "  tn r2\n"
        "  block B1 entry=f lines=1..4 flags=0x20 return=r\n"
        "    ins ax = OP_IADD sp k8 line=1\n"
        "    call r = poke(ax=&x, 7) line=2 inittree\n"
        "    call r2 = poke(ax=(TO_ADDR (TO_MOS (TK_ID u) (TO_FLD U.h))), ax) line=3\n"
        "    ins pg = OP_COPY ag line=4\n"
        "    ins v = OP_LOAD pg k0 unique tree=(TO_MOS (TK_ID g) (TO_FLD S.b)) line=4\n";
    irt::SoftFloat soft;
    irw::Output out = irw::build(fixture);
    ASSERT_TRUE(out.ok) << out.line << ": " << out.message;
    UnitRead r = irt::read_all_units(out.bytes);
    ASSERT_EQ(r.status, -1) << r.diag;
    std::vector<INS *> ins;
    for (INSCH *c = PU_Blocks[1].BB_firstINSCH; c; c = c->INSCH_next) ins.push_back(c->INSCH_ins);
    ASSERT_EQ(ins.size(), 11u);
    // The first call: its tree on the OP_INITCALL names the callee; the address argument's push.
    INS *init = ins[1], *push_x = ins[2], *push_7 = ins[3], *call = ins[4];
    ASSERT_EQ(init->INS_opcode, OP_INITCALL);
    ASSERT_NE(init->INS_AST, nullptr);
    EXPECT_EQ(init->INS_AST->ND_op, TO_CALL);
    ASSERT_EQ(ND_Kid(init->INS_AST, 0)->ND_op, TK_ID);
    const ST *poke = static_cast<const ST *>(ND_Kid(init->INS_AST, 0)->ND_val);
    EXPECT_STREQ(poke->ST_name, "poke");
    EXPECT_TRUE(poke->ST_flags & (1u << 11));
    EXPECT_TRUE(poke->ST_moreflags & (1u << 5));
    EXPECT_EQ(ND_Kid_Count(init->INS_AST), 3);
    EXPECT_EQ(call->INS_opcode, OP_CALL);
    EXPECT_EQ(call->INS_AST->ND_op, TO_CALL);
    EXPECT_EQ(push_x->INS_opnd[0], TN_Table[out.units[0].tns.at("ax")]);
    TN *arg = push_x->INS_TN;
    EXPECT_EQ(arg->TN_flags & (TN_ARG | TN_DUMMY | TN_HAS_XTN), TN_ARG | TN_DUMMY | TN_HAS_XTN);
    ASSERT_NE(arg->TN_xtn, nullptr);
    EXPECT_EQ(arg->TN_xtn->XTN_flags, XTN_ARG);
    EXPECT_EQ(arg->TN_xtn->XTN_match, nullptr);
    ASSERT_NE(push_x->INS_AST, nullptr);
    EXPECT_EQ(push_x->INS_AST->ND_op, TO_ADDR);
    EXPECT_EQ(ND_Kid(push_x->INS_AST, 0)->ND_op, TK_ID);
    EXPECT_EQ(ND_Kid(push_x->INS_AST, 0)->ND_val, &Local_ST[5]);
    EXPECT_TRUE(Local_ST[5].ST_flags & 0x80);
    // A value argument keeps the plain push.
    EXPECT_EQ(push_7->INS_AST, nullptr);
    EXPECT_EQ(push_7->INS_TN->TN_flags & (TN_ARG | TN_DUMMY | TN_HAS_XTN), TN_DUMMY);

    // The second call: no inittree, an address argument given by its tree (a bit-field of a
    // union), then the same TN as a value.
    INS *init2 = ins[5], *push_h = ins[6], *push_v = ins[7];
    ASSERT_EQ(init2->INS_opcode, OP_INITCALL);
    EXPECT_EQ(init2->INS_AST, nullptr);
    EXPECT_EQ(init2->INS_TN->TN_flags & (TN_HAS_XTN | TN_DUMMY), TN_DUMMY);
    ASSERT_NE(push_h->INS_AST, nullptr);
    const ND *mos = ND_Kid(push_h->INS_AST, 0);
    ASSERT_EQ(mos->ND_op, TO_MOS);
    const FLD *h = static_cast<const FLD *>(ND_Kid(mos, 1)->ND_val);
    EXPECT_EQ(FLD_Kind(h), FLD_BITFIELD);
    EXPECT_EQ(FLD_Width(h), 5);
    EXPECT_EQ(FLD_Bitpos(h), 3);
    EXPECT_EQ(Local_ST[6].ST_type->TY_fetype, FETYPE_UNION);
    EXPECT_TRUE(push_h->INS_TN->TN_flags & TN_ARG);
    EXPECT_NE(push_h->INS_TN->TN_xtn, arg->TN_xtn);
    EXPECT_FALSE(push_v->INS_TN->TN_flags & TN_ARG);

    // The load's tree names member b of S by its id; the volatile type.
    const ND *load_tree = ins[10]->INS_AST;
    ASSERT_EQ(load_tree->ND_op, TO_MOS);
    const FLD *b = static_cast<const FLD *>(ND_Kid(load_tree, 1)->ND_val);
    EXPECT_STREQ(b->FLD_name, "b");
    EXPECT_EQ(b->FLD_ofst, 4);
    EXPECT_EQ(Volatile_Type_Seen, 1);
}

// Address arguments the form cannot write stop the fixture with the line at fault.
TEST(UnitFixture, CallFormRefusesBadAddressArguments) {
    std::string head = "sym f class=func sclass=defined type=I4\nsym poke class=func sclass=extern type=I4\n"
                       "unit f stack=8\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  tn a\n  tn d size=8\n"
                       "  block B1 entry=f lines=1..1 return=0\n";
    for (const char *line : {"    call poke(a=&) line=1\n", "    call poke(=&x) line=1\n", "    call poke(d=&x) line=1\n",
                             "    call poke(a=(TO_ADDR (TK_ID x)) junk) line=1\n", "    call poke(a) line=1 tree\n"}) {
        irw::Output out = irw::build(head + line);
        EXPECT_FALSE(out.ok) << line;
        EXPECT_EQ(out.line, 9) << line << out.message;
    }
}

}  // namespace
