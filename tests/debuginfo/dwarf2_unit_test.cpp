// The compile unit, line program and frame section through the hook-script harness: the exact
// text of a unit with two routine rows, an FDE and the closing, with and without comments;
// the line-advance edges, repeated and unplaced lines; the mends of the unit's closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/debuginfo/hook_script/hook_script.h"

namespace {

// Expected texts are written with '|' for a tab.
std::string tabs(std::string s) {
    for (char &c : s)
        if (c == '|') c = '\t';
    return s;
}

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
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
|.push_sect|.debug_frame
|.align|0x4
..dfde.e1:
|.pop_sect
|.push_sect|.debug_info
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
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = text.substr(at, nl - at);
        size_t hash = line.find("\t# ");
        if (hash != std::string::npos && line.find("\"DW_AT_macro_info\"") == std::string::npos) line.erase(hash);
        out += line + "\n";
    }
    return out;
}

TEST(Dwarf2Unit, TwoRowsFdeAndClosingExactText) {
    std::string commented = replace_all(tabs(Two_Rows), "<cwd>", cwd());
    const struct {
        const char *fsm;
        std::string want;
    } rows[] = {
        {"-Xfsm=0", without_comments(commented)},
        {"-Xfsm=1", commented},
    };
    for (const auto &r : rows) {
        hookscript::Result out = hookscript::run(One_Routine, Two_Rows_Script, {r.fsm});
        EXPECT_EQ(out.status, -1) << out.err;
        EXPECT_EQ(out.err, "");
        EXPECT_EQ(out.text, r.want) << r.fsm;
    }
}

}  // namespace
