// Repeat blocks: .REPT repeats its body a counted number of times, .IREP once per item of a
// list and .IREPC once per character of a string, each time with the item as the argument of
// the block's one parameter. The body is recorded even when the operands are refused, so its
// lines are never assembled on their own.
#include "assembler/asm_state.h"
#include "assembler/dwarf_gen.h"
#include "assembler/expressions.h"
#include "assembler/macros.h"
#include "assembler/record_streams.h"
#include "assembler/statement_syntax.h"

namespace {

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

long directive_line() { return g_asm.line[g_asm.level > 3 ? 3 : g_asm.level]; }

// A block outside any expansion reports one debug line row, with the line of its directive, as a
// macro call does; otherwise its code would be credited to the statement before it.
void allow_block_row(long line) {
    if (!dwarf_active() || g_asm.mdepth != 0) return;
    g_asm.dwarf_expansion_row = true;
    g_asm.dwarf_call_line = line;
}

// Expands the recorded block once per argument list, between one pair of level records.
int repeat(const MacroBody &body, const std::vector<std::vector<std::string>> &arg_lists, long line) {
    allow_block_row(line);
    expansion_level_open();
    for (const std::vector<std::string> &args : arg_lists)
        if (expand_body(body, EXPANSION_REPEAT, args) == -1) return -1;
    expansion_level_close();
    return 1;
}

// A character of an .IREPC string as an argument text: characters outside blank..'~' become a
// backslash and three octal digits, and the substitution's own escapes are protected.
std::string character_argument(unsigned char c) {
    if (c < ' ' || c > '~') {
        char buf[8];
        snprintf(buf, sizeof buf, "\\\\%03o", c);
        return buf;
    }
    if (c == '\\' || c == '"') return std::string("\\") + static_cast<char>(c);
    return std::string(1, static_cast<char>(c));
}

}  // namespace

int rept_directive() {
    long line = directive_line();
    uint32_t count = 0;
    int code = absolute_expression(count);
    if (code == 30) code = 216;
    std::string arg = code != 0 ? g_scan.msg_arg : std::string();
    if (code == 0 && static_cast<int32_t>(count) < 0) code = 109;
    if (code == 0) {
        skip_blanks();
        if (!at_statement_end()) put_warning_record(134);
        if (count > 0 && g_asm.mdepth + 1 > g_asm.maxdepth) code = 99;
    }
    MacroBody body;
    if (record_macro_body(body, DIR_ENDREPT, {}, code, arg) == -1) return -1;
    if (code != 0) return 1;
    allow_block_row(line);
    expansion_level_open();
    for (uint32_t i = 0; i < count; ++i)
        if (expand_body(body, EXPANSION_REPEAT, std::vector<std::string>(1)) == -1) return -1;
    expansion_level_close();
    return 1;
}

int irep_directive(bool characters) {
    long line = directive_line();
    std::vector<std::string> params;
    std::vector<std::vector<std::string>> arg_lists;
    std::string arg;
    int code = 0;
    skip_blanks();
    if (!is_name_start(static_cast<unsigned char>(cur()))) {
        code = 111;
    } else {
        std::string name;
        scan_name(name);
        params.push_back(name);
        skip_blanks();
        if (cur() != ',') code = 41;
    }
    if (code == 0) {
        ++g_cursor;
        skip_blanks();
        if (characters) {
            if (cur() != '"') {
                code = 110;
            } else {
                ++g_cursor;
                if (scan_quoted('"') != TOK_STRING) {
                    code = g_scan.message ? g_scan.message : 110;
                    arg = g_scan.msg_arg;
                } else {
                    for (char c : g_scan.string_buf)
                        arg_lists.push_back({std::string(), character_argument(static_cast<unsigned char>(c))});
                    skip_blanks();
                    if (!at_statement_end()) put_warning_record(134);
                }
            }
        } else if (at_statement_end()) {
            code = 1;
        } else {
            for (;;) {
                std::string item;
                scan_macro_argument(item);
                arg_lists.push_back({std::string(), item});
                if (cur() != ',') break;
                ++g_cursor;
            }
        }
    }
    if (code == 0 && !arg_lists.empty() && g_asm.mdepth + 1 > g_asm.maxdepth) code = 99;
    MacroBody body;
    if (record_macro_body(body, DIR_ENDREPT, params, code, arg) == -1) return -1;
    if (code != 0) return 1;
    return repeat(body, arg_lists, line);
}
