// The tables' own rules: the signed-index convention, the literal hash with its counters, the
// three type predicates on their cases, and the name tables with their ring buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/support/memory.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"
#include "tests/core/ir/ir_test_util.h"

namespace {

TEST(Symtab, SignedIndexConvention) {
    ST global[3] = {}, local[4] = {};
    Global_ST = global;
    N_Global_Syms = 3;
    Local_ST = local;
    N_Local_Syms = 2;
    N_Local_Labels = 1;
    EXPECT_EQ(ST_From_Index(-1), &global[2]);  // -1 is the last row
    EXPECT_EQ(ST_From_Index(-3), &global[0]);
    EXPECT_EQ(ST_From_Index(1), &local[1]);    // row 0 of a unit is never used
    EXPECT_EQ(ST_From_Index(N_Local_Syms + 1), &local[3]);  // the first label follows the symbols
    TY tys[2] = {};
    Global_TY = tys;
    N_Global_Types = 2;
    EXPECT_EQ(TY_From_Index(-2), &tys[0]);
    FLD flds[5] = {};
    Global_FLD = flds;
    N_Global_Flds = 5;
    EXPECT_EQ(FLD_From_Index(-5), &flds[0]);
    Symtab_Reset();
}

TEST(Symtab, FindLiteralSym) {
    Symtab_Reset();
    const uint8_t a[4] = {1, 2, 3, 5};
    const uint8_t b[4] = {1, 2, 3, 5};
    ST *s = Find_Literal_Sym(a, 4, nullptr);
    EXPECT_EQ(Lit_Made, 1);
    EXPECT_EQ(Find_Literal_Sym(b, 4, nullptr), s);  // same bytes and length: the same symbol
    EXPECT_EQ(ST_Class(s), CLASS_CONST);
    EXPECT_TRUE(s->ST_flags & (1u << 18));
    EXPECT_EQ(s->STC_csz, 4);
    EXPECT_EQ(s->ST_base, nullptr);
    EXPECT_NE(reinterpret_cast<const uint8_t *>(s->ST_name), a);  // a copy
    ST *shorter = Find_Literal_Sym(a, 3, nullptr);    // equal bytes, another length
    EXPECT_NE(shorter, s);
    // Sums 10 and 1023 share chain 11 and stay distinct.
    const uint8_t ten[1] = {10};
    uint8_t big[5] = {255, 255, 255, 255, 3};
    ST *t = Find_Literal_Sym(ten, 1, nullptr);
    int32_t probes = Lit_Probes;
    ST *u = Find_Literal_Sym(big, 5, nullptr);
    EXPECT_EQ(Literal_Bucket(ten, 1), Literal_Bucket(big, 5));
    EXPECT_NE(t, u);
    EXPECT_EQ(Lit_Probes, probes + 1);  // passed t on the shared chain
    EXPECT_EQ(Literal_Hash[11], u);
    EXPECT_EQ(Find_Literal_Sym(ten, 1, nullptr), t);
    EXPECT_EQ(Lit_Lookups, 6);
    EXPECT_EQ(Lit_Made, 4);
    Symtab_Reset();
    Mem_Reset();
}

TEST(Symtab, DoubleAlignment) {
    TY r8{}, i4{}, arr{}, st{}, bst{};
    r8.TY_kind = KIND_SCALAR;
    r8.TY_btype = BETYPE_R8;
    i4.TY_kind = KIND_SCALAR;
    i4.TY_btype = BETYPE_I4;
    void *ainfo[3] = {&r8, reinterpret_cast<void *>(1), nullptr};
    arr.TY_kind = KIND_ARRAY;
    arr.TY_info = ainfo;
    FLD f{};
    f.FLD_kind = FLD_FIELD;
    f.FLD_type = &arr;
    void *sinfo[4] = {&f, nullptr, nullptr, nullptr};
    st.TY_kind = KIND_STRUCT;
    st.TY_info = sinfo;
    FLD bf{};
    bf.FLD_kind = FLD_BITFIELD;
    bf.FLD_type = &r8;
    void *binfo[4] = {&bf, nullptr, nullptr, nullptr};
    bst.TY_kind = KIND_STRUCT;
    bst.TY_info = binfo;
    EXPECT_TRUE(Type_Needs_Double_Align(&r8));
    EXPECT_FALSE(Type_Needs_Double_Align(&i4));
    EXPECT_TRUE(Type_Needs_Double_Align(&arr));
    EXPECT_TRUE(Type_Needs_Double_Align(&st));   // its only FIELD is an array of R8
    EXPECT_FALSE(Type_Needs_Double_Align(&bst)); // a bit field of R8 does not count
    EXPECT_FALSE(Type_Needs_Double_Align(nullptr));
    // A struct that holds itself (a damaged file) ends instead of recursing without end.
    f.FLD_type = &st;
    EXPECT_FALSE(Type_Needs_Double_Align(&st));
    // Two such members make every path through the struct a new one: each type is looked at
    // once, or the walk would take 2 to the power of its depth bound.
    FLD g{};
    g.FLD_kind = FLD_FIELD;
    g.FLD_type = &st;
    f.FLD_next = &g;
    EXPECT_FALSE(Type_Needs_Double_Align(&st));
    g.FLD_type = &r8;
    EXPECT_TRUE(Type_Needs_Double_Align(&st));
}

TEST(Symtab, AlignedBitFields) {
    struct Row {
        uint32_t width, pos;
        bool aligned;
    };
    const Row rows[] = {{16, 8, false}, {8, 24, true}, {32, 0, true}, {16, 16, true}, {8, 4, false}, {12, 0, false}, {0, 0, false}};
    for (const Row &r : rows) {
        FLD f{};
        f.FLD_kind = FLD_BITFIELD | r.width << 8 | r.pos << 16;
        EXPECT_EQ(Is_Aligned_Bitfield(&f) != 0, r.aligned) << r.width << "@" << r.pos;
    }
}

TEST(Symtab, TemplateParameterDependence) {
    TY tp{}, p{}, self{}, fn{}, st{}, i4{};
    tp.TY_kind = KIND_TMPL_PARAM;
    i4.TY_kind = KIND_SCALAR;
    p.TY_kind = KIND_POINTER;
    p.TY_info = reinterpret_cast<void **>(&tp);
    self.TY_kind = KIND_POINTER;
    self.TY_info = reinterpret_cast<void **>(&self);
    EXPECT_TRUE(Type_Has_Tmpl_Param(&tp));
    EXPECT_TRUE(Type_Has_Tmpl_Param(&p));
    EXPECT_FALSE(Type_Has_Tmpl_Param(&self));  // the busy mark ends the cycle
    EXPECT_TRUE(self.TY_flags & TYF_TMPL_CHECKED);
    EXPECT_FALSE(self.TY_flags & TYF_TMPL_BUSY);
    EXPECT_FALSE(p.TY_flags & TYF_TMPL_CHECKED);  // a true result is not remembered
    // A function whose parameter is a template parameter without a value.
    PARAM a{};
    a.PARAM_flags = TMPLPARAM;
    a.PARAM_type = &i4;
    void *finfo[4] = {&i4, &a, nullptr, nullptr};
    fn.TY_kind = KIND_FUNCTION;
    fn.TY_info = finfo;
    EXPECT_TRUE(Type_Has_Tmpl_Param(&fn));
    a.PARAM_word = 1;  // is_typeparam: no dependence by itself
    fn.TY_flags = 0;
    EXPECT_FALSE(Type_Has_Tmpl_Param(&fn));
    // A template instance depends through its arguments; a LINENUM member is skipped.
    FLD ln{};
    ln.FLD_kind = FLD_LINENUM;
    ln.FLD_type = &tp;
    PARAM arg{};
    arg.PARAM_flags = TMPLPARAM;
    void *sinfo[4] = {&ln, nullptr, &arg, nullptr};
    st.TY_kind = KIND_STRUCT;
    st.TY_fetype = FETYPE_TMPL_INSTANCE;
    st.TY_info = sinfo;
    EXPECT_TRUE(Type_Has_Tmpl_Param(&st));
    st.TY_fetype = 40;
    EXPECT_FALSE(Type_Has_Tmpl_Param(&st));
    EXPECT_FALSE(Type_Has_Tmpl_Param(nullptr));
}

TEST(Symtab, ClassAndStorageNames) {
    Symtab_Reset();
    EXPECT_STREQ(ST_Class_Name(5), "CLASS_CONST");
    EXPECT_STREQ(ST_Class_Name(0), "CLASS_0");
    const char *first = ST_Class_Name(0x1f);
    EXPECT_STREQ(first, "1f");
    const char *b2 = ST_Class_Name(-1);
    EXPECT_STREQ(b2, "ffffffff");
    ST_Class_Name(7);
    ST_Class_Name(8);
    EXPECT_STREQ(first, "1f");          // four buffers in turn
    EXPECT_EQ(ST_Class_Name(9), first); // the fifth reuses the first
    EXPECT_STREQ(first, "9");
    EXPECT_STREQ(Storage_Class_Name(6u << 4), "STATIC");
    EXPECT_STREQ(Storage_Class_Name(0xFFFFFF0Fu), "BAD");
    EXPECT_STREQ(Storage_Class_Name(0x7u << 4 | 0x300), "DEFINED");
    EXPECT_STREQ(Type_Code_Name(59), "TYPE_59");
}

}  // namespace

namespace {

std::string leaf_text(const ND &n) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    fPrint_Leaf(f, &n);
    fclose(f);
    std::string r(buf, len);
    free(buf);
    return r;
}

TEST(Symtab, LeafTextsOfThePrefixForm) {
    ST var{};
    var.ST_moreflags = CLASS_VAR;
    var.ST_scope = 2;
    char name[] = "a\\b\x80";
    var.ST_name = name;
    ND id{};
    id.ND_op = TK_ID;
    id.ND_val = &var;
    id.ND_header = 1;  // the "#PIC" flag
    EXPECT_EQ(leaf_text(id), "  2:a\\\\b\\-128#PIC");
    // A constant's name is its value bytes: exactly its size, quoted, never read as text.
    TCON one = {BETYPE_I4, 0, {1, 0, 0, 0}};
    ST k{};
    k.ST_moreflags = CLASS_CONST;
    k.STC_csz = 24;
    k.ST_name = reinterpret_cast<char *>(&one);
    id.ND_val = &k;
    id.ND_header = 0;
    EXPECT_EQ(leaf_text(id), " \"\\003\\000\\000\\000\\000\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\"");
    ND *bound = Make_Bound_Leaf(&k);
    EXPECT_EQ(bound->ND_op, TK_INT_CONST);
    EXPECT_EQ(leaf_text(*bound), " I4:1");
    int32_t number = 42;
    ST lab{};
    lab.ST_moreflags = CLASS_LABEL;
    lab.ST_name = reinterpret_cast<char *>(&number);
    ND l{};
    l.ND_op = TK_LABEL;
    l.ND_val = &lab;
    EXPECT_EQ(leaf_text(l), " L42");
    FLD bf{};
    bf.FLD_kind = FLD_BITFIELD | 5u << 8 | 3u << 16 | 2u << 24;
    char fname[] = "bits";
    bf.FLD_name = fname;
    bf.FLD_ofst = 8;
    ND fl{};
    fl.ND_op = TO_FLD;
    fl.ND_val = &bf;
    EXPECT_EQ(leaf_text(fl), " bits @ 8:3:5:2");
    ND nil{};
    nil.ND_op = TO_NIL;
    EXPECT_EQ(leaf_text(nil), " TO_NIL");
    ND perm = *Copy_Node_Perm(&l);
    EXPECT_EQ(perm.ND_val, &lab);
    Mem_Reset();
}

}  // namespace
