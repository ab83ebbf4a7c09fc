// Section directives per kind of data over the object formats, the ".sect" directive maker
// and the data-section line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/output/section_names.h"
#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"

namespace {

struct SectionNamesTest : ::testing::Test {
    InProcess ip;
    void SetUp() override { Configure_Reset(); }
    void TearDown() override { Configure_Reset(); }
    void configure(const std::string &assignments) {
        Init_Controls();
        ASSERT_EQ(Parse_Control_Assignment(assignments.c_str(), 0), 0) << assignments;
        ASSERT_EQ(exit_status_of([] {
                      Pre_Configure();
                      Configure();
                      Apply_Section_Renames();
                  }),
                  -1);
    }
};

std::string data_line() {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    Emit_Data_Section_Line(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

}  // namespace

TEST_F(SectionNamesTest, KindsOverObjectFormats) {
    struct Row {
        const char *oform;
        const char *by_kind[14];  // kinds 1..13; entry 0 is a kind out of range
    };
    // Default dialect: the read-only segment 8 is written in the data section.
    const Row rows[] = {
        {"qxv",
         {".sect\t.data", ".sect\t.data", ".sect\t.data", ".sect\t.data", ".sect\t.data", ".sect\t.data",
          ".sect\t.data", ".sect\t.data", ".sect\t.data", ".sect\t.rodata1", ".sect\t.rodata", ".sect\t.rodata",
          ".sect\t.sdata", ".sect\t.sdata2[A]"}},
        // eabi: 12 and 13 are copies of 7, so they take the data section.
        {"eabi",
         {".sect\t.data", ".sect\t.data", ".sect\t.data", ".sect\t.data", ".sect\t.data", ".sect\t.data",
          ".sect\t.data", ".sect\t.data", ".sect\t.rodata", ".sect\t.rodata1", ".sect\t.rodata", ".sect\t.rodata",
          ".sect\t.data", ".sect\t.data"}},
        // winnt: 9..11 copy 8 (read-only), 12 and 13 copy 7.
        {"winnt",
         {".data", ".data", ".data", ".data", ".data", ".data", ".data", ".data", ".rdata", ".rdata", ".rdata",
          ".rdata", ".data", ".data"}},
        // wince keeps its own near sections.
        {"wince",
         {".data", ".data", ".data", ".data", ".data", ".data", ".data", ".data", ".rdata", ".rdata", ".rdata",
          ".rdata", ".sdata", ".sdata"}},
        {"xml",
         {"initvars", "initvars", "initvars", "initvars", "initvars", "initvars", "initvars", "initvars", "const",
          "const", "const", "const", "initvars", "initvars"}},
    };
    for (const Row &r : rows) {
        configure(std::string("oform=") + r.oform);
        for (int32_t kind = 0; kind <= 13; kind++)
            EXPECT_STREQ(Get_Section_Name(kind), r.by_kind[kind]) << r.oform << " kind " << kind;
    }
}

TEST_F(SectionNamesTest, RenamedSectionsAreUsed) {
    configure("oform=qxv,renstrs=mystr,rencons=mycons,rendata=mydata");
    EXPECT_STREQ(Get_Section_Name(9), ".sect\tmystr[A]");
    EXPECT_STREQ(Get_Section_Name(10), ".sect\tmycons[A]");
    EXPECT_STREQ(Get_Section_Name(7), ".sect\tmydata[AW]");
    EXPECT_EQ(data_line(), "\t.sect\tmydata[AW]\n");
}

TEST_F(SectionNamesTest, SectDirectiveAndDataLine) {
    struct Row {
        const char *oform;
        const char *directive;  // Make_Sect_Directive("abc", "[AX]")
        const char *line;
    };
    const Row rows[] = {
        {"qxv", ".sect\tabc[AX]", "\t.sect\t.data\n"},
        {"eabi", "abc[AX]", "\t.sect\t.data\n"},
        {"aix", "abc[AX]", "\t.csect\tCLDATA.[RW]\n"},
        {"xml", "abc[AX]", ""},
    };
    for (const Row &r : rows) {
        configure(std::string("oform=") + r.oform);
        EXPECT_STREQ(Make_Sect_Directive("abc", "[AX]"), r.directive) << r.oform;
        EXPECT_EQ(data_line(), r.line) << r.oform;
    }
}

// The fixture writer names its default section symbols as a front end does: by the section the
// default dialect writes each one's data in, so that code addressing read-only constants from
// them assembles with no label of the file's own.
TEST_F(SectionNamesTest, FixtureWriterNamesTheDefaultDialectsSections) {
    configure("oform=qxv");
    irw::Output out = irw::build("file \"t.c\"\n");
    ASSERT_TRUE(out.ok) << out.message;
    std::vector<std::string> names;
    bool global = false;
    for (const irw::Field &f : out.fields) {
        global = global || f.global_start;
        if (global && f.name == "ST_name" && names.size() < 8) names.push_back(f.text);
    }
    ASSERT_EQ(names.size(), 8u);
    // The section name of a directive: after ".sect\t", without the attribute suffix.
    auto section = [](std::string dir) {
        if (dir.compare(0, 6, ".sect\t") == 0) dir = dir.substr(6);
        return dir.substr(0, dir.find('['));
    };
    struct Row {
        const char *symbol;
        std::string dir;
    };
    // Rdata_Sym .. Literal_Sym in the writer's order; the segment kind each one bases, the bss
    // section for Bss_Sym (no segment) and the literal segment 11 for Literal_Sym.
    const Row rows[] = {{"Rdata_Sym", Get_Section_Name(8)},  {"Data_Sym", Get_Section_Name(7)},
                        {"Near_Data_Sym", Get_Section_Name(12)}, {"Near_Data2_Sym", Get_Section_Name(13)},
                        {"Bss_Sym", Bss_Section_Dir},         {"String_Sym", Get_Section_Name(9)},
                        {"Const_Sym", Get_Section_Name(10)},  {"Literal_Sym", Get_Section_Name(11)}};
    for (size_t k = 0; k < 8; k++) EXPECT_EQ(names[k], section(rows[k].dir)) << rows[k].symbol;
}
