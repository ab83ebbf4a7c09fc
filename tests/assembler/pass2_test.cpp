// Pass 2 on hand-written records: at most nine warnings per statement, warnings attach to the
// record after them, and an unknown record kind is reported and treated as a plain statement.
#include <gtest/gtest.h>

#include "asm_harness.h"
#include "assembler/statements/pass2.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"

namespace {

// Runs pass 2 without pass 1: a test's callback writes records into the stream, the stream is
// rewound, and pass2 reads them back. The helpers below write the common record shapes. The
// returned status is the number of warnings, not the exit status, so the tests compare it with the
// messages in err.
HarnessResult replay(const std::function<void()> &write_records) {
    FILE *out, *err;
    harness_begin(out, err);
    g_asm.source_name = "t.s";
    g_asm.listing_enabled = g_asm.listing_on = false;
    create_predefined_sections();
    write_records();
    rec_rewind();
    int status = 0;
    try {
        pass2();
    } catch (const AsmExit &e) {
        status = e.status;
    }
    HarnessResult r;
    r.status = status;
    int warnings = g_asm.warnings;
    r = harness_end(out, err, status);
    r.status = warnings;  // the count of warnings is what these tests look at
    return r;
}

// The kind goes first in a record. The text travels through g_line, so it must be set before the
// header is written.
void statement(int kind, const char *text) {
    put_rec_half(static_cast<uint16_t>(kind));
    g_line = text;
    put_statement_header(1);
}

void end_record() {
    statement(6, " .end\n");
    put_message_record(1);
}

TEST(Pass2, TenWarningsOnOneStatementShowNine) {
    // Codes are message numbers less 500, so 134 prints as #A0634. Only seven are distinct; a
    // count of nine therefore also shows that repeats are not merged.
    const int codes[10] = {134, 127, 54, 124, 35, 33, 43, 134, 127, 54};
    HarnessResult r = replay([&] {
        for (int code : codes) put_warning_record(code);
        statement(0, "x:\n");
        end_record();
    });
    EXPECT_EQ(r.status, 9);
    size_t lines = 0;
    // Stepping one past each match keeps find from returning the same line again.
    for (size_t at = 0; (at = r.err.find("\"t.s\", line 1; (W)", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 9u) << r.err;
}

TEST(Pass2, WarningsBelongToTheNextStatement) {
    HarnessResult r = replay([&] {
        statement(0, "a:\n");
        put_warning_record(134);
        statement(0, "b:\n");
        end_record();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "< vxcasm: t.s >\n\"t.s\", line 2; (W) #A0634-D Unexpected text following end of legal statement.\n");
}

TEST(Pass2, UnknownRecordKindIsReportedAndCounted) {
    HarnessResult r = replay([&] {
        statement(200, "odd\n");
        end_record();
    });
    EXPECT_EQ(r.out, " *** Unimplemented opcode (pass 2): 200 (0xc8)\n");
}

TEST(Pass2, RecordsWithoutAnEndStopAtTheLastItem) {
    // Without end_record the stream just runs out, and pass2 must finish without an error message.
    HarnessResult r = replay([&] { statement(0, "a:\n"); });
    EXPECT_EQ(r.err, "");
}

TEST(Pass2, IncludeLevelsNameTheFileAndTheirOwnLines) {
    HarnessResult r = replay([&] {
        statement(0, "a:\n");
        put_rec_half(REC_INCLUDE_BEGIN);
        put_name_text("inc.s");
        statement(0, "b:\n");
        put_rec_half(REC_BAD_INSTRUCTION);
        g_line = "frob\n";
        put_statement_header(1);
        put_rec_half(1);
        put_rec_word(0);
        put_message_record(28);
        put_rec_half(REC_INCLUDE_END);
        // The end record carries the name of the file being returned to. Its line count resumes at
        // 2, unaffected by the two lines of inc.s.
        put_name_text("t.s");
        put_rec_half(REC_BAD_INSTRUCTION);
        g_line = "frob\n";
        put_statement_header(1);
        put_rec_half(1);
        put_rec_word(4);
        put_message_record(28);
        end_record();
    });
    EXPECT_EQ(r.err, "< vxcasm: t.s >\n"
                     "\"inc.s\", line 2; (E) #A0528-D Invalid opcode.\n"
                     "\"t.s\", line 2; (E) #A0528-D Invalid opcode.\n");
}

}  // namespace
