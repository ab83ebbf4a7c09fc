// Shared pieces of the target-constant tests (see tcon_test_util.h).
#include "tests/core/tcon_test_util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/md/opcodes.h"
#include "core/run/phase.h"
#include "core/tcon/tcon_settings.h"
#include "core/diag/trace.h"

namespace tcontest {

namespace {

// Reads short text notations into constants, codes and table rows, and runs test code with its
// diagnostics captured in a temporary file. A fatal stop goes through Exit_Hook, which
// Run_Until_Stop points at a function that throws EXIT_CALLED, so the stop unwinds back to the
// harness instead of ending the process. The name and constant parsers report bad input as a gtest
// failure and still return a value, so a table test can go on. The fixture resets the shared
// global settings around a test.
struct EXIT_CALLED {
    int status;
};

[[noreturn]] void Throwing_Exit(int status) { throw EXIT_CALLED{status}; }

// Reads from the start of the file, whatever position the writer left, and leaves the position at
// the end.
std::string Read_All(FILE *f) {
    std::string s;
    fflush(f);
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

}  // namespace

int32_t Type_By_Name(const std::string &name) {
    static const char *const names[] = {"BAD", "I1", "I2", "I4", "I8", "U1", "U2", "U4", "U8", "R4", "R8", "R16"};
    // The index is the type code, so the order of names must follow the BETYPE codes up to
    // BETYPE_R16.
    for (int32_t i = 0; i <= BETYPE_R16; i++)
        if (name == names[i]) return i;
    if (name.size() > 1 && name[0] == 'T') return int32_t(strtol(name.c_str() + 1, nullptr, 10));
    ADD_FAILURE() << "unknown type name " << name;
    return BETYPE_BAD;
}

TCON Parse_Tcon(const std::string &text) {
    TCON c = {0, 0, {0, 0, 0, 0}};
    size_t sep = text.find_first_of("=:");
    if (sep == std::string::npos) {
        ADD_FAILURE() << "bad constant " << text;
        return c;
    }
    c.type = Type_By_Name(text.substr(0, sep));
    // Words the text leaves out stay 0: "I8:4,1" sets w[0] to 4 and w[1] to 1.
    std::string rest = text.substr(sep + 1);
    if (text[sep] == ':') {
        std::stringstream ss(rest);
        std::string word;
        for (int k = 0; k < 4 && std::getline(ss, word, ','); k++) c.w[k] = uint32_t(strtoull(word.c_str(), nullptr, 0));
        return c;
    }
    if (c.type == BETYPE_R4) {
        float f = strtof(rest.c_str(), nullptr);
        memcpy(&c.w[0], &f, 4);
    } else if (c.type == BETYPE_R8) {
        double d = strtod(rest.c_str(), nullptr);
        uint64_t b;
        memcpy(&b, &d, 8);
        c.w[0] = uint32_t(b);
        c.w[1] = uint32_t(b >> 32);
    } else {
        uint64_t v = rest[0] == '-' ? uint64_t(strtoll(rest.c_str(), nullptr, 0)) : strtoull(rest.c_str(), nullptr, 0);
        c.w[0] = uint32_t(v);
        // "I4=-1" becomes 64 one bits in v but keeps w[1] at 0. Tests compare whole records with
        // memcmp, so a stray high word would count as a difference.
        if (c.type == BETYPE_I8 || c.type == BETYPE_U8) c.w[1] = uint32_t(v >> 32);
    }
    return c;
}

std::string Show_Tcon(const TCON &c) {
    char buf[120];
    snprintf(buf, sizeof buf, "{type %d, rsv %d, 0x%x, 0x%x, 0x%x, 0x%x}", c.type, c.reserved, c.w[0], c.w[1], c.w[2],
             c.w[3]);
    return buf;
}

int32_t Op_By_Name(const std::string &name) {
    // Code 0 is left out because it is the failure result; slots without a name are null and must
    // be skipped before the comparison.
    for (int32_t code = 1; code < OP_NAME_SLOTS; code++)
        if (Op_Name_Table[code] && name == Op_Name_Table[code]) return code;
    ADD_FAILURE() << "unknown operator " << name;
    return 0;
}

std::vector<TSV_ROW> Read_Tsv(const std::string &name) {
    std::vector<TSV_ROW> rows;
    std::ifstream in(std::string(VX_TEST_DATA) + "/tcon/" + name);
    EXPECT_TRUE(in.good()) << "cannot read " << name;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so TSV_ROW::line is the line's real place in the file.
        n++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        TSV_ROW row{n, {}};
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) row.cols.push_back(col);
        rows.push_back(row);
    }
    return rows;
}

STOP Run_Until_Stop(const std::function<void()> &fn, bool show_text) {
    STOP stop;
    FILE *capture = tmpfile();
    FILE *saved_diag = Diag_File;
    void (*saved_exit)(int) = Exit_Hook;
    Diag_File = capture;
    Exit_Hook = Throwing_Exit;
    // Saved before Set_Trace changes it, so that show_text ends with this call.
    uint32_t saved_word4 = Trace_State.word4;
    if (show_text) Set_Trace(TK_WORD4, 4);
    try {
        fn();
    } catch (const EXIT_CALLED &e) {
        stop.stopped = true;
        stop.status = e.status;
    }
    Trace_State.word4 = saved_word4;
    // The text must be read before fclose, which deletes a tmpfile.
    stop.text = Read_All(capture);
    Diag_File = saved_diag;
    Exit_Hook = saved_exit;
    fclose(capture);
    Diag_Reset();  // a stop leaves the assertion report marked as entered
    return stop;
}

std::string Diag_Output(const std::function<void()> &fn) {
    FILE *capture = tmpfile();
    FILE *saved = Diag_File;
    Diag_File = capture;
    fn();
    std::string s = Read_All(capture);
    Diag_File = saved;
    fclose(capture);
    return s;
}

void TconTest::SetUp() {
    Diag_Reset();
    Trace_Reset();
    Phase_Reset();
    Init_Controls();
    Flags_Reset();
    Object_Format = 3;
    Tcon_Settings_Reset();
    // Runs last, when the settings above have their defaults.
    Targ_Init();
}

void TconTest::TearDown() {
    Tcon_Settings_Reset();
    Flags_Reset();
    Object_Format = 3;
    Diag_Reset();
    Trace_Reset();
}

}  // namespace tcontest
