// Shared pieces of the target-constant tests: a readable notation for constants in the case
// tables ("I4=-1", "R8=0.5", "I8:4,1" for raw words), the TSV reader, and a harness that turns
// the fatal stops of the diagnostics into a status and the printed text.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/tcon/tcon.h"

namespace tcontest {

// "T=value": the value as the type holds it (integers in decimal or 0x hex, floats through the
// host's strtod/strtof, also nan, inf and hex floats); "T:w0[,w1[,w2,w3]]": raw value words.
// T is I1..R16 or "T<n>" for any type code.
TCON Parse_Tcon(const std::string &text);
std::string Show_Tcon(const TCON &c);
int32_t Type_By_Name(const std::string &name);
int32_t Op_By_Name(const std::string &name);  // any name of the operator-code table

// Rows of a tab-separated file under tests/core/tcon/, without blank lines and "#" comments.
struct TSV_ROW {
    int line;
    std::vector<std::string> cols;
};
std::vector<TSV_ROW> Read_Tsv(const std::string &name);

// What a fatal stop left behind: the exit status and everything written to Diag_File.
struct STOP {
    bool stopped = false;
    int status = 0;
    std::string text;
};
// Runs fn with the process exit replaced by an exception. With show_text the internal errors
// go through the assertion report, which prints the caller's text (status 1020).
STOP Run_Until_Stop(const std::function<void()> &fn, bool show_text);

// Diag_File output of fn when it returns normally.
std::string Diag_Output(const std::function<void()> &fn);

// Every test starts from the default settings of a fresh run.
class TconTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace tcontest
