// The compile unit, line program and frame section through the hook-script harness: the exact
// text of a unit with two routine rows, an FDE and the closing, with and without comments;
// the line-advance edges, repeated and unplaced lines; the mends of the unit's closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/support/test_support.h"

namespace {

// Expected texts are written with '|' for a tab.
std::string unit_tabs(std::string s) {
    // The swap is one character for one, so a text written for this helper cannot hold a literal
    // bar: it would reach the comparison as a tab.
    for (char &c : s)
        if (c == '|') c = '\t';
    return s;
}

// Gives the empty string when getcwd fails, which includes a path that does not fit in 4096 bytes
// with its terminating null.
std::string unit_cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

std::string unit_replace_all(std::string s, const std::string &from, const std::string &to) {
    // The search resumes after the text just put in, so a replacement that itself contains the
    // searched text is not expanded again. The searched text must not be empty, since find would
    // then match at every position and the loop would not end.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// One routine f over IR lines 1..30: lines 1-20 are t.c's lines 1-20, 21-30 inc.h's 1-10.
const char *const One_Routine = R"(file "t.c"
debug 6
suppress 0
flags chunks
chunk first=1 last=20 line=1 file="t.c"
chunk first=21 last=30 line=1 file="inc.h"
sym f class=func sclass=defined type=I4
unit f debug=6
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  lit z value=0
  tn r
  block B1 entry=f lines=1..5 return=r
    ins r = OP_COPY z line=1
)";

const char *const Two_Rows_Script = R"(begin_file
unit f
setup f 1
start f 1
entry f 1
code nop
line 3
code nop
stmt_label 1
code blr
finish 5
end
end_file
)";

// The whole output of the script above under fsm 1; <cwd> stands for the current directory.
const char *const Two_Rows = R"(|.push_sect|.debug_macinfo
..dmacro.b:
|.byte| 0x0
|.pop_sect
|.push_sect|.debug_info
..dinfo.b1:
|.ualong|..dinfo.e1-..dinfo.p1
..dinfo.p1:
|.uashort|0x2
|.ualong|..dabbr.b1
|.byte|0x4
|.pop_sect
|.push_sect|.debug_abbrev
..dabbr.b1:
|.byte|0x1
|.byte|0x11|# DW_TAG_compile_unit
|.byte|0x1|# DW_children_yes
|.byte|0x1|# DW_AT_sibling
|.byte|0x13|# DW_FORM_ref4
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0x1b|# DW_AT_comp_dir
|.byte|0x8|# DW_FORM_string
|.byte|0x25|# DW_AT_producer
|.byte|0x8|# DW_FORM_string
|.byte|0x13|# DW_AT_language
|.byte|0xb|# DW_FORM_data1
|.byte|0x10|# DW_AT_stmt_list
|.byte|0x6|# DW_FORM_data4
|.byte|0x43|# DW_AT_macro_info
|.byte|0x6|# DW_FORM_data4
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.pop_sect
|.push_sect|.debug_info
..Ld.i1:
|.byte|0x1
|.ualong|..Ld.i2-..dinfo.b1
|.string|"t.c"|# DW_AT_name
|.string|"<cwd>"|# DW_AT_comp_dir
|.string|"Orvane Labs Varnel PPC C/C++ Compiler 3.5.11  "|# DW_AT_producer
|.byte|0x1|# DW_AT_language
|.ualong|..dline.b1|# DW_AT_stmt_list
|.ualong|..dmacro.b|# "DW_AT_macro_info"
|.pop_sect
|.push_sect|.debug_line
..dline.b1:
|.ualong|..dline.e1-..dline.p1
..dline.p1:
|.uashort|0x2
|.ualong|..dprol.e1-..dprol.b1
..dprol.b1:
|.byte|0x4|# DWARF2_TARGET_MIN_INSTR_SIZE
|.byte|0x1
|.byte|0xfffffff6|# dw2_line_base
|.byte|0xf6|# dw2_line_range
|.byte|0xa|# dw2_opcode_base
|.byte|0x0
|.byte|0x1
|.byte|0x1
|.byte|0x1
|.byte|0x1
|.byte|0x0
|.byte|0x0
|.byte|0x0
|.byte|0x1
|.byte|0x0|# include directories
|.string|"t.c"|# file name
|.byte|0x0
|.byte|0x0
|.byte|0x0
|.string|"inc.h"|# file name
|.byte|0x0
|.byte|0x0
|.byte|0x0
|.byte|0x0|# file names
..dprol.e1:
|.pop_sect
|.push_sect|.debug_aranges
|.ualong|..drange.e1-..drange.b1
..drange.b1:
|.uashort|0x2
|.ualong|..dinfo.b1
|.byte|0x4|# DWARF2_TARGET_ADDRESS_SIZE
|.byte|0x0
|.ualong|0x0
|.pop_sect
|.push_sect|.debug_pubnames
|.ualong|..dname.e1-..dname.b1
..dname.b1:
|.uashort|0x2
|.ualong|..dinfo.b1
|.ualong|..dinfo.e1-..dinfo.b1
|.pop_sect
|.push_sect|.debug_frame
..dframe.b1:
|.ualong|..dframe.e1-..dframe.p1
..dframe.p1:
|.ualong|0xffffffff|# CIE id
|.byte|0x1|# CIE version
|.byte|0x0|# CIE augmentation
|.byte|0x4|# Code alignment
|.byte|0x7c|# Data alignment
|.byte|0x6c|# return address register
|.byte|0xc|# DW_CFA_def_cfa
|.byte|0x1
|.byte|0x0
|.align|0x4
|.pop_sect
|.push_sect|.debug_frame
..dframe.e1:
|.pop_sect
..Lp.lf:
..Ll.i1:
|.push_sect|.debug_line
|.byte|0x4|# DW_LNS_set_file
|.byte|0x1
|.byte|0x0
|.byte|0x5
|.byte|0x2|# DW_LNE_set_address
|.ualong|..Ll.i1
|.byte|0x5|# DW_LNS_set_column
|.byte|0x0
|.byte|0x14
|.pop_sect
..Lf.l1:
|.push_sect|.debug_frame
|.ualong|..dfde.e1-..dfde.p1
..dfde.p1:
|.ualong|..dframe.b1|# CIE offset
|.ualong|..Lf.l1|# FDE start location
|.ualong|..Lf.h1-..Lf.l1+4
|.pop_sect
|.push_sect|.debug_abbrev
|.byte|0x2
|.byte|0x24|# DW_TAG_base_type
|.byte|0x0|# DW_children_no
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0xb|# DW_AT_byte_size
|.byte|0x6|# DW_FORM_data4
|.byte|0x3e|# DW_AT_encoding
|.byte|0xb|# DW_FORM_data1
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.pop_sect
|.push_sect|.debug_info
..Lt.im3:
..Ld.i3:
|.byte|0x2
|.string|"int"|# DW_AT_name
|.ualong|0x4|# DW_AT_byte_size
|.byte|0x5|# DW_AT_encoding
|.pop_sect
|.push_sect|.debug_abbrev
|.byte|0x3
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
|.byte|0x49|# DW_AT_type
|.byte|0x10|# DW_FORM_ref_addr
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.pop_sect
|.push_sect|.debug_info
..Ld.i4:
|.byte|0x3
|.ualong|..Ld.i5-..dinfo.b1
|.ualong|..Lp.lf
|.ualong|..Lp.h4
|.byte|0x1
|.byte|0x51|# DW_AT_frame_base
|.string|"f"|# DW_AT_name
|.byte|0x1|# DW_AT_external
|.ualong|..Lt.im3|# DW_AT_type
|.pop_sect
|.push_sect|.debug_aranges
|.ualong|f
|.ualong|..Lst.i1-f+4
|.pop_sect
|.push_sect|.debug_pubnames
|.ualong|..Ld.i4-..dinfo.b1
|.string|"f"|# external name
|.pop_sect
|nop
..Ll.i2:
|.push_sect|.debug_line
|.byte|0x0
|.byte|0x5
|.byte|0x2|# DW_LNE_set_address
|.ualong|..Ll.i2
|.byte|0x5|# DW_LNS_set_column
|.byte|0x0
|.byte|0x16
|.pop_sect
|nop
..Lst.i1:
..Lf.h1:
|blr
..Ll.i3:
|.push_sect|.debug_line
|.byte|0x0
|.byte|0x5
|.byte|0x2|# DW_LNE_set_address
|.ualong|..Ll.i3
|.byte|0x5|# DW_LNS_set_column
|.byte|0x0
|.byte|0x16
|.pop_sect
|.push_sect|.debug_info
|.byte|0x0|# end of children chain
|.pop_sect
..Lp.h4:
|.push_sect|.debug_frame
|.align|0x4
..dfde.e1:
|.pop_sect
|.push_sect|.debug_info
..Ld.i5:
|.byte|0x0|# end of children chain
..Ld.i2:
..dinfo.e1:
|.pop_sect
|.push_sect|.text
..Ll.i4:
|.pop_sect
|.push_sect|.debug_line
|.byte|0x0
|.byte|0x5
|.byte|0x2|# DW_LNE_set_address
|.ualong|..Ll.i4
|.byte|0x0
|.byte|0x1
|.byte|0x1|# DW_LNE_end_sequence
..dline.e1:
|.pop_sect
|.push_sect|.debug_abbrev
|.byte|0x0|# end of abbrev tables
..dabbr.e1:
|.pop_sect
|.push_sect|.debug_aranges
|.ualong|0x0
|.ualong|0x0
..drange.e1:
|.pop_sect
|.push_sect|.debug_pubnames
|.ualong|0x0
..dname.e1:
|.pop_sect
)";

// Every line but the macro-information attribute loses its comment under fsm 0.
std::string without_comments(const std::string &text) {
    std::string out;
    size_t at = 0;
    // Goes from newline to newline, so text after the last newline would be dropped; the expected
    // output ends in one.
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = text.substr(at, nl - at);
        // The comment is cut together with the tab before it: a line ending in 0x2e, tab, hash and
        // tag name keeps just the value, with no trailing tab.
        size_t hash = line.find("\t# ");
        if (hash != std::string::npos && line.find("\"DW_AT_macro_info\"") == std::string::npos) line.erase(hash);
        out += line + "\n";
    }
    return out;
}

// The comparison covers the whole output, so a changed label number, a moved section switch or an
// extra line fails it. A deliberate change to the writer means editing Two_Rows, and the text for
// fsm 0 follows from it.
TEST(Dwarf2Unit, TwoRowsFdeAndClosingExactText) {
    // Tabs are made first and the directory is put in afterwards, so a bar in the directory's own
    // name stays a bar.
    std::string commented = unit_replace_all(unit_tabs(Two_Rows), "<cwd>", unit_cwd());
    const struct {
        const char *fsm;
        std::string want;
    } rows[] = {
        {"-Xfsm=0", without_comments(commented)},
        {"-Xfsm=1", commented},
    };
    for (const auto &r : rows) {
        hookscript::Result out = hookscript::run(One_Routine, Two_Rows_Script, {r.fsm});
        // A run that went through is expected to give -1 here, not 0; the harness's message is
        // printed when it does not.
        EXPECT_EQ(out.status, -1) << out.err;
        EXPECT_EQ(out.err, "");
        EXPECT_EQ(out.text, r.want) << r.fsm;
    }
}

// IR lines 1-600 are t.c's, 601-700 inc.h's; locations 0-3 map to t.c lines 5-8 with columns
// 0, 127, 128 and 200. h gets no debug entry (ST_moreflags bit 7), k no FDE (bit 4).
const char *const Lines = R"(file "t.c"
debug 6
suppress 0
flags chunks maps
chunk first=1 last=600 line=1 file="t.c"
chunk first=601 last=700 line=1 file="inc.h"
map seq=5 col=0
map seq=6 col=127
map seq=7 col=128
map seq=8 col=200
sym f class=func sclass=defined type=I4
sym f2 class=func sclass=defined type=I4
sym h class=func sclass=defined type=I4 more=0x80
sym k class=func sclass=defined type=I4 more=0x10
unit f debug=6
  tn sp dedicated=Sp_TN
  lit z value=0
  tn r
  block B1 entry=f lines=1..5 return=r
    ins r = OP_COPY z line=1
)";

// A routine f opened at IR line 100, with its label as emission writes it: its entry row is
// "..Ll.i1".
const std::string Open_F = "begin_file\nunit f\nsetup f 100\nstart f 100\nentry f 100\ntext f:\n";

// Runs a script under fsm 0, so the pieces that callers look for carry no trailing comments. The
// checks are EXPECT and not ASSERT because gtest's ASSERT macros need a function returning void;
// after a failure the caller still gets the result and goes on.
hookscript::Result lines_run(const std::string &script, const std::string &fixture = Lines) {
    hookscript::Result r = hookscript::run(fixture, script, {"-Xfsm=0"});
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

// The .debug_line piece that sets the address to row label k, up to its pop; "" when none.
std::string row_text(const std::string &text, int k) {
    // Searches for the operand that refers to the label, not for the label's definition. The
    // newline in the pattern keeps row 1 from matching ..Ll.i10.
    size_t at = text.find("\t.ualong\t..Ll.i" + std::to_string(k) + "\n");
    if (at == std::string::npos) return "";
    // Going back to the section switch, and not just to the address, takes in a set-file opcode,
    // which is written ahead of the address. The piece therefore starts with the push_sect line,
    // and the table rows about file switches rely on that.
    size_t begin = text.rfind("\t.push_sect\t.debug_line\n", at);
    size_t end = text.find("\t.pop_sect\n", at);
    return text.substr(begin, end - begin);
}

// Counts matches that do not overlap. The text looked for must not be empty, or the position would
// never advance.
int occurrences(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

// Assembles text with vxcasm; returns its status and messages.
vxtest::RunResult assemble(const std::string &text) {
    // The caller gets the outcome of the run but not the path of the object, so a test that has to
    // read the object back, such as SetLocReadBackByReadelf, assembles for itself.
    vxtest::TempDir d;
    vxtest::write_file(d.file("t.s"), text);
    return vxtest::run({vxtest::bin_path("vxcasm"), "-o", d.file("t.o"), d.file("t.s")});
}

// Each row: what follows the entry row at line 100, the row label it is checked at, and a
// piece that row must hold.
TEST(Dwarf2Line, AdvancesColumnsAndFiles) {
    // The entry row leaves the line at 100, and advances count from there. A special opcode is the
    // advance plus 20 and has to lie in 10..255, so -10 gives 0x0a and 235 gives 0xff. One step
    // outside, the writer uses advance-line (0x3) with a signed LEB128 operand and then a copy
    // (0x1): -11 is 0x75, 236 is 0xec,0x1. The pairs 36/35 and 1/2 sit where the signed and the
    // unsigned operand grow from one byte to two.
    const struct {
        const char *script;
        // The entry row has taken number 1, so the first line after it is row 2. Scripts with two
        // lines are checked at row 3, whether or not row 2 was written.
        int k;
        const char *piece;
    } rows[] = {
        {"line 90", 2, "|.byte|0x5\n|.byte|0x0\n|.byte|0xa\n"},                        // -10: special 10
        {"line 89", 2, "|.byte|0x3\n|.byte|0x75\n|.byte|0x1\n"},                       // -11
        {"line 335", 2, "|.byte|0x0\n|.byte|0xff\n"},                                  // 235: special 255
        {"line 336", 2, "|.byte|0x3\n|.byte|0xec,0x1\n|.byte|0x1\n"},                  // 236
        {"line 36", 2, "|.byte|0x3\n|.byte|0x40\n|.byte|0x1\n"},                       // -64
        {"line 35", 2, "|.byte|0x3\n|.byte|0xbf,0x7f\n|.byte|0x1\n"},                  // -65
        {"line 0", 2, "|.byte|0x5\n|.byte|0x0\n"},                                     // column 0
        {"line 1", 2, "|.byte|0x5\n|.byte|0x7f\n"},                                    // column 127
        {"line 2", 2, "|.byte|0x5\n|.byte|0x80,0x1\n"},                                // column 128
        {"line 3", 2, "|.byte|0x5\n|.byte|0xc8,0x1\n"},                                // column 200
        {"line 601", 2, "|.push_sect|.debug_line\n|.byte|0x4\n|.byte|0x2\n|.byte|0x0\n"},  // into inc.h
        {"line 601\nline 101", 3, "|.push_sect|.debug_line\n|.byte|0x4\n|.byte|0x1\n"},  // and back
        {"line 101", 2, "|.push_sect|.debug_line\n|.byte|0x0\n|.byte|0x5\n"},          // same file: no switch
        {"line -1", 2, "|.byte|0x3\n|.byte|0x9c,0x7f\n|.byte|0x1\n"},                  // current file, line 0
        {"line 100\nline 101", 3, "|.byte|0x15\n"},                                    // a repeat uses up 2
        {"line 800\nline 101", 3, "|.byte|0x15\n"},                                    // unplaced: none, uses up 2
    };
    for (const auto &r : rows) {
        // The script stops right after its last line command and the unit stays open, which is
        // enough because a row is complete as soon as it is written.
        std::string text = lines_run(Open_F + r.script + "\n").text;
        std::string row = row_text(text, r.k);
        EXPECT_NE(row.find(unit_tabs(r.piece)), std::string::npos) << r.script << "\n" << row;
        // row_text finds a reference to the label; this checks that the label is also defined in
        // the code.
        EXPECT_NE(text.find("..Ll.i" + std::to_string(r.k) + ":\n"), std::string::npos) << r.script;
        // The rows in between, if any, were dropped: no label, no address.
        for (int k = 2; k < r.k; k++) {
            bool dropped = std::string(r.script).find("line 601") == std::string::npos;
            // Compares absence with the expectation, so a row that is wrongly written and a row
            // that is wrongly missing both fail.
            EXPECT_EQ(text.find("..Ll.i" + std::to_string(k) + ":\n") == std::string::npos, dropped) << r.script;
        }
    }
}

// Routine flags and shapes: labels that must and must not appear.
TEST(Dwarf2Frame, RoutineLabelsByFlagsAndShape) {
    // Patterns ending in a colon and newline count definitions. Those without, such as ..Ll.i2 or
    // ..dfde, also catch references and longer labels with the same start, which is why they are
    // used for things that must be wholly absent. In a file that writes no routine rows, the end
    // of the line sequence takes ..Ll.i1, so that label is expected once even there.
    const struct {
        const char *what;
        std::string script;
        std::vector<std::pair<std::string, int>> counts;
    } rows[] = {
        {"no debug entry (bit 7)",
         "begin_file\nunit f\nsetup h 100\nstart h 100\nentry h 100\ntext h:\ncode nop\nline 101\nstmt_label 1\ncode blr\n"
         "finish 102\nend\nend_file\n",
         {{"..Ll.i1:\n", 1}, {"..Ll.i2", 0}, {"..Lp.lh:", 0}, {"..dfde", 0}, {"..Lst.i", 0}, {"..Lf.", 0}, {".equ", 0}, {"..dframe.e1:", 1}}},
        {"no FDE (bit 4)",
         "begin_file\nunit f\nsetup k 100\nstart k 100\nentry k 100\ntext k:\ncode nop\nline 101\nstmt_label 1\ncode blr\n"
         "finish 102\nend\nend_file\n",
         {{"..Lp.lk:\n", 1}, {"..dfde", 0}, {"..Lf.l1", 0}, {"..Lst.i1:\n", 1}, {"..Ll.i3:\n", 1}, {"..Ll.i4", 0}}},
        {"two entry blocks",
         Open_F + "code nop\nstart f2 110\nentry f2 110\ncode nop\nstmt_label 1\ncode blr\nfinish 0\nend\nend_file\n",
         {{"..Lp.lf:\n", 1}, {"..Lp.lf2:\n", 1}, {"..Lf.l1:\n", 1}, {"..dfde.p1:\n", 1}, {"..dfde.e1:\n", 1},
          {"..Ll.i1:\n", 1}, {"..Ll.i2:\n", 1}}},
        {"no real instruction in the closing block",
         Open_F + "code nop\ncode b $\nfinish 0\nend\nend_file\n",
         {{"\t.equ\t..Lst.i1,$-4\n\t.equ\t..Lf.h1,$-4\n", 1}, {"..Lf.h1:", 0}, {"..dfde.e1:\n", 1}}},
        {"file without routines", "begin_file\nend_file\n", {{"..dframe.e1:\n", 1}, {"..dinfo.e1:\n", 1}, {"..Ll.i1:\n", 1}}},
    };
    for (const auto &r : rows) {
        std::string text = lines_run(r.script).text;
        for (const auto &c : r.counts) EXPECT_EQ(occurrences(text, c.first), c.second) << r.what << ": " << c.first << "\n" << text;
        // The counts do not show whether the labels that are referred to exist or whether the text
        // is well formed, so the output is assembled too.
        vxtest::RunResult as = assemble(text);
        EXPECT_EQ(as.status, 0) << r.what << "\n" << as.err << as.out;
        // Looked at apart from the status, so that a message from an assembler run that still
        // succeeds is a failure as well.
        EXPECT_EQ(as.err, "") << r.what;
    }
}

// The unit is closed whenever the file's beginning opened it, and nothing is written for a
// unit the file's beginning did not open.
TEST(Dwarf2Unit, ClosedWhenOpenedWhateverTheLastMode) {
    // The text command writes the routine's own label, which the address range entry refers to by
    // name; the assembly at the end of the loop needs it defined.
    const std::string routine = "setup f 100\nstart f 100\nentry f 100\ntext f:\ncode nop\nline 101\nstmt_label 1\ncode blr\nfinish 102\nend\n";
    const struct {
        // The first mode replaces the file's debug line, the second the one on the unit. 6 with 4
        // shows that a lower mode on the routine does not stop the closing; 0 with 6 shows that a
        // higher one does not open a unit by itself.
        const char *header_mode, *unit_mode;
        bool written;
    } rows[] = {
        {"6", "4", true},
        {"4", "4", true},
        {"0", "6", false},
    };
    for (const auto &r : rows) {
        std::string fixture = Lines;
        // Both replacements take out exactly 7 characters, the length of the setting with a
        // one-digit mode. The space or the equals sign is what tells the file's setting from the
        // unit's.
        fixture.replace(fixture.find("debug 6"), 7, std::string("debug ") + r.header_mode);
        fixture.replace(fixture.find("debug=6"), 7, std::string("debug=") + r.unit_mode);
        std::string text = lines_run("begin_file\nunit f\n" + routine + "end_file\n", fixture).text;
        // These are the end labels that the length fields at the head of each section, and of the
        // FDE, subtract from; a missing one would leave a length without its end, and a second one
        // would be a duplicate definition.
        for (const char *label : {"..dinfo.e1:\n", "..dline.e1:\n", "..dabbr.e1:\n", "..drange.e1:\n", "..dname.e1:\n", "..dfde.e1:\n"})
            EXPECT_EQ(occurrences(text, label), r.written ? 1 : 0) << r.header_mode << "/" << r.unit_mode << " " << label;
        if (!r.written) {
            // With nothing opened, the output is the routine's label and its two instructions,
            // without even an empty section switch.
            EXPECT_EQ(text, "f:\n\tnop\n\tblr\n");
        }
        vxtest::RunResult as = assemble(text);
        EXPECT_EQ(as.status, 0) << as.err << as.out;
    }
}

// Slot 12: kinds 1 to 10 inside an FDE; 0 and 11 write nothing. r31 is DWARF register 31,
// r0 register 0; offset -8 is 2 words below the frame address.
TEST(Dwarf2Frame, SetLocKinds) {
    // Kinds 1 and 2 put the register into the low bits of the opcode: 0x80 with 31 is 0x9f, 0xc0
    // with 31 is 0xdf. The other kinds that take a register write it as an operand, 0x1f.
    const struct {
        int kind;
        // In bytes. Kind 1 writes it divided by the CIE's data alignment of -4, so -8 becomes 2;
        // kinds 8 and 10 write it undivided, so 16 is 0x10.
        int offset;
        const char *insn;  // "" for nothing written
    } rows[] = {
        {0, -8, ""},
        {1, -8, "|.byte|0x9f\n|.byte|0x2\n"},
        {2, 0, "|.byte|0xdf\n"},
        {3, 0, "|.byte|0x7\n|.byte|0x1f\n"},
        {4, 0, "|.byte|0x8\n|.byte|0x1f\n"},
        {5, 0, "|.byte|0x9\n|.byte|0x1f\n|.byte|0x0\n"},
        {6, 0, "|.byte|0xa\n"},
        {7, 0, "|.byte|0xb\n"},
        {8, 16, "|.byte|0xc\n|.byte|0x1f\n|.byte|0x10\n"},
        {9, 0, "|.byte|0xd\n|.byte|0x1f\n"},
        {10, 16, "|.byte|0xe\n|.byte|0x10\n"},
        {11, -8, ""},
    };
    for (const auto &r : rows) {
        // The output of the opening alone serves as the baseline, so the expected text needs to
        // describe just what set_loc adds.
        std::string before = lines_run(Open_F).text;
        std::string text = lines_run(Open_F + "set_loc " + std::to_string(r.kind) + " r31 r0 " + std::to_string(r.offset) + "\n").text;
        // This must be an ASSERT: it also fails when the output is shorter than the baseline, in
        // which case the substr below would throw.
        ASSERT_EQ(text.compare(0, before.size(), before), 0);
        std::string added = text.substr(before.size());
        // These kinds first define a label in the code and write a set-location instruction (0x1)
        // naming it; kinds 3, 4, 6 and 7 go into the frame section without one. Kind 11 also
        // satisfies the test, but its empty instruction means the flag is not used.
        bool at_address = r.kind == 1 || r.kind == 2 || r.kind == 5 || r.kind >= 8;
        std::string want;
        // For an empty instruction the expected text stays empty, so kinds 0 and 11 may not write
        // a label or a section switch either.
        if (*r.insn) {
            want = at_address ? "..Lf.i1:\n|.push_sect|.debug_frame\n|.byte|0x1\n|.ualong|..Lf.i1\n"
                              : "|.push_sect|.debug_frame\n";
            want += std::string(r.insn) + "|.pop_sect\n";
        }
        EXPECT_EQ(added, unit_tabs(want)) << "kind " << r.kind;
    }
}

// The instructions of slot 12 as GNU readelf decodes them from vxcasm's object.
TEST(Dwarf2Frame, SetLocReadBackByReadelf) {
    // Addresses follow from 4-byte instructions. The stwu at 0 makes a 16-byte frame, so the new
    // frame offset holds from 4. The mflr at 4 and the stw at 8 bring the next two notes to 0xc.
    // r31 is stored at 12(1), and 12 - 16 gives cfa-4. With the nop at 0xc and the blr at 0x10 the
    // range ends at 0x14.
    std::string text = lines_run(Open_F + "code stwu 1,-16(1)\nset_loc 10 sp sp 16\ncode mflr 0\ncode stw 31,12(1)\n"
                                          "set_loc 1 r31 r0 -4\nset_loc 9 r31 r0 0\ncode nop\nstmt_label 1\ncode blr\n"
                                          "finish 0\nend\nend_file\n")
                           .text;
    vxtest::TempDir d;
    vxtest::write_file(d.file("t.s"), text);
    vxtest::RunResult as = vxtest::run({vxtest::bin_path("vxcasm"), "-o", d.file("t.o"), d.file("t.s")});
    // Without an object there is nothing for readelf to decode, so the test stops here and shows
    // the assembler's messages.
    ASSERT_EQ(as.status, 0) << as.err << as.out;
    vxtest::RunResult re = vxtest::run({"powerpc-linux-gnu-readelf", "--debug-dump=frames", d.file("t.o")});
    ASSERT_EQ(re.status, 0) << re.err;
    // Each piece is looked for on its own, so their order in the readelf output is not checked.
    for (const char *line : {"pc=00000000..00000014", "DW_CFA_set_loc: 00000004", "DW_CFA_def_cfa_offset: 16",
                             "DW_CFA_set_loc: 0000000c", "DW_CFA_offset: r31 at cfa-4", "DW_CFA_def_cfa_register: r31"})
        EXPECT_NE(re.out.find(line), std::string::npos) << line << "\n" << re.out;
}

// The unit's name, directory and language from the IR header and the host.
TEST(Dwarf2Unit, NameDirectoryAndLanguage) {
    const struct {
        const char *header;  // lines put before the fixture's own
        const char *want;    // a line of the unit's entry
    } rows[] = {
        {"lang 1", "|.byte|0x7|# DW_AT_language\n"},
        {"lang 2", "|.byte|0x2|# DW_AT_language\n"},
        {"lang 3", "|.byte|0x1|# DW_AT_language\n"},
        {"lang 4", "|.byte|0x4|# DW_AT_language\n"},
        {"lang 7", "|.byte|0x4|# DW_AT_language\n"},
        {"file \"a\\\\b\\\\c.c\"", "|.string|\"a/b/c.c\"|# DW_AT_name\n"},
        {"file none", "|.string|\"\"|# DW_AT_name\n"},
    };
    for (const auto &r : rows) {
        // Drops the fixture's own file line by its length, so Lines has to begin with exactly that
        // line.
        std::string fixture = std::string(Lines).substr(std::string("file \"t.c\"\n").size());
        fixture = std::string(r.header) + "\n" + fixture;
        // A header that is itself a file line takes the place of the dropped one; for a language
        // header the usual file line is put back in front, so each fixture has one file line.
        if (std::string(r.header).compare(0, 4, "file") != 0) fixture = "file \"t.c\"\n" + fixture;
        // The unit's entry is written by begin_file, so the script needs no routine and no
        // closing. Comments are on because the wanted lines include them.
        hookscript::Result out = hookscript::run(fixture, "begin_file\n", {"-Xfsm=1"});
        EXPECT_NE(out.text.find(unit_tabs(r.want)), std::string::npos) << r.header << "\n" << out.text;
    }
}

// The directory is the host's current one, escaped where the assembler needs it; empty when the
// host cannot give it.
TEST(Dwarf2Unit, CompilationDirectory) {
    // Taken before the first chdir, because the loop needs a way back; the current directory
    // belongs to the whole process and later tests compare against it.
    std::string home = unit_cwd();
    vxtest::TempDir d;
    std::string odd = d.file("d \"q\" x");
    std::string gone = d.file("gone");
    // The single quotes keep the shell from splitting the name at its spaces or removing its
    // double quotes.
    ASSERT_EQ(system(("mkdir '" + odd + "' '" + gone + "'").c_str()), 0);
    const struct {
        std::string dir;
        bool remove;
        // The quotes in the directory name must come out with a backslash before them, while its
        // spaces stay as they are.
        std::string want;
    } rows[] = {
        {odd, false, "|.string|\"" + d.path + "/d \\\"q\\\" x\"|# DW_AT_comp_dir\n"},
        {gone, true, "|.string|\"\"|# DW_AT_comp_dir\n"},
    };
    for (const auto &r : rows) {
        ASSERT_EQ(chdir(r.dir.c_str()), 0);
        if (r.remove) {
            // The directory is removed while it is the current one, which leaves the process
            // without a path for getcwd to return; that is how the host is made unable to name it.
            ASSERT_EQ(rmdir(r.dir.c_str()), 0);
        }
        hookscript::Result out = hookscript::run(Lines, "begin_file\nend_file\n", {"-Xfsm=1"});
        // Goes back before the output is checked and the assembler started, so that neither
        // happens in a directory that no longer exists.
        ASSERT_EQ(chdir(home.c_str()), 0);
        EXPECT_NE(out.text.find(unit_tabs(r.want)), std::string::npos) << r.dir << "\n" << out.text;
        // Assembling shows that the escaped name is also a valid string to the assembler, not
        // merely the text expected above.
        vxtest::RunResult as = assemble(out.text);
        EXPECT_EQ(as.status, 0) << as.err << as.out;
    }
}

}  // namespace
