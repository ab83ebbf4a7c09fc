// The case tables of constant arithmetic and conversion (tests/core/tcon/*.tsv): every row of
// the operator tables and every cell of the conversion table at the values that matter, with
// the result words and the folded flag compared exactly.
#include <cstring>

#include "core/tcon/tcon_settings.h"
#include "tests/core/tcon_test_util.h"

using namespace tcontest;

namespace {

bool Same_Tcon(const TCON &a, const TCON &b) { return memcmp(&a, &b, sizeof a) == 0; }

void Run_Op_Table(const std::string &file) {
    auto rows = Read_Tsv(file);
    ASSERT_GT(rows.size(), 10u);
    for (const TSV_ROW &row : rows) {
        ASSERT_GE(row.cols.size(), 5u) << file << ":" << row.line;
        int32_t op = Op_By_Name(row.cols[0]);
        TCON a = Parse_Tcon(row.cols[1]);
        TCON b = row.cols[2] == "-" ? Tcon_I4_Zero : Parse_Tcon(row.cols[2]);
        TCON expect = Parse_Tcon(row.cols[3]);
        int32_t expect_folded = std::stoi(row.cols[4]);
        TCON out;
        int32_t folded = -1;
        TCON ret;
        std::string diag = Diag_Output([&] { ret = Targ_Op(&out, op, a, b, &folded); });
        std::string where = file + ":" + std::to_string(row.line) + " " + row.cols[0] + " " + row.cols[1] + " " +
                            row.cols[2] + (row.cols.size() > 5 ? " (" + row.cols[5] + ")" : "");
        EXPECT_TRUE(Same_Tcon(out, expect)) << where << "\n got " << Show_Tcon(out) << "\nwant " << Show_Tcon(expect);
        EXPECT_TRUE(Same_Tcon(ret, out)) << where;
        EXPECT_EQ(folded, expect_folded) << where;
        // Only the unsigned modulus by zero speaks.
        bool warns = row.cols[0] == "OP_UMOD" && expect_folded == 0;
        EXPECT_EQ(diag.empty(), !warns) << where << ": " << diag;
        // Without a folded pointer the caller learns nothing, and gets the same record.
        TCON quiet;
        std::string diag2 = Diag_Output([&] { Targ_Op(&quiet, op, a, b, nullptr); });
        EXPECT_TRUE(Same_Tcon(quiet, expect)) << where << " (no folded pointer)";
        EXPECT_EQ(diag2, diag) << where << " (no folded pointer)";
    }
}

class tcon_tables : public TconTest {};

}  // namespace

TEST_F(tcon_tables, IntegerOperators) { Run_Op_Table("op_int.tsv"); }

TEST_F(tcon_tables, FloatingOperatorsAndConversions) { Run_Op_Table("op_float.tsv"); }

TEST_F(tcon_tables, OperatorsUnderKQ) {
    Tcon_Settings.kq = 1;
    Targ_Init();
    Run_Op_Table("op_kq.tsv");
}

TEST_F(tcon_tables, TargConv) {
    auto rows = Read_Tsv("targ_conv.tsv");
    ASSERT_GT(rows.size(), 10u);
    for (const TSV_ROW &row : rows) {
        ASSERT_GE(row.cols.size(), 3u) << row.line;
        int32_t to = Type_By_Name(row.cols[0]);
        TCON c = Parse_Tcon(row.cols[1]);
        TCON expect = Parse_Tcon(row.cols[2]);
        TCON out;
        TCON ret = Targ_Conv(&out, to, c);
        std::string where = "targ_conv.tsv:" + std::to_string(row.line) + " " + row.cols[1] + " to " + row.cols[0];
        EXPECT_TRUE(Same_Tcon(out, expect)) << where << "\n got " << Show_Tcon(out) << "\nwant " << Show_Tcon(expect);
        EXPECT_TRUE(Same_Tcon(ret, out)) << where;
    }
}
