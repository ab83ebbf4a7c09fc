// The IR builder's case tables (cases/*.cases), run in process through irbuild: each case
// builds its statements into the table's skeleton and either compares the block dump with the
// expected text, or expects the internal error of the builder (status 25 with the place in the
// named source file, and its text when internal errors are traced with -ti4).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/irb/irb_expr.h"
#include "tests/core/irb/irbuild_run.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

struct IrbCase {
    std::string file;
    int line = 0;
    std::string name, note;
    std::vector<std::string> flags;
    std::string stmts;
    std::string expect;  // the dump, or for an error case the text
    std::string error_module;  // set for an error case
};

std::string cases_dir() { return std::string(VX_TEST_DATA) + "/cases"; }

// "skeleton FILE" names the table's skeleton; "case NAME | note", the statements, then "expect"
// with the dump lines up to "end", or "error MODULE TEXT" and "end".
std::vector<IrbCase> read_cases(const std::string &file, std::string *skeleton) {
    std::vector<IrbCase> cases;
    std::ifstream in(cases_dir() + "/" + file);
    EXPECT_TRUE(in) << file;
    std::string line;
    IrbCase *c = nullptr;
    bool in_expect = false;
    for (int n = 1; std::getline(in, line); n++) {
        if (in_expect) {
            if (line == "end") in_expect = false, c = nullptr;
            else c->expect += line + "\n";
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("skeleton ", 0) == 0) {
            *skeleton = cases_dir() + "/" + line.substr(9);
        } else if (line.rfind("case ", 0) == 0) {
            cases.push_back(IrbCase());
            c = &cases.back();
            c->file = file;
            c->line = n;
            size_t bar = line.find('|');
            c->name = line.substr(5, bar == std::string::npos ? std::string::npos : bar - 6);
            if (bar != std::string::npos) c->note = line.substr(bar + 2);
        } else if (!c) {
            ADD_FAILURE() << file << ":" << n << ": outside a case: " << line;
        } else if (line == "expect") {
            in_expect = true;
        } else if (line.rfind("error ", 0) == 0) {
            size_t sp = line.find(' ', 6);
            c->error_module = line.substr(6, sp - 6);
            c->expect = sp == std::string::npos ? "" : line.substr(sp + 1);
        } else if (line == "end") {
            c = nullptr;
        } else if (line.rfind("flags ", 0) == 0) {
            std::istringstream words(line.substr(6));
            for (std::string w; words >> w;) c->flags.push_back(w);
        } else {
            c->stmts += line + "\n";
        }
    }
    return cases;
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run_irbuild(const std::string &skeleton, const std::string &stmts_file, const std::vector<std::string> &flags,
                    bool dump) {
    InProcess guard;
    Irb_Expr_Reset();
    std::vector<std::string> args = {skeleton, stmts_file};
    if (dump) args.push_back("--dump");
    args.insert(args.end(), flags.begin(), flags.end());
    CaptureFd out(1), err(2);
    int status = exit_status_of([&] { irbuild::Run(args); });
    return {status, out.text(), err.text()};
}

void run_table(const std::string &file) {
    std::string skeleton;
    std::vector<IrbCase> cases = read_cases(file, &skeleton);
    ASSERT_FALSE(skeleton.empty()) << file << " names no skeleton";
    vxtest::TempDir dir;
    for (const IrbCase &c : cases) {
        SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + ": " + c.name + " (" + c.note + ")");
        std::string stmts = dir.file(c.name + ".stmts");
        vxtest::write_file(stmts, c.stmts);
        if (c.error_module.empty()) {
            Outcome o = run_irbuild(skeleton, stmts, c.flags, true);
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, c.expect);
            continue;
        }
        Outcome plain = run_irbuild(skeleton, stmts, c.flags, false);
        // Internal errors end with message 1049's number, which the process sees as status 25.
        EXPECT_EQ(plain.status & 0xFF, 25) << plain.out << plain.err;
        EXPECT_NE(plain.err.find("; " + c.error_module + "."), std::string::npos) << plain.err;
        std::vector<std::string> traced = c.flags;
        traced.push_back("-ti4");
        Outcome text = run_irbuild(skeleton, stmts, traced, false);
        EXPECT_NE(text.err.find(" : " + c.expect), std::string::npos) << text.err;
    }
}

TEST(IrbCases, DumpEdgeCases) { run_table("dump.cases"); }
TEST(IrbCases, InternalErrors) { run_table("errors.cases"); }

}  // namespace

namespace {

// A statement file irbuild cannot take stops with its line and status 2, before anything is built.
TEST(IrbuildStatements, BadStatementsNameTheirLine) {
    struct Row {
        const char *stmts, *message;
    } rows[] = {
        {"in B1\nbuild r (ID a)\n", ":2: unknown statement 'build'"},
        {"into r (ID a)\n", ":1: 'into' before the first 'in BLOCK'"},
        {"in B9\n", ":1: no block 'B9'"},
        {"in B1\ninto nosuch (ID a)\n", ":2: no TN 'nosuch'"},
        {"in B1\n\n# note\ninto r (ID nosuch)\n", ":4: no symbol 'nosuch'"},
        {"in B1\ninto r (ID a) (ID b)\n", ":2: text after the statement"},
        {"in B1\nlet (ID a)\n", ":2: expected '('"},
        {"in B1\nbranch (OP_ILT (ID a) (ID b)) B2 B3\nlet (ID a) (ID b)\n", ":3: the block is ended"},
    };
    vxtest::TempDir dir;
    std::string skeleton = cases_dir() + "/skeleton.ir";
    for (const Row &r : rows) {
        SCOPED_TRACE(r.stmts);
        vxtest::write_file(dir.file("bad.stmts"), r.stmts);
        Outcome o = run_irbuild(skeleton, dir.file("bad.stmts"), {}, true);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(dir.file("bad.stmts") + r.message), std::string::npos) << o.err;
    }
}

}  // namespace
