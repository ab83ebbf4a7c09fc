// The internal errors of the target-constant module: each stop names its case in the text that
// the assertion report prints, ends with status 1049 (1020 for the quad stubs), and no reader
// indexes a table with a type code that is out of range.
#include <cstring>

#include "core/md/opcodes.h"
#include "core/tcon/tcon_settings.h"
#include "core/run/flags.h"
#include "tests/core/tcon_test_util.h"

using namespace tcontest;

namespace {

// Puts the type code into the record unchecked, so codes that name no type, such as 99 or -3,
// reach the reader under test. Only the first word can be chosen, and it defaults to 1 so that the
// value is not zero.
TCON Of_Type(int32_t type, uint32_t w0 = 1) {
    TCON c = {type, 0, {w0, 0, 0, 0}};
    return c;
}

// One expected stop. fn is run twice by Check_Stops, so it must be repeatable. what is a bare
// pointer and has to outlive the vector, while text owns its characters because many cases build
// it by concatenation.
struct STOP_CASE {
    const char *what;
    std::function<void()> fn;
    std::string text;
    int status;
};

// Runs each case twice: the first run gives the exit status and the second the report text. A
// failed case is reported by its what and the loop goes on, so one run shows every bad case.
void Check_Stops(const std::vector<STOP_CASE> &cases) {
    for (const STOP_CASE &k : cases) {
        STOP quiet = Run_Until_Stop(k.fn, false);
        EXPECT_TRUE(quiet.stopped) << k.what;
        EXPECT_EQ(quiet.status, k.status) << k.what << ": " << quiet.text;
        STOP shown = Run_Until_Stop(k.fn, true);
        EXPECT_TRUE(shown.stopped) << k.what;
        // The wanted text may sit anywhere in the report, so a case gives only the part that
        // identifies it and not what the report prints around it.
        EXPECT_NE(shown.text.find(k.text), std::string::npos)
            << k.what << ": wanted \"" << k.text << "\" in: " << shown.text;
    }
}

// Throws away the result and the folded flag, because the callers here expect Targ_Op to stop
// before it returns. The second operand is always an I4 zero, so a case can vary only the operator
// and the first operand.
void Op(int32_t op, TCON a = Tcon_I4_Zero) {
    TCON r;
    int32_t folded;
    Targ_Op(&r, op, a, Tcon_I4_Zero, &folded);
}

class tcon_errors : public TconTest {};

}  // namespace

TEST_F(tcon_errors, TargOpOutsideItsTables) {
    std::vector<STOP_CASE> cases;
    // A range-for over a braced list must deduce a single element type. The casts make it int32_t
    // whatever type each name was declared with.
    for (int32_t op : {int32_t(OP_FADDSSD), int32_t(OP_FADDQQQ), int32_t(OP_FCMPSS), int32_t(OP_FCMPDD),
                       int32_t(OP_MOV_ILT), int32_t(OP_FMOV_FLTSS), int32_t(OP_RECIPSS), int32_t(OP_RSQRTDD),
                       int32_t(OP_FMPY_ADDDDD), int32_t(OP_ROTATE), int32_t(TO_CALL), int32_t(OP_LOAD)}) {
        // op is captured by value because the lambda runs later, inside Check_Stops, when the loop
        // variable is gone.
        cases.push_back({Op_Name(op), [op] { Op(op); }, std::string("Targ_Op can not handle ") + Op_Name(op), 1049});
    }
    Check_Stops(cases);
}

TEST_F(tcon_errors, IntConversionsAreNotFoldable) {
    std::vector<STOP_CASE> cases;
    // All ten operators share one fixed message that does not name the operator, so only what
    // tells a failing case apart. The operand is a real 1.5 and not the I4 zero that Op would
    // supply.
    for (int32_t op : {OP_INTSS, OP_INTSD, OP_INTUSS, OP_INTUSD, OP_INTDS, OP_INTDD, OP_INTDQ, OP_INTUDS, OP_INTUDD,
                       OP_INTUDQ})
        cases.push_back({Op_Name(op), [op] { Op(op, Tcon_Of_Double(BETYPE_R8, 1.5)); },
                         "Cannot do INT[U]S(S|D) at compile time.", 1049});
    Check_Stops(cases);
}

TEST_F(tcon_errors, BadTypesOfEveryReader) {
    // The byte readers and writers below share this buffer by reference. That is sound because
    // Check_Stops runs every lambda before this function returns. Sixteen bytes hold the widest
    // image, the four words of an R16.
    uint8_t bytes[16] = {0};
    // Bad codes are spelled in three ways: 0 prints as BETYPE_BAD, 12 as FETYPE_BAD, and a code
    // with no name as its number, as in TYPE_99 or TYPE_-3. Several messages name a different
    // routine from the one called: Targ_To_Host64 reports as Targ_To_Host, and some R16 rows
    // report the failed conversion to or from R8. Targ_Is_Zero prints the raw code, so R16 shows
    // as 11. Fsm_Value is set inside its lambda so that it holds in both runs.
    Check_Stops({
        {"Host_To_Targ R4", [] { TCON r; Host_To_Targ(&r, BETYPE_R4, 1); }, "Bad type of const to Host_To_Targ: BETYPE_R4", 1049},
        {"Host_To_Targ_Float I4", [] { TCON r; Host_To_Targ_Float(&r, BETYPE_I4, 1); }, "Bad type of const to Host_To_Targ_Float: BETYPE_I4", 1049},
        {"Host_To_Targ_Float R16", [] { TCON r; Host_To_Targ_Float(&r, BETYPE_R16, 1); }, "Targ-Conv can not convert from BETYPE_R8 to BETYPE_R16", 1049},
        {"Targ_To_Host R4", [] { Targ_To_Host(Of_Type(BETYPE_R4)); }, "Bad type of const to Targ_To_Host: BETYPE_R4", 1049},
        {"Targ_To_Host I8", [] { Targ_To_Host(Of_Type(BETYPE_I8)); }, "Bad type of const to Targ_To_Host: BETYPE_I8", 1049},
        {"Targ_To_Host 0", [] { Targ_To_Host(Of_Type(0)); }, "Bad type of const to Targ_To_Host: BETYPE_BAD", 1049},
        {"Targ_To_Host 12", [] { Targ_To_Host(Of_Type(12)); }, "Bad type of const to Targ_To_Host: FETYPE_BAD", 1049},
        {"Targ_To_Host64 R8", [] { Targ_To_Host64(Of_Type(BETYPE_R8)); }, "Bad type of const to Targ_To_Host: BETYPE_R8", 1049},
        {"Targ_To_Host64 99", [] { Targ_To_Host64(Of_Type(99)); }, "Bad type of const to Targ_To_Host: TYPE_99", 1049},
        {"Targ_Print 0", [] { Targ_Print(nullptr, Of_Type(0)); }, "Bad type of const to Targ_Print: BETYPE_BAD", 1049},
        {"Targ_Print 12", [] { Targ_Print(nullptr, Of_Type(12)); }, "Bad type of const to Targ_Print: FETYPE_BAD", 1049},
        {"Targ_Print -3", [] { Targ_Print(nullptr, Of_Type(-3)); }, "Bad type of const to Targ_Print: TYPE_-3", 1049},
        {"Targ_Print R16", [] { Targ_Print(nullptr, Tcon_R16_Zero); }, "Targ-Conv can not convert from BETYPE_R16 to BETYPE_R8", 1049},
        {"Targ_Emit_Const 0", [] { Targ_Emit_Const(stdout, Of_Type(0), 1); }, "Targ_Emit_Const can not handle type BETYPE_BAD", 1049},
        {"Targ_Emit_Const 12", [] { Targ_Emit_Const(stdout, Of_Type(12), 1); }, "Targ_Emit_Const can not handle type FETYPE_BAD", 1049},
        {"Targ_Emit_Const R16 big-endian", [] { Targ_Emit_Const(stdout, Of_Type(BETYPE_R16), 1); }, "Dont know how to handle BETYPE_R16 in cross mode", 1049},
        {"Targ_Emit_Const R16 commented", [] { Fsm_Value = 1; Targ_Emit_Const(stdout, Tcon_R16_Zero, 1); }, "Targ-Conv can not convert from BETYPE_R16 to BETYPE_R8", 1049},
        {"Targ_Is_Zero R16", [] { Targ_Is_Zero(Tcon_R16_Zero); }, "Unk type(11) of TCON in Targ_Is_Zero", 1049},
        {"Targ_Is_Zero 0", [] { Targ_Is_Zero(Of_Type(0)); }, "Unk type(0) of TCON in Targ_Is_Zero", 1049},
        {"Targ_Is_Zero 12", [] { Targ_Is_Zero(Of_Type(12)); }, "Unk type(12) of TCON in Targ_Is_Zero", 1049},
        {"Targ_Is_Full_Number 0", [] { int32_t v; Targ_Is_Full_Number(Of_Type(0), &v); }, "Bad TCON to Targ_Is_Full_Number", 1049},
        {"Targ_Is_Full_Number64 12", [] { int64_t v; Targ_Is_Full_Number64(Of_Type(12), &v); }, "Bad TCON to Targ_Is_Full_Number", 1049},
        {"Tcon_To_Str 0", [&] { Tcon_To_Str(bytes, Of_Type(0)); }, "Bad type BETYPE_BAD in Tcon_To_Str", 1049},
        {"Tcon_To_Str 12", [&] { Tcon_To_Str(bytes, Of_Type(12)); }, "Bad type FETYPE_BAD in Tcon_To_Str", 1049},
        {"Tcon_To_Str R16", [&] { Tcon_To_Str(bytes, Tcon_R16_Zero); }, "Dont know how to handle BETYPE_R16 in cross mode", 1049},
        {"Str_To_Tcon R16", [&] { TCON r; Str_To_Tcon(&r, BETYPE_R16, bytes); }, "Cant handle quad in cross", 1049},
        {"Str_To_Tcon 12", [&] { TCON r; Str_To_Tcon(&r, 12, bytes); }, "Bad type FETYPE_BAD in Str_To_Tcon", 1049},
        {"Bit_Str_To_Tcon I8", [&] { TCON r; Bit_Str_To_Tcon(&r, BETYPE_I8, bytes); }, "Bad type BETYPE_I8 in Bit_Str_To_Tcon", 1049},
        {"Bit_Str_To_Tcon U8", [&] { TCON r; Bit_Str_To_Tcon(&r, BETYPE_U8, bytes); }, "Bad type BETYPE_U8 in Bit_Str_To_Tcon", 1049},
        {"Bit_Str_To_Tcon 0", [&] { TCON r; Bit_Str_To_Tcon(&r, 0, bytes); }, "Bad type BETYPE_BAD in Bit_Str_To_Tcon", 1049},
        {"Targ_Atoc U4", [] { TCON r; Targ_Atoc(&r, BETYPE_U4, "1"); }, "Targ_Atoc can not convert to type BETYPE_U4", 1049},
        {"Targ_Atoc R16", [] { TCON r; Targ_Atoc(&r, BETYPE_R16, "1"); }, "Targ_Atoc can not convert to type BETYPE_R16", 1049},
    });
}

// The R16 row and column of the conversion table: every cell is a refusal naming both types,
// except R16 to the 64-bit integers, which reaches the missing quad run-time routines.
TEST_F(tcon_errors, TargConvR16RowAndColumn) {
    std::vector<STOP_CASE> cases;
    // Relies on the codes from BETYPE_I1 to BETYPE_R8 being consecutive. R16 is left out because
    // converting it to itself does not stop; that case is checked at the end.
    for (int32_t t = BETYPE_I1; t <= BETYPE_R8; t++) {
        // Each t adds two cases, one in each direction. For BETYPE_I8 the conversion to R16 must
        // stop with 1049 and name both types, while the one from R16 must stop with 1020.
        cases.push_back({"to R16", [t] { TCON r; Targ_Conv(&r, BETYPE_R16, Of_Type(t)); },
                         std::string("Targ-Conv can not convert from ") + Type_Code_Name(t) + " to BETYPE_R16", 1049});
        if (t == BETYPE_I8 || t == BETYPE_U8) {
            cases.push_back({"R16 to a 64-bit integer", [t] { TCON r; Targ_Conv(&r, t, Tcon_R16_Zero); },
                             "quad ops not implemented", 1020});
        } else {
            cases.push_back({"from R16", [t] { TCON r; Targ_Conv(&r, t, Tcon_R16_Zero); },
                             std::string("Targ-Conv can not convert from BETYPE_R16 to ") + Type_Code_Name(t), 1049});
        }
    }
    // Code 0 is tried as the source and 12, one past R16, as the target, each paired with a valid
    // I4. The two table indexes are thus range-checked separately.
    cases.push_back({"from type 0", [] { TCON r; Targ_Conv(&r, BETYPE_I4, Of_Type(0)); },
                     "Targ-Conv can not convert from BETYPE_BAD to BETYPE_I4", 1049});
    cases.push_back({"to type 12", [] { TCON r; Targ_Conv(&r, 12, Of_Type(BETYPE_I4)); },
                     "Targ-Conv can not convert from BETYPE_I4 to FETYPE_BAD", 1049});
    Check_Stops(cases);
    TCON r;
    // The reserved field is 7 and the four words all differ, so a copy that dropped, swapped or
    // cleared any field would fail the byte comparison.
    TCON q = {BETYPE_R16, 7, {1, 2, 3, 4}};
    Targ_Conv(&r, BETYPE_R16, q);  // the same type: copied whole, no quad arithmetic needed
    EXPECT_EQ(memcmp(&r, &q, sizeof r), 0);
}

// The status as the shell sees it: 1049 & 0xFF and 1020 & 0xFF.
TEST_F(tcon_errors, StatusSeenByTheShell) {
    // An exit status keeps only its low eight bits: 1049 is 0x419 and arrives as 0x19, or 25, and
    // 1020 is 0x3FC and arrives as 0xFC, or 252. The statement runs in a child process, so the
    // stop does not end the test program.
    EXPECT_EXIT(Op(OP_FADDSSD), ::testing::ExitedWithCode(1049 & 0xFF), "tcon_arith");
    // The block is a macro argument. Its commas are harmless only because they stand inside the
    // call's parentheses; a declaration such as two names after one TCON would split the argument.
    EXPECT_EXIT({ TCON r; Targ_Conv(&r, BETYPE_I8, Tcon_R16_Zero); }, ::testing::ExitedWithCode(1020 & 0xFF),
                "quad ops not implemented");
}
