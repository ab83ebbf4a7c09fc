// The floating expansion: absolute values as a case table in both register files; inside a
// unit read by vxcgen (stopped at global register allocation, its frame laid out) the conversion
// temporary's templates in both byte orders with their overlap information, the large-offset
// mark at the border of the displacement field, the block's constant cache; the floating
// fixtures assembled by GNU as.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_float.h"
#include "codegen/expand/ppc_expand_float_temp.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/unit/bb.h"
#include "core/support/bitvec.h"
#include "core/run/controls.h"
#include "core/ir/frame_slots.h"
#include "core/unit/ins.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/run/run.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "tests/codegen/expand/expand_fixtures_run.h"
#include "tests/codegen/expand/expand_ppc_cases.h"
#include "tests/codegen/joined_lines.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// ---- absolute values -------------------------------------------------------------------------

INS *one(int32_t opcode, TN *result, TN *x) {
    INS *i = Gen_INS(1);
    i->INS_opcode = int16_t(opcode);
    i->INS_nopnds = 1;
    i->INS_opnd[0] = x;
    i->INS_TN = result;
    // Row hands this TN to Describe after the case has run; the wanted lines below call it R.
    special::Last_Result = result;
    return i;
}

// Operands in floating registers need a single MOP_fabs. In general registers the sign is cleared
// by a rotate of 0 with the mask from bit 1 to bit 31, counted from the left: 0xBF800000 becomes
// 0x3F800000. A soft double changes its high word alone; the low word is copied by an OR with 0
// and the two are joined again. The builders are lambdas because their operands come from the Env,
// which exists only when the case runs.
const std::vector<special::Case> &Abs_Cases() {
    static const std::vector<special::Case> cases = {
        {"fabs_double", [](special::Env &e) { return one(OP_FABSDD, Gen_TN(8, 1), e.f); }, {"MOP_fabs R = f"}},
        {"fabs_single", [](special::Env &e) { return one(OP_FABSSS, Gen_TN(4, 1), e.fs); }, {"MOP_fabs R = fs"}},
        {"soft_single_clears_the_sign_bit", [](special::Env &e) { return one(OP_FABSSS, Gen_TN(4, 1), e.x); },
         {"MOP_rlinm R = x, 0, 1, 31"}, 1, 0},
        {"soft_double_clears_the_high_word_sign_bit",
         [](special::Env &e) { return one(OP_FABSDD, Gen_TN(8, 1), e.p); },
         {"MOP_oril t1 = pL, 0", "MOP_rlinm t2 = pH, 0, 1, 31", "MOP_gprcombine R = t2, t1"}, 1, 0},
        {"soft_double_little_endian_is_the_same_by_words",
         [](special::Env &e) { return one(OP_FABSDD, Gen_TN(8, 1), e.p); },
         {"MOP_oril t1 = pL, 0", "MOP_rlinm t2 = pH, 0, 1, 31", "MOP_gprcombine R = t2, t1"}, 0, 0},
    };
    return cases;
}

struct expand_float_abs : ::testing::TestWithParam<special::Case> {};

TEST_P(expand_float_abs, Row) {
    const special::Case &c = GetParam();
    special::Scope s;
    // Run has to come before Last_Result is read, as the case's builder sets it. The scope s owns
    // the environment and must last until Describe has made text of the list.
    CGINS *first = special::Run(c, s);
    std::vector<std::string> got = special::Describe(first, s.env, special::Last_Result);
    EXPECT_EQ(got, c.want) << "got:\n" << joined(got) << "want:\n" << joined(c.want);
}

// The case name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, expand_float_abs, ::testing::ValuesIn(Abs_Cases()),
                         [](const ::testing::TestParamInfo<special::Case> &i) { return std::string(i.param.name); });

// ---- inside a unit -------------------------------------------------------------------------------

struct Float_Unit_Reached {};
// The callback of the in_unit call in progress. It points at that call's parameter and is null
// outside it.
std::function<void()> *Inspect = nullptr;

// Unlike the observer of the fixture runs, this one does not start code generation: the callback
// sees the unit as allocation left it. A failed ASSERT returns from the callback alone, so the
// throw still follows and in_unit still reports the unit as reached.
void observe() {
    GRA_Observer = nullptr;
    (*Inspect)();
    throw Float_Unit_Reached{};
}

// Runs vxcgen on the fixture up to the first unit's global register allocation and calls
// inspect there; false when the run ended before.
bool in_unit(const std::string &fixture, const std::vector<std::string> &extra, std::function<void()> inspect,
             std::string *err) {
    vxtest::TempDir dir;
    std::vector<std::string> words = Fixture_Vxcgen_Words(fixture, dir, extra, err);
    // The fixture was bad, and err already holds the reason.
    if (words.empty()) return false;
    bool seen = false;
    {
        InProcess ip;
        CaptureFd out(1), e(2);
        Inspect = &inspect;
        GRA_Observer = observe;
        Argv argv(words);
        try {
            // Returning normally or leaving by VxExit both mean that the unit was not reached, so
            // seen stays false. Just the observer's own throw sets it.
            Vxcgen_Main(argv.argc(), argv.argv());
        } catch (const Float_Unit_Reached &) {
            seen = true;
        } catch (const VxExit &) {
        }
        // A run that ended early never entered observe, so the observer is still installed here
        // and would call a callback that no longer exists.
        GRA_Observer = nullptr;
        Inspect = nullptr;
        *err += e.text();
    }
    return seen;
}

// A function whose one instruction turns an I4 argument into an 8-byte float. The tests need it
// mainly for a unit with a stack pointer and a frame; they call the functions under test
// themselves.
const char *const One_Conversion = R"(file "t.c"
sym f class=func sclass=defined type=R8
unit f stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  tn d size=8 float
  block B1 entry=f lines=1..1 return=d
    ins d = OP_FLOATDS a line=1
)";

int32_t disp(const CGINS *cg, int32_t k) { return cg->CGINS_ins->INS_opnd[k]->TN_litvalue; }
TN *result(const CGINS *cg) { return cg->CGINS_ins->INS_TN; }
// The extension counts only when the TN's flag says it has one, so both are tested; null means
// that no overlap is recorded.
const BV *overlap(const TN *t) {
    return (t->TN_flags & TN_HAS_XTN) && t->TN_xtn ? t->TN_xtn->XTN_ref : nullptr;
}

// Takes the three settings when made and puts them back when destroyed, so they are restored even
// when a failed ASSERT leaves the callback early.
struct Units {
    int32_t simple, no_sched, sched;
    Units() : simple(Simple_Allocator_Chosen), no_sched(Simple_No_Sched), sched(Ctrl_Int(CTRL_sched)) {}
    ~Units() {
        Simple_Allocator_Chosen = simple;
        Simple_No_Sched = no_sched;
        Set_Control_Value(CTRL_sched, sched);
    }
};

TEST(expand_float_temp, TemplatesAddressTheWordsInEachByteOrder) {
    // The byte order is a command word, so each order needs a vxcgen run of its own.
    for (bool little : {false, true}) {
        std::string err;
        bool seen = in_unit(One_Conversion, little ? std::vector<std::string>{"-Xendian=little"} : std::vector<std::string>{},
                            [&] {
                                // The reset makes the next offset call place the temporary and set
                                // up its templates anew. The templates are therefore read after
                                // that call.
                                Reset_Conversion_Temp();
                                int32_t o = Conversion_Temp_Offset();
                                // The high word comes first in big-endian order and second in
                                // little-endian order. With o = 64, hi and lo are 64 and 68 in the
                                // first, 68 and 64 in the second. The doubleword starts at o in
                                // both.
                                int32_t hi = little ? o + 4 : o, lo = little ? o : o + 4;
                                struct Want {
                                    // disp_opnd is the index of the displacement: 1 in a load,
                                    // whose operands start with the base, and 2 in a store, which
                                    // has the stored value in front.
                                    int32_t k, opcode, size, disp_opnd, disp;
                                } wants[] = {
                                    {CONV_LOAD_DOUBLE, MOP_lfd, 8, 1, o},   {CONV_LOAD_LOW, MOP_l, 4, 1, lo},
                                    {CONV_LOAD_HIGH, MOP_l, 4, 1, hi},      {CONV_STORE_DOUBLE, MOP_stfd, 8, 2, o},
                                    {CONV_STORE_LOW, MOP_st, 4, 2, lo},     {CONV_STORE_HIGH, MOP_st, 4, 2, hi},
                                };
                                for (const Want &w : wants) {
                                    const CGINS *t = Conversion_Template(w.k);
                                    ASSERT_NE(t, nullptr) << w.k;
                                    EXPECT_EQ(t->CGINS_ins->INS_opcode, w.opcode) << w.k;
                                    // The base stands directly before the displacement, in loads
                                    // and stores alike.
                                    EXPECT_EQ(t->CGINS_ins->INS_opnd[w.disp_opnd - 1], Sp_TN) << w.k;
                                    EXPECT_EQ(disp(t, w.disp_opnd), w.disp) << "template " << w.k << " little " << little;
                                    EXPECT_EQ(result(t)->TN_size, w.size) << w.k;
                                    uint32_t flags = result(t)->TN_flags;
                                    // This split relies on the numbering of the templates, with
                                    // the stores after the loads.
                                    if (w.k >= CONV_STORE_DOUBLE)
                                        EXPECT_EQ(flags & (TN_DUMMY | TN_STORE), TN_DUMMY | TN_STORE) << w.k;
                                    else
                                        EXPECT_TRUE(flags & TN_LOAD) << w.k;
                                }
                                // The stores write the loads' TNs: a copy replaces them by its own value.
                                EXPECT_EQ(Conversion_Template(CONV_STORE_DOUBLE)->CGINS_ins->INS_opnd[0],
                                          result(Conversion_Template(CONV_LOAD_DOUBLE)));
                                EXPECT_EQ(Conversion_Template(CONV_STORE_HIGH)->CGINS_ins->INS_opnd[0],
                                          result(Conversion_Template(CONV_LOAD_HIGH)));
                            },
                            &err);
        EXPECT_TRUE(seen) << err;
    }
}

TEST(expand_float_temp, OverlapTellsTheDoublewordFromEachWord) {
    std::string err;
    bool seen = in_unit(One_Conversion, {},
                        [&] {
                            Units keep;
                            // With these two settings at 0 the templates are expected to carry
                            // overlap information; the end of the test changes them.
                            Simple_Allocator_Chosen = 0;
                            Simple_No_Sched = 0;
                            Reset_Conversion_Temp();
                            Conversion_Temp_Offset();
                            TN *d = result(Conversion_Template(CONV_LOAD_DOUBLE));
                            TN *lo = result(Conversion_Template(CONV_LOAD_LOW));
                            TN *hi = result(Conversion_Template(CONV_LOAD_HIGH));
                            // The doubleword covers both words, so it overlaps all three loads. A
                            // word overlaps itself and the doubleword but not the other word:
                            // bytes 0 to 3 and 4 to 7 of the temporary have nothing in common.
                            struct Want {
                                const TN *load;
                                bool d, lo, hi;
                            } wants[] = {{d, true, true, true}, {lo, true, true, false}, {hi, true, false, true}};
                            for (const Want &w : wants) {
                                const BV *bv = overlap(w.load);
                                ASSERT_NE(bv, nullptr) << "TN" << w.load->TN_number;
                                // The vector is indexed by TN number, and each TN's vector holds
                                // its own bit too.
                                EXPECT_EQ(BV_Bit(bv, d->TN_number), w.d) << "TN" << w.load->TN_number;
                                EXPECT_EQ(BV_Bit(bv, lo->TN_number), w.lo) << "TN" << w.load->TN_number;
                                EXPECT_EQ(BV_Bit(bv, hi->TN_number), w.hi) << "TN" << w.load->TN_number;
                            }
                            // Each store's DUMMY result shares the extension of the load of its memory.
                            EXPECT_EQ(result(Conversion_Template(CONV_STORE_DOUBLE))->TN_xtn, d->TN_xtn);
                            EXPECT_EQ(result(Conversion_Template(CONV_STORE_LOW))->TN_xtn, lo->TN_xtn);
                            EXPECT_EQ(result(Conversion_Template(CONV_STORE_HIGH))->TN_xtn, hi->TN_xtn);
                            // Sharing the pointer is not enough: an extension is read only where
                            // the flag is set, so the store's result must carry the flag as well.
                            EXPECT_TRUE(result(Conversion_Template(CONV_STORE_HIGH))->TN_flags & TN_HAS_XTN);

                            // The simple allocator with scheduling off keeps the order: no extensions.
                            Simple_Allocator_Chosen = 1;
                            Simple_No_Sched = 1;
                            Set_Control_Value(CTRL_sched, 0);
                            // Templates made under the earlier settings keep their extensions, so
                            // they have to be set up again before the new settings show.
                            Reset_Conversion_Temp();
                            Conversion_Temp_Offset();
                            for (int32_t k = CONV_LOAD_DOUBLE; k <= CONV_STORE_HIGH; k++)
                                EXPECT_FALSE(result(Conversion_Template(k))->TN_flags & TN_HAS_XTN) << k;
                            // The same allocator with scheduling on still asks.
                            Set_Control_Value(CTRL_sched, 1);
                            Reset_Conversion_Temp();
                            Conversion_Temp_Offset();
                            // Scheduling is the one setting changed since the last check, so it
                            // alone brings the overlap information back.
                            EXPECT_NE(overlap(result(Conversion_Template(CONV_LOAD_DOUBLE))), nullptr);
                        },
                        &err);
    EXPECT_TRUE(seen) << err;
}

// The temporary's slot comes next in the temporaries' segment: its counter places it.
TEST(expand_float_temp, LargeOffsetsPendingAtTheBorderOfTheField) {
    // The slot is aligned to 8, and a signed 16-bit displacement ends at 32767. Counter 32760 is
    // already a multiple of 8 and still fits. Counter 32761 is rounded up to 32768, one past the
    // limit, and sets the mark.
    struct Row {
        int32_t counter, offset, pending;
    } rows[] = {{32752, 32752, 0}, {32760, 32760, 0}, {32761, 32768, 1}, {100000, 100000, 1}};
    for (const Row &row : rows) {
        std::string err;
        bool seen = in_unit(One_Conversion, {},
                            [&] {
                                int32_t *counter = Seg_Counter(5);
                                ASSERT_NE(counter, nullptr);
                                // Cleared so that the offset follows from the counter alone.
                                Reserved_Spill_Space = 0;
                                *counter = row.counter;
                                // Starts from 0, so that a 1 found below can come only from the
                                // call under test.
                                Large_Offsets_Pending = 0;
                                Reset_Conversion_Temp();
                                EXPECT_EQ(Conversion_Temp_Offset(), row.offset);
                                EXPECT_EQ(Large_Offsets_Pending, row.pending) << "counter " << row.counter;
                            },
                            &err);
        EXPECT_TRUE(seen) << err;
    }
}

// Within a block one TN per constant, whichever slot asks; a new block builds it again.
TEST(expand_float_temp, BlockCacheOfConstants) {
    std::string err;
    bool seen = in_unit(One_Conversion, {},
                        [&] {
                            // Gives the expander an open block to add instructions to, since
                            // building a constant emits code.
                            CGP_BB_Setup(First_BB, 1);
                            CG_Expand_Setup(First_BB, 0);
                            // Counts the instructions expanded so far, which shows whether a
                            // request built its constant or found it in the cache.
                            auto count = [] {
                                int32_t n = 0;
                                for (CGINS *c = Expand_Head; c; c = c->CGINS_next) n++;
                                return n;
                            };
                            TN *a = Double_Constant_TN(VALUE_SLOT_SIGNED, 4503601774854144.0);
                            int32_t made = count();
                            EXPECT_GT(made, 0);
                            EXPECT_TRUE(a->TN_flags & TN_FLOAT);
                            EXPECT_EQ(a->TN_size, 8);
                            EXPECT_NE(a->TN_def, nullptr);
                            EXPECT_EQ(Double_Constant_TN(VALUE_SLOT_SIGNED, 4503601774854144.0), a);
                            // Another slot asking for the same value gets the same TN, so the
                            // lookup goes by the value and not by the slot.
                            EXPECT_EQ(Double_Constant_TN(VALUE_SLOT_ZERO, 4503601774854144.0), a);
                            EXPECT_EQ(count(), made);
                            TN *b = Double_Constant_TN(VALUE_SLOT_UNSIGNED, 4503599627370496.0);
                            EXPECT_NE(b, a);
                            // A different value is built separately and takes as many instructions
                            // as the first did.
                            EXPECT_EQ(count(), 2 * made);
                            // The setup makes the cache forget its constants even though the block
                            // is the same one.
                            CGP_BB_Setup(First_BB, 1);
                            TN *c = Double_Constant_TN(VALUE_SLOT_SIGNED, 4503601774854144.0);
                            EXPECT_NE(c, a);
                            // The setup leaves the instruction list in place, so the rebuilt
                            // constant adds a third group to the two already there.
                            EXPECT_EQ(count(), 3 * made);
                        },
                        &err);
    EXPECT_TRUE(seen) << err;
}

// ---- the fixtures through GNU as ---------------------------------------------------------------

class expand_float_gas : public ::testing::TestWithParam<const char *> {};

TEST_P(expand_float_gas, EveryBlockAssemblesWithoutAMessage) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    ExpansionRun run = Run_Fixture_Expansion(Expand_Fixture_Text(GetParam()));
    // Without this, a run that ended early would have no blocks, and the checks below would pass
    // on empty source.
    ASSERT_TRUE(run.expanded) << run.status << "\n" << run.err;
    std::vector<std::string> where;
    std::string src = Gas_Source(run.blocks, &where);
    // The assembler's warnings count as failures too, since the whole message text has to be
    // empty. The source is printed with a failure so that the line numbers in the messages can be
    // looked up.
    EXPECT_EQ(Gas_Messages(src), "") << src;
    // Assembling cannot reveal a register of the wrong class, so the records' own check is read
    // for each instruction as well.
    for (const RecordedBlock &b : run.blocks)
        for (const RecordedInsn &i : b.insns) EXPECT_EQ(i.class_error, "") << "BB:" << b.num << " " << i.out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, expand_float_gas, ::testing::Values("float.ir", "float_sf.ir", "float_big.ir"),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             // A test name cannot contain a dot, so the extension is cut off:
                             // float_sf.ir gives float_sf.
                             std::string n = p.param;
                             return n.substr(0, n.find('.'));
                         });

}  // namespace
