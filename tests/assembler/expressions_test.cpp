// The expression scanner, parser and evaluator on single expressions: the operator table row by
// row, precedence and association, radixes, character constants and escapes, the errors of
// the parser, the 49-item limit and the operand forms that stop at a parenthesis.
#include <gtest/gtest.h>

#include "asm_harness.h"
#include "assembler/expr/expressions.h"
#include "assembler/expr/reductions.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

namespace {

// The outcome of one eval() call. The value, items and flag describe the folded list only when
// code is 0; after an error they are filled with 0.
struct Result {
    int code;
    uint32_t value;
    int items;
    uint8_t flag;
    int warnings;
};

class Expr : public ::testing::Test {
protected:
    FILE *out = nullptr, *err = nullptr;
    void SetUp() override {
        harness_begin(out, err);
        create_predefined_sections();
        g_asm.pass = 1;
    }
    void TearDown() override { harness_end(out, err, 0); }

    // Parses the text and, only if that succeeds, evaluates it, so code is the message number of
    // whichever step failed first. List items count from 1, so a fully folded expression is read
    // from list[1].
    Result eval(const std::string &text) {
        // The ring is emptied before the parse as well as after the count, because a warning left
        // by an earlier step would be counted against this text.
        while (warn_ring_get()) {
        }
        g_line = text + "\n";
        g_cursor = 0;
        ExprList list;
        int code = parse_expr(list);
        if (code == 0) code = eval_expr(list);
        int warnings = warn_ring_count();
        while (warn_ring_get()) {
        }
        return Result{code, code == 0 ? list[1].value : 0, code == 0 ? item_count(list) : 0,
                      code == 0 ? list[1].flag : uint8_t(0), warnings};
    }
};

struct ValueCase {
    const char *text;
    uint32_t value;
};

// Rows that differ from C deserve care. "!!0+1" is 0 because "!!" takes the whole sum: !!(0+1).
// "6&3+1" is (6&3)+1 = 3 and "1+2<<1" is 1+(2<<1) = 5, so "&" and "<<" bind tighter than "+".
// "017" is decimal 17; octal needs "0o". Division is signed and drops the fraction (-7/2 gives
// -3), while "-1%3" gives 0, the remainder of 0xffffffff. Shift counts of 32 and -1 give 0, and
// '\xff is sign-extended.
TEST_F(Expr, OperatorsPrecedenceAndRadixes) {
    const ValueCase cases[] = {
        {"2+3*4", 14}, {"(2+3)*4", 20}, {"8-2-1", 5}, {"-2*3", 0xfffffffa}, {"!!0+1", 0},
        {"+5", 5}, {"~0", 0xffffffff}, {"6&3", 2}, {"6|3", 7}, {"6^3", 5}, {"6*7", 42},
        {"-7/2", 0xfffffffd}, {"7/-2", 0xfffffffd}, {"-1%3", 0}, {"7%3", 1},
        {"-8>>1", 0xfffffffc}, {"1<<4", 16}, {"1>>32", 0}, {"1<<-1", 0}, {"1<<31", 0x80000000},
        {"0x80000000>>31", 0xffffffff}, {"2==2", 1}, {"2!=2", 0}, {"-1>=0", 0}, {"-1>0", 0},
        {"-1<=0", 1}, {"-1<0", 1}, {"0x7fffffff>0x80000000", 1}, {"3&&0", 0}, {"3&&4", 1},
        {"0||0", 0}, {"0||9", 1}, {"!!5", 0}, {"!!0", 1}, {"1+2==3", 1}, {"1|2&&0", 0},
        {"1+2<<1", 5}, {"6&3+1", 3}, {"((((1))))", 1}, {"0x7fffffff+1", 0x80000000},
        {"0x80000000/-1", 0x80000000}, {"0x1e5", 485}, {"0X1F", 31}, {"0x", 0}, {"0b101", 5},
        {"0B11", 3}, {"0o17", 15}, {"017", 17}, {"4294967295", 0xffffffff}, {"'A", 65},
        {"'\\xff", 0xffffffff}, {"'\\101", 65}, {"'\\x041", 65}, {"'\\n", 10}, {"'\\t", 9},
        {"'\\'", 39}, {"'\\\\", 92}, {"' ", 32}, {"'A+1", 66}, {"HA(0x12348000)", 0x1235},
        {"HI(0x12348000)", 0x1234}, {"LO(0x12348000)", 0x8000}, {"ha (0x00017fff)", 1},
        {"Lo(-1)", 0xffff}, {"HA(0x8000)", 1}, {"!ALDATA", 1}, {"!LPAGE", 55}, {"!LWIDTH", 132},
        {"!LWRAP", 1}, {"!MAXDEPTH", 25}, {"!MDEPTH", 0}, {"!MEXP", 0}, {"!MCOUNT", 0},
    };
    for (const ValueCase &c : cases) {
        Result r = eval(c.text);
        EXPECT_EQ(r.code, 0) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.warnings, 0) << c.text;
    }
}

// The flag is set up to 65535, the largest value of 16 bits, and cleared from 65536 on. LO and HA
// yield a 16-bit half, so their results carry it although their operand does not fit.
TEST_F(Expr, ShortFlagOnSmallNumbersAndHalfOperators) {
    EXPECT_EQ(eval("65535").flag, 1);
    EXPECT_EQ(eval("65536").flag, 0);
    EXPECT_EQ(eval("LO(0x12348000)").flag, 1);
    EXPECT_EQ(eval("HA(0x12348000)").flag, 1);
}

// A number that is too long keeps its low 32 bits and still parses with code 0: 12345678901 - 2 *
// 4294967296 = 3755744309. The octal character '\400 is 256, which leaves 0 in a byte. The last
// check has two such numbers in one expression and expects a warning for each.
TEST_F(Expr, TruncationWarnsOncePerNumber) {
    const ValueCase cases[] = {
        {"12345678901", 3755744309u}, {"0x123456789", 0x23456789}, {"'\\400", 0},
        {"'\\x1234", 0x12},
    };
    for (const ValueCase &c : cases) {
        Result r = eval(c.text);
        EXPECT_EQ(r.code, 0) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.warnings, 1) << c.text;
    }
    EXPECT_EQ(eval("99999999999+99999999999").warnings, 2);
}

struct CodeCase {
    const char *text;
    int code;
    const char *arg;  // message argument, or null when none is checked
};

// The same character can be valid or not depending on what came before it: "e" starts an exponent
// in "1e5", is an error of its own when repeated in "1e5e3", and is unexpected straight after the
// point in "2.e". An undefined name alone gives 30, but next to a floating number the result is
// 100.
TEST_F(Expr, ErrorsOfScannerParserAndEvaluator) {
    const CodeCase cases[] = {
        {"", 1, nullptr},           {"=", 25, "'='"},        {"1=2", 25, "'='"},
        {"!", 25, "'!'"},           {"!FOO", 212, "FOO"},    {"1 2", 2, nullptr},
        {"*1", 5, nullptr},       {"1~", 5, nullptr},    {")", 4, nullptr},
        {"1)", 8, nullptr},       {"(1", 8, nullptr},    {"((1)(2))", 2, nullptr},
        {"1+", 10, nullptr},        {"\"s\"", 27, nullptr}, {"[1", 128, nullptr},
        {"1.5", 96, nullptr},       {"1e5", 96, nullptr},    {"1.5.2", 94, "'.'"},
        {"1e5e3", 94, "'e'"},       {"1e+5e-3", 94, "'e'"},  {"2.e", 25, "'e'"},
        {"12a", 25, "'a'"},         {"0b102", 25, "'2'"},    {"0o9", 25, "'9'"},
        {"7/0", 148, nullptr},      {"7%0", 148, nullptr},   {"'", 122, nullptr},
        {"nosuch", 30, "nosuch"},   {"ha", 30, "ha"},        {"nosuch+1.5", 100, nullptr},
        {"3b", 46, "3b"},           {"\"abc", 26, nullptr},  {"@", 25, "'@'"},
        {"'\\x", 122, nullptr},       {"SIZEOF(1)", 42, nullptr},
    };
    for (const CodeCase &c : cases) {
        Result r = eval(c.text);
        EXPECT_EQ(r.code, c.code) << c.text;
        // The argument is global scanner state that belongs to the latest eval(), so it has to be
        // compared before the next row runs.
        if (c.arg) {
            EXPECT_EQ(g_scan.msg_arg, c.arg) << c.text;
        }
    }
}

// A label's address is not a plain number, so each operator that cannot take one reports its own
// message number. Addition accepts one label but not two, hence 9 for "lab + lab".
TEST_F(Expr, ForbiddenOperandsOfLabelsGiveTheOperatorsMessage) {
    g_line = "lab\n";
    define_label("lab", false);
    bind_pending_labels();
    const CodeCase cases[] = {
        {"4 & lab", 35, nullptr}, {"lab | 1", 36, nullptr}, {"lab ^ 1", 14, nullptr},
        {"lab * 2", 23, nullptr}, {"lab / 2", 24, nullptr}, {"lab >> 1", 21, nullptr},
        {"lab << 1", 22, nullptr}, {"lab % 2", 108, nullptr}, {"lab && 1", 12, nullptr},
        {"lab || 1", 13, nullptr}, {"!!lab", 11, nullptr}, {"~lab", 29, nullptr},
        {"lab == 1", 15, nullptr}, {"lab != 1", 16, nullptr}, {"lab >= 1", 17, nullptr},
        {"lab > 1", 18, nullptr}, {"lab <= 1", 20, nullptr}, {"lab < 1", 19, nullptr},
        {"lab + lab", 9, nullptr}, {"HA(lab)", 9, nullptr}, {"SDAADDR(5)", 207, nullptr},
        {"SECTOFF(5)", 207, nullptr}, {"HA(lab+lab)", 226, nullptr},
    };
    for (const CodeCase &c : cases) EXPECT_EQ(eval(c.text).code, c.code) << c.text;
    // Of one section: the difference is a number and comparisons fold.
    EXPECT_EQ(eval("lab - lab").code, 0);
    EXPECT_EQ(eval("lab == lab").value, 1u);
    // The two addresses cancel and only the constant 4 remains, although the label is not next to
    // its counterpart in the text.
    EXPECT_EQ(eval("lab + 4 - lab").value, 4u);
}

// Operators take up list items too: the first "1" is one item and each "+1" adds a number and an
// operator, so 1 + 24 * 2 = 49. The sum of 25 ones shows that nothing was dropped at the limit.
TEST_F(Expr, FortyNineItemsAndNoMore) {
    std::string ok = "1";
    for (int i = 0; i < 24; ++i) ok += "+1";  // 49 items
    Result r = eval(ok);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.value, 25u);
    EXPECT_EQ(eval("~" + ok).code, 140);  // the 50th item
}

// Covers the two halves of an operand such as 8(r3). The first parse ends without error and leaves
// the cursor on the "(".
TEST_F(Expr, OperandStopsAtAParenthesisAfterIt) {
    g_line = "8(r3)\n";
    g_cursor = 0;
    ExprList list;
    ASSERT_EQ(parse_expr(list), 0);
    EXPECT_TRUE(g_scan.stopped_at_paren);
    EXPECT_EQ(g_line[g_cursor], '(');
    ++g_cursor;
    g_line = "8(3)\n";
    // The cursor starts on the "3", just past the "(". In the error table "1)" gives 8, but here
    // the ")" closes the register part and the parse succeeds.
    g_cursor = 2;
    ASSERT_EQ(parse_expr(list), 0);  // the register part ends at its ")"
    EXPECT_TRUE(g_scan.closed_by_paren);
    EXPECT_EQ(list[1].value, 3u);
}

TEST_F(Expr, SectionOperatorWordsGiveEqualLists) {
    // Turns the parsed list into text, with the return code in front, so that two spellings can be
    // compared as strings. Nothing is evaluated, and the flag and ref of the items are left out of
    // the comparison.
    auto postfix = [&](const std::string &text) {
        g_line = text + "\n";
        g_cursor = 0;
        ExprList list;
        int code = parse_expr(list);
        std::string s = std::to_string(code) + ":";
        for (int i = 1; list[i].kind != EXPR_END && i < EXPR_LIST; ++i)
            s += std::to_string(list[i].kind) + "/" + std::to_string(list[i].value) + " ";
        return s;
    };
    EXPECT_EQ(postfix("STARTHA(.text)"), postfix("HA(STARTOF(.text))"));
    EXPECT_EQ(postfix("SIZELO(.data)"), postfix("LO(SIZEOF(.data))"));
    EXPECT_EQ(postfix("HA(SECTOF(x))"), postfix("SECTHA(x)"));
    EXPECT_EQ(postfix("LO(SECTOF(x))"), postfix("SECTLO(x)"));
    // Guards the equalities above: if SECTOF were simply ignored, HA(SECTOF(x)) would give the
    // same list as HA(x).
    EXPECT_NE(postfix("HA(SECTOF(x))"), postfix("HA(x)"));
}

TEST_F(Expr, PredefinedPageLengthIsZeroWithoutPaging) {
    g_asm.lpage = 65535;
    EXPECT_EQ(eval("!LPAGE").value, 0u);
}

// Feeds hand-built postfix lists to the reductions, without the parser. A sum is one symbol with a
// plus sign and a constant; the general form is one symbol with a minus sign and a constant. No
// shape is accepted by both.
TEST(Reductions, ShapesOfSumAndNegatedForms) {
    FILE *out, *err;
    harness_begin(out, err);
    create_predefined_sections();
    g_asm.pass = 2;
    asm_symbol *s = sym_find_or_enter("ext", in_symbol_class);
    s->flags |= SF_DEFINED | SF_EXTERNAL;
    uintptr_t ref = reinterpret_cast<uintptr_t>(s);
    // R is the symbol plus an addend v, C a plain constant and O an operator that applies to the
    // items before it.
    auto R = [&](uint32_t v) { return expr_item{ITEM_SYMBOL, 0, v, ref}; };
    auto C = [](uint32_t v) { return expr_item{0, 0, v, 0}; };
    auto O = [](int op) { return expr_item{ITEM_OPERATOR, 0, static_cast<uint32_t>(op), 0}; };
    // The addend is compared only for shapes that one of the two reductions accepts; in the
    // rejected rows its 0 is a filler.
    struct Shape {
        std::vector<expr_item> items;
        bool sum;
        bool general;
        uint32_t addend;
    };
    // Two minus signs make a sum again: 8 - (-s) is s + 8. A subtracted symbol also negates its
    // own addend: 8 - (s + 2) is -s + 6, and -(s + 2) - 5 is -s - 7, which is 0xfffffff9 in 32
    // bits. The last two rows fail because they hold two symbols or none.
    const Shape shapes[] = {
        {{R(4)}, true, false, 4},
        {{R(0), C(8), O(OP_ADD)}, true, false, 8},
        {{C(8), R(1), O(OP_ADD)}, true, false, 9},
        {{R(8), C(3), O(OP_SUB)}, true, false, 5},
        {{C(8), R(0), O(OP_NEG), O(OP_SUB)}, true, false, 8},
        {{expr_item{ITEM_NEGATED, 0, 6, ref}}, false, true, 6},
        {{C(8), R(2), O(OP_SUB)}, false, true, 6},
        {{R(2), O(OP_NEG)}, false, true, 0xfffffffe},
        {{R(2), O(OP_NEG), C(5), O(OP_ADD)}, false, true, 3},
        {{C(5), R(2), O(OP_NEG), O(OP_ADD)}, false, true, 3},
        {{R(2), O(OP_NEG), C(5), O(OP_SUB)}, false, true, 0xfffffff9},
        {{R(2), R(2), O(OP_ADD)}, false, false, 0},
        {{C(2)}, false, false, 0},
    };
    for (size_t k = 0; k < sizeof shapes / sizeof shapes[0]; ++k) {
        const Shape &sh = shapes[k];
        ExprList list;
        // Index 0 of the list stays unused, so the terminator goes to size + 1, and that index is
        // also the end passed to the reductions.
        for (size_t i = 0; i < sh.items.size(); ++i) list[i + 1] = sh.items[i];
        int end = static_cast<int>(sh.items.size()) + 1;
        list[end] = expr_item{EXPR_END, 0, 0, 0};
        ReducedTerm t;
        EXPECT_EQ(reduce_sum(list, end, true, t), sh.sum) << k;
        if (sh.sum) {
            EXPECT_EQ(t.addend, sh.addend) << k;
        }
        EXPECT_EQ(reduce_general(list, end, true, t), sh.general) << k;
        if (sh.general) {
            EXPECT_EQ(t.addend, sh.addend) << k;
        }
    }
    harness_end(out, err, 0);
}

}  // namespace
