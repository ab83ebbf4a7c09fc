// The routine, block, label and inline hooks through the hook-script harness: the entries a
// routine and its scopes give, exactly; the balance of the sibling and hi-pc stacks where a
// routine's own entry is left out or its scope markers do not pair up, judged by vxcasm,
// readelf and llvm-dwarfdump on the result; inlined scopes with and without an abstract
// instance; the debug-mode bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/debuginfo/dwarf2_routines_test_util.h"
#include "tests/debuginfo/hook_script/hook_script.h"

namespace routines_test {

using dwtest::lines_match;
using dwtest::section;

// A routine unit whose first block is its entry (IR lines first..first+9) and whose second
// block carries a source label, NAME\here.
std::string unit(const std::string &name, const std::string &first_line, const std::string &extra = "",
                 const std::string &locals = "") {
    int l = std::stoi(first_line);
    return "unit " + name + " debug=6 stack=32" + extra + "\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n" + locals +
           "  label " + name + "_L user=\"" + name + "\\\\here\"\n  lit c0 value=0\n  tn r\n  block B1 entry=" + name +
           " lines=" + std::to_string(l) + ".." + std::to_string(l + 9) + " return=r\n    ins r = OP_COPY c0 line=" +
           std::to_string(l) + "\n  block " + name + "_L lines=" + std::to_string(l + 5) + ".." + std::to_string(l + 9) +
           " return=r\n    ins r = OP_COPY c0 line=" + std::to_string(l + 5) + "\n";
}

// Routines of t.c over IR lines 1..200 (IR line n is line n of t.c). The symbols have no
// types, so the entries do not depend on what the type writers write; only f has variables.
const std::string Routines = std::string(R"(file "t.c"
debug 6
suppress 0
flags chunks
chunk first=1 last=200 line=1 file="t.c"
type T kind=tmplparam size=4
sym f class=func sclass=defined
sym g class=func sclass=static flags=0x10000
sym h class=func sclass=defined more=0x80
sym tp class=func sclass=defined type=T
sym s4 class=func sclass=defined
sym inl class=func sclass=static qxv=0x4000000 id=7
sym other class=func sclass=static
)") + unit("f", "1", "",
                                                  "  formal a parm=1\n"
                                                  "  local x class=var sclass=local base=stack ofst=8 scope=1\n"
                                                  "  local y class=var sclass=local base=stack ofst=12 scope=2\n"
                                                  "  local z class=var sclass=local base=stack ofst=16 scope=3\n"
                                                  "  local w class=var sclass=local base=stack ofst=20 scope=4\n"
                                                  "  dformal a\n") +
                             unit("g", "20") + unit("h", "40") + unit("tp", "60") + unit("s4", "80", " species=4") +
                             unit("inl", "100") + unit("other", "120");

hookscript::Result run(const std::string &script, const std::string &fixture = Routines) {
    hookscript::Result r = hookscript::run(fixture, script, {"-Xfsm=1"});
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

// A routine from its set-up to its entry hook (its name a label of the code), and from its
// last instruction to its end.
// mode, when given, replaces the unit's debug mode once the unit is read.
std::string open(const std::string &name, int line, const std::string &mode = "") {
    std::string l = " " + std::to_string(line) + "\n";
    return "unit " + name + "\n" + (mode.empty() ? "" : "mode " + mode + "\n") + "setup " + name + l + "start " + name + l + "code .equ " + name + ",$\nentry " + name + l;
}
std::string close(int line) { return "code nop\nstmt_label 1\ncode blr\nfinish " + std::to_string(line) + "\nend\n"; }

// Routine f: its entry with the formal and the local of its own scope, then its blocks three
// deep, each with the local of its scope, and a label inside the outermost block. A location is
// whatever the location writer makes of it ("...").
TEST(Dwarf2Routines, NestedBlocksAndLabelExactly) {
    hookscript::Result r = run("begin_file\n" + open("f", 1) +
                               "code nop\nblock_begin 2 2\ncode nop\nblock_begin 3 3\ncode nop\nblock_begin 4 4\ncode nop\n"
                               "block_end 4 4\nblock_end 3 5\nlabel 2\ncode nop\nblock_end 2 6\n" +
                               close(7) + "end_file\n");
    const char *const info = R"(...
..Ld.i3:
|.byte|0x2
|.ualong|..Ld.i4-..dinfo.b1
|.ualong|..Lp.lf
|.ualong|..Lp.h3
|.byte|0x1
|.byte|0x51|# DW_AT_frame_base
|.string|"f"|# DW_AT_name
|.byte|0x1|# DW_AT_external
..Ld.i5:
|.byte|0x3
...
|.string|"a"|# DW_AT_name
..Ld.i6:
|.byte|0x4
...
|.string|"x"|# DW_AT_name
|.byte|0x0|# DW_AT_external
..Ld.i7:
|.byte|0x5
|.ualong|..Ld.i8-..dinfo.b1
|.ualong|..Lp.l7|# DW_AT_low_pc
|.ualong|..Lp.h7|# DW_AT_high_pc
..Ld.i9:
|.byte|0x4
...
|.string|"y"|# DW_AT_name
|.byte|0x0|# DW_AT_external
..Ld.i10:
|.byte|0x5
|.ualong|..Ld.i11-..dinfo.b1
|.ualong|..Lp.l10|# DW_AT_low_pc
|.ualong|..Lp.h10|# DW_AT_high_pc
..Ld.i12:
|.byte|0x4
...
|.string|"z"|# DW_AT_name
|.byte|0x0|# DW_AT_external
..Ld.i13:
|.byte|0x5
|.ualong|..Ld.i14-..dinfo.b1
|.ualong|..Lp.l13|# DW_AT_low_pc
|.ualong|..Lp.h13|# DW_AT_high_pc
..Ld.i15:
|.byte|0x4
...
|.string|"w"|# DW_AT_name
|.byte|0x0|# DW_AT_external
..Ld.i16:
|.byte|0x0|# end of children chain
..Ld.i14:
|.byte|0x0|# end of children chain
..Ld.i11:
|.byte|0x6
|.ualong|..Lp.l11|# DW_AT_low_pc
|.string|"f/here"|# DW_AT_name
..Ld.i17:
|.byte|0x0|# end of children chain
..Ld.i8:
|.byte|0x0|# end of children chain
..Ld.i4:
|.byte|0x0|# end of children chain
..Ld.i2:
..dinfo.e1:
)";
    std::string why;
    EXPECT_TRUE(lines_match(section(r.text, ".debug_info"), info, &why)) << why << section(r.text, ".debug_info");
    // Each block's range brackets exactly the code between its markers; the label stands where
    // the hook was called; the routine's high pc after its last instruction.
    const char *const code = R"(..Lp.lf:
...
|.equ f,$
|nop
..Lp.l7:
|nop
..Lp.l10:
|nop
..Lp.l13:
|nop
..Lp.h13:
..Lp.h10:
..Lp.l11:
|nop
..Lp.h7:
|nop
..Lst.i1:
..Lf.h1:
|blr
..Ll.i2:
..Lp.h3:
)";
    EXPECT_TRUE(lines_match(section(r.text, ""), code, &why)) << why;
    // The shapes of the subprogram (C: no linkage name), the lexical block and the label.
    const char *const abbrev = R"(...
|.byte|0x2
|.byte|0x2e|# dwarf_tag
|.byte|0x1|# DW_children_yes
|.byte|0x1|# DW_AT_sibling
|.byte|0x13|# DW_FORM_ref4
|.byte|0x11|# DW_AT_low_pc
|.byte|0x1|# DW_FORM_addr
|.byte|0x12|# DW_AT_high_pc
|.byte|0x1|# DW_FORM_addr
|.byte|0x40|# DW_AT_frame_base
|.byte|0xa|# DW_FORM_block1
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0x3f|# DW_AT_external
|.byte|0xc|# DW_FORM_flag
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
...
|.byte|0x5
|.byte|0xb|# DW_TAG_lexical_block
|.byte|0x1|# DW_children_yes
|.byte|0x1|# DW_AT_sibling
|.byte|0x13|# DW_FORM_ref4
|.byte|0x11|# DW_AT_low_pc
|.byte|0x1|# DW_FORM_addr
|.byte|0x12|# DW_AT_high_pc
|.byte|0x1|# DW_FORM_addr
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0x6
|.byte|0xa|# DW_TAG_label
|.byte|0x0|# DW_children_no
|.byte|0x11|# DW_AT_low_pc
|.byte|0x1|# DW_FORM_addr
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0x0|# end of abbrev tables
..dabbr.e1:
)";
    EXPECT_TRUE(lines_match(section(r.text, ".debug_abbrev"), abbrev, &why)) << why;
    // One address tuple for the routine, to its statement label plus 4, and its public name at
    // its entry's offset.
    EXPECT_TRUE(lines_match(section(r.text, ".debug_aranges"),
                            "...\n|.ualong|0x0\n|.ualong|f\n|.ualong|..Lst.i1-f+4\n|.ualong|0x0\n|.ualong|0x0\n..drange.e1:\n", &why))
        << why;
    EXPECT_TRUE(lines_match(section(r.text, ".debug_pubnames"),
                            "...\n|.ualong|..Ld.i3-..dinfo.b1\n|.string|\"f\"|# external name\n|.ualong|0x0\n..dname.e1:\n",
                            &why))
        << why;
}

// Routines without variables, so that the objects are complete whatever the location writer
// writes: each row's script, the lexical blocks readelf must find and how deep the deepest
// one stands (the unit is depth 0), and whether the routine has its own entry. vxcasm
// assembles the output without a message and llvm-dwarfdump finds nothing to report, so every
// level that was opened was closed and every label named is defined.
TEST(Dwarf2Routines, StacksStayBalanced) {
    std::string deep_begins, deep_ends;
    for (int s = 2; s <= 17; s++) deep_begins += "block_begin " + std::to_string(s) + " 21\ncode nop\n";
    for (int s = 17; s >= 2; s--) deep_ends += "block_end " + std::to_string(s) + " 22\n";
    const std::string nested = "code nop\nblock_begin 2 21\ncode nop\nblock_begin 3 22\nlabel 2\ncode nop\nblock_end 3 23\n"
                               "block_end 2 24\n";
    const struct {
        const char *what;
        std::string routine, body;
        int blocks, deepest;
        bool own_entry;
    } rows[] = {
        {"nested blocks and a label", "g", nested, 2, 3, true},
        {"species 4: blocks are the unit's", "s4", nested, 2, 2, false},
        {"type on a template parameter", "tp", nested, 2, 2, false},
        {"no debug entry (bit 7): nothing", "h", nested, 0, 0, false},
        {"an end marker with nothing open", "g", "code nop\nblock_end 9 21\nblock_begin 2 22\ncode nop\nblock_end 2 23\nblock_end 2 24\n", 1, 2, true},
        {"blocks left open at the routine's end", "g", "code nop\nblock_begin 2 21\ncode nop\nblock_begin 3 22\ncode nop\n", 2, 3, true},
        {"sixteen levels: both stacks grow", "g", deep_begins + deep_ends, 16, 17, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        int line = row.routine == "g" ? 20 : row.routine == "h" ? 40 : row.routine == "tp" ? 60 : 80;
        hookscript::Result r = run("begin_file\n" + open(row.routine, line) + row.body + close(line + 9) + "end_file\n");
        dwtest::ASSEMBLED o(r.text);
        ASSERT_TRUE(o.ok()) << o.as.err << o.as.out;
        EXPECT_EQ(o.verify_messages(), "");
        std::string info = o.tool({"powerpc-linux-gnu-readelf", "--debug-dump=info"});
        int blocks = 0, deepest = 0, subprograms = 0;
        for (const std::string &l : dwtest::split_lines(info)) {
            if (l.find("(DW_TAG_subprogram)") != std::string::npos) subprograms++;
            if (l.find("(DW_TAG_lexical_block)") == std::string::npos) continue;
            blocks++;
            deepest = std::max(deepest, std::stoi(l.substr(l.find('<') + 1)));
        }
        EXPECT_EQ(blocks, row.blocks) << info;
        EXPECT_EQ(deepest, row.deepest) << info;
        EXPECT_EQ(subprograms, row.own_entry ? 1 : 0) << info;
        EXPECT_EQ(info.find("DW_TAG_label") != std::string::npos, row.blocks > 0 && row.body == nested) << info;
    }
}

// An inlined scope refers to the abstract instance of the routine written before it in the
// file; one whose routine has none (none written yet, or no number) goes onto the pending list
// and writes nothing, and so does its end marker. An end marker for a scope that is not on top
// of the pending list closes the innermost open entry.
TEST(Dwarf2Routines, InlinedScopes) {
    const std::string skipped = "unit inl\nno_code inl\n";
    const struct {
        const char *what;
        bool abstract_first;
        std::string body;
        int inlined;
    } rows[] = {
        {"abstract instance written", true, "inline_begin 5 121 inl\ncode nop\nblock_end 5 122\n", 1},
        {"no abstract instance written", false, "inline_begin 5 121 inl\ncode nop\nblock_end 5 122\n", 0},
        {"routine without a number", true, "inline_begin 5 121 other\ncode nop\nblock_end 5 122\n", 0},
        {"pending inside an inlined scope", true,
         "inline_begin 5 121 inl\ncode nop\ninline_begin 6 122 other\ncode nop\nblock_end 6 123\ncode nop\nblock_end 5 124\n", 1},
        {"end marker not on top of the pending list", true,
         "inline_begin 5 121 inl\ncode nop\ninline_begin 6 122 other\ncode nop\nblock_end 5 123\ncode nop\nblock_end 6 124\n", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        hookscript::Result r = run("begin_file\n" + std::string(row.abstract_first ? skipped : "") + open("other", 120) +
                                   row.body + close(129) + "end_file\n");
        std::string info = section(r.text, ".debug_info");
        EXPECT_EQ(dwtest::count(info, "|.ualong|..Lil.l7|# DW_AT_abstract_origin\n"), row.inlined) << info;
        dwtest::ASSEMBLED o(r.text);
        ASSERT_TRUE(o.ok()) << o.as.err << o.as.out;
        EXPECT_EQ(o.verify_messages(), "");
        std::string dump = o.tool({"powerpc-linux-gnu-readelf", "--debug-dump=info"});
        EXPECT_EQ(dwtest::count(dump, "(DW_TAG_inlined_subroutine)"), row.inlined) << dump;
    }
    // The inlined routine's entry: its range, the routine's assembler name as a comment, and the
    // origin; its variables follow as concrete entries.
    hookscript::Result r = run("begin_file\n" + skipped + open("other", 120) + "inline_begin 5 121 inl\ncode nop\nblock_end 5 122\n" +
                               close(129) + "end_file\n");
    std::string why;
    EXPECT_TRUE(lines_match(section(r.text, ".debug_info"), R"(...
..Ld.i6:
|.byte|0x4
|.ualong|..Ld.i7-..dinfo.b1
|.ualong|..Lp.l6|# DW_AT_low_pc
|.ualong|..Lp.h6|# DW_AT_high_pc
# inl
|.ualong|..Lil.l7|# DW_AT_abstract_origin
|.byte|0x0|# end of children chain
..Ld.i7:
|.byte|0x0|# end of children chain
...
)",
                            &why))
        << why << section(r.text, ".debug_info");
    EXPECT_TRUE(lines_match(section(r.text, ""), "...\n..Lp.l6:\n|nop\n..Lp.h6:\n...\n", &why)) << why;
}

// Without any of the mode bits 0x7 nothing is written, and the routine number still advances;
// without bit 0x2 the routine's variables are not walked, a block's variables still are.
TEST(Dwarf2Routines, DebugModeBits) {
    hookscript::Result quiet = run("begin_file\n" + open("f", 1, "0") + close(7) + open("g", 20) +
                                   close(29) + "end_file\n");
    std::string code = section(quiet.text, "");
    EXPECT_EQ(code.find("..Lp.lf:"), std::string::npos);
    EXPECT_NE(code.find("..Lf.l2:"), std::string::npos) << code;
    EXPECT_EQ(dwtest::count(section(quiet.text, ".debug_info"), "# DW_AT_frame_base"), 1);

    hookscript::Result no_vars = run("begin_file\n" + open("f", 1, "5") + "block_begin 2 2\ncode nop\nblock_end 2 3\n" +
                                     close(7) + "end_file\n");
    std::string info = section(no_vars.text, ".debug_info");
    for (const char *name : {"\"a\"", "\"x\""}) EXPECT_EQ(info.find(name), std::string::npos) << name;
    EXPECT_EQ(dwtest::count(info, "|.string|\"y\"|# DW_AT_name"), 1) << info;
    EXPECT_NE(info.find("# DW_AT_frame_base"), std::string::npos);
}

}  // namespace routines_test
