// Abbreviations and DIE framing: codes in order of first use with each abbreviation written
// once, the sibling chain of a tree deeper than the stacks' static storage (every DW_AT_sibling
// names the label that follows the DIE's subtree), empty children chains, type references and
// DWARF register numbers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <vector>

#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "dwarf2_capture.h"

namespace {

using dwtest::ASM_CAPTURE;

// Each row pairs an attribute with its form. The shapes below give the number of rows next to the
// table, so a change to a table needs the same change there.
const DW2_ATTR_FORM Cu_Attrs[] = {{DW_AT_sibling, DW_FORM_ref4}, {DW_AT_name, DW_FORM_string}};
const DW2_ATTR_FORM Leaf_Attrs[] = {{DW_AT_sibling, DW_FORM_ref4}, {DW_AT_byte_size, DW_FORM_data1}};
const DW2_ATTR_FORM Scope_Attrs[] = {{DW_AT_sibling, DW_FORM_ref4}};
// The 1 after the tag becomes DW_children_yes in the abbreviation; the 0 in Leaf_Shape becomes
// DW_children_no.
const DW2_SHAPE Cu_Shape = {DW2_SHAPE_COMPILE_UNIT, DW_TAG_compile_unit, 1, Cu_Attrs, 2, nullptr};
const DW2_SHAPE Leaf_Shape = {DW2_SHAPE_TYPE_FIRST, DW_TAG_base_type, 0, Leaf_Attrs, 2, nullptr};
const DW2_SHAPE Scope_Shape = {DW2_SHAPE_SYMBOL_FIRST, DW_TAG_lexical_block, 1, Scope_Attrs, 1, nullptr};
const DW2_SHAPE Symbol_Shape = {DW2_SHAPE_SYMBOL_FIRST + 1, DW_TAG_variable, 0, Scope_Attrs, 1, "dwarf_tag"};

// The writer's state is global, so it is reset before and after each test; otherwise label
// numbers, codes and stack contents would carry over and the exact texts would not match.
struct DwarfDie : ::testing::Test {
    void SetUp() override {
        Dwarf2_Output_Reset_For_Run();
        // This number is the 1 in the expected labels "..dabbr.b1" and "..dinfo.b1".
        Dwarf2_Cu_Number = 1;
    }
    void TearDown() override { Dwarf2_Output_Reset_For_Run(); }
};

// Codes follow the order of first use from 1; each abbreviation is written once, the compile
// unit's after "..dabbr.b1", a shape's own tag comment in place of the DW_TAG_ name.
TEST_F(DwarfDie, AbbreviationCodesInOrderOfFirstUse) {
    ASM_CAPTURE cap;
    // The argument 1 turns on the trailing "#" comments that the expected text contains; 0 leaves
    // them out.
    Dwarf2_Reset_Output_State(1);
    const DW2_SHAPE *uses[] = {&Cu_Shape, &Leaf_Shape, &Symbol_Shape, &Leaf_Shape, &Cu_Shape, &Symbol_Shape};
    // The last three uses repeat shapes already seen, so they return the earlier codes 2, 1 and 3.
    const int32_t want_codes[] = {1, 2, 3, 2, 1, 3};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(Dwarf2_Abbrev(*uses[i]), want_codes[i]) << "use " << i;
    // Six calls leave only three blocks of text. Each enters and leaves .debug_abbrev by itself,
    // and a pair of zero bytes ends its attribute list.
    EXPECT_EQ(cap.take(),
              "\t.push_sect\t.debug_abbrev\n..dabbr.b1:\n\t.byte\t0x1\n\t.byte\t0x11\t# DW_TAG_compile_unit\n"
              "\t.byte\t0x1\t# DW_children_yes\n\t.byte\t0x1\t# DW_AT_sibling\n\t.byte\t0x13\t# DW_FORM_ref4\n"
              "\t.byte\t0x3\t# DW_AT_name\n\t.byte\t0x8\t# DW_FORM_string\n"
              "\t.byte\t0x0\t# DW_AT_padding\n\t.byte\t0x0\t# DW_FORM_none\n\t.pop_sect\n"
              "\t.push_sect\t.debug_abbrev\n\t.byte\t0x2\n\t.byte\t0x24\t# DW_TAG_base_type\n"
              "\t.byte\t0x0\t# DW_children_no\n\t.byte\t0x1\t# DW_AT_sibling\n\t.byte\t0x13\t# DW_FORM_ref4\n"
              "\t.byte\t0xb\t# DW_AT_byte_size\n\t.byte\t0xb\t# DW_FORM_data1\n"
              "\t.byte\t0x0\t# DW_AT_padding\n\t.byte\t0x0\t# DW_FORM_none\n\t.pop_sect\n"
              "\t.push_sect\t.debug_abbrev\n\t.byte\t0x3\n\t.byte\t0x34\t# dwarf_tag\n"
              "\t.byte\t0x0\t# DW_children_no\n\t.byte\t0x1\t# DW_AT_sibling\n\t.byte\t0x13\t# DW_FORM_ref4\n"
              "\t.byte\t0x0\t# DW_AT_padding\n\t.byte\t0x0\t# DW_FORM_none\n\t.pop_sect\n");
    // A new file starts the codes again.
    Dwarf2_Reset_Output_State(0);
    // The same shape had code 2 before the reset.
    EXPECT_EQ(Dwarf2_Abbrev(Leaf_Shape), 1);
}

// A unit with one child, exactly: the child's sibling label ends the chain, the unit's follows.
TEST_F(DwarfDie, UnitWithOneChildExactText) {
    ASM_CAPTURE cap;
    Dwarf2_Reset_Output_State(0);
    Dwarf2_Abbrev(Cu_Shape);
    Dwarf2_Abbrev(Leaf_Shape);
    // Taking the text empties the capture, so the abbreviations written so far stay out of the
    // comparison below.
    cap.take();
    EXPECT_EQ(Dwarf2_Start_Die(Cu_Shape), 1);
    Dwarf2_Put_Sibling_Attr();
    Dwarf2_Open_Children();
    // The child gets 3, not 2, because the unit's sibling attribute has already reserved label 2
    // for the place after the whole unit.
    EXPECT_EQ(Dwarf2_Start_Die(Leaf_Shape), 3);
    Dwarf2_Put_Sibling_Attr();
    // This defines the pending label 4 of the last child and then writes the zero byte that ends
    // the chain. A reader following the child's sibling reference therefore lands on the
    // terminator.
    Dwarf2_End_Children();
    // The unit has no parent whose chain end would define its sibling label, so the test pops
    // label 2 and defines it itself.
    Dwarf2_Define_Label(DW2_LD_I, Dwarf2_Pop_Word(&Dwarf2_Sibling_Stack));
    EXPECT_EQ(cap.take(), "..Ld.i1:\n\t.byte\t0x1\n\t.ualong\t..Ld.i2-..dinfo.b1\n..Ld.i3:\n\t.byte\t0x2\n"
                          "\t.ualong\t..Ld.i4-..dinfo.b1\n..Ld.i4:\n\t.byte\t0x0\n..Ld.i2:\n");
    EXPECT_EQ(Dwarf2_Sibling_Stack.top, 0);
}

// Every DIE of a tree 40 levels deep (two children a level, the first nesting further, the
// deepest scope with an empty chain) refers by DW_AT_sibling to the label written right after
// its subtree; every label is defined once; the stacks grow past their static 15 and 10 words.
TEST_F(DwarfDie, DeepTreeKeepsEverySiblingLabel) {
    // At the deepest point the unit and 40 scopes are open, so 41 sibling labels are pending, well
    // over the 15 static words.
    constexpr int DEPTH = 40;
    struct DIE_SEEN {
        int32_t own;
        std::string sibling;  // the DW_AT_sibling line
        size_t end;           // output position after the subtree
    };
    std::vector<DIE_SEEN> dies;
    std::string out;
    ASM_CAPTURE cap;
    Dwarf2_Reset_Output_State(1);
    // The abbreviations are written first and thrown away, so that out holds nothing but DIE text
    // and the offsets in it stay meaningful.
    for (const DW2_SHAPE *s : {&Cu_Shape, &Leaf_Shape, &Scope_Shape}) Dwarf2_Abbrev(*s);
    cap.take();
    // Starts a DIE and records it. The text is taken twice so that the sibling line stands alone
    // for the pattern below. The result is an index, not a reference, because dies may move its
    // elements as it grows.
    auto start = [&](const DW2_SHAPE &shape) {
        int32_t own = Dwarf2_Start_Die(shape);
        out += cap.take();
        Dwarf2_Put_Sibling_Attr();
        std::string line = cap.take();
        out += line;
        dies.push_back({own, line, 0});
        return dies.size() - 1;
    };
    // Writes a scope and then a leaf at each depth, recursing only inside the scope. It is a
    // std::function because the lambda has to call itself by name.
    std::function<void(int)> level = [&](int depth) {
        for (int i = 0; i < 2; i++) {
            bool scope = i == 0;
            size_t me = start(scope ? Scope_Shape : Leaf_Shape);
            if (scope) {
                Dwarf2_Open_Children();
                if (depth < DEPTH) level(depth + 1);
                Dwarf2_End_Children();
                std::string tail = cap.take();
                // At the deepest level no child has left a label pending, so the chain end is the
                // zero byte alone. At other levels the last leaf's sibling label comes before it.
                if (depth == DEPTH) {
                    EXPECT_EQ(tail, "\t.byte\t0x0\t# end of children chain\n") << "empty chain";
                }
                out += tail;
            }
            // The offset is noted before anything else is written, so the next text must begin
            // with this DIE's sibling label: the following leaf's start after a scope, the
            // parent's chain end after a leaf.
            dies[me].end = out.size();
        }
    };
    size_t unit = start(Cu_Shape);
    Dwarf2_Open_Children();
    level(1);
    Dwarf2_End_Children();
    out += cap.take();
    // Noted before the unit's label is defined, so that the label falls exactly at this offset.
    dies[unit].end = out.size();
    Dwarf2_Define_Label(DW2_LD_I, Dwarf2_Pop_Word(&Dwarf2_Sibling_Stack));
    out += cap.take();

    EXPECT_EQ(Dwarf2_Sibling_Stack.top, 0);
    EXPECT_GT(Dwarf2_Sibling_Stack.capacity, DWARF2_SIBLING_STEP);
    std::map<std::string, int> defined;
    std::regex label_def(R"(^(\.\.Ld\.i\d+):$)", std::regex::multiline);
    for (std::sregex_iterator it(out.begin(), out.end(), label_def), end; it != end; ++it) defined[(*it)[1]]++;
    for (const auto &d : defined) EXPECT_EQ(d.second, 1) << d.first;
    // The reference line has no trailing comment even though comments are on.
    std::regex sibling_ref(R"(^\t\.ualong\t(\.\.Ld\.i\d+)-\.\.dinfo\.b1\n$)");
    for (const DIE_SEEN &d : dies) {
        std::smatch m;
        // An assertion that stops the test, since without a match m[1] would be empty and the
        // comparison below would say nothing about the label.
        ASSERT_TRUE(std::regex_match(d.sibling, m, sibling_ref)) << d.sibling;
        // The 2 covers the colon and the newline: for "..Ld.i4" nine characters are compared.
        // Including them keeps "..Ld.i4" from matching the start of "..Ld.i40".
        EXPECT_EQ(out.compare(d.end, m[1].length() + 2, m[1].str() + ":\n"), 0)
            << "DIE " << d.own << ": " << m[1] << " is not defined after its subtree";
        EXPECT_EQ(defined.count("..Ld.i" + std::to_string(d.own)), 1u) << d.own;
    }
    // Only the scope of each level nests further, so the count grows by two a level: 1 + 2 * 40 =
    // 81.
    EXPECT_EQ(dies.size(), size_t(1 + 2 * DEPTH));

    // Eleven open hi-pc entries come back in reverse order.
    for (int32_t i = 1; i <= 11; i++) Dwarf2_Push_Word(&Dwarf2_Hi_Pc_Stack, 100 + i);
    // Eleven words are one more than the static 10, enough to force growth.
    EXPECT_GT(Dwarf2_Hi_Pc_Stack.capacity, DWARF2_HI_PC_STEP);
    for (int32_t i = 11; i >= 1; i--) EXPECT_EQ(Dwarf2_Pop_Word(&Dwarf2_Hi_Pc_Stack), 100 + i);
}

// The pool owns the types; each is a separate heap object, so the returned pointers stay valid as
// the vector grows. Fields not set here are zero. The tag keeps its low 24 bits: -3 becomes
// 0xFFFFFD, which must still be spelled "m3" in the label.
TY *make_type(std::vector<std::unique_ptr<TY>> &pool, uint32_t tag, uint8_t kind, uint8_t fetype = 0) {
    pool.push_back(std::make_unique<TY>());
    TY *t = pool.back().get();
    t->TY_tag = tag & 0xFFFFFF;
    t->TY_kind = kind;
    t->TY_fetype = fetype;
    return t;
}

// DW_AT_type: "0" for types without an entry of their own, else the type's label; an
// alignment-bit-only qualified type names its unqualified type.
TEST_F(DwarfDie, TypeReferences) {
    std::vector<std::unique_ptr<TY>> pool;
    std::vector<std::unique_ptr<void *[]>> infos;
    // Builds the word array that TY_info points to for functions and arrays; infos keeps it alive
    // until the test ends.
    auto info = [&](std::initializer_list<void *> words) {
        infos.push_back(std::make_unique<void *[]>(words.size()));
        std::copy(words.begin(), words.end(), infos.back().get());
        return infos.back().get();
    };
    TY *int0 = make_type(pool, 0, KIND_SCALAR);
    TY *int5 = make_type(pool, 5, KIND_SCALAR);
    TY *negative = make_type(pool, uint32_t(-3), KIND_SCALAR);
    TY *const6 = make_type(pool, 6, KIND_SCALAR);
    const6->TY_qual = TQ_CONST;
    const6->TY_unq = int5;
    TY *aligned7 = make_type(pool, 7, KIND_SCALAR);
    aligned7->TY_u = 1;
    aligned7->TY_unq = int5;
    TY *tmpl8 = make_type(pool, 8, KIND_STRUCT, FETYPE_CLASS_TMPL);
    TY *ptr9 = make_type(pool, 9, KIND_POINTER, 45);
    // For a pointer, TY_info is the target type itself and not a word array, hence the cast.
    ptr9->TY_info = reinterpret_cast<void **>(tmpl8);
    // With both marks set the reference is "0", although the unqualified type has a label of its
    // own.
    TY *marked10 = make_type(pool, 10, KIND_SCALAR);
    marked10->TY_qual = TQ_Q2 | TQ_Q4;
    marked10->TY_unq = int5;
    TY *param11 = make_type(pool, 11, KIND_TMPL_PARAM);
    TY *func12 = make_type(pool, 12, KIND_FUNCTION);
    // The first word is the result type here and the element type in the array below, so the
    // template parameter is found two steps down from array13.
    func12->TY_info = info({param11, nullptr});
    TY *array13 = make_type(pool, 13, KIND_ARRAY);
    array13->TY_info = info({func12, nullptr, nullptr});
    // A search for template parameters that followed targets without a stop would never return on
    // this type.
    TY *loop14 = make_type(pool, 14, KIND_POINTER, 45);
    loop14->TY_info = reinterpret_cast<void **>(loop14);
    TY *ptr15 = make_type(pool, 15, KIND_POINTER, 44);
    ptr15->TY_info = reinterpret_cast<void **>(const6);
    const struct {
        const char *what;
        TY *type;
        const char *off, *on;
    } rows[] = {
        {"no type", nullptr, "\t.ualong\t0\n", "\t.ualong\t0\n"},
        {"tag 0", int0, "\t.ualong\t..Lt.i\n", "\t.ualong\t..Lt.i\t# DW_AT_type\n"},
        {"tag 5", int5, "\t.ualong\t..Lt.i5\n", "\t.ualong\t..Lt.i5\t# DW_AT_type\n"},
        {"negative tag", negative, "\t.ualong\t..Lt.im3\n", "\t.ualong\t..Lt.im3\t# DW_AT_type\n"},
        {"const", const6, "\t.ualong\t..Lt.i6\n", "\t.ualong\t..Lt.i6\t# DW_AT_type\n"},
        {"alignment bit only", aligned7, "\t.ualong\t..Lt.i5\n", "\t.ualong\t..Lt.i5\t# DW_AT_type\n"},
        {"template", tmpl8, "\t.ualong\t0\n", "\t.ualong\t0\n"},
        {"pointer to template", ptr9, "\t.ualong\t0\n", "\t.ualong\t0\n"},
        {"marks 2 and 4", marked10, "\t.ualong\t0\n", "\t.ualong\t0\n"},
        {"array of function returning a template parameter", array13, "\t.ualong\t0\n", "\t.ualong\t0\n"},
        {"pointer to itself", loop14, "\t.ualong\t..Lt.i14\n", "\t.ualong\t..Lt.i14\t# DW_AT_type\n"},
        {"reference to const", ptr15, "\t.ualong\t..Lt.i15\n", "\t.ualong\t..Lt.i15\t# DW_AT_type\n"},
    };
    // Rows that give "0" read the same in both rounds, because a bare 0 gets no comment.
    for (int fsm = 0; fsm <= 1; fsm++) {
        for (const auto &r : rows) {
            ASM_CAPTURE cap;
            Dwarf2_Reset_Output_State(fsm);
            Dwarf2_Put_Type_Attr(r.type);
            EXPECT_EQ(cap.take(), fsm ? r.on : r.off) << r.what;
        }
    }
    EXPECT_EQ(Dwarf2_Type_Label(negative), "..Lt.im3");
    // Tag 0 leaves the number out of the label altogether.
    EXPECT_EQ(Dwarf2_Type_Label(int0), "..Lt.i");
}

TEST_F(DwarfDie, RegisterNumbers) {
    auto row_named = [](const char *name) {
        // Looks up a table row by name, returning -1 if there is none. The null check must come
        // first because std::string cannot be built from a null name.
        for (int32_t r = 0; r < CRDT_ROW_COUNT; r++)
            if (CRDT_Rows[r].CRDT_name && std::string(CRDT_Rows[r].CRDT_name) == name && CRDT_Rows[r].CRDT_ncomp == 1) return r;
        return -1;
    };
    int32_t link = -1;
    // The link register is found by its flag, so the test does not depend on its name in the
    // table.
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++)
        if (CRDT_Rows[r].CRDT_flags & CRF_LINK) link = r;
    const struct {
        int32_t row;
        // General registers keep their number and floating-point registers start at 32, so f31
        // gives 32 + 31 = 63.
        int32_t want;
    } rows[] = {{row_named("r3"), 3}, {row_named("r31"), 31}, {row_named("sp"), 1}, {row_named("f0"), 32},
                {row_named("f31"), 63}, {link, 108}};
    for (const auto &r : rows) {
        // Stops on a row that was not found, before -1 is used as an index into CRDT_Rows.
        ASSERT_GE(r.row, 0) << r.want;
        EXPECT_EQ(Dwarf2_Reg_Number(r.row), r.want) << CRDT_Rows[r.row].CRDT_name;
    }
}

}  // namespace
