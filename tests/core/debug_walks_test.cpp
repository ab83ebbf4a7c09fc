// The debug walks: static names stripped, the '_' external-name format, section symbols skipped,
// common blocks once per run, debug formals consumed inside a callback, and the order of the type
// walks by language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run/configure.h"
#include "core/ir/debug_walks.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/symtab.h"

namespace {

std::vector<std::string> Seen;

void record_var(ST *, const char *name) { Seen.push_back(name); }
void record_type(TY *t) { Seen.push_back("T" + std::to_string(t->TY_linenum)); }
void record_typedef(const char *name, TPDEF *) { Seen.push_back(std::string("D") + name); }
void mark_written(TY *t) {
    record_type(t);
    t->TY_qual |= TQ_WRITTEN;
}

// Installs symbol, type and typedef tables and puts the previous ones back.
struct WalkScope {
    ST *gst = Global_ST, *lst = Local_ST;
    TY *gty = Global_TY, *lty = Local_TY;
    int32_t ng = N_Global_Syms, nl = N_Local_Syms, ngt = N_Global_Types, nlt = N_Local_Types;
    TPDEF *tpdefs = Typedef_List;
    int32_t lang = IR_Language, scope = Cur_Pu_Scope, oform = Object_Format;
    const char *pattern = Sym_Pattern;
    ST *data = Data_Sym;
    int32_t nformals = Num_Debug_Formals;
    ST **formals = Debug_Formals;
    WalkScope() {
        Seen.clear();
        Debug_Walks_Reset();
        Global_ST = Local_ST = nullptr;
        Global_TY = Local_TY = nullptr;
        N_Global_Syms = N_Local_Syms = N_Global_Types = N_Local_Types = 0;
        Typedef_List = nullptr;
        Num_Debug_Formals = 0;
        Debug_Formals = nullptr;
        IR_Language = 2;
        Sym_Pattern = nullptr;
        Object_Format = OFORM_QXV;
    }
    ~WalkScope() {
        Global_ST = gst;
        Local_ST = lst;
        Global_TY = gty;
        Local_TY = lty;
        N_Global_Syms = ng;
        N_Local_Syms = nl;
        N_Global_Types = ngt;
        N_Local_Types = nlt;
        Typedef_List = tpdefs;
        IR_Language = lang;
        Cur_Pu_Scope = scope;
        Object_Format = oform;
        Sym_Pattern = pattern;
        Data_Sym = data;
        Num_Debug_Formals = nformals;
        Debug_Formals = formals;
        Debug_Walks_Reset();
        Seen.clear();
    }
};

void make_var(ST *s, const char *name, int32_t sclass, int32_t scope) {
    *s = ST{};
    s->ST_moreflags = CLASS_VAR;
    s->ST_name = const_cast<char *>(name);
    s->ST_flags = uint32_t(sclass) << 4;
    s->ST_scope = uint16_t(scope);
}

TEST(DebugWalks, GlobalVariables) {
    WalkScope ws;
    // Index -1 is the last row: rows are walked from the end of the array.
    ST g[6];
    make_var(&g[5], "LS.3.count", SC_SAVED, 0);
    make_var(&g[4], "LS.3.inner", SC_SAVED, 5);
    make_var(&g[3], "_x", SC_EXTERN, 0);
    make_var(&g[2], "_y", SC_LOCAL, 0);
    make_var(&g[1], ".data", SC_STATIC, 0);
    make_var(&g[0], "fn", SC_EXTERN, 0);
    g[0].ST_moreflags = CLASS_FUNC;
    Global_ST = g;
    N_Global_Syms = 6;
    Data_Sym = &g[1];
    Walk_Global_Vars(record_var);
    EXPECT_EQ(Seen, (std::vector<std::string>{"count", "_x", "_y"}));
    Seen.clear();
    Sym_Pattern = "_%s";
    Walk_Global_Vars(record_var);
    EXPECT_EQ(Seen, (std::vector<std::string>{"count", "x", "_y"}));
    // The scope-5 static belongs to that scope's walk.
    Seen.clear();
    Walk_Scope_Vars(5, record_var);
    EXPECT_EQ(Seen, (std::vector<std::string>{"inner"}));
}

TEST(DebugWalks, ScopeAndRoutineVariables) {
    WalkScope ws;
    ST base{};
    ST l[7];
    make_var(&l[1], "a", SC_LOCAL, 2);
    make_var(&l[2], "LS.1.b", SC_SAVED, 2);
    make_var(&l[3], "spill", SC_LOCAL, 2);
    l[3].ST_flags |= 5u << 28;  // a frame slot of the code generator
    make_var(&l[4], "hidden", SC_LOCAL, 2);
    l[4].ST_flags |= 1u << 15;
    make_var(&l[5], "blk", SC_COMMON, 2);
    make_var(&l[6], "other", SC_LOCAL, 3);
    for (ST &s : l) s.ST_base = &base;
    Local_ST = l;
    N_Local_Syms = 6;
    Cur_Pu_Scope = 2;
    ST f1{}, f2{}, f3{};
    make_var(&f1, "p", SC_FORMAL, 2);
    make_var(&f2, "q", SC_FORMAL, 2);
    make_var(&f3, "r", SC_FORMAL, 2);
    ST *formals[3] = {&f1, &f2, &f3};
    Debug_Formals = formals;
    Num_Debug_Formals = 3;
    static ST *consumed;
    consumed = nullptr;
    // The callback consumes the formal after p: q is not visited again.
    Walk_PU_Vars(
        [](ST *, const char *name) {
            Seen.push_back(name);
            if (std::string(name) == "p") consumed = Next_Debug_Formal();
        },
        1);
    EXPECT_EQ(consumed, &f2);
    EXPECT_EQ(Seen, (std::vector<std::string>{"p", "r", "a", "b", "blk"}));
    EXPECT_EQ(Next_Debug_Formal(), nullptr);  // no further member
    // A second routine naming the same common block: not walked again.
    Seen.clear();
    Walk_PU_Vars(record_var, 0);
    EXPECT_EQ(Seen, (std::vector<std::string>{"p", "q", "r"}));
}

TEST(DebugWalks, ScopeTypesByLanguage) {
    for (int32_t lang : {2, 4, 5}) {
        WalkScope ws;
        IR_Language = lang;
        TY g[3]{};
        g[2].TY_kind = KIND_STRUCT;  // index -1
        g[2].TY_linenum = 1;
        g[1].TY_kind = KIND_SCALAR;  // not a struct nor an enumeration
        g[1].TY_linenum = 2;
        g[0].TY_kind = KIND_SCALAR;
        g[0].TY_flags = TYF_ENUM;
        g[0].TY_linenum = 3;
        Global_TY = g;
        N_Global_Types = 3;
        TPDEF nested{}, plain{};
        nested.TPDEF_name = const_cast<char *>("n");
        nested.TPDEF_flags = 2;
        plain.TPDEF_name = const_cast<char *>("p");
        nested.TPDEF_next = &plain;
        Typedef_List = &nested;
        Walk_Global_Types(record_type, record_typedef);
        if (lang == 2) EXPECT_EQ(Seen, (std::vector<std::string>{"T1", "T3", "Dn", "Dp"})) << lang;
        else EXPECT_EQ(Seen, (std::vector<std::string>{"Dn", "T1", "T3", "Dp"})) << lang;
        // Typedefs are visited once.
        Seen.clear();
        Walk_Global_Types(record_type, record_typedef);
        EXPECT_EQ(Seen, (std::vector<std::string>{"T1", "T3"}));
    }
}

TEST(DebugWalks, ExtendedWalkSeesAScalarOnce) {
    WalkScope ws;
    TY g[2]{};
    g[1].TY_kind = KIND_SCALAR;
    g[1].TY_flags = TYF_NEEDED;
    g[1].TY_linenum = 1;
    g[0].TY_kind = KIND_POINTER;  // a pointer to the scalar: its base is a plain scalar
    g[0].TY_flags = TYF_NEEDED;
    g[0].TY_info = reinterpret_cast<void **>(&g[1]);
    g[0].TY_linenum = 2;
    Global_TY = g;
    N_Global_Types = 2;
    Walk_Scope_Types_Ext(0, mark_written, record_typedef);
    EXPECT_EQ(Seen, (std::vector<std::string>{"T1", "T2"}));

    // Without the mark a scalar of scope 0 meets two tests of the third step.
    for (TY &t : g) t.TY_qual = 0;
    Seen.clear();
    g[0].TY_flags = 0;
    Walk_Scope_Types_Ext(0, record_type, record_typedef);
    EXPECT_EQ(Seen, (std::vector<std::string>{"T1", "T1", "T1", "T1"}));
    EXPECT_EQ(Base_Type_In_Scope(&g[0], 0), 1);
    g[1].TY_scope = 4;
    EXPECT_EQ(Base_Type_In_Scope(&g[0], 4), 1);
    EXPECT_EQ(Base_Type_In_Scope(&g[1], 4), 0);  // the base is the type itself
}

}  // namespace
