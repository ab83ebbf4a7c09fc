// Data placement: read-only constants with their signed/unsigned twins, string literals by
// object format, language and switches, anonymous data objects sharing the spill-temporary
// counter, variables made while IR is built, and the xml description's element ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codegen/output/xml_elements.h"
#include "core/ir/aux_syms.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/unit/const_nodes.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/ir/data_placement.h"
#include "core/unit/expr_tree.h"
#include "core/run/flags.h"
#include "core/ir/frame_segments.h"
#include "core/ir/frame_slots.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_header.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

// Segment bases by segment number; each data segment has its own counter.
struct Segs {
    ST frame{}, data{}, rdata{}, strings{}, consts{}, near1{}, near2{};
};

// Gives each test a configured run with its own segment rows, a small type table and a temporary
// assembly file. A test drives one placement routine, then checks three things that must agree:
// the base and offset of the symbol, the size counter of the segment, and the exact text in the
// file.
struct PlacementTest : ::testing::Test {
    InProcess ip;
    Segs seg;
    TY types[12]{};
    // The entries of Be_Type_Tbl that SetUp overwrites. They must go back before the fixture dies,
    // because the table then points into the member types.
    TY *saved_types[12];

    void SetUp() override {
        memcpy(saved_types, Be_Type_Tbl, sizeof saved_types);
        configure("oform=qxv");
        Temp_Asm_File = tmpfile();
        Init_Tree_Statics();
        Aux_Reset();
        Const_Nodes_Reset();
        // Indexed by basic type code. Entry 0 is a filler, since the loop starts at 1 and leaves
        // that table entry alone.
        const int32_t sizes[12] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 16};
        for (int32_t i = 1; i < 12; ++i) {
            types[i].TY_kind = KIND_SCALAR;
            types[i].TY_btype = uint8_t(i);
            types[i].TY_size = sizes[i];
            // Alignment equals size up to a ceiling of 8, so the 16-byte type at index 11 is
            // aligned to 8, while a 2-byte type is aligned to 2.
            types[i].TY_align = uint8_t(sizes[i] > 8 ? 8 : sizes[i]);
            Be_Type_Tbl[i] = &types[i];
        }
    }
    void TearDown() override {
        // Without this copy the global table would keep pointers to the fixture's types after they
        // are gone, and a later test in the same process could read them.
        memcpy(Be_Type_Tbl, saved_types, sizeof saved_types);
        Aux_Reset();
        Const_Nodes_Reset();
        Configure_Reset();
    }

    // Configuration of an object format, then the segment rows the unit set-up would give.
    void configure(const std::string &assignments, int32_t near_limit = 0) {
        Init_Controls();
        ASSERT_EQ(Parse_Control_Assignment(assignments.c_str(), 0), 0) << assignments;
        ASSERT_EQ(exit_status_of([] {
                      Pre_Configure();
                      Configure();
                      Apply_Section_Renames();
                  }),
                  -1);
        // Set after Configure has run, so the limit in force is the one the test passed. The
        // default of 0 keeps the tests that give no limit out of the near segments.
        Near_Data_Limit = near_limit;
        Fsm_Value = 0;
        // The segment rows the tests rely on: number, base symbol and the counter that supplies
        // the next offset. Rows 10 and 11 share both base and counter, so a constant placed
        // through either one moves Const_Size.
        struct Row {
            int32_t n;
            ST *base;
            SEG_SIZE_VAR counter;
        } rows[] = {{5, &seg.frame, SZV_FRAME},    {7, &seg.data, SZV_DATA},     {8, &seg.rdata, SZV_RDATA},
                    {9, &seg.strings, SZV_STRING}, {10, &seg.consts, SZV_CONST}, {11, &seg.consts, SZV_CONST},
                    {12, &seg.near1, SZV_NEAR_DATA}, {13, &seg.near2, SZV_NEAR_DATA2}};
        for (const Row &r : rows) {
            Frame_Segs[r.n].base_sym = r.base;
            Frame_Segs[r.n].offset_var = r.counter;
            Frame_Segs[r.n].flags = SEGF_INCR;
        }
        // Every segment starts empty again, so a table-driven test that configures once per row
        // sees offsets from 0. The label counter is not reset here: Nst numbers run on across
        // calls within a test, and expected texts depend on that.
        Frame_Size = Data_Size = Rdata_Size = String_Size = Const_Size = Near_Data_Size = Near_Data2_Size = 0;
    }

    std::string output() {
        // Returns all that was written since the file was last replaced, not just the text since
        // the previous call. Tests that want the text of a single step call clear_output first.
        fflush(Temp_Asm_File);
        std::string out;
        rewind(Temp_Asm_File);
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, Temp_Asm_File)) > 0;) out.append(buf, n);
        // Back to the end, so that the next write appends. A stream open for update also needs a
        // positioning call between reading and writing.
        fseek(Temp_Asm_File, 0, SEEK_END);
        return out;
    }
    void clear_output() {
        // Swaps in a new empty file instead of truncating the old one. Segment counters and label
        // numbers stay as they are, so the next object still follows the earlier ones.
        fclose(Temp_Asm_File);
        Temp_Asm_File = tmpfile();
    }

    // The interned symbol of a target constant of a basic type.
    ST *const_sym(TCON c, TY *type = nullptr) {
        // The whole target constant is the literal's key, not just its value bytes. Equal
        // constants of one type therefore give the same symbol, and a test can ask for a constant
        // again to reach the symbol placed before.
        return Find_Literal_Sym(reinterpret_cast<const uint8_t *>(&c), int32_t(sizeof c),
                                type ? type : Be_Type_Tbl[c.type]);
    }
    ST *int_sym(int32_t betype, int32_t value) {
        TCON c;
        Host_To_Targ(&c, betype, value);
        return const_sym(c);
    }
    ST *float_sym(int32_t betype, double v) {
        TCON c;
        Host_To_Targ_Float(&c, betype, v);
        return const_sym(c);
    }

    // Runs f with internal errors reporting their text; what it reported when it stopped the
    // run ("" when it returned).
    template <typename F>
    std::string stop_text(F f) {
        CaptureFd err(2);
        Set_Trace(TK_WORD4, 4);
        // Assumed stopped until f returns normally, so both kinds of exception are told apart from
        // a plain return. A caller that searches the result for a message thus fails when f did
        // not stop, because the result is then empty.
        bool stopped = true;
        try {
            f();
            stopped = false;
        } catch (const VxExit &) {
        } catch (const VxAbort &) {
        }
        // Undoes the trace setting and the diagnostic state, so that one test can provoke several
        // stops in a row.
        Clear_Trace(TK_WORD4, 4);
        Diag_Reset();
        return stopped ? err.text() : std::string();
    }
};

// Masks out everything else in the word, such as the symbol class, so that a test can compare the
// two bits for equality.
uint32_t near_bits(const ST *s) { return s->ST_moreflags & (STM_NEAR | STM_NEAR2); }

// An object the placement writes is based on a label of its own, which keeps the section and
// the offset in it: where the object lies in the file's layout.
const ST *section_of(const ST *s) { return Data_Section_Of(s); }
// With a label of its own, the object must sit at 0 from that label, and the label's offset is the
// answer. Otherwise the symbol's own offset is used, as for a symbol based directly on some other
// symbol at 40.
int32_t section_ofst(const ST *s) {
    if (!Is_Own_Data_Label(s->ST_base)) return s->ST_ofst;
    EXPECT_EQ(s->ST_ofst, 0) << s->ST_base->ST_name;
    return s->ST_base->ST_ofst;
}

// Follows one constant segment through a series of placements, so the order matters: each expected
// offset and label number depends on what was placed before it.
TEST_F(PlacementTest, SignedAndUnsignedTwinsShareOnePlace) {
    ST *u4 = int_sym(BETYPE_U4, -1);
    Gen_Read_Only_Constant(u4);
    EXPECT_EQ(section_of(u4), &seg.consts);
    EXPECT_EQ(section_ofst(u4), 0);
    EXPECT_EQ(ST_Placement(u4), PLACE_ELSEWHERE);
    EXPECT_EQ(output(), "\t.sect\t.rodata\n\t.align\t4\nNst.0:\n\t.long\t0xffffffff\n");
    EXPECT_EQ(Const_Size, 4);

    // The twin found while placing the first took its place at once.
    ST *i4 = int_sym(BETYPE_I4, -1);
    EXPECT_EQ(section_of(i4), &seg.consts);
    clear_output();
    // Both symbols already have a place, so neither call may write text or move the counter.
    Gen_Read_Only_Constant(i4);
    Gen_Read_Only_Constant(u4);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(section_ofst(i4), 0);
    EXPECT_EQ(ST_Placement(i4), PLACE_ELSEWHERE);
    EXPECT_EQ(Const_Size, 4);

    // A twin placed some other way is still shared, with its near bits.
    ST *i2 = int_sym(BETYPE_I2, 7), *u2 = int_sym(BETYPE_U2, 7);
    // An ordinary symbol, not a label of the placement's own. The signed twin must take over this
    // base, the offset 40 and both near bits unchanged, without using space in the constant
    // segment.
    ST other{};
    u2->ST_base = &other;
    u2->ST_ofst = 40;
    u2->ST_moreflags |= STM_NEAR | STM_NEAR2;
    Gen_Read_Only_Constant(i2);
    EXPECT_EQ(i2->ST_base, &other);
    EXPECT_EQ(section_ofst(i2), 40);
    EXPECT_EQ(near_bits(i2), STM_NEAR | STM_NEAR2);
    EXPECT_EQ(output(), "");

    // A double after the word: padded to 8.
    ST *r8 = float_sym(BETYPE_R8, 1.0);
    Gen_Read_Only_Constant(r8);
    // The counter stood at 4. Four bytes of padding bring it to 8, and the eight value bytes end
    // at 16. The label is Nst.1 because the shared twins took no number.
    EXPECT_EQ(section_ofst(r8), 8);
    EXPECT_EQ(output(), "\t.sect\t.rodata\n\t.space\t4\n\t.align\t8\nNst.1:\n\t.long\t0x3ff00000\n\t.long\t0x0\n");
    EXPECT_EQ(Const_Size, 16);

    // The reader's placeholder base is no place yet.
    ST *pending = int_sym(BETYPE_I1, 9);
    // A base that is set but is only the placeholder must not count as placed. The byte then needs
    // no padding and lands at 16, right after the double.
    pending->ST_base = &Bour_Sym;
    Gen_Read_Only_Constant(pending);
    EXPECT_EQ(section_of(pending), &seg.consts);
    EXPECT_EQ(section_ofst(pending), 16);
}

// A constant goes to a near segment when its size is from 1 up to the limit and its type is not
// volatile. The object format then decides which one: qxv uses near2 with both bits, while eabi
// and wince use near1 with one.
TEST_F(PlacementTest, ReadOnlySectionByFormatLimitAndType) {
    struct Row {
        const char *oform;
        int32_t limit;
        int32_t betype;
        bool is_volatile;
        ST Segs::*base;
        uint32_t bits;
    };
    // The last four rows each break one condition: 16 bytes against a limit of 8, a volatile type,
    // a limit of 0, and 8 bytes against a limit of 4.
    const Row rows[] = {
        {"qxv", 8, BETYPE_R8, false, &Segs::near2, STM_NEAR | STM_NEAR2},
        {"eabi", 8, BETYPE_R8, false, &Segs::near1, STM_NEAR},
        {"wince", 8, BETYPE_I4, false, &Segs::near1, STM_NEAR},
        {"qxv", 8, BETYPE_R16, false, &Segs::consts, 0},
        {"qxv", 8, BETYPE_R8, true, &Segs::consts, 0},
        {"qxv", 0, BETYPE_I1, false, &Segs::consts, 0},
        {"qxv", 4, BETYPE_R8, false, &Segs::consts, 0},
    };
    // Raised for each row that uses it, so that no row asks for a value an earlier one has already
    // interned and placed.
    int32_t value = 100;
    for (const Row &r : rows) {
        configure(std::string("oform=") + r.oform, r.limit);
        // A copy, so that the volatile bit of one row does not reach the type table and the rows
        // after it.
        TY t = *Be_Type_Tbl[r.betype];
        if (r.is_volatile) t.TY_qual |= TQ_VOLATILE;
        TCON c;
        if (r.betype == BETYPE_R16) c = Tcon_R16_Zero;  // no quad arithmetic on the host
        else if (r.betype >= BETYPE_R4) Host_To_Targ_Float(&c, r.betype, double(++value));
        else Host_To_Targ(&c, r.betype, ++value);
        ST *s = const_sym(c, &t);
        Gen_Read_Only_Constant(s);
        EXPECT_EQ(section_of(s), &(seg.*r.base)) << r.oform << " type " << r.betype;
        EXPECT_EQ(near_bits(s), r.bits) << r.oform << " type " << r.betype;
    }
    // A constant of size 0 is never near and writes no value.
    configure("oform=qxv", 8);
    TY empty{};
    empty.TY_kind = KIND_ARRAY;
    ST *z = Find_Literal_Sym(reinterpret_cast<const uint8_t *>(""), 0, &empty);
    clear_output();
    Gen_Read_Only_Constant(z);
    EXPECT_EQ(section_of(z), &seg.consts);
    EXPECT_EQ(near_bits(z), 0u);
    // The seven rows above took Nst.0 to Nst.6, and configuring again did not restart the
    // numbering. The label is still written, with no alignment line and no value after it.
    EXPECT_EQ(output(), "\t.sect\t.rodata\nNst.7:\n");
}

// Covers the forms of constant that are not a whole target constant: raw array bytes and a host
// double are written, and the others must stop the run with the given message.
TEST_F(PlacementTest, ReadOnlyValuesAndStops) {
    // An array constant writes its bytes.
    TY arr{};
    arr.TY_kind = KIND_ARRAY;
    arr.TY_size = 3;
    arr.TY_align = 1;
    ST *a = Find_Literal_Sym(reinterpret_cast<const uint8_t *>("\x01\x02\x03"), 3, &arr);
    Gen_Read_Only_Constant(a);
    EXPECT_EQ(output(), "\t.sect\t.rodata\nNst.0:\n\t.byte\t0x1, 0x2, 0x3\n");

    // A front-end constant holding a host double is written as an R8.
    TY fe_double = *Be_Type_Tbl[BETYPE_R8];
    fe_double.TY_fetype = 10;
    double d = 1.5;
    ST *h = Find_Literal_Sym(reinterpret_cast<const uint8_t *>(&d), 8, &fe_double);
    clear_output();
    Gen_Read_Only_Constant(h);
    // The array left the counter at 3, so 5 bytes of padding reach 8. The two words are 1.5 with
    // the high word first, whatever the byte order of the host.
    EXPECT_EQ(output(), "\t.sect\t.rodata\n\t.space\t5\n\t.align\t8\nNst.1:\n\t.long\t0x3ff80000\n\t.long\t0x0\n");

    TY fe_short = fe_double;
    TY scalar4 = *Be_Type_Tbl[BETYPE_R4];
    TY strct{};
    strct.TY_kind = KIND_STRUCT;
    strct.TY_size = 4;
    ST var{};
    var.ST_moreflags = CLASS_VAR;
    var.ST_type = Be_Type_Tbl[BETYPE_I4];
    struct Row {
        const char *what;
        ST *symbol;
        const char *text;
    };
    // Each literal has different bytes, so each row gets a symbol of its own. The scalar row fails
    // because its value is four raw bytes, where const_sym would pass a whole target constant.
    const Row rows[] = {
        {"a variable", &var, "Gen_Read_Only_Constant: not implemented for non-constant"},
        {"a host double of 4 bytes", Find_Literal_Sym(reinterpret_cast<const uint8_t *>("abcd"), 4, &fe_short),
         "Gen_Read_Only_Constant:  strange constant"},
        {"a scalar of 4 value bytes", Find_Literal_Sym(reinterpret_cast<const uint8_t *>("efgh"), 4, &scalar4),
         "Gen_Read_Only_Constant:  strange constant"},
        {"a struct", Find_Literal_Sym(reinterpret_cast<const uint8_t *>("ijkl"), 4, &strct),
         "Gen_Read_Only_Constant:  strange constant"},
    };
    for (const Row &r : rows) {
        std::string err = stop_text([&] { Gen_Read_Only_Constant(r.symbol); });
        EXPECT_NE(err.find(r.text), std::string::npos) << r.what << ": " << err;
    }
}

// Under the xml format a constant is named by an element id, such as @5, instead of an Nst label.
// The id is kept in the constant and in its base symbol, and the two must agree.
TEST_F(PlacementTest, XmlConstantsUseElementIds) {
    configure("oform=xml");
    // Ids are taken by counting up first, so a counter of 4 makes 5 the first id given out.
    Elm_Count = 4;  // the header's first value of the id counter
    ST *five = int_sym(BETYPE_I4, 5);
    Gen_Read_Only_Constant(five);
    ASSERT_NE(five->ST_base, nullptr);
    EXPECT_STREQ(five->ST_base->ST_name, "@5");
    EXPECT_EQ(five->ST_id_num, 5);
    EXPECT_EQ(five->ST_base->ST_id_num, 5);
    // The base symbol is its own base, which ends any walk along the chain of bases.
    EXPECT_EQ(five->ST_base->ST_base, five->ST_base);
    EXPECT_EQ(ST_Sclass(five->ST_base), SC_STATIC);
    EXPECT_EQ(section_ofst(five), 0);
    EXPECT_EQ(ST_Placement(five), PLACE_ELSEWHERE);
    EXPECT_EQ(output(), "  <elm id=\"5\" cat=\"const\" size=\"4\" align=\"4\" mask=\"0x10000\">\n   <5>\n"
                        "\t.long\t0x5\n");
    // A constant keeps its id; another one gets the next.
    EXPECT_STREQ(Make_Nst_Symbol(five)->ST_name, "@5");
    EXPECT_STREQ(Make_Nst_Symbol(int_sym(BETYPE_I4, 6))->ST_name, "@6");
    // Element ids and Nst labels are counted separately: naming constants here must leave the Nst
    // counter untouched.
    EXPECT_EQ(Nst_Counter, 0);

    struct Row {
        int32_t betype;
        double value;
        const char *text;
    };
    // Unsigned types print the stored bits as unsigned, so -1 becomes 4294967295 in four bytes and
    // 18446744073709551615 in eight. Signed types keep the minus sign.
    const Row values[] = {
        {BETYPE_I1, -3, "-3"},           {BETYPE_U2, 65535, "65535"},    {BETYPE_U4, -1, "4294967295"},
        {BETYPE_I8, -5, "-5"},           {BETYPE_U8, -1, "18446744073709551615"}, {BETYPE_R8, 2.5, "2.5"},
        {BETYPE_R4, 0.25, "0.25"},
    };
    for (const Row &r : values) {
        TCON c;
        if (r.betype >= BETYPE_R4) Host_To_Targ_Float(&c, r.betype, r.value);
        else Host_To_Targ(&c, r.betype, int32_t(r.value));
        ST *s = const_sym(c);
        s->ST_id_num = 9;
        char *buf = nullptr;
        size_t len = 0;
        FILE *f = open_memstream(&buf, &len);
        Emit_Elm_Const(f, s, Be_Type_Tbl[r.betype]);
        // The buffer and its length are dependable only once the stream is flushed or closed, so
        // the text is copied after this. The buffer belongs to the caller and is freed below.
        fclose(f);
        std::string text(buf, len);
        free(buf);
        EXPECT_NE(text.find(std::string("   <") + r.text + ">\n"), std::string::npos) << text;
    }
}

// Outside xml, naming the same constant twice gives two different labels and leaves its id at 0.
// Code that needs one stable name must therefore keep the symbol it got from the first call.
TEST_F(PlacementTest, NstNamesCountOutsideXml) {
    ST *a = int_sym(BETYPE_I4, 1);
    EXPECT_STREQ(Make_Nst_Symbol(a)->ST_name, "Nst.0");
    EXPECT_STREQ(Make_Nst_Symbol(a)->ST_name, "Nst.1");
    EXPECT_EQ(a->ST_id_num, 0);
}

TEST_F(PlacementTest, ElementMaskAndStringElement) {
    configure("oform=xml");
    TY vol = *Be_Type_Tbl[BETYPE_I4];
    vol.TY_qual |= TQ_VOLATILE;
    ST formal{}, flagged{}, func{};
    formal.ST_moreflags = CLASS_VAR;
    formal.ST_flags = uint32_t(SC_FORMAL) << 4;
    formal.ST_type = &vol;
    flagged.ST_moreflags = CLASS_VAR;
    flagged.ST_flags = 1u << 7;
    func.ST_moreflags = CLASS_FUNC;
    func.ST_qxvflags = 1u << 28;
    // The mask passed in is kept and the symbol's own bits are added to it: 0x8000 with 0xc0 for a
    // volatile formal gives 0x80c0.
    EXPECT_STREQ(Elm_Mask_Attr(0x8000, &formal), "mask=\"0x80c0\"");
    EXPECT_STREQ(Elm_Mask_Attr(0, &flagged), "mask=\"0x8000000\"");
    EXPECT_STREQ(Elm_Mask_Attr(0, &func), "mask=\"0x100\"");
    // A leaf unit adds 0x80000 to the mask of a function, turning 0x100 into 0x80100. The variable
    // checked next must keep the mask it had.
    Unit_Is_Leaf = 1;
    EXPECT_STREQ(Elm_Mask_Attr(0, &func), "mask=\"0x80100\"");
    EXPECT_STREQ(Elm_Mask_Attr(0, &flagged), "mask=\"0x8000000\"");
    // A global, put back so that the remaining checks and later tests do not see a leaf unit.
    Unit_Is_Leaf = 0;
    flagged.ST_id_num = 3;
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    Emit_Elm_Begin(f, &flagged, 12);
    fclose(f);
    // The mask joins 0x8000, contributed by the string element, with the 0x8000000 that this
    // variable's flag gave above. The size is the argument 12, not taken from a type.
    EXPECT_EQ(std::string(buf, len),
              "  <elm id=\"3\" cat=\"strings\" size=\"12\" align=\"1\" mask=\"0x8008000\">\n   <asm>\n");
    free(buf);
}

// The five-byte literal goes to the near segment when it fits the limit and is not volatile,
// whatever the format or switch. Otherwise qxv uses the string segment, and eabi uses the data
// segment unless language 1 comes with switch 63, which selects segment 8.
TEST_F(PlacementTest, LiteralSegmentByFormatLanguageAndSwitches) {
    struct Row {
        const char *oform;
        int32_t language;
        bool switch63;
        int32_t limit;
        bool is_volatile;
        ST Segs::*base;
        int32_t placement;
        bool near;
    };
    const Row rows[] = {
        {"qxv", 1, false, 0, false, &Segs::strings, PLACE_WRITTEN, false},
        {"qxv", 2, true, 0, false, &Segs::strings, PLACE_WRITTEN, false},
        {"eabi", 2, true, 0, false, &Segs::data, PLACE_WRITTEN, false},
        {"eabi", 1, false, 0, false, &Segs::data, PLACE_WRITTEN, false},
        {"eabi", 1, true, 0, false, &Segs::rdata, PLACE_ELSEWHERE, false},
        {"qxv", 1, false, 8, false, &Segs::near1, PLACE_WRITTEN, true},
        {"eabi", 1, true, 8, false, &Segs::near1, PLACE_WRITTEN, true},
        {"qxv", 1, false, 8, true, &Segs::strings, PLACE_WRITTEN, false},
        {"qxv", 1, false, 4, false, &Segs::strings, PLACE_WRITTEN, false},
    };
    for (const Row &r : rows) {
        configure(std::string("oform=") + r.oform, r.limit);
        IR_Language = r.language;
        // Clears the switch that a previous row may have set. Without it, rows that expect switch
        // 63 to be off would depend on their position in the table.
        Trace_Reset();
        if (r.switch63) Set_Trace(TK_SWITCH, 63);
        TY t = *Make_Array_Type(Be_Type_Tbl[BETYPE_I1], 5, 0, 1, 0);
        if (r.is_volatile) t.TY_qual |= TQ_VOLATILE;
        ST lit{};
        lit.ST_moreflags = CLASS_CONST;
        lit.ST_name = const_cast<char *>("hello");
        // The length is given apart from the name, so the terminating zero is not part of the
        // literal and five bytes are written.
        lit.STC_csz = 5;
        lit.ST_type = &t;
        clear_output();
        Place_Literal(0, &lit);
        std::string what = std::string(r.oform) + " language " + std::to_string(r.language);
        EXPECT_EQ(section_of(&lit), &(seg.*r.base)) << what;
        EXPECT_EQ(ST_Placement(&lit), r.placement) << what;
        EXPECT_EQ((lit.ST_moreflags & STM_NEAR) != 0, r.near) << what;
        // Segment 8 is written by others; every other segment gets the bytes now.
        bool written = r.placement == PLACE_WRITTEN;
        EXPECT_EQ(output().find("0x68, 0x65, 0x6c, 0x6c, 0x6f") != std::string::npos, written) << what;
    }
    Trace_Reset();
}

// Either the argument or switch 18 alone is enough to align a literal to a word. With neither, the
// literal follows the previous one directly.
TEST_F(PlacementTest, LiteralAlignmentAndLines) {
    struct Row {
        int32_t word_align;
        bool switch18;
        int32_t offset;
        const char *out;
    };
    // The string section, the padding, the label, the bytes, then the data section again.
    const Row rows[] = {
        {0, false, 1, "\t.sect\t.rodata1\nNst.0:\n\t.byte\t0x61, 0x62\n\t.sect\t.data\n"},
        {1, false, 4, "\t.sect\t.rodata1\n\t.space 3\n\t.align\t4\nNst.1:\n\t.byte\t0x61, 0x62\n\t.sect\t.data\n"},
        {0, true, 4, "\t.sect\t.rodata1\n\t.space 3\n\t.align\t4\nNst.2:\n\t.byte\t0x61, 0x62\n\t.sect\t.data\n"},
    };
    for (const Row &r : rows) {
        configure("oform=qxv");
        Trace_Reset();
        if (r.switch18) Set_Trace(TK_SWITCH, 18);
        // An odd start makes the alignment visible: offset 1 stays 1 without it and becomes 4 with
        // it, after 3 bytes of padding. It must follow configure, which sets the counter to 0.
        String_Size = 1;
        ST lit{};
        lit.ST_moreflags = CLASS_CONST;
        lit.ST_name = const_cast<char *>("ab");
        lit.STC_csz = 2;
        lit.ST_type = Make_Array_Type(Be_Type_Tbl[BETYPE_I1], 2, 0, 1, 0);
        clear_output();
        Place_Literal(r.word_align, &lit);
        EXPECT_EQ(section_ofst(&lit), r.offset) << r.word_align << r.switch18;
        EXPECT_EQ(String_Size, r.offset + 2);
        // The comparison is exact, down to the blank after .space in a literal's padding line,
        // where the padding of constants and data objects has a tab.
        EXPECT_EQ(output(), r.out) << r.word_align << r.switch18;
    }
    Trace_Reset();
    // Language 2 under eabi: the data segment itself, so no section line after the bytes.
    configure("oform=eabi");
    IR_Language = 2;
    clear_output();
    ST *s = Get_String_Literal_Sym(reinterpret_cast<const uint8_t *>("xy"), 2, 0);
    EXPECT_EQ(output(), "\t.sect\t.data\nNst.3:\n\t.byte\t0x78, 0x79\n");
    EXPECT_EQ(section_of(s), &seg.data);
}

TEST_F(PlacementTest, StringLiteralWrittenOnce) {
    ST *a = Get_String_Literal_Sym(reinterpret_cast<const uint8_t *>("hello"), 5, 0);
    std::string once = output();
    ST *b = Get_String_Literal_Sym(reinterpret_cast<const uint8_t *>("hello"), 5, 0);
    EXPECT_EQ(a, b);
    // The second request must return the first symbol and add nothing to the file. The string
    // counter checked below likewise stays at 5, not 10.
    EXPECT_EQ(output(), once);
    EXPECT_EQ(once, "\t.sect\t.rodata1\nNst.0:\n\t.byte\t0x68, 0x65, 0x6c, 0x6c, 0x6f\n\t.sect\t.data\n");
    EXPECT_EQ(ST_Class(a), CLASS_CONST);
    EXPECT_EQ(a->ST_type->TY_kind, KIND_ARRAY);
    EXPECT_EQ(a->ST_type->TY_size, 5);
    EXPECT_EQ(TY_AR_etype(a->ST_type), Be_Type_Tbl[BETYPE_I1]);
    EXPECT_EQ(String_Size, 5);

    // Under the xml description the literal is named by a new element id and written at once.
    configure("oform=xml");
    ST *c = Get_String_Literal_Sym(reinterpret_cast<const uint8_t *>("hi!"), 3, 0);
    ASSERT_NE(c->ST_base, nullptr);
    EXPECT_STREQ(c->ST_base->ST_name, "@1");
    EXPECT_EQ(ST_Placement(c), PLACE_WRITTEN);
    // The file still holds the text of the first literal, so this looks for the new bytes instead
    // of comparing the whole output.
    EXPECT_NE(output().find("\t.byte\t0x68, 0x69, 0x21\n"), std::string::npos);
}

// Spill temporaries and anonymous data objects draw their numbers from one counter: after nine
// spills the data object is number 10 and the next spill number 11.
TEST_F(PlacementTest, DataObjectsShareTheSpillCounter) {
    TY *i4 = Be_Type_Tbl[BETYPE_I4];
    for (int32_t i = 1; i <= 9; ++i) Aux_Spill_Temp(i4);
    Data_Size = 2;
    ND *obj = Aux_Data_Object(i4);
    ASSERT_EQ(obj->ND_op, TK_ID);
    ST *d = static_cast<ST *>(obj->ND_val);
    EXPECT_STREQ(d->ST_name, ".data0010");
    EXPECT_STREQ(static_cast<ST *>(Aux_Spill_Temp(i4)->ND_val)->ST_name, ".spill0011");
    EXPECT_EQ(ST_Class(d), CLASS_VAR);
    EXPECT_EQ(ST_Sclass(d), SC_SAVED);
    EXPECT_EQ(section_of(d), &seg.data);
    EXPECT_EQ(section_ofst(d), 4);
    EXPECT_EQ(Data_Size, 8);
    // Starting at 2, two bytes of padding reach offset 4, and the object's own four bytes bring
    // the counter to 8. The spill temporaries leave no text here.
    EXPECT_EQ(output(), "\t.sect\t.data\n\t.space\t2\n\t.align\t4\nNst.0:\n\t.space\t4\n");

    struct Row {
        int32_t limit;
        int32_t size;
        bool is_volatile;
        bool near;
    };
    // The limit of 8 is inclusive. Size 0, size 12 and a volatile type each send the object to the
    // ordinary data segment.
    const Row rows[] = {
        {8, 4, false, true}, {8, 8, false, true}, {8, 0, false, false}, {8, 12, false, false}, {8, 4, true, false},
    };
    for (const Row &r : rows) {
        configure("oform=qxv", r.limit);
        TY t{};
        t.TY_kind = KIND_STRUCT;
        t.TY_size = r.size;
        t.TY_align = 4;
        if (r.is_volatile) t.TY_qual = TQ_VOLATILE;
        ST *s = static_cast<ST *>(Aux_Data_Object(&t)->ND_val);
        EXPECT_EQ(section_of(s), r.near ? &seg.near1 : &seg.data) << r.size << r.is_volatile;
        EXPECT_EQ((s->ST_moreflags & STM_NEAR) != 0, r.near) << r.size << r.is_volatile;
    }
}

// Two near objects must not overlap even when the segment row names no counter. Near_Data_Size has
// to advance all the same, so the second object starts at 4 and the size ends at 8.
TEST_F(PlacementTest, NearObjectsFollowOneAnotherWithoutTheUnitsBaseTn) {
    configure("oform=qxv", 8);
    // The unit set-up leaves a near row without an offset variable when the unit has no TN for it.
    Frame_Segs[12].offset_var = SZV_NONE;
    // Near_Data_Sym is a global and would otherwise be left pointing into this fixture, so the old
    // value is put back as soon as both objects are made.
    ST *saved_near = Near_Data_Sym;
    Near_Data_Sym = &seg.near1;
    ST *a = static_cast<ST *>(Aux_Data_Object(Be_Type_Tbl[BETYPE_I4])->ND_val);
    ST *b = static_cast<ST *>(Aux_Data_Object(Be_Type_Tbl[BETYPE_I4])->ND_val);
    Near_Data_Sym = saved_near;
    EXPECT_EQ(section_of(a), &seg.near1);
    EXPECT_EQ(section_ofst(a), 0);
    EXPECT_EQ(section_ofst(b), 4);
    EXPECT_EQ(Near_Data_Size, 8);
}

// Alloc_Var_Storage treats the two storage classes differently: a saved variable gets space
// written in the data section, while a local one just takes room in the frame and writes nothing.
TEST_F(PlacementTest, VariablesMadeWhileBuildingIr) {
    TY *i4 = Be_Type_Tbl[BETYPE_I4];
    ST saved{}, local{};
    saved.ST_moreflags = local.ST_moreflags = CLASS_VAR;
    saved.ST_type = local.ST_type = i4;
    saved.ST_flags = uint32_t(SC_SAVED) << 4;
    local.ST_flags = uint32_t(SC_LOCAL) << 4;
    // Not a multiple of 4, so the saved variable needs 3 bytes of padding, lands at 8 and ends at
    // 12. The frame starts at 16, already aligned, so the local needs none and ends at 20.
    Data_Size = 5;
    Frame_Size = 16;
    Alloc_Var_Storage(&saved);
    EXPECT_EQ(section_of(&saved), &seg.data);
    EXPECT_EQ(section_ofst(&saved), 8);
    EXPECT_NE(saved.ST_moreflags & STM_SPACE_WRITTEN, 0u);
    EXPECT_EQ(Data_Size, 12);
    // The padding, the label and the object.
    EXPECT_EQ(output(), "\t.sect\t.data\n\t.space\t3\n\t.align\t4\nNst.0:\n\t.space\t4\n");
    clear_output();
    Alloc_Var_Storage(&local);
    EXPECT_EQ(section_of(&local), &seg.frame);
    EXPECT_EQ(section_ofst(&local), 16);
    EXPECT_EQ(ST_Placement(&local), PLACE_FRAME);
    EXPECT_EQ(Frame_Size, 20);
    EXPECT_EQ(output(), "");
}

}  // namespace
