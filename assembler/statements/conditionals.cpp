// The conditional stack: entry 0 is the outermost state and never skips; entries 1..15 hold
// the state of each open construct (0 assembled, 1 skipped but a later branch may be taken,
// 2 inside a skipped region), whether an .ELSE was met, whether a branch was taken, and the
// include level the construct was opened at.
#include "assembler/statements/conditionals.h"

#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"

namespace {

struct CondEntry {
    int state = 0;
    bool else_seen = false;
    bool taken = false;
    int include_level = 0;
};
CondEntry stack[COND_MAX_DEPTH + 1];
int depth = 0;

// Reading past the end yields a newline, so the scanners below can test the character without
// checking bounds first.
char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

// The record of a conditional directive: plain, with its text only under list flag C.
void conditional_record() {
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(g_asm.flags[FLAG_C] && listing_would_show() ? 1 : 0);
}

// Codes are held 500 below the printed number, so 216 prints as 716. The result is 1, as after
// success, because the statement has been dealt with either way.
int error(int code) {
    put_error_record(code, g_scan.msg_arg.c_str());
    return 1;
}

// At 15 open constructs this fails and leaves the stack unchanged. Only state 0 counts as a taken
// branch, so state 1 leaves a later .ELSEIF or .ELSE free to assemble.
bool push(int state) {
    if (depth == COND_MAX_DEPTH) return false;
    CondEntry &e = stack[++depth];
    e.state = state;
    e.else_seen = false;
    e.taken = state == 0;
    e.include_level = g_asm.include_depth;
    return true;
}

// .IF and .ELSEIF: 0 with `assemble`, or an error code.
int if_condition(bool &assemble) {
    uint32_t value = 0;
    int code = absolute_expression(value);
    if (code == 30) return 216;
    if (code != 0) return code;
    assemble = value != 0;
    return 0;
}

int ifdef_condition(bool defined_wanted, bool &assemble) {
    skip_blanks();
    if (!is_name_start(static_cast<unsigned char>(cur()))) return 111;
    std::string name;
    scan_name(name);
    asm_symbol *s = find_symbol(name);
    if (s && g_asm.pass == 1) xref_add(s, false);
    check_trailing_text();
    assemble = (s != nullptr) == defined_wanted;
    return 0;
}

// One string operand of .IFEQS, .IFNES, .IFINS.
int string_operand(std::string &out) {
    skip_blanks();
    char q = cur();
    if (q == '"' || q == '\'') {
        ++g_cursor;
        out.clear();
        // The text is taken raw and ends at the first matching quote; neither escapes nor doubled
        // quotes are recognised. Meeting the end of the line first gives 26.
        while (g_cursor < g_line.size() && g_line[g_cursor] != q && g_line[g_cursor] != '\n')
            out.push_back(g_line[g_cursor++]);
        if (cur() != q) return 26;
        ++g_cursor;
        return 0;
    }
    int token = scan_token(true);
    if (token == TOK_STRING) {
        out = g_scan.string_buf;
        return 0;
    }
    if (token == TOK_ERROR) return g_scan.message ? g_scan.message : 110;
    return 110;
}

int string_condition(int code, bool &assemble) {
    skip_blanks();
    if (at_statement_end()) return 1;
    std::string a, b;
    if (int c = string_operand(a)) return c;
    skip_blanks();
    if (cur() != ',') return 41;
    ++g_cursor;
    if (int c = string_operand(b)) return c;
    check_trailing_text();
    // .IFINS looks for the first operand inside the second: "bc","abcd" holds and "abcd","bc" does
    // not. An empty first operand is found in every string.
    if (code == DIR_IFEQS) assemble = a == b;
    else if (code == DIR_IFNES) assemble = a != b;
    else assemble = b.find(a) != std::string::npos;
    return 0;
}

// An .ELSE or .ELSEIF must belong to a construct opened at the same include level, so an include
// file cannot switch branches of the file that reads it. After an .ELSE both are refused.
bool nesting_ok() {
    return depth > 0 && !stack[depth].else_seen && stack[depth].include_level == g_asm.include_depth;
}

int open_construct(int code) {
    bool assemble = false;
    int c;
    switch (code) {
    case DIR_IF: c = if_condition(assemble); break;
    case DIR_IFDEF: c = ifdef_condition(true, assemble); break;
    case DIR_IFNDEF: c = ifdef_condition(false, assemble); break;
    default: c = string_condition(code, assemble); break;
    }
    // The condition is evaluated before the push, so a faulty one opens no construct.
    if (c != 0) return error(c);
    if (!push(assemble ? 0 : 1)) return error(34);
    conditional_record();
    return 1;
}

int elseif_directive() {
    bool assemble = false;
    if (int c = if_condition(assemble)) return error(c);
    if (!nesting_ok()) return error(32);
    CondEntry &e = stack[depth];
    // State 2 stays as it is, since the whole construct lies in skipped text. Otherwise only the
    // first true branch assembles: conditions 0, 1, 1 give the states 1, 0, 1.
    if (e.state != 2) {
        if (e.taken) {
            e.state = 1;
        } else {
            e.state = assemble ? 0 : 1;
            e.taken = assemble;
        }
    }
    conditional_record();
    return 1;
}

int else_directive() {
    if (!nesting_ok()) return error(32);
    CondEntry &e = stack[depth];
    if (e.state != 2) e.state = e.taken ? 1 : 0;
    e.taken = true;
    e.else_seen = true;
    check_trailing_text();
    conditional_record();
    return 1;
}

int endif_directive() {
    // nesting_ok does not fit here, because an .ENDIF is also valid after an .ELSE.
    if (depth == 0 || stack[depth].include_level != g_asm.include_depth) return error(31);
    --depth;
    check_trailing_text();
    conditional_record();
    return 1;
}

}  // namespace

bool is_conditional_directive(int code) {
    switch (code) {
    case DIR_ENDIF: case DIR_IFEQS: case DIR_IFNES: case DIR_IF: case DIR_ELSE: case DIR_IFDEF:
    case DIR_IFNDEF: case DIR_IFINS: case DIR_ELSEIF:
        return true;
    default:
        return false;
    }
}

// Testing the top entry is enough: skipped_statement pushes constructs met in skipped text with
// state 2, so the top entry is nonzero while an outer one skips.
bool cond_skipping() { return depth > 0 && stack[depth].state != 0; }

int cond_depth() { return depth; }

void cond_restore_depth(int level) {
    // The depth can only be lowered; a negative level or one at or above the current depth changes
    // nothing.
    if (level >= 0 && level < depth) depth = level;
}

int conditional_directive(int code) {
    switch (code) {
    case DIR_ELSEIF: return elseif_directive();
    case DIR_ELSE: return else_directive();
    case DIR_ENDIF: return endif_directive();
    default: return open_construct(code);
    }
}

int skipped_statement(int code, bool has_label) {
    if (is_conditional_directive(code)) {
        if (has_label) put_warning_record(54);
        if (code == DIR_ELSE || code == DIR_ELSEIF || code == DIR_ENDIF) return conditional_directive(code);
        // The condition of a nested construct is not parsed, so errors in skipped text are not
        // reported. The entry is still needed to match its .ENDIF.
        if (!push(2)) return error(34);
        conditional_record();
        return 1;
    }
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    bool shown = g_asm.flags[FLAG_C] && g_asm.listing_on && (g_asm.mdepth == 0 || g_asm.flags[FLAG_M]);
    put_statement_header(shown && listing_would_show() ? 1 : 0);
    return 1;
}

// Ends the constructs an include file left open: each draws warning 711.
int cond_close_include_level(int level) {
    int closed = 0;
    // The scan runs from the innermost entry and stops at the first one opened at a shallower
    // level, which belongs to an including file.
    while (depth > 0 && stack[depth].include_level >= level) {
        put_warning_record(211);
        --depth;
        ++closed;
    }
    return closed;
}

void conditionals_reset() {
    depth = 0;
    for (CondEntry &e : stack) e = CondEntry();
}
