// The flag letters of "-f": switch letters of the flag table (S M I X R A W K C O V F, "N" in
// front turns one off) and value letters P, L, D, B, T followed by a number. Any error ends the
// run with its own text and status 1; .LFLAGS reads the same letters with its own messages.
#include "assembler/frame/asm_state.h"
#include "assembler/frame/command_line.h"
#include "dvs/iset/install.h"

#include <cctype>
#include <climits>

const FlagRow flag_rows[FLAG_ROWS] = {
    {'S', 0, false},  // 0 list the symbol table
    {'M', 0, true},   // 1 list macro expansions
    {'I', 0, true},   // 2 list include files
    {'X', 0, false},  // 3 cross reference
    {'R', 1, true},   // 4 register names in expressions
    {'A', 1, true},   // 5 automatic data alignment
    {'W', 1, true},   // 6 wrap long listing lines
    {'K', 0, false},  // 7 keep compiler-generated local symbols
    {'C', 0, true},   // 8 list false conditional branches
    {'O', 0, true},   // 9 list all object bytes
    {'V', 0, false},  // 10 variant report
    {'F', 0, false},  // 11 detail of the variant report
};

std::string normalize_flag_list(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (c == ',' && (out.empty() || out.back() == ',')) continue;
        out.push_back(c);
    }
    if (!out.empty() && out.back() == ',') out.pop_back();
    return out;
}

[[noreturn]] static void flag_error(const char *format, int letter) {
    fprintf(asm_err, format, letter);
    asm_exit(1);
}

static bool value_in_range(char letter, long value) {
    switch (letter) {
    case 'P': return value == 0 || (value >= 20 && value <= 65535);
    case 'L': return value >= 40 && value <= 4096;
    case 'D': return value <= 1000;  // expansions nest on the host stack
    case 'B': return value <= 65535;
    default: return true;
    }
}

void apply_flag_list(const std::string &text) {
    std::string list = normalize_flag_list(text);
    size_t i = 0, n = list.size();
    if (n == 0) flag_error("Missing FLAG - program terminated.\n\n", 0);
    for (;;) {
        bool negate = false;
        int c = toupper(static_cast<unsigned char>(list[i]));
        if (c == 'N' && i + 1 < n && isalpha(static_cast<unsigned char>(list[i + 1]))) {
            negate = true;
            c = toupper(static_cast<unsigned char>(list[++i]));
        }
        ++i;
        if (c == 'P' || c == 'L' || c == 'D' || c == 'B' || c == 'T') {
            if (negate) flag_error("N not allowed on FLAG %c - program terminated.\n\n", c);
            if (i < n && list[i] == '=') ++i;
            if (i >= n || !isdigit(static_cast<unsigned char>(list[i])))
                flag_error("Missing value after FLAG %c - program terminated.\n\n", tolower(c));
            long value = 0;
            bool too_big = false;
            for (; i < n && isdigit(static_cast<unsigned char>(list[i])); ++i) {
                value = value * 10 + (list[i] - '0');
                if (value > INT_MAX) {
                    too_big = true;
                    value = INT_MAX;
                }
            }
            if (too_big || !value_in_range(static_cast<char>(c), value))
                flag_error("Illegal value after FLAG %c - program terminated.\n\n", tolower(c));
            switch (c) {
            case 'P':
                g_asm.lpage = value == 0 ? 65535 : static_cast<int>(value);
                g_asm.lpage_set = true;
                g_asm.page_line_count = g_asm.lpage + 1;  // the next listing line starts a page
                break;
            case 'L':
                g_asm.lwidth = static_cast<int>(value);
                g_asm.lwidth_set = true;
                break;
            case 'D':
                g_asm.maxdepth = static_cast<int>(value);
                break;
            case 'B':
                g_asm.common_align = static_cast<int>(value);
                g_asm.common_align_set = true;
                break;
            case 'T':
                g_asm.selftest_mode = static_cast<int>(value);
                dvs_set_selftest_mode(static_cast<int>(value));
                break;
            }
        } else {
            int row = -1;
            for (int r = 0; r < FLAG_ROWS; ++r)
                if (flag_rows[r].letter == c) row = r;
            if (row < 0) flag_error("Unrecognized FLAG %c - program terminated.\n\n", c);
            g_asm.flags[row] = negate ? 0 : 1;
            g_asm.flag_set[row] = true;
        }
        if (i >= n) break;
        if (list[i] != ',') flag_error("Invalid character %c - program terminated.\n\n", list[i]);
        ++i;
    }
}
