// Sections: new sections with each attribute combination, alignments, the rules for sections
// that exist, the limit of 200, .DSECT, .PREV, .PUSH_SECT/.POP_SECT, and the mergeable
// blocks with every message of theirs and the regions that keep label differences unfolded.
#include <gtest/gtest.h>

#include "listing_harness.h"

namespace {

// Runs short sources through the assembler and checks the messages on standard error together with
// the section and symbol state of the run. Most tests walk a table of cases: a callback given to
// assemble_listed copies values out of the run's tables, and the expectations are checked after it
// returns. Section numbers are written out directly, 1 for .text, 2 for .data and 25 for the first
// new section. The merge region test builds its blocks by hand between harness_begin and
// harness_end instead.
struct NewSection {
    const char *operands;
    int type;
    uint32_t attributes;
    uint32_t alignment;
    const char *message;  // expected message number, or "" for none
};

TEST(Sections, NewSectionsByAttributes) {
    // Case, blanks and repeated letters make no difference. Some combinations are altered with
    // warning 732: [X] gains SECT_A, and [NB] ends up the same as [N]. Without an alignment
    // operand text sections get 4 and the other types 1; an operand replaces that default even
    // when it is smaller, as 2 does for [AX], and 0 is stored as 1.
    const NewSection cases[] = {
        {"s [AW]", SECTION_TYPE_DATA, SECT_A | SECT_W, 1, ""},
        {"s [aw]", SECTION_TYPE_DATA, SECT_A | SECT_W, 1, ""},
        {"s [ A  W ]", SECTION_TYPE_DATA, SECT_A | SECT_W, 1, ""},
        {"s [W]", SECTION_TYPE_NO_CONTENTS, SECT_W, 1, ""},
        {"s [X]", SECTION_TYPE_TEXT, SECT_A | SECT_X, 4, "732"},
        {"s []", SECTION_TYPE_TEXT, SECT_A | SECT_X, 4, "732"},
        {"s [AX]", SECTION_TYPE_TEXT, SECT_A | SECT_X, 4, ""},
        {"s [AWX]", SECTION_TYPE_TEXT, SECT_A | SECT_W | SECT_X, 4, ""},
        {"s [WX]", SECTION_TYPE_TEXT, SECT_A | SECT_W | SECT_X, 4, "732"},
        {"s [A]", SECTION_TYPE_DATA, SECT_A, 1, ""},
        {"s [AA]", SECTION_TYPE_DATA, SECT_A, 1, ""},
        {"s [N]", SECTION_TYPE_NONLOADABLE, SECT_A, 1, ""},
        {"s [NW]", SECTION_TYPE_NONLOADABLE, SECT_A, 1, "732"},
        {"s [B]", SECTION_TYPE_NO_CONTENTS, SECT_W, 1, ""},
        {"s [BX]", SECTION_TYPE_NO_CONTENTS, SECT_W, 1, "732"},
        {"s [NB]", SECTION_TYPE_NONLOADABLE, SECT_A, 1, "732"},
        {"s", SECTION_TYPE_TEXT, SECT_A | SECT_X, 4, ""},
        {"s [AW], 16", SECTION_TYPE_DATA, SECT_A | SECT_W, 16, ""},
        {"s [AX], 2", SECTION_TYPE_TEXT, SECT_A | SECT_X, 2, ""},
        {"s, 0", SECTION_TYPE_TEXT, SECT_A | SECT_X, 1, ""},
        {"s [A], 0x80000000", SECTION_TYPE_DATA, SECT_A, 0x80000000u, ""},
    };
    for (const NewSection &c : cases) {
        asm_section sec;
        // 24 sections exist before the source adds its own, so the new one is number 25. The
        // callback copies the whole structure so that it can be checked after the run.
        ListedRun r = assemble_listed(std::string(" .sect ") + c.operands + "\n", false, nullptr,
                                      [&] { sec = *section_by_number(25); });
        EXPECT_EQ(sec.name, "s") << c.operands;
        EXPECT_EQ(sec.type, c.type) << c.operands;
        EXPECT_EQ(sec.attributes, c.attributes) << c.operands;
        EXPECT_EQ(sec.alignment, c.alignment) << c.operands;
        EXPECT_TRUE(sec.real) << c.operands;
        // A number such as "732" is searched for as "#A0732", while an empty one demands that
        // nothing at all was printed.
        if (*c.message) {
            EXPECT_TRUE(has(r.err, std::string("#A0") + c.message)) << c.operands << r.err;
        } else {
            EXPECT_EQ(r.err, "") << c.operands;
        }
        sec.merge = nullptr;  // the copy does not own the run's blocks
    }
}

// A row passes when expected occurs anywhere in the output, so it may stop after the number, and
// other messages from the same source do not fail it. The merge block test uses the same type.
struct Message {
    const char *source;
    const char *expected;  // a message that must be printed
};

TEST(Sections, ErrorsAndWarningsOfTheDirectives) {
    // An alignment must be a power of two no larger than 0x80000000, so 3 and 0x80000001 both give
    // 615. A label is refused as an alignment, and a name already taken by a label cannot become a
    // section.
    const Message cases[] = {
        {" .sect s [A Q]\n", "(E) #A0673-D"},
        {" .sect s, 3\n", "(E) #A0615-D"},
        {" .sect s, 0x80000001\n", "(E) #A0615-D"},
        {"lab:\n .sect s, lab\n", "(E) #A0540-D"},
        {" .sect\n", "(E) #A0538-D"},
        {" .sect s junk\n", "(W) #A0634-D"},
        {" .sect .text, 2\n", "(W) #A0679-D"},
        {" .sect .text, 16\n", "(W) #A0680-D"},
        {" .sect .bss [X]\n", "(W) #A0715-D"},
        {" .sect .sdata2 [X]\n", "(W) #A0715-D"},
        {" .sect .data [AX]\n", "(W) #A0715-D"},
        {" .dsect .text\n", "(E) #A0542-D"},
        {" .dsect d\n .sect d\n", "(E) #A0542-D"},
        {"lab:\n .sect lab\n", "(E) #A0553-D"},
        {" .sect u\n .sect u [N]\n", "(W) #A0732-D"},
        {" .sect .data\n .prev junk\n", "(W) #A0634-D"},
    };
    for (const Message &c : cases) {
        ListedRun r = assemble_listed(c.source, false);
        EXPECT_TRUE(has(r.err, c.expected)) << c.source << r.err;
    }
    // .bss keeps its attributes after 715; .sdata2 becomes writable with W.
    uint32_t bss = 0, sdata2 = 0;
    assemble_listed(" .sect .bss [X]\n .sect .sdata2 [W]\n", false, nullptr, [&] {
        bss = section_by_number(15)->attributes;
        sdata2 = section_by_number(9)->attributes;
    });
    EXPECT_EQ(bss, SECT_W);
    EXPECT_EQ(sdata2, SECT_A | SECT_W);
    uint32_t alignment = 0;
    // The larger request wins: once .text has 16, the later 8 must not lower it.
    assemble_listed(" .sect .text, 16\n .sect .text, 8\n", false, nullptr,
                    [&] { alignment = section_by_number(1)->alignment; });
    EXPECT_EQ(alignment, 16u);
}

TEST(Sections, TwoHundredAtMost) {
    std::string source;
    for (int i = 0; i < 177; ++i) source += " .sect s" + std::to_string(i) + "\n";
    int count = 0;
    ListedRun r = assemble_listed(source, false, nullptr, [&] { count = section_count(); });
    EXPECT_EQ(count, 200);
    EXPECT_TRUE(has(r.err, "\"t.s\", line 177; (E) #A0545-D Too many sections.")) << r.err;
    EXPECT_EQ(r.err.find("line 176;"), std::string::npos);
}

TEST(Sections, SwitchingBackAndForth) {
    struct Case {
        const char *source;
        int current;
    };
    // A run starts in section 1, and .prev swaps the current and previous sections, so doing it
    // twice returns to .data. A pop with nothing pushed stays where it is. A pop also records the
    // section it leaves, which is why .prev after it goes back to .data. A .sect that fails on its
    // alignment does not switch.
    const Case cases[] = {
        {" .prev\n", 1},
        {" .pop_sect\n", 1},
        {" .sect .data\n .prev\n", 1},
        {" .sect .data\n .prev\n .prev\n", 2},
        {" .sect .data\n .sect .bss\n .prev\n", 2},
        {" .push_sect .data\n .push_sect .bss\n .pop_sect\n", 2},
        {" .push_sect .data\n .push_sect .bss\n .pop_sect\n .pop_sect\n", 1},
        {" .push_sect .data\n .pop_sect\n .prev\n", 2},
        {" .sect .data\n .sect s, 3\n", 2},
    };
    for (const Case &c : cases) {
        // No row expects 0, so a callback that never ran would show up as a failure.
        int current = 0;
        ListedRun r = assemble_listed(c.source, false, nullptr, [&] { current = current_section_number(); });
        EXPECT_EQ(current, c.current) << c.source;
        if (!has(c.source, ", 3")) {
            EXPECT_EQ(r.err, "") << c.source;
        }
    }
}

TEST(Sections, LabelsTakeTheirSectionAndDsectLabelsAreAbsolute) {
    std::string listing;
    uint8_t kind_d = 0, kind_t = 0;
    // A frob takes four bytes even though it is an unknown opcode, so t lies at offset 4 of the
    // .dsect and t + 2 is 6. The errors for frob are expected, and r.err is not checked here.
    ListedRun r = assemble_listed(" frob\n .sect .data\nd: frob\n .dsect tpl\n frob\nt:\n .equ td, t\n .equ tt, t + 2\n",
                                  true, nullptr, [&] {
                                      kind_d = find_symbol("d")->kind;
                                      kind_t = find_symbol("td")->kind;
                                  });
    EXPECT_EQ(kind_d, 2);
    EXPECT_EQ(kind_t, 0);
    EXPECT_EQ(listed_value(r.listing, ".equ tt"), "00000006");
    // No 'R': the value is absolute.
    EXPECT_TRUE(has(r.listing, "00000006" + std::string(16, ' ') + " .equ tt")) << r.listing;
}

TEST(Sections, SameMergeRegionOverBlockLayouts) {
    FILE *out, *err;
    harness_begin(out, err);
    create_predefined_sections();
    asm_section *sec = section_by_number(1);
    sec->merge = static_cast<MergeBlock *>(asm_malloc(sizeof(MergeBlock) * 3));
    sec->merge[0] = {2, 0};
    sec->merge[1] = {8, 8};
    sec->merge[2] = {24, 4};
    // Three entries are filled but the count is 2; the block at 24 in entry 2 must still be found,
    // or the row {16, 24, 0} would fail.
    sec->merge_count = 2;
    struct Case {
        uint32_t a, b;
        int same;
    };
    // The block at 8 with size 8 covers 8 to 15, so 15 shares its region and 16 does not. The gap
    // from 16 to 23 is a region of its own, as is everything from 28 on. The entry at 2 has size 0
    // and separates nothing, so 0 and 4 belong together.
    const Case cases[] = {
        {0, 4, 1}, {0, 8, 0}, {8, 12, 1}, {8, 15, 1}, {8, 16, 0}, {8, 24, 0}, {16, 20, 1},
        {16, 24, 0}, {16, 28, 0}, {28, 40, 1}, {4, 16, 0}, {27, 24, 1}, {0, 0, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(same_merge_region(1, c.a, nullptr, 1, c.b, nullptr, nullptr), c.same) << c.a << " " << c.b;
        // The answer must not depend on the order of the two addresses.
        EXPECT_EQ(same_merge_region(1, c.b, nullptr, 1, c.a, nullptr, nullptr), c.same) << c.b << " " << c.a;
    }
    // Addresses in different sections are not split by the blocks of either one, and section 2 has
    // no blocks to split 0 from 8.
    EXPECT_EQ(same_merge_region(1, 0, nullptr, 2, 8, nullptr, nullptr), 1);
    EXPECT_EQ(same_merge_region(2, 0, nullptr, 2, 8, nullptr, nullptr), 1);
    EXPECT_EQ(merge_block_index(1, 0), 1u);
    // Address 20 lies behind the block at 8, so the search moves on to entry 2; 100 lies behind
    // every block and still gets the last index.
    EXPECT_EQ(merge_block_index(1, 20), 2u);
    EXPECT_EQ(merge_block_index(1, 100), 2u);
    int code = 0;
    // For an item that is a symbol rather than a section the answer is 1 as well, and the code is
    // written through the last pointer. The calls above pass null there.
    EXPECT_EQ(same_merge_region(ITEM_SYMBOL, 0, nullptr, 1, 8, nullptr, &code), 1);
    EXPECT_EQ(code, 37);
    harness_end(out, err, 0);
}

TEST(Sections, MergeBlockMessages) {
    std::string long_label(8196, 'm');
    // The block's symbol is named "._", then the operand after the comma, then "_._" and the
    // label, so the label .__._m collides with a plain block for m. The label must be defined
    // inside its block, and at its start: missing or earlier gives 753, after a frob gives 754.
    // Form A needs a region for m that exists already.
    const Message cases[] = {
        {" .merge_end\n", "(E) #A0746-D"},
        {" .merge_start m\n .sect .data\n .merge_end\n", "(E) #A0746-D"},
        {" .merge_start m\nm:\n .merge_end\n", "(W) #A0747-D"},
        {".__._m:\n .merge_start m\nm: frob\n .merge_end\n", "(E) #A0749-D Merge symbol already exists (internal error): .__._m."},
        {" .merge_start m, AB\n", "(E) #A0750-D Bad .merge_start directive syntax: AB."},
        {" .merge_start m, *\n", "(E) #A0750-D"},
        {" .merge_start m\n .merge_start n\n", "(E) #A0751-D"},
        {" .merge_start m, A\n frob\n .merge_end\n", "(E) #A0752-D Associated mergeable region not found: m."},
        {" .merge_start m\n frob\n .merge_end\n", "(E) #A0753-D"},
        {"m:\n frob\n .merge_start m\n frob\n .merge_end\n", "(E) #A0753-D"},
        {" .merge_start m\n frob\nm: frob\n .merge_end\n", "(W) #A0754-D"},
        {" .merge_start m\nm: frob\n", "(E) #A0755-D"},
        {" .sect .bss\n .merge_start m\n", "(E) #A0756-D"},
        {" .dsect d\n .merge_start m\n", "(E) #A0756-D"},
        {" .merge_start\n", "(E) #A0501-D"},
    };
    for (const Message &c : cases) {
        ListedRun r = assemble_listed(c.source, false);
        EXPECT_TRUE(has(r.err, c.expected)) << c.source << r.err;
    }
    ListedRun too_long = assemble_listed(" .merge_start " + long_label + "\n", false);
    EXPECT_TRUE(has(too_long.err, "(E) #A0757-D")) << too_long.err.substr(0, 200);
    // A block that is fine: no merge message at all, and its symbol is global and hidden.
    uint32_t flags = 0, size = 0;
    ListedRun r = assemble_listed(" .merge_start m, 4\nm: frob\n frob\n .merge_end\n", false, nullptr, [&] {
        asm_symbol *s = find_symbol("._4_._m");
        // A failed ASSERT leaves only the lambda; flags and size then stay 0 and the checks below
        // fail too.
        ASSERT_NE(s, nullptr);
        flags = s->flags;
        size = s->size;
    });
    // Only numbers starting with 07 are ruled out, because each frob still reports its unknown
    // opcode.
    EXPECT_EQ(r.err.find("#A07"), std::string::npos) << r.err;
    EXPECT_EQ(flags & (SF_GLOBAL | SF_HIDDEN), SF_GLOBAL | SF_HIDDEN);
    // Two frobs of four bytes each lie between .merge_start and .merge_end.
    EXPECT_EQ(size, 8u);
}

TEST(Sections, BlockBoundaryKeepsLabelDifferencesUnfolded) {
    ListedRun r = assemble_listed("a: frob\n .merge_start m\nm: frob\n .merge_end\nb: frob\nc: frob\n"
                                  " .equ across, b - a\n .equ inside, c - b\n .equ into, m - a\n",
                                  true);
    EXPECT_TRUE(has(r.err, "line 7; (E) #A0509-D")) << r.err;
    EXPECT_TRUE(has(r.err, "line 9; (E) #A0509-D")) << r.err;
    EXPECT_EQ(listed_value(r.listing, ".equ inside"), "00000004");
}

}  // namespace
