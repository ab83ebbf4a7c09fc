// What the reader makes of well-formed global parts: strings at the length limits, constants in
// both size forms, sections, symbol bases and offsets, types of each kind, shared member lists,
// bit fields, qualified variants, enumerations, parameter lists, chunks, maps and the flags
// that add or remove fields.
#include <gtest/gtest.h>

#include <cstring>

#include "core/run/controls.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_header.h"
#include "core/support/memory.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tree_node.h"
#include "tests/core/ir/ir_test_util.h"

namespace {

// Reads a fixture and expects a normal read.
void read_ok(const std::string &fixture) {
    // read_bytes resets the run before it reads, so a test may call this twice and the second read
    // starts afresh. A failed ASSERT leaves only this helper, not the calling test.
    irt::ReadResult r = irt::read_bytes(irt::fixture(fixture));
    ASSERT_EQ(r.status, -1) << r.diag;
}

// Global symbols have negative indexes. With the writer's default sections in place, the first
// constant, section or symbol line of a fixture is -9, the next -10 and so on, constants and
// symbols sharing one sequence. Adding a line in front of others therefore shifts the indexes a
// test expects.
ST *sym(int32_t i) { return ST_From_Index(i); }
// A fixture's own types start at -12 and count down, qualified variants included. The names used
// without a declaration lie above them: I2 is -2, I4 is -3, U4 is -7 and U8 is -11.
TY *ty(int32_t i) { return TY_From_Index(i); }

struct StringRow {
    int length;        // characters of the text; -1: none
    size_t file_bytes; // length byte, optional length word, text
};

TEST(IrReader, StringLengthForms) {
    // Up to 253 characters, a single length byte precedes the text: 1 + 253 = 254. From 254 on, a
    // four-byte length word follows that byte: 1 + 4 + 254 = 259. No string and an empty string
    // both take one byte, so the value of that byte alone tells them apart.
    const StringRow rows[] = {{-1, 1}, {0, 1}, {253, 254}, {254, 259}, {3000, 3005}};
    for (const StringRow &row : rows) {
        SCOPED_TRACE(row.length);
        std::string text = row.length < 0 ? "none" : "\"x\"*" + std::to_string(row.length);
        if (row.length == 0) text = "\"\"";
        irw::Output o = irw::build("version " + text + "\n");
        ASSERT_TRUE(o.ok) << o.message;
        // The string's bytes shift the global part; the offset of the next field says how long it was.
        read_ok("version " + text + "\n");
        // An absent string must read as a null pointer, while the empty one must be a real string
        // of length 0.
        if (row.length < 0) {
            EXPECT_EQ(FE_Version, nullptr);
        } else {
            ASSERT_NE(FE_Version, nullptr);
            EXPECT_EQ(strlen(FE_Version), size_t(row.length));
        }
        // 74 is the offset when the version takes one byte; that byte is taken off and the row's
        // size added. A text of 254 characters gives 74 - 1 + 259 = 332.
        EXPECT_EQ(Glob_Stab_Location, 74 - 1 + int(row.file_bytes));
    }
    // Symbol and type pointers taken from the tables must not be used after this call, since the
    // run reset frees the arenas behind them.
    irt::reset();
}

TEST(IrReader, ConstantSizeFormsAndBuckets) {
    // Constants a and b are written with wide and the others without, so both size forms pass
    // through one read. The last has no bytes at all and must still take an index of its own, -13.
    read_ok("const a type=I4 value=7 wide\n"
            "const b bytes=0102030405060708 wide\n"
            "const c bytes=00 bucket=0\n"
            "const d bytes=f4f4f4f4 bucket=1013\n"
            "const e bytes=\n");
    ST *a = sym(-9), *b = sym(-10), *c = sym(-11), *d = sym(-12), *e = sym(-13);
    EXPECT_EQ(a->STC_csz, 24);
    TCON t;
    // Copied out and not cast, because ST_name is a character pointer and promises no alignment
    // for a TCON.
    memcpy(&t, a->ST_name, sizeof t);
    EXPECT_EQ(t.type, BETYPE_I4);
    EXPECT_EQ(t.w[0], 7u);
    EXPECT_EQ(b->STC_csz, 8);
    EXPECT_EQ(b->ST_name[8], 0);  // a zero byte after any size but 24
    // These two must hang in the buckets their fixture lines name, whatever their bytes would hash
    // to.
    EXPECT_EQ(Literal_Hash[0], c);
    EXPECT_EQ(Literal_Hash[1013], d);
    EXPECT_EQ(e->STC_csz, 0);
    // No bucket is named for this constant, so the one in the file must agree with what
    // Literal_Bucket computes from its 24 bytes; otherwise the lookup below would search the wrong
    // chain.
    EXPECT_EQ(Literal_Hash[Literal_Bucket(reinterpret_cast<const uint8_t *>(a->ST_name), 24)], a);
    // The interned constant is found by its bytes.
    EXPECT_EQ(Find_Literal_Sym(reinterpret_cast<const uint8_t *>(a->ST_name), 24, nullptr), a);
    irt::reset();
}

TEST(IrReader, SectionsAndNoGlobalSymbols) {
    read_ok("nodefault sections\n");
    // Without the default sections the file holds no global symbol, and the section pointers must
    // be null and not keep values from an earlier read.
    EXPECT_EQ(N_Global_Syms, 0);
    EXPECT_EQ(Data_Sym, nullptr);
    EXPECT_EQ(Rdata_Sym, nullptr);
    // A section line adds to the default sections: Bss takes the first free index, -9, while .data
    // stays at -2.
    read_ok("section Bss x size=12\nsym x class=var sclass=static base=self\n");
    EXPECT_EQ(Bss_Sym, sym(-9));
    EXPECT_EQ(Bss_Size, 12);
    EXPECT_EQ(Data_Sym, sym(-2));
    EXPECT_STREQ(Data_Sym->ST_name, ".data");
    EXPECT_EQ(Data_Sym->ST_base, Data_Sym);
    EXPECT_EQ(ST_Sclass(Data_Sym), SC_STATIC);
    irt::reset();
}

TEST(IrReader, BaseAndOffsetSelectors) {
    read_ok("sym k0 class=var base=keep ofst=keep\n"
            "sym k1 class=var base=self ofst=unassigned\n"
            "sym k2 class=var base=none ofst=44\n"
            "sym k3 class=var form=cform base=data ofst=cform:k0\n"
            "sym k4 class=var base=rdata\n"
            "sym k5 class=var base=stack\n"
            "sym k6 class=var base=frame\n"
            "sym k7 class=var base=formal\n"
            "sym k8 class=var base=bour\n"
            "sym k9 class=var base=sym:k4\n"
            "sym lab class=label base=none\n");
    // With keep for both selectors, the base and the offset stay at null and 0.
    EXPECT_EQ(sym(-9)->ST_base, nullptr);
    EXPECT_EQ(sym(-9)->ST_ofst, 0);
    EXPECT_EQ(sym(-10)->ST_base, sym(-10));
    // An unassigned offset is held as this marker value, so it can't be confused with offset 0.
    EXPECT_EQ(sym(-10)->ST_ofst, 0x0FFFFFFF);
    EXPECT_EQ(sym(-11)->ST_ofst, 44);
    EXPECT_EQ(sym(-12)->ST_base, Data_Sym);
    // A constant-form symbol refers to its constant by symbol pointer, here k0 at -9, in place of
    // a numeric offset.
    EXPECT_EQ(sym(-12)->ST_cform, sym(-9));
    EXPECT_EQ(sym(-13)->ST_base, Rdata_Sym);
    EXPECT_EQ(sym(-14)->ST_base, nullptr);  // no unit, so no stack segment yet
    // This base is the one static object Bour_Sym, not a row of the symbol table, so its address
    // is compared.
    EXPECT_EQ(sym(-17)->ST_base, &Bour_Sym);
    EXPECT_STREQ(Bour_Sym.ST_name, "B.O.U.R");
    // k9 names k4 as its base, and k4 is the fifth symbol: -9 - 4 = -13.
    EXPECT_EQ(sym(-18)->ST_base, sym(-13));
    EXPECT_EQ(sym(-19)->ST_name, nullptr);  // a global label carries no cell
    EXPECT_EQ(sym(-12)->ST_flags & 0x0FF00000u, 0u);  // selector bits never stay in memory
    irt::reset();
}

TEST(IrReader, LineNumberFlags) {
    // The same text is read with and without the line flags, so the flags are the only difference
    // between the two reads.
    const char *body = "sym v class=var line=9\ntype T kind=pointer to=I4 line=8\ntypedef \"t\" type=T line=7\n"
                       "type S kind=struct\nfield field name=\"a\" type=I4 line=6\n";
    read_ok(std::string("flags stlines tylines\n") + body);
    EXPECT_EQ(sym(-9)->ST_linenum, 9);
    EXPECT_EQ(ty(-12)->TY_linenum, 8);
    EXPECT_EQ(Typedef_List->TPDEF_linenum, 7);
    EXPECT_EQ(FLD_From_Index(-1)->FLD_linenum, 6);
    // The body still gives line numbers, but without the flags each of them must read as 0.
    read_ok(body);
    EXPECT_EQ(sym(-9)->ST_linenum, 0);
    EXPECT_EQ(ty(-12)->TY_linenum, 0);
    EXPECT_EQ(FLD_From_Index(-1)->FLD_linenum, 0);
    irt::reset();
}

TEST(IrReader, StructsSharedListsAndBitFields) {
    read_ok("type E kind=scalar btype=I2 size=2 enum\nenum \"A\" 1\n"
            "type S kind=struct size=8\n"
            "field field name=\"a\" type=I4\n"
            "field bitfield name=\"b\" type=U4 width=3 pos=4 usertype=E\n"
            "type T kind=struct share=S\n"
            "type Z kind=struct\n");
    // E took -12, so the three structures follow at -13, -14 and -15.
    TY *s = ty(-13), *t = ty(-14), *z = ty(-15);
    FLD *a = TY_first_fld(s);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->FLD_name, "a");
    FLD *b = a->FLD_next;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FLD_next, nullptr);
    EXPECT_EQ(b->FLD_type, ty(-7));      // the field type stays that of q (U4)
    EXPECT_EQ(b->FLD_usertype, ty(-12)); // the user type is replaced
    EXPECT_EQ(FLD_Width(b), 3);
    EXPECT_EQ(FLD_Bitpos(b), 4);
    // Compared as pointers: T uses the very member list of S and not a copy, so a change to a
    // member shows in both types.
    EXPECT_EQ(TY_first_fld(t), a);
    // A structure without members has an empty list but still gets its information block, so code
    // may follow TY_info without checking for a memberless type.
    EXPECT_EQ(TY_first_fld(z), nullptr);
    ASSERT_NE(z->TY_info, nullptr);
    irt::reset();
}

TEST(IrReader, QualifiedVariantsAndEnumerations) {
    read_ok("type E kind=scalar fetype=20 btype=I4 size=4 enum\nenum \"R\" 0\nenum \"G\" 5\n"
            "type N kind=scalar btype=I4 size=4\nenum \"X\" 3\n"
            "qual Q of=E volatile const u q2 q3 q4 needed\n"
            "qual C of=I4 const\n");
    // Enumeration constants take no type index, so the four types are numbered without gaps.
    TY *e = ty(-12), *n = ty(-13), *q = ty(-14), *c = ty(-15);
    EXPECT_TRUE(e->TY_flags & TYF_ENUM);
    ENUM_CONST *k = TY_enum_consts(e);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->ENUM_name, "R");
    ASSERT_NE(k->ENUM_next, nullptr);
    EXPECT_EQ(k->ENUM_next->ENUM_val, 5);
    // Constants on a scalar without the enumeration bit: the block and the bit come with them.
    ASSERT_NE(n->TY_info, nullptr);
    EXPECT_TRUE(n->TY_flags & TYF_ENUM);
    EXPECT_STREQ(TY_enum_consts(n)->ENUM_name, "X");
    EXPECT_EQ(q->TY_kind, KIND_SCALAR);
    EXPECT_EQ(q->TY_fetype, 20);
    EXPECT_EQ(q->TY_btype, BETYPE_I4);
    // The variant takes over the information block of E by pointer and reaches E itself through
    // TY_unq; its constants are therefore those of E.
    EXPECT_EQ(q->TY_info, e->TY_info);
    EXPECT_EQ(q->TY_unq, e);
    EXPECT_EQ(q->TY_qual & (TQ_VOLATILE | TQ_CONST | TQ_Q2 | TQ_Q3 | TQ_Q4), TQ_VOLATILE | TQ_CONST | TQ_Q2 | TQ_Q3 | TQ_Q4);
    EXPECT_EQ(q->TY_u, 1);
    EXPECT_TRUE(q->TY_flags & TYF_NEEDED);
    EXPECT_EQ(Volatile_Type_Seen, 1);
    EXPECT_EQ(c->TY_qual, TQ_CONST);
    // The second fixture has no volatile type, which shows that the flag is cleared for each read.
    // The pointers taken above belong to the first read and are dead from here on.
    read_ok("qual C of=I4 const\n");
    EXPECT_EQ(Volatile_Type_Seen, 0);
    irt::reset();
}

TEST(IrReader, KindInformationBlocks) {
    // The constants are symbols -9 and -10. The types run from A at -12 to K9 at -20 in the order
    // of their lines; dim, field, pmem and param lines belong to the type above them and take no
    // type index.
    read_ok("const one type=I4 value=1\nconst nine type=I4 value=9\n"
            "type A kind=array size=40 of=I4 zofst=one\ndim lo=one hi=nine stride=0\ndim lo=0 hi=0 stride=one\n"
            "type S kind=struct size=4\nfield field name=\"a\" type=I4\n"
            "type PM kind=scalar fetype=46 btype=I4\npmem type=I4 class=S\n"
            "type PF kind=struct fetype=47 share=S\npmem type=I2 class=S\n"
            "type TI kind=struct fetype=48 tmpl=S ctor=\"TI::TI\"\nparam kind=tmplparam name=\"T\" typeparam=1 cval=0\n"
            "type F kind=function ret=I4\nparam kind=paraminfo name=\"x\" type=I4\nparam kind=parent name=\"p\"\n"
            "type P kind=pointer to=F\n"
            "type K6 kind=tmplparam\ntype K9 kind=9\n");
    TY *a = ty(-12);
    EXPECT_EQ(TY_AR_etype(a), ty(-3));
    EXPECT_EQ(TY_AR_ndims(a), 2);
    ASSERT_NE(TY_AR_zofst(a), nullptr);
    // An offset or bound given by a constant becomes a tree node whose ND_val is the constant's
    // symbol.
    EXPECT_EQ(TY_AR_zofst(a)->ND_op, 129);
    EXPECT_EQ(TY_AR_zofst(a)->ND_val, sym(-9));
    // The arguments after the type are the dimension and then 0 for the low bound, 1 for the high
    // one and 2 for the stride, so this is "hi=nine" of the first dim line.
    EXPECT_EQ(TY_AR_bound(a, 0, 1)->ND_val, sym(-10));
    EXPECT_EQ(TY_AR_bound(a, 0, 2), nullptr);  // 0: an unknown bound
    EXPECT_EQ(TY_AR_bound(a, 1, 0), nullptr);
    TY *pm = ty(-14), *pf = ty(-15), *ti = ty(-16), *f = ty(-17), *p = ty(-18);
    EXPECT_EQ(TY_pmem_type(pm), ty(-3));
    EXPECT_EQ(TY_pmem_class(pm), ty(-13));
    // A structure can carry member-pointer data and a shared member list together; reading one
    // must not overwrite the other.
    EXPECT_EQ(TY_pmem_type(pf), ty(-2));
    EXPECT_EQ(TY_first_fld(pf), TY_first_fld(ty(-13)));
    EXPECT_EQ(TY_tmpl_type(ti), ty(-13));
    ASSERT_NE(TY_tmpl_args(ti), nullptr);
    EXPECT_EQ(PARAM_Kind(TY_tmpl_args(ti)), TMPLPARAM);
    // For a template parameter this word holds the typeparam value; in a tmplinfo entry the same
    // word holds the start line.
    EXPECT_EQ(TY_tmpl_args(ti)->PARAM_word, 1);
    EXPECT_STREQ(TY_def_ctor(ti), "TI::TI");
    EXPECT_EQ(TY_ret_type(f), ty(-3));
    PARAM *x = TY_func_params(f);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->PARAM_sym, nullptr);  // the global form carries no symbols
    ASSERT_NE(x->PARAM_next, nullptr);
    EXPECT_EQ(PARAM_Kind(x->PARAM_next), PARENT);
    EXPECT_EQ(TY_pointed(p), f);
    // Neither of the last two kinds has details to hold, so there is no block. The number 9 is
    // kept as the kind and does not stop the reader.
    EXPECT_EQ(ty(-19)->TY_info, nullptr);
    EXPECT_EQ(ty(-20)->TY_info, nullptr);
    EXPECT_EQ(ty(-20)->TY_kind, 9);
    irt::reset();
}

TEST(IrReader, FunctionSymbolsAndParamKinds) {
    // The function names its type F before the line that declares it, so the reference must
    // resolve whatever the order of the fixture lines.
    read_ok("const one type=I4 value=1\n"
            "sym f class=func sclass=extern functype=F\n"
            "param kind=paraminfo name=\"a\" type=I4\n"
            "param kind=tmplinfo name=\"t\" start=3 end=9 template=f\n"
            "param kind=tmplparam name=\"T\" typeparam=0 cval=one\n"
            "param kind=parent name=\"p\"\n"
            "param kind=0 name=\"k0\" start=1 end=2 template=0\n"
            "type F kind=function ret=I4\n");
    ST *f = sym(-10);
    EXPECT_EQ(f->ST_func_type, ty(-12));
    PARAM *p = f->ST_params;
    int kinds[5];
    int n = 0;
    // The limit keeps a longer list from running past the array, and the ASSERT on n stops the
    // test before unset entries of a shorter list are compared.
    for (; p && n < 5; p = p->PARAM_next) kinds[n++] = PARAM_Kind(p);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(kinds[0], PARAMINFO);
    EXPECT_EQ(kinds[1], TMPLINFO);
    PARAM *t = f->ST_params->PARAM_next;
    EXPECT_EQ(t->PARAM_word, 3);
    EXPECT_EQ(t->PARAM_end_line, 9);
    // The template reference leads back to the function that owns this very list, so code
    // following PARAM_sym can come round in a circle.
    EXPECT_EQ(t->PARAM_sym, f);
    EXPECT_EQ(t->PARAM_next->PARAM_sym, sym(-9));
    irt::reset();
}

TEST(IrReader, HeaderFieldsLanguageAndAssemblerStrings) {
    read_ok("language 2\npid 7\ntime 8\nversion \"v9\"\nelm 3\nsuppress 0\nalign 16\noptions \"-g\"\nfile \"d/x.c\"\n"
            "lang 5\ndebug 6\nflags asm\nasm \"a1\"\nasm none\nasmstmts 1\nfetype 12 I4\nfetype 57 U8\nfetype 5 I4\n");
    EXPECT_EQ(IR_Pid, 7);
    EXPECT_EQ(IR_Time, 8);
    EXPECT_STREQ(FE_Version, "v9");
    EXPECT_EQ(Elm_Count, 3);
    EXPECT_EQ(Suppress_Debug, 0);
    EXPECT_EQ(Alignof_Function_Body, 16);
    EXPECT_STREQ(Cmd_Line_Options_String, "-g");
    EXPECT_STREQ(Src_File_Name, "d/x.c");
    EXPECT_EQ(IR_Language, 5);  // the header's word replaces the magic's code
    // One debug word of the file sets both the maximum and the current mode.
    EXPECT_EQ(Max_Symbolic_Debug_Mode, 6);
    EXPECT_EQ(Symbolic_Debug_Mode, 6);
    ASSERT_NE(Global_Asm_Strings, nullptr);
    EXPECT_STREQ(Global_Asm_Strings->text, "a1");
    ASSERT_NE(Global_Asm_Strings->next, nullptr);
    // An absent assembler string stays in the list as an empty text and not as null, so users of
    // the list need no null check on it.
    EXPECT_STREQ(Global_Asm_Strings->next->text, "");
    EXPECT_EQ(File_Has_Asm_Stmts, 1);
    // The fetype lines fill different places: 12 sets Comp_Res_Type, while 57 lands in entry 11 of
    // Be_Type_Tbl. Entry 0 was given no type and stays null.
    EXPECT_EQ(Comp_Res_Type, ty(-3));
    EXPECT_EQ(Be_Type_Tbl[0], nullptr);
    EXPECT_EQ(Be_Type_Tbl[11], ty(-11));
    irt::reset();
}

TEST(IrReader, MagicLanguageHoldsUntilTheHeader) {
    // The cut ends the file before the header's language word, so the read stops and the magic's
    // code, 9, is still in place for the check.
    irt::ReadResult r = irt::read_bytes(irt::fixture("language 9\nlang 1\ncut 40\n"));
    EXPECT_EQ(r.status, 1049);
    EXPECT_EQ(IR_Language, 9);
    irt::reset();
}

TEST(IrReader, ChunksAndMaps) {
    read_ok("flags chunks maps\n"
            "chunk first=1 last=9 line=1 file=\"a.c\"\n"
            "chunk first=10 last=12 line=4 file=\"b.h\"\n"
            "chunk first=13 last=20 line=10 share=0\n"
            "map seq=1 col=11\nmap seq=2 col=12\nmap seq=3 col=13\nmap seq=4 col=14\nmap seq=5 col=15\n"
            "set Location_Mapped_Column_Num#3 0x000fffff\n");
    ASSERT_EQ(N_Source_Chunks, 3);
    EXPECT_STREQ(Source_Chunks[1].filename, "b.h");
    // A pointer comparison: the third chunk shares the name string of chunk 0, while its line
    // number, 10, is its own.
    EXPECT_EQ(Source_Chunks[2].filename, Source_Chunks[0].filename);
    EXPECT_EQ(Source_Chunks[2].first_file_line, 10);
    ASSERT_EQ(N_Location_Maps, 5);
    EXPECT_EQ(Location_Map_Seq[4], 5);
    // Columns are packed two to a word, high half first, so five of them take three words. The
    // last word, 0x000fffff, has 0x000f = 15 in its high half.
    EXPECT_EQ(Location_Map_Col[0], 11);
    EXPECT_EQ(Location_Map_Col[3], 14);
    EXPECT_EQ(Location_Map_Col[4], 15);  // the low half of the third word is ignored
    irt::reset();
}

TEST(IrReader, ReaderPutsTheStreamBackAtTheFirstUnit) {
    // A unit count and a global part after some unit bytes: the stream ends at the first unit.
    irt::ReadResult r = irt::read_bytes(irt::fixture("units 1\nbefore N_Global_Syms bytes 0102030405\n"));
    ASSERT_EQ(r.status, -1) << r.diag;
    EXPECT_EQ(r.units, 1);
    // The five extra bytes lie in front of the global part, and 74 is where they begin. Reading a
    // unit from position 0 goes on from the current offset, so the reader must return here after
    // the global part.
    EXPECT_EQ(IR_Offset(), 74);
    EXPECT_EQ(IR_Arena, &PU_Arena);  // strings and tables of units die with their unit
    irt::reset();
}

}  // namespace
