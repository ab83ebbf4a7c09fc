// The controls that the IR file carries, read from hand-written byte fixtures of the control
// block (after the magic and flags words) and of per-unit control records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/ir/ir_fields.h"
#include "core/tcon/tcon_settings.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

// Bytes from hex text; blanks and line breaks are ignored, '#' starts a comment to the line end.
std::string hex(const std::string &text) {
    std::string out, digits;
    bool comment = false;
    for (char c : text) {
        if (c == '#') comment = true;
        if (c == '\n') comment = false;
        if (!comment && isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

std::string word(int32_t w) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(uint32_t(w) >> (8 * i));
    return s;
}

std::string str(const char *s) {
    if (!s) return std::string(1, '\0');
    return std::string(1, char(strlen(s) + 1)) + s;
}

struct Result {
    int status;  // -1: returned
    std::string out, err;
};

// Reads bytes with reader in-process; trace lines go to standard output.
template <typename F>
Result read_with(const std::string &bytes, F reader, bool trace = false) {
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fflush(f);
    IR_Attach_Stream(f, "t.B");
    IR_Trace = trace;
    CaptureFd out(1);
    CaptureFd err(2);
    int st = exit_status_of(reader);
    return Result{st, out.text(), err.text()};
}

Result read_block(const std::string &bytes, int32_t names = 0, bool trace = false) {
    return read_with(bytes, [&] { Read_IR_Controls(names); }, trace);
}

Result read_unit(const std::string &bytes, int32_t names = 0) {
    return read_with(bytes, [&] { Read_Incremental_Controls(names); });
}

// The block that marks reg present with 1 and inline with a and b (b qualified "-").
const char *const REG_INLINE_BLOCK = R"(
    99000000                               # CONTROL_MAX_CONTROL 153
    00000000 00001000 00000800 00000000 00000000   # changed_control: rows 52 and 83
    02000000  0261 0220  0262 022d         # inline: 2 items, a " " and b "-"
    01000000                               # reg 1
)";

}  // namespace

TEST(ControlIR, BlockSetsPresentControlsOnly) {
    InProcess ip;
    Result r = read_block(hex(REG_INLINE_BLOCK));
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(Ctrl_Int(CTRL_reg), 1);
    EXPECT_EQ(list_text(CTRL_inline), "a+-b");
    EXPECT_EQ(Ctrl_List(CTRL_inline)->qual, nullptr);  // a value beginning with a blank: none
    EXPECT_EQ(Ctrl_Int(CTRL_mopt), 1);
    EXPECT_EQ(r.out, "");  // show holds no value
}

TEST(ControlIR, TraceNamesEachValue) {
    InProcess ip;
    Result r = read_block(hex(REG_INLINE_BLOCK), 1, true);
    EXPECT_NE(r.out.find("GT NCTRL inline        : 00000002\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GT ICTRL reg           : 00000001\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GS nlist ctrl item     : 'a'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GS nlist ctrl val      : '-'\n"), std::string::npos) << r.out;
    // Without names the field keeps its blanks.
    Init_Controls();
    r = read_block(hex(REG_INLINE_BLOCK), 0, true);
    EXPECT_NE(r.out.find("GT ICTRL" + std::string(49, ' ') + ": 00000001\n"), std::string::npos) << r.out;
}

TEST(ControlIR, IRValuesOverwriteFixedCommandLineValues) {
    InProcess ip;
    Parse_Control_Assignment("reg=3", CTRL_MODE_FIXED);
    read_block(hex(REG_INLINE_BLOCK));
    EXPECT_EQ(Ctrl_Int(CTRL_reg), 1);
}

TEST(ControlIR, ShowPrintsTheControlsAfterTheBlock) {
    InProcess ip;
    // show (row 93: word 2 bit 29) with one item "%changed", and a "%all" item in preinit (row 74).
    Result r = read_block(hex(R"(
        99000000 00000000 00000000 00040020 00000000 00000000
        01000000 052561 6c6c 00               # preinit: "%all", no value
        01000000 0925 6368 616e 6765 64 00    # show: "%changed", no value
    )"));
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(Ctrl_List(74)->text, Ctrl_All_Text);
    EXPECT_EQ(r.out.substr(0, 36), "CONTROL alias = 1\nCONTROL callmod = ");
    EXPECT_NE(r.out.find("CONTROL zone = 0\n"), std::string::npos);
}

TEST(ControlIR, EveryControlPresent) {
    InProcess ip;
    std::string b = word(153);
    for (int i = 0; i < 5; i++) b += word(-1);
    for (int32_t row = 1; row <= CONTROL_MAX; row++) {
        if (!Ctrl_Is_List(row)) {
            b += word(row == CTRL_reg ? 2 : 0);
            continue;
        }
        const char *item = row == CTRL_redir ? "stderr" : row == CTRL_oform ? "eabi" : row == CTRL_vms ? "quote" : nullptr;
        b += word(item ? 1 : 0);
        if (item) b += str(item) + str(" x");
    }
    Result r = read_block(b);
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(Ctrl_Int(CTRL_reg), 2);
    EXPECT_EQ(Ctrl_Int(CTRL_alias), 0);
    EXPECT_EQ(Ctrl_Int(CTRL_expr), 0);  // hidden from names, not from the file
    EXPECT_EQ(list_text(CTRL_oform), "eabi");
    EXPECT_EQ(list_text(CTRL_c), "");
    EXPECT_EQ(Vms_Bits, 8);  // the hook ran
    EXPECT_EQ(Diag_File, stderr);
}

TEST(ControlIR, BrokenBlocks) {
    struct Row {
        const char *name;
        std::string bytes;
        std::string message;
    };
    const std::string head = "99000000 00000000 00001000 00000000 00000000 00000000";  // inline present
    const Row rows[] = {
        {"count 152", hex("98000000"), "Inconsistent number of controls 152 != 153"},
        {"count 154", hex("9a000000"), "Inconsistent number of controls 154 != 153"},
        {"negative item count", hex(head + "ffffffff"), "negative control list items -1"},
        {"oversized item count", hex(head + "05000000 0261 0220"), "control list items 5 does not fit"},
        {"huge item count", hex(head + "ffffff7f"), "control list items 2147483647 does not fit"},
        {"item without text", hex(head + "01000000 00 0220"), "control list item without text"},
        {"cut inside the block", hex("99000000 00000000"), "unexpected end of IR file"},
        {"cut inside an item", hex(head + "01000000 0561"), "longer than the rest of the file"},
    };
    for (const Row &r : rows) {
        InProcess ip;
        Result res = read_block(r.bytes);
        EXPECT_EQ(res.status, MSG_INTERNAL) << r.name;
        EXPECT_NE(res.err.find("IR file t.B, offset "), std::string::npos) << r.name << ": " << res.err;
        EXPECT_NE(res.err.find(r.message), std::string::npos) << r.name << ": " << res.err;
    }
    InProcess ip;
    EXPECT_EQ(read_block(hex(head + "00000000")).status, -1);  // an empty list is fine
    EXPECT_EQ(list_text(CTRL_inline), "");
}

TEST(ControlIR, PerUnitRecords) {
    InProcess ip;
    // reg 7 (beyond its range: per-unit values are not checked), inline a, b, c, KQ 1, the end.
    Result r = read_unit(hex(R"(
        53000000 07000000
        34000000 03000000 0261 0220 0262 022d 0263 0371 31
        8d000000 01000000
        d4ffffff
    )"));
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(Ctrl_Int(CTRL_reg), 7);
    EXPECT_EQ(list_text(CTRL_inline), "c:q1+-b+a");  // reverse file order
    EXPECT_EQ(Tcon_Settings.kq, 1);                   // the hook ran
    // With names wanted, per-unit values are traced as "+CTRL <name>".
    IR_Trace = 1;
    r = read_with(hex("53000000 02000000 34000000 00000000 d4ffffff"), [] { Read_Incremental_Controls(1); }, true);
    EXPECT_NE(r.out.find("GT +CTRL reg           : 00000002\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GT nlist control count : 00000000\n"), std::string::npos) << r.out;
    EXPECT_EQ(list_text(CTRL_inline), "");
    // An empty record list changes nothing; the reader stops at the end mark.
    r = read_unit(hex("d4ffffff 53000000"));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(Ctrl_Int(CTRL_reg), 2);
}

TEST(ControlIR, PerUnitRowsOutOfRange) {
    for (const char *row : {"00000000", "99000000", "ffffffff"}) {
        InProcess ip;
        Result r = read_unit(hex(std::string(row) + "01000000 d4ffffff"));
        EXPECT_EQ(r.status, MSG_INTERNAL) << row;
        EXPECT_EQ(r.status & 0xFF, 25);
        EXPECT_NE(r.err.find("control number"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("out of range"), std::string::npos) << r.err;
    }
    InProcess ip;
    Result r = read_unit(hex("99000000 01000000 d4ffffff"));
    EXPECT_NE(r.err.find("IR file t.B, offset 0: control number 153 out of range\n"), std::string::npos) << r.err;
}

TEST(ControlIR, RandomRecordsEndCleanly) {
    // Random per-unit records and blocks either read or stop with the IR-file failure.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
    const int32_t rows[] = {83, 52, 141, 61, 101, 13, 0, 153};  // not redir: its items name files
    for (int round = 0; round < 300; round++) {
        InProcess ip;
        std::string b;
        int records = int(next() % 5);
        for (int i = 0; i < records; i++) {
            b += word(rows[next() % 8]);
            b += word(int32_t(next() % 4) - 1);
            for (int k = int(next() % 6); k > 0; k--) b += char(next());
        }
        if (next() % 2) b += word(-44);
        Result r = read_unit(b);
        EXPECT_TRUE(r.status == -1 || r.status == MSG_INTERNAL) << r.status << r.err;
        std::string block = word(153);
        for (int i = 0; i < 5; i++) block += word(int32_t(next() << 24 | next() << 8 | next()));
        for (int k = int(next() % 40); k > 0; k--) block += char(next() % 4);
        Init_Controls();
        r = read_block(block);
        EXPECT_TRUE(r.status == -1 || r.status == MSG_INTERNAL) << r.status << r.err;
    }
}
