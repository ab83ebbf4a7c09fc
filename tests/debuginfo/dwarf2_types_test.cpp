// Type dispatch: each type is written once, whichever way it is reached; qualified types before
// the type they qualify; template instances that depend on a parameter stand for their
// template and write nothing; the walk's filter (needed, front-end mark, nested, null
// references, "%" names, Fortran); the writer chosen by kind; the DIE tag of a symbol.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_base_types.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_types.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"
#include "dwarf2_capture.h"

namespace {

using dwtest::ASM_CAPTURE;

struct Dwarf2TypeDispatch : ::testing::Test {
    int32_t saved_language = 0;
    void SetUp() override {
        saved_language = IR_Language;
        IR_Language = 2;
        Dwarf2_Output_Reset_For_Run();
        Dwarf2_Types_Reset();
        Dwarf2_Cu_Number = 1;
        Dwarf2_New_Level = 1;
    }
    void TearDown() override {
        IR_Language = saved_language;
        Dwarf2_Output_Reset_For_Run();
        Dwarf2_Types_Reset();
    }
};

// The labels of the type entries written, in order, each with the name of its entry ("7=int"),
// or with nothing after the "=" for an entry without a name (pointers, qualifiers, arrays).
std::vector<std::string> ty_entries(const std::string &text) {
    std::vector<std::string> out;
    std::regex entry(R"re(\.\.Lt\.i(m?\d*):\n\.\.Ld\.i\d+:\n\t\.byte\t0x[0-9a-f]+\n(?:\t\.ualong\t\.\.Ld\.i\d+-\.\.dinfo\.b\d*\n)?(?:\t\.string\t"([^"]*)")?)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str() + "=" + (*it)[2].str());
    return out;
}

using TyEntries = std::vector<std::string>;

TY ty_make(int32_t tag, int32_t kind, int32_t code, const char *user = nullptr) {
    TY t{};
    t.TY_tag = uint32_t(tag) & 0xFFFFFFu;
    t.TY_kind = uint8_t(kind);
    t.TY_fetype = uint8_t(code);
    t.TY_size = 4;
    t.TY_username = const_cast<char *>(user);
    return t;
}

TY ty_qual(int32_t tag, TY *of, uint8_t qual, uint8_t u = 0) {
    TY q = *of;
    q.TY_tag = uint32_t(tag);
    q.TY_qual = qual;
    q.TY_u = u;
    q.TY_unq = of;
    q.TY_flags = 0;
    q.TY_username = nullptr;
    q.TY_name = nullptr;
    return q;
}

// A type reached twice is written once; so is a self-referring structure through its pointer.
TEST_F(Dwarf2TypeDispatch, WrittenOnceWhicheverWayReached) {
    ASM_CAPTURE cap;
    TY i = ty_make(1, KIND_SCALAR, FETYPE_I4);
    Dwarf2_Emit_Type(&i);
    Dwarf2_Emit_Type(&i);
    Dwarf2_Emit_Type_If_Needed(&i);
    EXPECT_EQ(ty_entries(cap.take()), TyEntries({"1=int"}));
    EXPECT_TRUE(i.TY_qual & TQ_WRITTEN);
    // const volatile int, reached first: its entry, then int's; int and the qualified type are
    // not written again.
    TY c = ty_make(2, KIND_SCALAR, FETYPE_U4);
    TY cv = ty_qual(3, &c, TQ_CONST | TQ_VOLATILE);
    Dwarf2_Emit_Type(&cv);
    Dwarf2_Emit_Type(&c);
    Dwarf2_Emit_Type(&cv);
    EXPECT_EQ(ty_entries(cap.take()), TyEntries({"3=", "2=unsigned int"}));
    // A qualified type whose unqualified type is described writes only its own entry.
    TY ci = ty_qual(4, &i, TQ_CONST);
    Dwarf2_Emit_Type(&ci);
    EXPECT_EQ(ty_entries(cap.take()), TyEntries({"4="}));
}

// A type qualified by the top alignment bit alone has no entry; its unqualified type does.
TEST_F(Dwarf2TypeDispatch, AlignmentQualifierAloneGetsNoEntry) {
    ASM_CAPTURE cap;
    TY i = ty_make(1, KIND_SCALAR, FETYPE_I2);
    TY a = ty_qual(2, &i, 0, 1);
    Dwarf2_Emit_Type(&a);
    std::string text = cap.take();
    EXPECT_EQ(ty_entries(text), TyEntries({"1=short"}));
    // References to it name the entry that exists.
    Dwarf2_Put_Type_Attr(&a);
    EXPECT_EQ(cap.take(), "\t.ualong\t..Lt.i1\n");
}

// An instance with an argument that depends on a template parameter stands for its template:
// neither gets an entry and references to the template are 0. An instance whose arguments are
// bound is written.
TEST_F(Dwarf2TypeDispatch, DependentTemplateInstanceWritesNothing) {
    ASM_CAPTURE cap;
    TY param = ty_make(1, KIND_TMPL_PARAM, 0);
    TY i = ty_make(2, KIND_SCALAR, FETYPE_I4);
    TY tmpl = ty_make(3, KIND_STRUCT, FETYPE_CLASS_TMPL, "Vec");
    void *inst_info[4] = {}, *bound_info[4] = {};
    PARAM bound_arg{}, dep_arg{}, first_arg{};
    first_arg.PARAM_type = &i;
    first_arg.PARAM_flags = TMPLPARAM;
    first_arg.PARAM_next = &dep_arg;
    dep_arg.PARAM_type = &param;
    dep_arg.PARAM_flags = TMPLPARAM;
    bound_arg.PARAM_type = &i;
    bound_arg.PARAM_flags = TMPLPARAM;
    bound_arg.PARAM_word = 1;  // a type argument
    TY inst = ty_make(4, KIND_STRUCT, FETYPE_TMPL_INSTANCE, "Vec<T>");
    inst.TY_info = inst_info;
    TY_tmpl_type(&inst) = &tmpl;
    TY_tmpl_args(&inst) = &first_arg;
    TY bound = ty_make(5, KIND_STRUCT, FETYPE_TMPL_INSTANCE, "Vec");
    bound.TY_info = bound_info;
    TY_tmpl_type(&bound) = &tmpl;
    TY_tmpl_args(&bound) = &bound_arg;

    EXPECT_EQ(Dwarf2_Resolve_Template_Instance(&inst), &tmpl);
    EXPECT_EQ(Dwarf2_Resolve_Template_Instance(&bound), &bound);
    EXPECT_EQ(Dwarf2_Resolve_Template_Instance(&i), &i);
    Dwarf2_Emit_Type(&inst);
    Dwarf2_Emit_Type(&tmpl);
    Dwarf2_Emit_Type(&param);
    EXPECT_EQ(cap.take(), "");
    EXPECT_FALSE(inst.TY_qual & TQ_WRITTEN);
    EXPECT_FALSE(tmpl.TY_qual & TQ_WRITTEN);
    Dwarf2_Put_Type_Attr(&tmpl);
    Dwarf2_Put_Type_Attr(&param);
    EXPECT_EQ(cap.take(), "\t.ualong\t0\n\t.ualong\t0\n");
    // The element type written with it is the bound instance's own business.
    Dwarf2_Emit_Type(&bound);
    EXPECT_EQ(ty_entries(cap.take()), TyEntries({"5=Vec<int>"}));
}

// The walk's filter, outside Fortran and in it.
TEST_F(Dwarf2TypeDispatch, WalkFilter) {
    struct Row {
        const char *what;
        uint16_t flags;
        const char *name;
        int32_t kind, code;
        bool written_c, written_fortran;
    };
    const Row rows[] = {
        {"needed", TYF_NEEDED, nullptr, KIND_SCALAR, FETYPE_I4, true, true},
        {"not needed", 0, nullptr, KIND_SCALAR, FETYPE_I4, false, true},
        {"front-end mark", TYF_NEEDED | TYF_X, nullptr, KIND_SCALAR, FETYPE_I4, false, true},
        {"nested", TYF_NEEDED | TYF_S, nullptr, KIND_SCALAR, FETYPE_I4, false, false},
        {"'%' in the name", TYF_NEEDED, "a%b", KIND_SCALAR, FETYPE_I4, false, false},
        {"'%' leading", TYF_NEEDED, "%%tag", KIND_STRUCT, FETYPE_STRUCT, false, false},
        {"template", TYF_NEEDED, nullptr, KIND_STRUCT, FETYPE_CLASS_TMPL, false, false},
        {"template parameter", TYF_NEEDED, nullptr, KIND_TMPL_PARAM, 0, false, false},
    };
    for (int32_t language : {2, 1}) {
        IR_Language = language;
        for (const Row &r : rows) {
            ASM_CAPTURE cap;
            TY t = ty_make(9, r.kind, r.code);
            t.TY_flags = r.flags;
            t.TY_name = const_cast<char *>(r.name);
            Dwarf2_Emit_Type_If_Needed(&t);
            bool want = language == 1 ? r.written_fortran : r.written_c;
            EXPECT_EQ(ty_entries(cap.take()).size(), want ? 1u : 0u) << r.what << " in language " << language;
            // A type the walk skips is still written when a variable refers to it.
            if (!want && r.kind != KIND_TMPL_PARAM && r.code != FETYPE_CLASS_TMPL) {
                Dwarf2_Emit_Type(&t);
                EXPECT_EQ(ty_entries(cap.take()).size(), 1u) << r.what << " referred to";
            }
        }
    }
}

// The writer by kind (the derived kinds through their present writers, one entry each), and
// the kinds with no entry.
TEST_F(Dwarf2TypeDispatch, WriterByKind) {
    ASM_CAPTURE cap;
    TY i = ty_make(1, KIND_SCALAR, FETYPE_I4);
    TY e = ty_make(2, KIND_SCALAR, FETYPE_I4, "color");
    e.TY_flags = TYF_ENUM;
    TY pm = ty_make(3, KIND_SCALAR, FETYPE_PTRMEM);
    TY pmf = ty_make(4, KIND_STRUCT, FETYPE_PTRMEMFUNC);
    TY anon = ty_make(5, KIND_STRUCT, FETYPE_ANON_UNION);
    TY s = ty_make(6, KIND_STRUCT, FETYPE_STRUCT, "S");
    TY p{}, f{};
    p = ty_make(7, KIND_POINTER, FETYPE_POINTER);
    p.TY_info = reinterpret_cast<void **>(&s);
    void *f_info[2] = {&i, nullptr};
    f = ty_make(8, KIND_FUNCTION, 0);
    f.TY_info = f_info;
    TY elem = ty_make(10, KIND_SCALAR, FETYPE_R8);
    void *a_info[6] = {&elem, reinterpret_cast<void *>(intptr_t(1))};
    TY a = ty_make(9, KIND_ARRAY, 0, "darr");
    a.TY_info = a_info;
    for (TY *t : {&e, &pm, &pmf, &anon, &s, &p, &f, &a}) Dwarf2_Emit_Type(t);
    EXPECT_EQ(ty_entries(cap.take()),
              TyEntries({"2=color", "3=void", "4=void", "6=S", "7=", "8=", "1=int", "10=double", "9="}));
    // The anonymous union is marked all the same: its members belong to its variable.
    EXPECT_TRUE(anon.TY_qual & TQ_WRITTEN);
    // An array whose element is described writes only itself.
    TY a2 = a;
    a2.TY_tag = 11;
    a2.TY_qual = 0;
    Dwarf2_Emit_Type(&a2);
    EXPECT_EQ(ty_entries(cap.take()), TyEntries({"11="}));
}

// The DIE tag of a symbol.
TEST_F(Dwarf2TypeDispatch, SymbolTag) {
    struct Row {
        const char *what;
        int32_t cls, sclass;
        uint32_t flags;
        int32_t language;
        bool in_routine;
        int32_t tag;
    };
    const Row rows[] = {
        {"C routine", CLASS_FUNC, SC_DEFINED, 0, 2, false, 0x2e},
        {"C routine inside a routine", CLASS_FUNC, SC_STATIC, 0, 2, true, 0x2e},
        {"Fortran function outside", CLASS_FUNC, SC_DEFINED, 0, 1, false, 0x2e},
        {"Fortran ENTRY inside", CLASS_FUNC, SC_DEFINED, 0, 1, true, 0x03},
        {"routine passed as a formal", CLASS_FUNC, SC_FORMAL, 0, 1, true, 0x05},
        {"formal", CLASS_VAR, SC_FORMAL, 0, 2, true, 0x05},
        {"variable that is a formal", CLASS_VAR, SC_LOCAL, 1u << 15, 2, true, 0x05},
        {"local", CLASS_VAR, SC_LOCAL, 0, 2, true, 0x34},
        {"global", CLASS_VAR, SC_DEFINED, 0, 2, false, 0x34},
        {"constant with bit 15", CLASS_CONST, SC_STATIC, 1u << 15, 2, false, 0x34},
    };
    ST routine{};
    ST *saved = Dwarf2_Cur_Routine;
    for (const Row &r : rows) {
        ST s{};
        s.ST_moreflags = uint32_t(r.cls);
        s.ST_flags = uint32_t(r.sclass) << 4 | r.flags;
        IR_Language = r.language;
        Dwarf2_Cur_Routine = r.in_routine ? &routine : nullptr;
        EXPECT_EQ(Dwarf2_Symbol_Tag(&s), r.tag) << r.what;
    }
    Dwarf2_Cur_Routine = saved;
}

// Member labels count as defined only once the aggregate writer notes them, for one run.
TEST_F(Dwarf2TypeDispatch, MemberLabelsNotedByTheAggregateWriter) {
    EXPECT_EQ(Dwarf2_Member_Label_Defined("..Lt.i5_2"), 0);
    Dwarf2_Note_Member_Label("..Lt.i5_2");
    EXPECT_EQ(Dwarf2_Member_Label_Defined("..Lt.i5_2"), 1);
    EXPECT_EQ(Dwarf2_Member_Label_Defined("..Lt.i5_3"), 0);
    EXPECT_EQ(Dwarf2_Member_Label_Defined(nullptr), 0);
    Dwarf2_Types_Reset();
    EXPECT_EQ(Dwarf2_Member_Label_Defined("..Lt.i5_2"), 0);
}

}  // namespace
