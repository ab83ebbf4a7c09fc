// The text forms of trees over one set of small trees: the prefix form, the indented dump
// (addresses masked), the source form at widths 50 and 200 with its line breaking and piece
// cut, and the infix form with flags 0 and 1. Names with a backslash or an unprintable byte are
// escaped in every form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "core/unit/expr_tree.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/unit/tree_unit.h"

namespace {

using irtest::capture;
using irtest::read_back;

// Standard output of f (the dumps that write there).
template <typename F>
std::string capture_stdout(F f) {
    // Text already waiting in the stdout buffer is flushed first, otherwise it would land in the
    // temporary file and be taken for output of f.
    fflush(stdout);
    FILE *tmp = tmpfile();
    // The redirection works on descriptor 1, so code that writes to stdout directly is caught too.
    // The saved copy is what brings the real output back, and f has to return normally for that to
    // happen.
    int saved = dup(1);
    dup2(fileno(tmp), 1);
    f();
    // This flush must come before descriptor 1 is restored, or the last text of f would go to the
    // real output.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // Reading comes before fclose, because a tmpfile is deleted when it is closed.
    std::string out = read_back(tmp);
    fclose(tmp);
    return out;
}

std::string mask_addresses(const std::string &text) {
    // Only blanks followed by lower-case hex digits and a colon at the start of a line are
    // replaced. A heading such as "F_XPRINT: lbl" stays, as its capitals do not match, and the
    // blanks after the colon stay too, so the nesting depth is still compared.
    return std::regex_replace(text, std::regex("^ *[0-9a-f]+:", std::regex::multiline), "ADDR:");
}

struct Trees {
    char n_a[2] = "a", n_b[2] = "b", n_x[2] = "x", n_p[2] = "p", n_f[2] = "f", n_arr[4] = "arr";
    // The weird name is seven characters and the terminator, which fills the array exactly. In the
    // output its backslash is doubled and byte 1 becomes \001.
    char n_weird[8] = "we\\ird\x01", n_next[5] = "next", n_flag[5] = "flag";
    ST a{}, b{}, x{}, p{}, f{}, arr{}, weird{}, lab{}, k5{}, k3{}, chr{};
    TCON c5{}, c3{};
    int32_t label_no = 7;
    FLD next{}, flag{};
    TY i4{};
    ND *sum, *let, *arrow, *call, *elt, *jump, *odd, *cast, *member, *leaf;

    // Stores the pointer and does not copy the name, so the array must outlive the symbol. It is
    // static so that the line-breaking test can use it for symbols of its own.
    static void var(ST *s, char *name, int32_t cls = CLASS_VAR) {
        s->ST_name = name;
        s->ST_moreflags = uint32_t(cls);
    }
    ND *konst(ST *s) {
        ND *n = Make_Id_Node(s);
        n->ND_op = TK_INT_CONST;
        return n;
    }
    ND *fld(FLD *fl) {
        ND *n = Make_Id_Node(nullptr);
        n->ND_op = TO_FLD;
        n->ND_val = fl;
        return n;
    }

    Trees() {
        var(&a, n_a);
        var(&b, n_b);
        var(&x, n_x);
        var(&p, n_p);
        var(&arr, n_arr);
        var(&weird, n_weird);
        var(&f, n_f, CLASS_FUNC);
        lab.ST_moreflags = CLASS_LABEL;
        lab.ST_name = reinterpret_cast<char *>(&label_no);
        Host_To_Targ(&c5, BETYPE_I4, 5);
        Host_To_Targ(&c3, BETYPE_I4, 3);
        // k3 and chr share one TCON. That does no harm to the leaf made from chr, which is
        // expected to print its operator name and no value.
        for (auto [s, c] : {std::pair<ST *, TCON *>{&k5, &c5}, {&k3, &c3}, {&chr, &c3}}) {
            s->ST_moreflags = CLASS_CONST;
            s->ST_name = reinterpret_cast<char *>(c);
            s->STC_csz = int32_t(sizeof(TCON));
        }
        next.FLD_name = n_next;
        next.FLD_ofst = 4;
        flag.FLD_name = n_flag;
        flag.FLD_ofst = 8;
        // The extra fields sit above the kind bits: 2 at bit 8 and 3 at bit 16. With offset 8 the
        // member prints as "flag @ 8:3:2:0", the value from bit 16 ahead of the one from bit 8.
        flag.FLD_kind = FLD_BITFIELD | (2u << 8) | (3u << 16);
        i4.TY_kind = KIND_SCALAR;
        i4.TY_btype = BETYPE_I4;
        i4.TY_tag = 12;

        // The same two leaves go into several trees, which works because a builder copies its kids
        // by value.
        ND *ia = Make_Id_Node(&a), *ib = Make_Id_Node(&b);
        sum = Make_Node2(OP_IADD, ia, konst(&k5));
        let = Make_Node2(TO_LET, Make_Id_Node(&x), Make_Node2(OP_IMPY, Make_Node2(OP_IADD, ia, ib), konst(&k3)));
        arrow = Make_Node2(TO_MOS, Make_Node1(TO_DEREF, Make_Id_Node(&p)), fld(&next));
        call = Make_Node3(TO_CALL, Make_Id_Node(&f), ia, konst(&k5));
        elt = Make_Node3(TO_ARRAYELT, Make_Id_Node(&arr), ia, ib);
        ND *l = Make_Id_Node(&lab);
        l->ND_op = TK_LABEL;
        jump = Make_Node1(TO_GOTO, l);
        odd = Make_Node2(TO_LET, Make_Id_Node(&weird), Make_Node1(TO_PAREN, Make_Node1(OP_INEGATE, ia)));
        // The first wrapper has the type as kid 0 and the operand as kid 1, the second has just
        // the operand. Both layouts must be handled when wrappers are passed over, which turns
        // this tree into "a-b".
        cast = Make_Node2(OP_ISUB, Make_Node2(TO_TAS, Make_Ty_Node(&i4), ia), Make_Node1(TO_TAS_INT, ib));
        member = Make_Node2(TO_MOS, Make_Id_Node(&x), fld(&flag));
        leaf = Make_Id_Node(&chr);
        leaf->ND_op = TK_CHAR_LIT;
    }
};

// One row per tree: its prefix form, its source form at width 132, and its infix forms with flags
// 0 and 1.
struct TextRow {
    const char *what;
    const ND *tree;
    const char *prefix, *source, *infix0, *infix1;
};

// The infix form writes no brackets for nested operators, so (a+b)*3 comes out as "a+b* 3", while
// the source form keeps them. Flag 1 drops the "I4:" before constants and passes over the
// conversion wrappers. The source form alone puts quotes around the escaped name.
TEST(TreeText, PrefixSourceAndInfixForms) {
    TreeUnit unit;
    Trees t;
    const TextRow rows[] = {
        {"none", nullptr, "<NULL TREE>", "#Tree: <NULL TREE>\n", "<NULL>", "<NULL>"},
        {"sum", t.sum, " <OP_IADD < a>< I4:5>>", "#Tree: a+I4:5\n", "a+ I4:5", "a+ 5"},
        {"assignment", t.let, " <TO_LET < x> <OP_IMPY  <OP_IADD < a>< b>>< I4:3>>>", "#Tree: x=((a+b)*I4:3)\n",
         "x=a+b* I4:3", "x=a+b* 3"},
        {"member through a pointer", t.arrow, " <TO_MOS  <TO_DEREF < p>>< next @ 4>>", "#Tree: (*p).next @ 4\n",
         "p->next@4", "p->next@4"},
        {"call", t.call, " <TO_CALL < f>< a>< I4:5>>", "#Tree: <TO_CALL f a I4:5>\n", "f(a, I4:5)", "f(a, 5)"},
        {"array element", t.elt, " <TO_ARRAYELT < arr>< a>< b>>", "#Tree: arr[a,b]\n", "arr[a,b]", "arr[a,b]"},
        {"goto", t.jump, " <TO_GOTO < L7>>", "#Tree: <TO_GOTO L7>\n", "goto Label 7", "goto Label 7"},
        {"escaped name", t.odd, " <TO_LET < we\\\\ird\\001> <TO_PAREN  <OP_INEGATE < a>>>>",
         "#Tree: 'we\\\\ird\\001'=(-a)\n", "we\\\\ird\\001=TO_PAREN(OP_INEGATE(a))",
         "we\\\\ird\\001=TO_PAREN(OP_INEGATE(a))"},
        {"casts", t.cast, " <OP_ISUB  <TO_TAS < TY12>< a>> <TO_TAS_INT < b>>>", "#Tree: <TO_TAS TY12 a>-<TO_TAS_INT b>\n",
         "TO_TAS(TY12,a)-TO_TAS_INT(b)", "a-b"},
        {"bit-field member", t.member, " <TO_MOS < x>< flag @ 8:3:2:0>>", "#Tree: x.flag @ 8:3:2:0\n",
         "x.flag@8:3:2:0", "x.flag@8:3:2:0"},
        {"leaf without a text", t.leaf, "< TK_CHAR_LIT>", "#Tree: <TK_CHAR_LIT>\n", "TK_CHAR_LIT", "TK_CHAR_LIT"},
    };
    for (const TextRow &r : rows) {
        EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree(f, r.tree); }), r.prefix) << r.what;
        EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Nl(f, r.tree); }), std::string(r.prefix) + "\n") << r.what;
        EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Source(f, r.tree, 132); }), r.source) << r.what;
        EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Source_Rec(f, r.tree, 0); }), r.infix0) << r.what;
        EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Source_Rec(f, r.tree, 1); }), r.infix1) << r.what;
    }
    // This printer writes to standard output, with the same text as the infix form with flags 0
    // and no line end.
    EXPECT_EQ(capture_stdout([&] { Print_Tree_Infix(t.sum); }), "a+ I4:5");
}

TEST(TreeText, IndentedDumps) {
    TreeUnit unit;
    Trees t;
    int32_t lines = 0;
    std::string dump = capture([&](FILE *f) { lines = F_XPRINT(f, t.let, "lbl"); });
    const char *let_dump =
        "ADDR: TO_LET \n"
        "ADDR:   TK_ID  x\n"
        "ADDR:   OP_IMPY \n"
        "ADDR:     OP_IADD \n"
        "ADDR:       TK_ID  a\n"
        "ADDR:       TK_ID  b\n"
        "ADDR:     TK_INT_CONST  I4:3\n";
    EXPECT_EQ(mask_addresses(dump), std::string("F_XPRINT: lbl\n") + let_dump);
    // The count includes the heading: one line for "lbl" and seven for the nodes.
    EXPECT_EQ(lines, 8);
    // The real address of each node is printed, in as many digits as it takes.
    char first[32];
    // The cast keeps the low 32 bits of the address, at most eight hex digits, and that is what
    // the dump is expected to show. The leading blanks are skipped below because the padding
    // depends on the number of digits.
    snprintf(first, sizeof first, "%x:", unsigned(reinterpret_cast<uintptr_t>(t.let)));
    std::string line2 = dump.substr(dump.find('\n') + 1);
    EXPECT_EQ(line2.substr(line2.find_first_not_of(' '), strlen(first)), first) << dump;
    // Conversion wrappers: kept without skipping, passed over with it.
    EXPECT_EQ(mask_addresses(capture([&](FILE *f) { F_XPRINT(f, t.cast, nullptr); })),
              "ADDR: OP_ISUB \n"
              "ADDR:   TO_TAS \n"
              "ADDR:     TO_TY  TY12\n"
              "ADDR:     TK_ID  a\n"
              "ADDR:   TO_TAS_INT \n"
              "ADDR:     TK_ID  b\n");
    // The address column becomes blanks, and the title is null, so the three lines are all nodes:
    // the subtraction and its two operands without their wrappers.
    EXPECT_EQ(capture([&](FILE *f) { lines = F_XPRINT_No_Addr(f, t.cast, nullptr, 2); }),
              "        : OP_ISUB \n"
              "        :   TK_ID  a\n"
              "        :   TK_ID  b\n");
    EXPECT_EQ(lines, 3);
    // The heading with its line end is 12 characters. The count of 4 is that heading and three
    // nodes, which shows that a last argument of 0 passes over the wrappers here.
    EXPECT_EQ(capture([&](FILE *f) { lines = F_XPRINT(f, t.cast, "c", 0); }).substr(0, 12), "F_XPRINT: c\n");
    EXPECT_EQ(lines, 4);
    // Standard output: XPRINT and show_tree.
    std::string out = capture_stdout([&] { lines = XPRINT(t.let, "x"); });
    EXPECT_EQ(mask_addresses(out), std::string("XPRINT: x\n") + let_dump);
    EXPECT_EQ(lines, 8);
    // Starts at 1 so that the 0 checked below must come from show_tree.
    int32_t status = 1;
    EXPECT_EQ(capture_stdout([&] { status = show_tree(nullptr); }), "show_tree(NULL)\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mask_addresses(capture_stdout([&] { status = show_tree(t.let); })),
              std::string("XPRINT: show_tree\n") + let_dump);
    EXPECT_EQ(status, 0);
}

// The dump adds "Dec:" and a text chosen by the symbol's class: a quoted name for a variable or
// function, L7 for the label, nothing for the constant, and the class name for the unknown class,
// whose symbol has no name at all. The prefix form prints just the operator.
TEST(TreeText, SymbolLeavesWithoutTextShowTheirDeclaration) {
    TreeUnit unit;
    Trees t;
    ST unk{};
    unk.ST_moreflags = CLASS_UNK;
    struct Row {
        ST *symbol;
        std::string line;
    } rows[] = {
        {&t.a, "       : TK_ARG  Dec: \"a\"\n"},
        {&t.f, "       : TK_ARG  Dec: \"f\"\n"},
        {&t.lab, "       : TK_ARG  Dec: L7\n"},
        {&t.k5, "       : TK_ARG  Dec: \n"},
        {&unk, std::string("       : TK_ARG  Dec: ") + ST_Class_Name(CLASS_UNK) + "\n"},
    };
    for (const Row &r : rows) {
        ND *arg = Make_Id_Node(r.symbol);
        arg->ND_op = TK_ARG;
        EXPECT_EQ(capture([&](FILE *f) { F_XPRINT_No_Addr(f, arg, nullptr, 1); }), r.line);
        EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree(f, arg); }), "< TK_ARG>");
    }
}

// A sum of six long names, an assignment and a leaf with a name too long for one piece.
TEST(TreeText, SourceFormBreaksLinesAtTheWidth) {
    TreeUnit unit;
    Trees t;
    char names[6][20];
    ST vars[6] = {};
    ND *sum = nullptr;
    for (int32_t i = 0; i < 6; i++) {
        snprintf(names[i], sizeof names[i], "variable_number_%d", i);
        Trees::var(&vars[i], names[i]);
        ND *v = Make_Id_Node(&vars[i]);
        // Each step wraps the sum so far as the left kid, so six names give five additions, and
        // the assignment prints them with five opening brackets in a row.
        sum = sum ? Make_Node2(OP_IADD, sum, v) : v;
    }
    ND *let = Make_Node2(TO_LET, Make_Id_Node(&t.x), sum);
    const std::string one_line =
        "#Tree: x=(((((variable_number_0+variable_number_1)+variable_number_2)+variable_number_3)+"
        "variable_number_4)+variable_number_5)\n";
    EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Source(f, let, 132); }), one_line);
    // The full line is 126 characters, so it would have to break if 49, 0 or -5 were taken
    // literally. These widths and those above 132 print as 132 does, whereas 50 is accepted as
    // given.
    for (int32_t wide : {200, 133, 49, 0, -5})
        EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Source(f, let, wide); }), one_line) << wide;
    // Breaks fall between pieces, never inside a name. The first two lines are exactly 50
    // characters, and continuation lines start with "#Tree:" and five blanks, which count towards
    // the width.
    EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Source(f, let, 50); }),
              "#Tree: x=(((((variable_number_0+variable_number_1)\n"
              "#Tree:     +variable_number_2)+variable_number_3)+\n"
              "#Tree:     variable_number_4)+variable_number_5)\n");
    // A piece is cut to 121 characters.
    std::string longname(200, 'n');
    // The symbol points into the buffer of longname, so that string must stay alive and unchanged
    // while big is printed.
    ST big{};
    Trees::var(&big, &longname[0]);
    std::string text = capture([&](FILE *f) { fPrint_Tree_Source(f, Make_Id_Node(&big), 132); });
    EXPECT_EQ(text, "#Tree: <" + std::string(121, 'n') + ">\n");
    // Two identifier pieces in a row get a blank between them, also after a line break.
    ND *wide_call = Make_Node3(TO_CALL, Make_Id_Node(&t.f), Make_Id_Node(&big), Make_Id_Node(&t.a));
    // The prefix of 11 characters and the cut name of 121 fill the 132 columns exactly, so the
    // last argument moves to a third line.
    EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree_Source(f, wide_call, 132); }),
              "#Tree: <TO_CALL f\n#Tree:     " + std::string(121, 'n') + "\n#Tree:     a>\n");
}

}  // namespace
