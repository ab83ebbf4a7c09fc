// Repeat blocks: .REPT repeats its body a counted number of times, .IREP once per item of a
// list and .IREPC once per character of a string, each time with the item as the argument of
// the block's one parameter. The body is recorded even when the operands are refused, so its
// lines are never assembled on their own.
#include "assembler/frame/asm_state.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/expr/expressions.h"
#include "assembler/macros/macros.h"
#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"

namespace {

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

// Expands the recorded block `times` times, the i-th time with the arguments args_of(i), between
// one pair of level records; `line` is the line of the block's directive.
template <typename ArgsOf>
int repeat(MacroBody &body, const char *name, size_t times, ArgsOf args_of, long line) {
    // Like a macro call, the block reports one debug line row, or its code would be credited
    // to the statement before it.
    dwarf_allow_expansion_row(line);
    expansion_level_open();
    for (size_t i = 0; i < times; ++i)
        if (expand_body(body, EXPANSION_REPEAT, args_of(i), name) == -1) return -1;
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
    long line = dwarf_statement_line();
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
    return repeat(body, ".REPT", count, [](size_t) { return std::vector<std::string>(1); }, line);
}

int irep_directive(bool characters) {
    long line = dwarf_statement_line();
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
    return repeat(body, characters ? ".IREPC" : ".IREP", arg_lists.size(),
                  [&](size_t i) { return arg_lists[i]; }, line);
}
