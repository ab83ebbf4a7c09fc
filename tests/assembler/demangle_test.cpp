// Encoded C++ names and the text the assembler shows for them.
#include <gtest/gtest.h>

#include "assembler/macros/demangle.h"
#include "assembler/frame/listing.h"

#include <string>

namespace {

// One expectation for expect_rows: the encoded name goes through demangle_name and the result must
// equal shown. A row that repeats the same text in both fields says that the name cannot be
// decoded, or is not encoded at all, and comes back as it went in.
struct DemangleRow {
    const char *encoded;
    const char *shown;
};

// The result is copied into a std::string so that the comparison is by text and not by pointer. A
// failing row prints its encoded name, which is the quickest way to find it, and the remaining
// rows still run. The count n has to come from the caller because the array has decayed to a
// pointer.
void expect_rows(const DemangleRow *rows, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_EQ(std::string(demangle_name(rows[k].encoded)), rows[k].shown) << rows[k].encoded;
    }
}

TEST(Demangle, ReferenceExamples) {
    static const DemangleRow rows[] = {
        {"f__Fi", "f(int)"},
        {"f__3FooCFv", "Foo::f() const"},
        {"x__3Foo", "Foo::x"},
        {"__ct__3FooFv", "Foo::Foo()"},
        {"__dt__3FooFv", "Foo::~Foo()"},
        {"__pl__3FooFRC3Foo", "Foo::operator +(const Foo &)"},
        {"f__FPFi_v", "f(void (*)(int))"},
        {"f__FPA10_i", "f(int (*)[10])"},
        {"__vtbl__3Foo", "virtual function table for Foo"},
        {"x__L2__f__Fv", "f()[block 2]::x"},
        {"main", "main"},
        {"f__Fz", "f__Fz"},
    };
    expect_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(Demangle, TopLevelRows) {
    // A number in front of a name is its length, and the length decides where the name stops: 8 in
    // "8Foo__Bar" spans Foo, the separator and Bar, while "3Foo__3Bar" spells the two names with a
    // length each. "__12Foo__pt__2_i" has exactly twelve characters after the 12 and is read as a
    // class, but "__12abc" has three, so there the digits are dropped and the rest is shown.
    static const DemangleRow rows[] = {
        {"__vtbl__3Foo__3Bar", "virtual function table for Foo in Bar"},
        {"__vtbl__8Foo__Bar", "virtual function table for Foo in Bar"},
        {"__vtbl__Q2_1A1B", "virtual function table for A::B"},
        {"__vtbl__12Foo__Bar__A2", "virtual function table for Foo in Bar (ambiguous)"},
        {"__CBI__f__Fi", "can-be-instantiated flag for f(int)"},
        {"__DNI__f__Fi", "do-not-instantiate flag for f(int)"},
        {"__TIR__f__Fi", "template-instantiation-request flag for f(int)"},
        {"__LSG__x__3Foo", "initialization guard variable for Foo::x"},
        {"__TID_3Foo", "type identifier for Foo"},
        {"__T_Pc", "typeinfo for char *"},
        {"__VFE__3Foo__g__3BarFv", "surrogate in class Foo for Bar::g()"},
        {"__Q2_3Foo3Bar", "Foo::Bar"},
        {"__12Foo__pt__2_i", "Foo<int>"},
        {"__STV__abc__rest", "abc"},
        {"__STV____abc__rest", "__abc"},
        {"__12abc", "abc"},
        {"_12_foo", "foo"},
        {"__STF__x__3Foo__junk", "Foo::x"},
    };
    expect_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(Demangle, EveryOperatorCode) {
    // Some codes begin with another one: adv with ad, aad with aa, nwa with nw and dla with dl. A
    // decoder that settled for the shorter code would leave a letter over, so both lengths are
    // listed here.
    static const DemangleRow codes[] = {
        {"apl", "+="}, {"ami", "-="}, {"amu", "*="}, {"adv", "/="}, {"amd", "%="}, {"aer", "^="},
        {"aad", "&="}, {"aor", "|="}, {"ars", ">>="}, {"als", "<<="}, {"nwa", "new[]"},
        {"dla", "delete[]"}, {"nw", "new"}, {"dl", "delete"}, {"pl", "+"}, {"mi", "-"}, {"ml", "*"},
        {"dv", "/"}, {"md", "%"}, {"er", "^"}, {"ad", "&"}, {"or", "|"}, {"co", "~"}, {"nt", "!"},
        {"as", "="}, {"lt", "<"}, {"gt", ">"}, {"ls", "<<"}, {"rs", ">>"}, {"eq", "=="},
        {"ne", "!="}, {"le", "<="}, {"ge", ">="}, {"aa", "&&"}, {"oo", "||"}, {"pp", "++"},
        {"mm", "--"}, {"cm", ","}, {"rm", "->*"}, {"rf", "->"}, {"cl", "()"}, {"vc", "[]"},
        {"qs", "?"}, {"cs", "cast"}, {"sz", "sizeof("}, {"af", "__alignof__("}, {"uu", "__uuidof("},
    };
    for (const DemangleRow &r : codes) {
        // Each code is wrapped as a member of Foo that takes an int, so pl becomes "__pl__3FooFi"
        // and must read "Foo::operator +(int)". The codes shown with an open parenthesis keep it,
        // which makes sz come out as "Foo::operator sizeof((int)".
        std::string enc = std::string("__") + r.encoded + "__3FooFi";
        EXPECT_EQ(std::string(demangle_name(enc.c_str())), std::string("Foo::operator ") + r.shown + "(int)")
            << enc;
    }
    // A conversion operator has no fixed text of its own: the type code after op, here i, supplies
    // the name.
    EXPECT_STREQ(demangle_name("__opi__3FooFv"), "Foo::operator int()");
}

TEST(Demangle, ClassNamesTypesAndParameters) {
    // A lone v means an empty parameter list, while v after other types is spelled void. T1
    // repeats parameter 1, and N31 repeats parameter 1 three times, so "icN31" gives int, char,
    // int, int, int. In Z2_2Z the first number is the parameter and the second its nesting level:
    // level 2 changes the letter to U, and level 4 is written out as T_4_1.
    static const DemangleRow rows[] = {
        {"f__Q2_3Foo3BarFv", "Foo::Bar::f()"},
        {"__ct__Q2_3Foo3BarFv", "Foo::Bar::Bar()"},
        {"x__L0__f__Fv", "f()::x"},
        {"g__14Loc__L3__f__FiFv", "f(int)[block 3]::Loc::g()"},
        {"f__FCiPCcRVlUsScLrwbfdv", "f(const int, const char *, volatile long &, unsigned short, signed char, long long, long double, wchar_t, bool, float, double, void)"},
        {"f__Fm1m2m4m8", "f(__int8, __int16, __int32, __int64)"},
        {"f__FCPi", "f(int *const)"},
        {"f__FM3FooFv_i", "f(int (Foo::*)())"},
        {"f__FM3Fooi", "f(int Foo::*)"},
        {"f__FA10_A20_i", "f(int[10][20])"},
        {"f__FA0_i", "f(int[])"},
        {"f__Fv", "f()"},
        {"f__Fie", "f(int, ...)"},
        {"f__Fe", "f(...)"},
        {"f__F3FooT1", "f(Foo, Foo)"},
        {"f__FicN31", "f(int, char, int, int, int)"},
        {"g__3FooSFi", "Foo::g(int)"},
        {"g__3FooO3BarFi", "Foo::g [overriding function in Bar] (int)"},
        {"f__FPFPc_i", "f(int (*)(char *))"},
        {"f__FZ1Z", "f(T1)"},
        {"f__FZ2_2Z", "f(U2)"},
        {"f__FZ1_4Z", "f(T_4_1)"},
        {"x__N4Name", "x__N4Name"},
        {"x__12__N_anything", "<unnamed>::x"},
    };
    expect_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(Demangle, TemplatesAndConstants) {
    // The number after pt, ps or tm counts the argument text together with its leading underscore,
    // so "2_i" holds one int. In "8_XCiL2n5" the X starts a constant, Ci is its type and L2
    // announces two characters, n5, which read as -5. Array bounds may be expressions between two
    // O marks: "Opl2CiL11CiL12O" is the operator pl with 2 operands, giving (int)1+(int)2.
    static const DemangleRow rows[] = {
        {"f__12Foo__pt__2_iFv", "Foo<int>::f()"},
        {"f__22Foo__ps__3_ic__pt__2_iFv", "Foo<int, char>::f()"},
        {"f__17Foo__pt__7_XCiL11Fv", "Foo<(int)1>::f()"},
        {"f__18Foo__pt__8_XCiL2n5Fv", "Foo<(int)-5>::f()"},
        {"f__17Foo__pt__7_XCbL10Fv", "Foo<false>::f()"},
        {"f__17Foo__pt__7_XCbL13Fv", "Foo<true>::f()"},
        {"f__16Foo__pt__6_X3varFv", "Foo<&var>::f()"},
        {"f__15Foo__pt__5_XZ1ZFv", "Foo<N1>::f()"},
        {"f__22Foo__pt__11_XCdL_3_1d5Fv", "Foo<(double)1.5>::f()"},
        {"f__16Foo__pt__6_X3varFv", "Foo<&var>::f()"},
        {"f__18Foo__pt__8_XCiL11_Fv", "f__18Foo__pt__8_XCiL11_Fv"},  // stray text in the list
        // Lists that are neither partial nor primary show parameter names and bind them after.
        {"f__tm__2_i__Fi", "f<T1>(int) [with T1=int]"},
        {"f__12Foo__tm__2_iFv", "Foo<T1>::f() [with T1=int]"},
        {"__ct__12Foo__tm__2_iFv", "Foo<T1>::Foo() [with T1=int]"},
        {"f__tm__2_i__12Bar__tm__2_cFv", "Bar<T1>::f<U1>() [with T1=char, U1=int]"},
        {"f__tm__7_XCiL11__Fv", "f<N1>() [with N1=(int)1]"},
        {"f__15Foo__tm__2_i__SFv", "Foo<int>::f()"},  // before the marker: the arguments
        {"f__15Foo__S__tm__2_iFv", "Foo<T1>::f() [with T1=int]"},
        {"f__FP12Foo__tm__2_i", "f(Foo<int> *)"},  // parameter types show their arguments
        {"f__27Foo__pt__16_XCM3FooiLM0_L10Fv", "Foo<(int)0>::f()"},
        {"f__30Foo__pt__19_XCM3FooiLM0_L4nbarFv", "Foo<&Foo::bar>::f()"},
        {"f__30Foo__pt__19_XCM3FooFv_iLM0_L12Fv", "Foo<&Foo::virtual-function-2>::f()"},
        {"f__FA_Opl2CiL11CiL12O_i", "f(int[((int)1+(int)2)])"},
        {"f__FA_Omi1CiL13O_i", "f(int[(-(int)3)])"},
        {"f__FA_Ovc2Z1ZCiL10O_i", "f(int[(N1[(int)0])])"},
        {"f__FA_Oqs3CbL11CiL11CiL12O_i", "f(int[(true?(int)1:(int)2)])"},
        {"f__FA_Ocs1cCiL11O_i", "f(int[((char)(int)1)])"},
        {"f__FA_Osz1iO_c", "f(char[sizeof(int)])"},
        {"f__FA_Oaf1eO_c", "f(char[__alignof__(expr)])"},
        {"f__FA_Opl4CiL11O_i", "f__FA_Opl4CiL11O_i"},  // four operands
        {"f__FA_Opl2CiL11CiL12_i", "f__FA_Opl2CiL11CiL12_i"},  // no closing O
    };
    expect_rows(rows, sizeof rows / sizeof rows[0]);
}

// The number after CPR is the length of the expanded name, and J4J copies the length-prefixed name
// found at offset 4 of it. "f__F3Foo" has 8 characters and the copy adds 4, which matches the 12
// in the first row. A stated size that differs by one in either direction makes the whole name
// undecodable.
TEST(Demangle, CompressedNames) {
    // "3Foo" sits at offset 4 of the expansion "f__F3Foo".
    static const DemangleRow rows[] = {
        {"__CPR12__f__F3FooJ4J", "f(Foo, Foo)"},
        {"__CPR6__f__F1JJ", "f(J)"},  // two J copy one
        {"__CPR11__f__F3FooJ4J", "__CPR11__f__F3FooJ4J"},  // one character short of the stated size
        {"__CPR13__f__F3FooJ4J", "__CPR13__f__F3FooJ4J"},  // one character past
    };
    expect_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(Demangle, FailuresReturnTheNameUnchanged) {
    // Nested types have a depth limit somewhere between the 100 pointers that must still decode
    // and the 300 that must not. The exact limit is not fixed by this test.
    std::string deep(300, 'P');
    std::string deep_name = "f__F" + deep + "i";
    std::string fine_name = "f__F" + std::string(100, 'P') + "i";
    // Among the rows without a remark, 4000000000 does not fit a signed 32-bit integer and
    // 99999999999 does not fit an unsigned one either. "__STV__abc" lacks the closing separator,
    // Q3 promises three names and supplies one, and "A10i" lacks the underscore after the bound.
    static const char *const bad[] = {
        "f__Fz",
        "__CPR20__f__F3FooJ30J",       // reference beyond the text produced so far
        "__CPR30__f__F9FooJ4Jxxxxxxx",  // the count there runs past the expansion
        "__CPR4000000000__x",
        "__CPR8200__x",
        "f__F99999999999Foo",
        "f__FiX",                      // unconsumed input after a complete name
        "__STV__abc",
        "f__FT1",                      // back-reference to no earlier parameter
        "f__FiT1T2",                   // a repeat cannot be referred to again
        "f__F5Foo",                    // count past the end
        "f__3Foo__",
        "x__Q3_3Foo",
        "f__FA10i",
        "x__",
    };
    for (const char *b : bad) EXPECT_STREQ(demangle_name(b), b) << b;
    EXPECT_EQ(std::string(demangle_name(deep_name.c_str())), deep_name);
    EXPECT_NE(std::string(demangle_name(fine_name.c_str())), fine_name);
}

TEST(Demangle, LongTextComesOutWholeAfterARetry) {
    // The 124 encoded characters grow to 561: forty times the 12 characters of "const char *", 39
    // separators of two characters, and three for "f(" and ")". The result therefore cannot be
    // held in a buffer sized after the input.
    std::string enc = "f__F";
    std::string shown = "f(";
    for (int k = 0; k < 40; ++k) {
        enc += "PCc";
        shown += k ? ", const char *" : "const char *";
    }
    shown += ")";
    // Only nine parameters are remembered, so the list is spelled out in full.
    EXPECT_EQ(std::string(demangle_name(enc.c_str())), shown);

    char small[8];
    bool error = false, overflow = false;
    std::size_t needed = 0;
    // The stated size of 4 is smaller than the array, so a write beyond it would still land inside
    // small. Running out of room is reported through overflow and not through error, because the
    // name itself is valid. The needed size of 7 counts the six characters of "f(int)" and the
    // terminator, and the second call with 8 bytes succeeds.
    EXPECT_FALSE(dm_decode("f__Fi", small, 4, &error, &overflow, &needed));
    EXPECT_FALSE(error);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(needed, 7u);
    EXPECT_TRUE(dm_decode("f__Fi", small, sizeof small, &error, &overflow, &needed));
    EXPECT_STREQ(small, "f(int)");
}

TEST(Demangle, MessagesShowTheReadableName) {
    EXPECT_EQ(demangle_for_message("f__Fi"), "f(int)");
    EXPECT_EQ(demangle_for_message("label"), "label");
    EXPECT_EQ(demangle_for_message("f__Fz"), "f__Fz");
    // The name is valid in form but very long, 9004 characters, and a message then shows it as it
    // was given.
    std::string huge = "f__F" + std::string(9000, 'i');
    EXPECT_EQ(demangle_for_message(huge), huge);
}

}  // namespace
