// expand_cases_generic: one row per generic alternative and macro row (expand_cases_generic_rows):
// the row's IR goes through vxcgen's expansion of its unit, and block 1's machine instructions
// must be the row's opcodes in order with its half and pair marks and literal values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "codegen/cgins.h"
#include "tests/codegen/expand/expand_cases_generic_rows.h"
#include "tests/codegen/expand/expand_fixtures_run.h"

namespace {

using expand_rows::Row;
using expand_rows::Want;

constexpr uint32_t MARKS = CGF_PAIR_FIRST | CGF_PAIR_SECOND | (0x1Fu << CGF_HIGH_SHIFT) | (0x1Fu << CGF_LOW_SHIFT);

uint32_t marks_of(const char *text) {
    uint32_t m = 0;
    std::istringstream in(text);
    for (std::string t; in >> t;) {
        if (t == "RH") m |= CGF_RES_HIGH;
        else if (t == "RL") m |= CGF_RES_LOW;
        else if (t == "P1") m |= CGF_PAIR_FIRST;
        else if (t == "P2") m |= CGF_PAIR_SECOND;
        else if (t.size() == 2 && t[0] == 'H') m |= CGF_High(t[1] - '0');
        else if (t.size() == 2 && t[0] == 'L') m |= CGF_Low(t[1] - '0');
        else ADD_FAILURE() << "bad mark " << t;
    }
    return m;
}

std::string marks_text(uint32_t m) {
    std::string s;
    for (int k = 0; k < 4; k++) {
        if (m & CGF_High(k)) s += " H" + std::to_string(k);
        if (m & CGF_Low(k)) s += " L" + std::to_string(k);
    }
    if (m & CGF_RES_HIGH) s += " RH";
    if (m & CGF_RES_LOW) s += " RL";
    if (m & CGF_PAIR_FIRST) s += " P1";
    if (m & CGF_PAIR_SECOND) s += " P2";
    return s.empty() ? "" : s.substr(1);
}

std::string show(const std::vector<RecordedInsn> &got) {
    std::string s;
    for (const RecordedInsn &i : got) {
        s += "  " + i.name + " [" + marks_text(i.flags & MARKS) + "]";
        for (const RecordedOperand &o : i.opnds)
            if (o.kind == RecordedOperand::VALUE) s += " " + std::to_string(o.value);
        s += "\n";
    }
    return s;
}

// What differs between the row and the instructions made, one line each.
std::vector<std::string> differences(const Row &row, const std::vector<RecordedInsn> &got) {
    std::vector<std::string> out;
    if (got.size() != row.want.size()) {
        out.push_back("made " + std::to_string(got.size()) + " instructions, want " + std::to_string(row.want.size()));
        return out;
    }
    for (size_t k = 0; k < got.size(); k++) {
        const Want &w = row.want[k];
        std::string at = "instruction " + std::to_string(k) + ": ";
        if (got[k].name != w.op) out.push_back(at + got[k].name + ", want " + w.op);
        // A branch reads the condition field its compare sets: that field must be a TN the
        // allocator binds, never a DUMMY one (written as an empty field).
        if (got[k].name.rfind("MOP_cmp", 0) == 0 || got[k].name.rfind("MOP_fcmp", 0) == 0) {
            if (got[k].result_dummy || !got[k].result) out.push_back(at + "the compare's condition field is DUMMY");
        }
        std::string have = marks_text(got[k].flags & MARKS), want = marks_text(marks_of(w.marks));
        if (have != want) out.push_back(at + "marks [" + have + "], want [" + want + "]");
        std::vector<int32_t> values;
        for (const RecordedOperand &o : got[k].opnds)
            if (o.kind == RecordedOperand::VALUE) values.push_back(o.value);
        if (values.size() != w.values.size()) {
            out.push_back(at + std::to_string(values.size()) + " literals, want " + std::to_string(w.values.size()));
            continue;
        }
        for (size_t v = 0; v < values.size(); v++)
            if (w.values[v] != expand_rows::ANY_VALUE && values[v] != w.values[v])
                out.push_back(at + "literal " + std::to_string(v) + " is " + std::to_string(values[v]) + ", want " +
                              std::to_string(w.values[v]));
    }
    return out;
}

std::string Row_Name(const ::testing::TestParamInfo<size_t> &p) {
    std::string name = expand_rows::Generic_Rows_Table()[p.param].what, out;
    for (char ch : name) out += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return std::to_string(p.param) + "_" + out.substr(0, 60);
}

class expand_cases_generic : public ::testing::TestWithParam<size_t> {};

TEST_P(expand_cases_generic, Row) {
    const Row &row = expand_rows::Generic_Rows_Table()[GetParam()];
    SCOPED_TRACE(row.what);
    // The block as expansion leaves it, without the home loads and stores of global detection.
    ExpansionRun run = Run_Fixture_Expansion(expand_rows::Row_Fixture(row), {}, true);
    ASSERT_TRUE(run.expanded) << "stopped with status " << run.status << ":\n" << run.out << run.err;
    std::vector<RecordedInsn> got;
    for (const RecordedBlock &b : run.blocks) {
        if (b.num != 1) continue;
        for (const RecordedInsn &i : b.insns)
            if (!(i.flags & CGF_BOUNDARY) && !i.home) got.push_back(i);
    }
    std::vector<std::string> wrong = differences(row, got);
    if (!run.err.empty()) wrong.push_back("messages: " + run.err);
    for (const std::string &w : wrong) ADD_FAILURE() << w << "\n" << show(got);
}

INSTANTIATE_TEST_SUITE_P(Rows, expand_cases_generic,
                         ::testing::Range(size_t(0), expand_rows::Generic_Rows_Table().size()),
                         Row_Name);

}  // namespace
