// The constant check against PowerPC code: every case-table row and random tree whose folded
// result is a constant (with at most two variables) is written as one C expression over the
// variables a and b, run under qemu-ppc over a grid of values, and must give the folded constant
// for every value. The reference evaluator's meaning of each operator and the refolded rotate-and-
// mask are checked the same way, so that a reading that folder and evaluator share cannot pass
// unseen. The operators' C forms come from the PowerPC reference's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/md/op_fixed_type.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tree_types.h"
#include "tests/core/fold/fold_case.h"
#include "tests/core/fold/fold_eval.h"
#include "tests/core/fold/fold_random.h"
#include "tests/support/ppc_oracle/op_tables.h"

namespace {

using ppc_oracle::CTYPE;

int machine(const ND *t) {
    TY *ty = Tree_Type(t);
    if (!ty) return 0;
    // Pointers are written in C as uint32_t, the word the evaluator uses for them.
    if (ty->TY_kind == KIND_POINTER) return BETYPE_U4;
    return ty->TY_kind == KIND_SCALAR ? ty->TY_btype : 0;
}

// Integer types alone: a double is not included, although foldeval::Width gives 64 for it.
bool is64(int m) { return m == BETYPE_I8 || m == BETYPE_U8; }

// The table is indexed by the machine type code, in the same order as the one in c_type; the two
// must change together. A code outside 1 to 10 gives null, which callers take as having no C form.
const char *c_name(int m) {
    static const char *const names[] = {"", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
                                        "uint16_t", "uint32_t", "uint64_t", "float", "double"};
    return m >= 1 && m <= 10 ? names[m] : nullptr;
}

bool is_float(int m) { return m == BETYPE_R4 || m == BETYPE_R8; }

CTYPE c_type(int m) {
    static const CTYPE types[] = {ppc_oracle::C_NONE, ppc_oracle::C_I8,  ppc_oracle::C_I16, ppc_oracle::C_I32,
                                  ppc_oracle::C_I64,  ppc_oracle::C_U8,  ppc_oracle::C_U16, ppc_oracle::C_U32,
                                  ppc_oracle::C_U64,  ppc_oracle::C_F32, ppc_oracle::C_F64};
    return m >= 1 && m <= 10 ? types[m] : ppc_oracle::C_NONE;
}

// The unary table's row for the operand's type, else one for an operand of the same width.
const ppc_oracle::UNARY_OP *unary_row(int32_t op, int m) {
    // Remembers the first row of matching width; the search goes on, because an exact row further
    // down the table takes precedence.
    const ppc_oracle::UNARY_OP *same_width = nullptr;
    for (const auto &u : ppc_oracle::Unary_Op_Table()) {
        if (u.op != op) continue;
        if (u.a_type == m) return &u;
        if (!same_width && is64(u.a_type) == is64(m)) same_width = &u;
    }
    return same_width;
}

std::string word_type(int width) { return width == 64 ? "uint64_t" : "uint32_t"; }

// Writes a tree as one C expression whose value is the tree's word (32-bit words for types of
// four bytes and less) or its float or double; false for what the PowerPC reference does not
// express here.
struct COMPOSER {
    // The position decides the name in the C text: the first symbol is written a, any other b.
    // Callers pass at most two.
    std::vector<ST *> vars;  // a, b

    // Composes into a local string, so out is left alone when the tree cannot be expressed.
    bool operand(const ND *t, std::string *out) {
        std::string x;
        if (!compose(t, &x)) return false;
        *out = x;
        return true;
    }

    // The operand as the table's integer operators widen it.
    std::string widened(const ND *t, const std::string &x, bool path64, int widen) {
        // On the 32-bit path both operands are cut to 32-bit words and the table's expression adds
        // signedness where it needs it.
        if (!path64) return "((uint32_t)(" + x + "))";
        if (foldeval::Width(t) == 64) return "((uint64_t)(" + x + "))";
        // The table's widen entry decides the extension, where the evaluator goes by the operand's
        // type. For the word 0xFFFFFFFF, SIGN_W gives 64 one bits and the other form
        // 0x00000000FFFFFFFF.
        return widen == ppc_oracle::SIGN_W ? "((uint64_t)(int64_t)(int32_t)(" + x + "))" : "((uint64_t)(uint32_t)(" + x + "))";
    }

    static bool Fold_Is_Int(const ND *t, int64_t *v) {
        TCON c;
        int type = Is_Const_Node(t, &c);
        // Type 0 means the node is no constant; codes above BETYPE_U8 are not integers.
        if (!type || type > BETYPE_U8) return false;
        *v = is64(type) ? int64_t(uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32)) : int64_t(Tcon_Int32(c));
        return true;
    }

    // Builds the text from the leaves up and tries the forms in a fixed order: leaves, assignment,
    // selection, bit fields, then the floating, integer and unary tables. One part without a C
    // form makes the whole tree fail, so an expression is written completely or not at all.
    bool compose(const ND *t, std::string *out) {
        int op = t->ND_op, n = ND_Kid_Count(t);
        int width = foldeval::Width(t);
        char buf[64];
        if (n == 0) {
            int64_t v;
            int m = machine(t);
            if (op == TK_ID) {
                // Variables are found by symbol address, so the tree must have been built with the
                // very symbols in vars.
                for (size_t i = 0; i < vars.size(); i++)
                    if (t->ND_val == vars[i]) {
                        const char *name = i == 0 ? "a" : "b";
                        *out = is_float(m) ? std::string(name) : "((" + word_type(width) + ")" + name + ")";
                        return true;
                    }
                // A symbol outside vars has no name in the C program.
                return false;
            }
            TCON fc;
            // Floating constants are taken out here because Fold_Is_Int refuses them.
            if (is_float(Is_Const_Node(t, &fc))) {
                // The program's own readers give the constant's exact bits, NaNs included.
                if (fc.type == BETYPE_R4) snprintf(buf, sizeof buf, "get_f32(0x%xull)", unsigned(fc.w[0]));
                else snprintf(buf, sizeof buf, "get_f64(0x%llxull)", (unsigned long long)(uint64_t(fc.w[0]) | (uint64_t(fc.w[1]) << 32)));
                *out = buf;
                return true;
            }
            if (!Fold_Is_Int(t, &v)) return false;
            // Written as hexadecimal bits with an unsigned cast, so no negative literal and no
            // suffix rule can alter the constant.
            if (width == 64) snprintf(buf, sizeof buf, "((uint64_t)0x%llxull)", (unsigned long long)v);
            else snprintf(buf, sizeof buf, "((uint32_t)0x%xu)", unsigned(uint32_t(uint64_t(v))));
            *out = buf;
            return true;
        }
        std::vector<std::string> k(n);
        // As in the evaluator, the second kid carries the value. This comes before the loop below
        // so that a first kid without a C form does not sink the tree.
        if (op == TO_TAS && n == 2) return compose(ND_Kid(t, 1), out);
        for (int i = 0; i < n; i++)
            if (!operand(ND_Kid(t, i), &k[i])) return false;
        // The C conditional also evaluates the chosen arm alone, so an undefined operation in the
        // other arm stays unexecuted, as in Eval.
        if (op == TO_SELECT) {
            *out = "((" + word_type(width) + ")((" + k[0] + ") ? (" + k[1] + ") : (" + k[2] + ")))";
            return true;
        }
        if (op == OP_EXTU || op == OP_EXTS || op == OP_CLR || op == OP_SET || op == OP_MAK) {
            int64_t w, p;
            // Width and position are worked into masks and shift counts while the text is written,
            // so they have to be constants.
            if (!Fold_Is_Int(ND_Kid(t, 1), &w) || !Fold_Is_Int(ND_Kid(t, 2), &p)) return false;
            // Position 32 is refused even for an empty field, because the masks below shift 1u by
            // p.
            if (w < 0 || p < 0 || w + p > 32 || p == 32) return false;
            // For width 4 at position 4, mw and mp are both 0xF, and the field in place is 0xFF &
            // ~0xF = 0xF0.
            uint32_t mw = w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1, mp = (1u << p) - 1;
            uint32_t field = (w + p >= 32 ? 0xFFFFFFFFu : (1u << (w + p)) - 1) & ~mp;
            std::string x = "((uint32_t)(" + k[0] + "))";
            // The comma puts both actions under the one condition, and buf is filled before it is
            // appended. The opening brackets stand in the literal and their closing ones in buf;
            // with width 4 and position 4 the text shifts right by 4 and masks with 0xf.
            if (op == OP_EXTU) snprintf(buf, sizeof buf, ">> %d) & 0x%xu)", int(p), mw), *out = "((" + x + buf;
            if (op == OP_CLR) snprintf(buf, sizeof buf, " & 0x%xu)", ~field), *out = "(" + x + buf;
            if (op == OP_SET) snprintf(buf, sizeof buf, " | 0x%xu)", field), *out = "(" + x + buf;
            if (op == OP_MAK) snprintf(buf, sizeof buf, " & 0x%xu) << %d)", mw, int(p)), *out = "((uint32_t)((" + x + buf + ")";
            // The field is moved to the top of the word and brought back by a signed shift, which
            // copies its sign: width 4 at position 4 becomes << 24, then >> 28. Width 0 would need
            // a shift by 32 and is written as the constant 0.
            if (op == OP_EXTS) {
                if (w == 0) *out = "((uint32_t)0)";
                else snprintf(buf, sizeof buf, " << %d)) >> %d)", int(32 - p - w), int(32 - w)),
                     *out = "((uint32_t)(((int32_t)(" + x + buf + ")";
            }
            return true;
        }
        for (const auto &fo : ppc_oracle::Binary_Float_Op_Table()) {
            if (fo.op != op || n != 2) continue;
            // The placeholders a and b are also the names of the variables, so operand text put in
            // for a may itself contain b. Both are first turned into control characters, which the
            // operand text does not use, and replaced afterwards; the word boundaries leave an a
            // or b inside a longer name alone.
            std::string e = std::regex_replace(std::string(fo.expr), std::regex("\\ba\\b"), "\x01");
            e = std::regex_replace(e, std::regex("\\bb\\b"), "\x02");
            e = ppc_oracle::Replace_All(e, "\x01", "(" + k[0] + ")");
            e = ppc_oracle::Replace_All(e, "\x02", "(" + k[1] + ")");
            *out = is_float(Op_Fixed_Betype(op)) ? "(" + e + ")" : "((uint32_t)(" + e + "))";
            return true;
        }
        if (const ppc_oracle::INT_OP *io = ppc_oracle::Find_Int_Op(op)) {
            // The table entry must agree with the tree on the number of operands.
            if (io->unary != (n == 1) || n > 2) return false;
            const ND *a = ND_Kid(t, 0);
            const ND *b = n == 2 ? ND_Kid(t, 1) : nullptr;
            // One 64-bit operand makes the whole operation 64-bit, except for a shift, where the
            // shifted value alone decides; the evaluator follows the same rule.
            bool path64 = foldeval::Width(a) == 64 || (b && foldeval::Width(b) == 64);
            if (io->kind == ppc_oracle::K_SHIFT) path64 = foldeval::Width(a) == 64;
            std::string e = ppc_oracle::Replace_All(io->expr, "(S)", path64 ? "(int64_t)" : "(int32_t)");
            // Operand A goes in before B is searched for, so its text is searched too. Constants
            // are printed with lower-case hexadecimal digits, so a digit b in them is not taken
            // for the placeholder.
            e = ppc_oracle::Replace_All(e, "A", widened(a, k[0], path64, io->widen));
            // A shift count is cut to a signed 32-bit number whatever its type and is not widened
            // with the value.
            if (b) e = ppc_oracle::Replace_All(e, "B", io->kind == ppc_oracle::K_SHIFT ? "((int32_t)(" + k[1] + "))"
                                                                                     : widened(b, k[1], path64, io->widen));
            *out = "((" + word_type(width) + ")(" + e + "))";
            return true;
        }
        if (const ppc_oracle::UNARY_OP *u = unary_row(op, machine(ND_Kid(t, 0)))) {
            const char *from = c_name(machine(ND_Kid(t, 0)));
            // Rows with convert_to set are left out, as are operand types without a C name.
            if (n != 1 || !from || u->convert_to || !c_name(u->a_type)) return false;
            // The operand is first cast to its own C type, so that a narrow type is converted from
            // its proper width. A single pass is enough here: regex_replace does not search the
            // text it inserts.
            std::string e = std::regex_replace(std::string(u->expr), std::regex("\\ba\\b"),
                                               std::string("((") + from + ")(" + k[0] + "))");
            *out = is_float(Op_Fixed_Betype(op)) ? "(" + e + ")" : "((" + word_type(width) + ")(" + e + "))";
            return true;
        }
        return false;
    }
};

// Chosen around the edges: zero, one, all bits set, both ends of the signed range, 7 and -7 for
// the rounding of division, and 31 as the largest count of a 32-bit shift.
const uint64_t Grid32[] = {0, 1, 0xFFFFFFFF, 2, 7, 0xFFFFFFF9, 31, 0x7FFFFFFF, 0x80000000, 0x12345678, 255, 0x8000};
// Besides the 64-bit edges this holds values on both sides of the 32-bit boundary, where a wrong
// extension or a lost upper half shows.
const uint64_t Grid64[] = {0, 1, ~0ull, 2, 7, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFull,
                           0x100000000ull, 0x123456789ABCDEF0ull, 0x80000000ull, 31};

std::vector<uint64_t> grid(int m) {
    if (is_float(m)) {
        // Both zeros, both infinities and a NaN are included, because folding rules that hold for
        // ordinary numbers can fail for them.
        static const double values[] = {0.0, -0.0, 1.5, -2.0, INFINITY, -INFINITY, NAN, 3.0};
        std::vector<uint64_t> out;
        for (double d : values) {
            TCON c = Tcon_Of_Double(m, d);
            // The grid carries raw bits, as the evaluator and the program rows do: one word for a
            // float, two for a double.
            out.push_back(m == BETYPE_R4 ? c.w[0] : uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32));
        }
        return out;
    }
    if (is64(m)) return std::vector<uint64_t>(std::begin(Grid64), std::end(Grid64));
    return std::vector<uint64_t>(std::begin(Grid32), std::end(Grid32));
}

// One planned run: the row gives the program its expression and input bits, the label names the
// case in a failure message. Results come back in the order of these entries.
struct PENDING {
    std::string label;
    ppc_oracle::ROW row;
    uint64_t want;  // the folded constant, or the evaluator's value
};

// The counts narrow step by step: cases with a usable constant result, those of them also written
// as C, and the single values tested.
struct STATS {
    size_t sources = 0, composed = 0, values = 0;
};

// One program row per grid value of the case's variables (none, a, or a and b) at which the
// reference evaluator finds the tree defined; the expected value is the folded constant, or,
// without one, the evaluator's own value.
size_t add_grid_rows(const std::string &label, const std::string &expr, const std::vector<ST *> &vars, ND *tree,
                     CTYPE r_type, const uint64_t *constant, std::vector<PENDING> *rows) {
    int ta = vars.size() > 0 ? vars[0]->ST_type->TY_btype : 0, tb = vars.size() > 1 ? vars[1]->ST_type->TY_btype : 0;
    // A missing variable gets a grid of the one value 0, so the double loop still runs once for a
    // tree without variables. Two integer variables give up to 12 * 12 = 144 rows.
    std::vector<uint64_t> ga = ta ? grid(ta) : std::vector<uint64_t>{0}, gb = tb ? grid(tb) : std::vector<uint64_t>{0};
    size_t added = 0;
    for (uint64_t x : ga) {
        for (uint64_t y : gb) {
            // A new environment for every pair keeps assignments, call counts and the nonfinite
            // flag of one run out of the next.
            foldeval::ENV env;
            // The evaluator expects words of 32-bit variables with a zero upper half.
            if (ta) env.vars[vars[0]] = foldeval::Width(Make_Id_Node(vars[0])) == 64 ? x : x & 0xFFFFFFFFu;
            if (tb) env.vars[vars[1]] = foldeval::Width(Make_Id_Node(vars[1])) == 64 ? y : y & 0xFFFFFFFFu;
            // Values that make the input undefined (a zero divisor, a shift outside the width) are left out.
            foldeval::VALUE v = foldeval::Eval(tree, &env);
            // An undefined operation drops the pair in either mode. An operator unknown to the
            // evaluator drops it only when there is no folded constant, since the evaluator's
            // value would then be the expected one.
            if (!v.ok && (v.known || !constant)) continue;
            PENDING p;
            p.label = label;
            p.row.expr = expr;
            // A tree without variables still passes a 32-bit a, which its expression does not
            // mention.
            p.row.a_type = ta ? c_type(ta) : ppc_oracle::C_I32;
            p.row.b_type = tb ? c_type(tb) : ppc_oracle::C_NONE;
            p.row.r_type = r_type;
            p.row.a_bits = x;
            p.row.b_bits = y;
            p.want = constant ? *constant : v.v;
            rows->push_back(p);
            ++added;
        }
    }
    return added;
}

// Adds the grid rows of one case whose folded tree is a constant.
void add_case(const std::string &text, std::vector<PENDING> *rows, STATS *st) {
    foldcase::Begin_Case();
    std::string error;
    // The same text is built twice: this tree supplies the expected constant, the plain one
    // further down is written as C and evaluated.
    ND *folded = foldcase::Build_Case(foldrandom::Instance(text, false), &error);
    TCON fc;
    int ft = folded ? Is_Const_Node(folded, &fc) : 0;
    // Stops for trees that did not fold to a constant, and for the one constant type without a C
    // form here.
    if (!ft || ft == BETYPE_R16) return;
    // The plain tree has to refer to these same symbols, since compose and the evaluator both look
    // variables up by address.
    std::vector<ST *> vars = foldcase::Case_Variables();
    int64_t v = 0;
    // Besides rejecting cases, this condition fills v for integer constants; for floating ones v
    // stays 0 and want is set from the raw words below.
    if (vars.size() > 2 || (!is_float(ft) && !COMPOSER::Fold_Is_Int(folded, &v))) return;
    ND *plain = foldcase::Build_Case(foldrandom::Instance(text, true), &error);
    if (!plain) return;
    ++st->sources;
    COMPOSER c{vars};
    std::string expr;
    if (!c.compose(plain, &expr)) return;
    for (ST *s : vars)
        if (!c_name(s->ST_type->TY_btype) || s->ST_type->TY_kind != KIND_SCALAR) return;
    ++st->composed;
    int width = foldeval::Width(folded);
    // A 32-bit constant is cut to its word, so -1 is expected as 0xFFFFFFFF and not as 64 one
    // bits.
    uint64_t want = width == 64 ? uint64_t(v) : uint64_t(uint32_t(uint64_t(v)));
    if (ft == BETYPE_R4) want = fc.w[0];
    if (ft == BETYPE_R8) want = uint64_t(fc.w[0]) | (uint64_t(fc.w[1]) << 32);
    // Integers are returned as unsigned words whatever the constant's signedness, matching the
    // zero-extended form of want.
    CTYPE r_type = is_float(ft) ? c_type(ft) : width == 64 ? ppc_oracle::C_U64 : ppc_oracle::C_U32;
    st->values += add_grid_rows(text, expr, vars, plain, r_type, &want, rows);
}

void run_and_compare(const std::vector<PENDING> &rows, const char *what) {
    std::vector<ppc_oracle::ROW> program;
    // All rows go into one program, so results[i] belongs to rows[i] and the order must be kept.
    for (const PENDING &p : rows) program.push_back(p.row);
    std::vector<uint64_t> results;
    std::string error;
    // On failure this leaves the function at once, before the empty or partial results are
    // indexed.
    ASSERT_TRUE(ppc_oracle::Run(program, &results, &error)) << error;
    std::vector<ppc_oracle::CHECK> checks;
    for (size_t i = 0; i < rows.size(); i++) {
        char vals[80];
        snprintf(vals, sizeof vals, " [a=0x%llx b=0x%llx]", (unsigned long long)rows[i].row.a_bits,
                 (unsigned long long)rows[i].row.b_bits);
        // The input bits are added to the label so that a failure can be repeated from its
        // message.
        checks.push_back({rows[i].label + vals, rows[i].want, results[i], rows[i].row.r_type, ""});
    }
    ppc_oracle::COMPARED c = ppc_oracle::Compare_With_Deviations(checks);
    for (const std::string &m : c.messages) ADD_FAILURE() << m;
    printf("%s: %zu values compared with PowerPC code, %zu listed deviations, %zu other differences\n", what, c.rows,
           c.deviations, c.failures);
    for (const auto &r : c.by_rule) printf("  %s: %zu\n", r.first.c_str(), r.second);
    // Listed deviations are counted apart and do not enter this check.
    EXPECT_EQ(c.failures, 0u);
}

// Collects rows from the case tables first and from random trees second, then runs them all
// together. Cases that do not fold to a constant fall out in add_case, so the printed counts show
// how much was really tested.
TEST(FoldingOracle, ConstantResultsOfTheTablesAndRandomTreesAgainstPowerPC) {
    std::vector<PENDING> rows;
    STATS st;
    size_t table_rows = 0;
    for (const char *file : {"framework.cases", "arithmetic.cases", "conditions.cases", "bitwise.cases", "casts.cases"}) {
        std::string error;
        for (const auto &r : foldcase::Read_Table(std::string(VX_FOLD_CASES) + "/" + file, &error)) {
            ++table_rows;
            add_case(r.tree, &rows, &st);
        }
        // Checked after the loop because a table that could not be read may simply yield no rows.
        ASSERT_TRUE(error.empty()) << error;
    }
    // Noted before the random trees are added, so that the two sources can be reported separately.
    size_t from_tables = st.composed;
    foldrandom::GEN g(2626);
    static const char *const types[] = {"I4", "U4", "I8", "U8"};
    size_t trees = 0;
    for (; trees < 3000; trees++) add_case(g.Settings() + " " + g.Int_Tree(1 + g.Pick(4), types[g.Pick(4)]), &rows, &st);
    // The counter trees runs on from the first loop and ends at 3600.
    for (size_t i = 0; i < 600; i++, trees++) add_case("fltedge=1 " + g.Float_Tree(1 + g.Pick(4)), &rows, &st);
    printf("constant check: %zu table rows (%zu with a constant result written as C), %zu random trees (%zu more), "
           "%zu constant results in all\n",
           table_rows, from_tables, trees, st.composed - from_tables, st.sources);
    // Guards against a run that passes because hardly any table case reached the comparison.
    ASSERT_GT(from_tables, 10u);
    run_and_compare(rows, "constant check");
}

// The evaluator's meaning of each operator over the grid, against the table's C form (and, for the
// bit-field operators, the C form written above).
TEST(FoldingOracle, TheEvaluatorsOperatorsAgainstPowerPC) {
    static const char *const binary[] = {"OP_IADD", "OP_ISUB", "OP_IMPY", "OP_IDIV", "OP_IMOD", "OP_UADD", "OP_USUB",
                                         "OP_UMPY", "OP_UDIV", "OP_UMOD", "OP_ILT",  "OP_IGT",  "OP_ILE",  "OP_IGE",
                                         "OP_IEQ",  "OP_INE",  "OP_ULT",  "OP_UGT",  "OP_ULE",  "OP_UGE",  "OP_BAND",
                                         "OP_BOR",  "OP_BXOR"};
    static const char *const shifts[] = {"OP_ASHL", "OP_LSHL", "OP_LSHR", "OP_ASHR"};
    static const char *const unary[] = {"OP_INEGATE", "OP_IABS",   "OP_SEXT12", "OP_SEXT14", "OP_SEXT24", "OP_ZEXT12",
                                        "OP_ZEXT14",  "OP_ZEXT24", "OP_SEXT18", "OP_SEXT28", "OP_SEXT48", "OP_ZEXT18",
                                        "OP_ZEXT28",  "OP_ZEXT48", "TO_TAS_I1", "TO_TAS_I2", "TO_TAS_L1", "TO_TAS_L2",
                                        "TO_TAS_INT", "TO_TAS_LOG", "TO_TAS_I8", "TO_TAS_L8"};
    static const char *const types[] = {"I4", "U4", "I8", "U8"};
    std::vector<std::string> texts;
    // Each operator is tried with operands of all four types, signed operators on unsigned types
    // included. That makes 49 operators times 4 types, and 20 bit-field forms follow.
    for (const char *t : types) {
        for (const char *o : binary) texts.push_back(std::string("(=") + o + " (ID a " + t + ") (ID b " + t + "))");
        // The count is I4 for every type, so 64-bit shifts are tested with a 32-bit count.
        for (const char *o : shifts) texts.push_back(std::string("(=") + o + " (ID a " + t + ") (ID b I4))");
        for (const char *o : unary) texts.push_back(std::string("(=") + o + " (ID a " + t + "))");
    }
    // The pairs are width, then position: a field inside the word, the top bit alone, the whole
    // word and an empty field.
    for (const char *o : {"OP_EXTU", "OP_EXTS", "OP_CLR", "OP_SET", "OP_MAK"})
        for (const char *wp : {"(C I4 4) (C I4 4)", "(C I4 1) (C I4 31)", "(C I4 32) (C I4 0)", "(C I4 0) (C I4 3)"})
            texts.push_back(std::string("(=") + o + " (ID a I4) " + wp + ")");
    std::vector<PENDING> rows;
    size_t skipped = 0;
    for (const std::string &text : texts) {
        foldcase::Begin_Case();
        std::string error;
        ND *tree = foldcase::Build_Case(text, &error);
        ASSERT_NE(tree, nullptr) << error;
        std::vector<ST *> vars = foldcase::Case_Variables();
        COMPOSER c{vars};
        std::string expr;
        // A form that cannot be written is counted and reported, not failed.
        if (!c.compose(tree, &expr)) {
            ++skipped;  // operand types the table has no C form for
            continue;
        }
        int width = foldeval::Width(tree);
        size_t before = rows.size();
        // Without a folded constant the evaluator's own value becomes the expected one, so it is
        // the evaluator that is on trial here.
        add_grid_rows(text, expr, vars, tree, width == 64 ? ppc_oracle::C_U64 : ppc_oracle::C_U32, nullptr, &rows);
        // If the evaluator did not know an operator, all its grid values would be dropped; this
        // turns that silence into a failure.
        ASSERT_GT(rows.size(), before) << text;
    }
    printf("evaluator check: %zu operator forms, %zu without a C form here\n", texts.size(), skipped);
    run_and_compare(rows, "evaluator check");
}

// Refold_Node of a rotate-and-mask of constants and the evaluator's meaning of it, against
// rlwinm itself.
TEST(FoldingOracle, RotateAndMaskAgainstRlwinm) {
    // The rows cover a rotate by 0, a full mask, a single bit and masks that go round. For
    // 0x12345678 with 12, 28 and 3 the rotate gives 0x45678123, the mask is 0xF000000F and the
    // result 0x40000003.
    struct ROW {
        uint32_t v;
        int sh, mb, me;
    } cases[] = {
        {0x80000001u, 1, 0, 0}, {0x12345678u, 4, 0, 31}, {0x12345678u, 8, 0, 15}, {0xF0F0F0F0u, 3, 5, 20},
        {0x12345678u, 12, 28, 3}, {0xFFFFFFFFu, 0, 31, 0}, {0x00000001u, 31, 16, 16},
    };
    std::vector<ppc_oracle::ROW> program;
    std::vector<uint64_t> refolded, evaluated;
    for (const ROW &r : cases) {
        foldcase::Begin_Case();
        ND *n = Make_Node4(OP_RLINM, Make_Int_Const_Node(int32_t(r.v), BETYPE_I4), Make_Int_Const_Node(r.sh, BETYPE_I4),
                           Make_Int_Const_Node(r.mb, BETYPE_I4), Make_Int_Const_Node(r.me, BETYPE_I4));
        foldeval::ENV env;
        // Evaluated before the refolding, which turns this same node into a constant.
        evaluated.push_back(foldeval::Eval(n, &env).v);
        Refold_Node(n);
        TCON c;
        ASSERT_EQ(Is_Const_Node(n, &c), BETYPE_I4);
        // Cut to 32 unsigned bits, because a negative I4 constant would otherwise not match the
        // zero-extended result.
        refolded.push_back(uint32_t(Targ_To_Host(c)));
        ppc_oracle::ROW row;
        char asm_text[160];
        // The instruction takes its shift and mask bounds as immediates, so they are printed into
        // the text and only the value is passed as a. The doubled percent signs leave %0 and %1
        // for the assembler operands.
        snprintf(asm_text, sizeof asm_text,
                 "({ uint32_t r_; __asm__(\"rlwinm %%0,%%1,%d,%d,%d\" : \"=r\"(r_) : \"r\"((uint32_t)a)); r_; })", r.sh,
                 r.mb, r.me);
        row.expr = asm_text;
        row.a_type = ppc_oracle::C_U32;
        row.b_type = ppc_oracle::C_NONE;
        row.r_type = ppc_oracle::C_U32;
        row.a_bits = r.v;
        program.push_back(row);
    }
    std::vector<uint64_t> results;
    std::string error;
    ASSERT_TRUE(ppc_oracle::Run(program, &results, &error)) << error;
    for (size_t i = 0; i < program.size(); i++) {
        // Refolder and evaluator are each held against the instruction, not against each other, so
        // an error common to both still shows.
        EXPECT_EQ(refolded[i], results[i]) << "row " << i;
        EXPECT_EQ(evaluated[i], results[i]) << "row " << i;
    }
    printf("rotate and mask: %zu rows compared with rlwinm\n", program.size());
}

}  // namespace
