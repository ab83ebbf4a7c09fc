// Expansion of macros and repeat blocks: the invocation stack, the actual arguments of a call,
// the rebuilding of body lines with argument substitution, and the expansion loop that feeds
// each rebuilt line to the pass-1 statement processor until the body ends or a .MEXIT, .MEND
// or .ENDREPT ends it.
#include "assembler/frame/asm_state.h"
#include "assembler/statements/conditionals.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/messages.h"
#include "assembler/macros/macros.h"
#include "assembler/statements/pass1.h"
#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"
#include "dvs/iset/tables.h"
#include "dvs/model.h"

#include <algorithm>

SourceReader *g_input_reader = nullptr;

namespace {

struct Invocation {
    const MacroBody *body = nullptr;
    size_t next = 0;                 // the next body line to read
    std::vector<std::string> args;   // index 0 unused
    int kind = EXPANSION_MACRO;
    uint32_t saved_bcount = 0;
    const char *name = "";           // the macro or repeat directive, for message 777
    long source_line = 0;            // the file's line whose statement led to this expansion
};

// Per-level state lives on the heap: the entries and their argument texts.
std::vector<Invocation> invocations;
int recording = 0;
bool end_requested = false;  // set by the statement that ends the innermost expansion
const char *const *builtin_lines = nullptr;
size_t builtin_count = 0;
size_t builtin_next = 0;
long work_limit = MACRO_WORK_LIMIT;
long work_done = 0;
size_t stored_mark = 0;  // what the records and the symbols held at the last charge
bool end_supplied = false;  // a definition's input already ended once with " .end"

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

// Appends text up to the line limit; false once something had to be dropped.
bool append_bounded(std::string &out, char c) {
    if (out.size() >= ASM_MAX_LINE) return false;
    out += c;
    return true;
}

// An argument's text: a backslash protects the next character and is dropped; a double-quoted
// string is copied whole.
bool substitute(std::string &out, const std::string &arg) {
    bool ok = true;
    for (size_t i = 0; i < arg.size(); ++i) {
        char c = arg[i];
        if (c == '\\' && i + 1 < arg.size()) {
            ok &= append_bounded(out, arg[++i]);
        } else if (c == '"') {
            ok &= append_bounded(out, c);
            while (++i < arg.size()) {
                ok &= append_bounded(out, arg[i]);
                if (arg[i] == '"') break;
                // An escaped character, a quote too, belongs to the string.
                if (arg[i] == '\\' && i + 1 < arg.size()) ok &= append_bounded(out, arg[++i]);
            }
        } else {
            ok &= append_bounded(out, c);
        }
    }
    return ok;
}

int end_of_expansion_directive(int code) {
    bool ends;
    if (code == DIR_MEND) ends = innermost_is(EXPANSION_MACRO);
    else if (code == DIR_ENDREPT) ends = innermost_is(EXPANSION_REPEAT);
    else ends = innermost_is(EXPANSION_MACRO) || innermost_is(EXPANSION_REPEAT);
    // .MEXIT in a file included by an expansion is inside it but ends nothing.
    bool inside = ends || (code == DIR_MEXIT && g_asm.mdepth > 0);
    if (!inside) {
        put_error_record(93);
        return 1;
    }
    check_trailing_text();
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(2);
    if (ends) end_requested = true;
    return 1;
}

}  // namespace

void macro_stack_alloc(int depth) {
    invocations = std::vector<Invocation>();
    invocations.reserve(static_cast<size_t>(depth > 0 ? depth : 0));
}

void macro_stack_free() { invocations = std::vector<Invocation>(); }

bool innermost_is(int kind) { return !invocations.empty() && invocations.back().kind == kind; }

namespace {
long file_line(int level) { return level >= 0 && level <= 3 ? g_asm.line[level] : 0; }

// The line that messages of the statement being processed would name: the file's own line when
// a file supplies it, the line of the call that started the expansion otherwise.
long current_source_line() {
    if (!invocations.empty() && invocations.back().kind != EXPANSION_INCLUDE)
        return invocations.back().source_line;
    return file_line(g_asm.level);
}
}  // namespace

void push_include_level() {
    Invocation inv;
    inv.kind = EXPANSION_INCLUDE;
    inv.saved_bcount = predef_macro_invocation;
    invocations.push_back(std::move(inv));
    ++g_asm.mdepth;
}

void pop_include_level() {
    if (!invocations.empty() && invocations.back().kind == EXPANSION_INCLUDE) {
        invocations.pop_back();
        --g_asm.mdepth;
    }
}

bool macro_recording() { return recording > 0; }
void macro_recording_begin() { ++recording; }
void macro_recording_end() { --recording; }

bool unique_names_active() { return g_asm.mdepth > 0 && recording == 0; }

void macro_set_work_limit(long units) { work_limit = units; }

long macro_work_limit() { return work_limit; }

void macro_charge_work(long units) {
    work_done += units;
    if (work_done <= work_limit) return;
    // The position is the line of the file being read, as the messages of the expansion's
    // lines would show it; the name is the innermost macro's.
    const char *name = "";
    for (auto it = invocations.rbegin(); it != invocations.rend(); ++it)
        if (it->kind != EXPANSION_INCLUDE) {
            name = it->name;
            break;
        }
    asm_fatal_at(777, current_source_line(), name);
}

namespace {
// Bytes that pass 1 has stored so far for pass 2 and in the symbol table.
size_t stored_bytes() {
    RecMark m = rec_mark();
    return m.bytes + 2 * m.halves + 4 * m.words + sym_bytes_used();
}

// Charges `units` and what the expansion's lines stored since the last charge; an expansion
// that a file's line starts does not pay for what the file's own lines stored.
void charge_expansion(long units, bool from_file) {
    size_t now = stored_bytes();
    if (from_file || now < stored_mark) {
        stored_mark = now;
    } else {
        size_t paid = (now - stored_mark) / MACRO_WORK_BYTES;
        units += static_cast<long>(paid);
        stored_mark += paid * MACRO_WORK_BYTES;
    }
    macro_charge_work(units);
}
}  // namespace

void set_builtin_text(const char *const *lines, size_t count) {
    builtin_lines = lines;
    builtin_count = count;
    builtin_next = 0;
}

bool rebuild_body_line(const std::string &stored, const std::vector<std::string> &args,
                       bool recording_now, std::string &out) {
    out.clear();
    bool ok = true;
    size_t n = stored.size();
    // The newline is put back after the text, so a cut line still ends in one.
    if (n > 0 && stored[n - 1] == '\n') --n;
    for (size_t i = 0; i < n; ++i) {
        // Text between markers goes over in one piece, as far as the line has room.
        size_t run = i;
        while (run < n && stored[run] != '\0' && stored[run] != '<') ++run;
        if (run > i) {
            size_t room = ASM_MAX_LINE > out.size() ? ASM_MAX_LINE - out.size() : 0;
            out.append(stored, i, std::min(run - i, room));
            ok &= run - i <= room;
            i = run - 1;
            continue;
        }
        char c = stored[i];
        if (c == '\0' && i + 1 < n) {
            size_t k = static_cast<unsigned char>(stored[++i]);
            if (k < args.size()) ok &= substitute(out, args[k]);
        } else if (c == '<' && !recording_now && i + 1 < n && stored[i + 1] == '>' && i + 2 < n) {
            ++i;  // "<>" joins a parameter to the text after it
        } else {
            ok &= append_bounded(out, c);
        }
    }
    out += '\n';
    return !ok;
}

void scan_macro_argument(std::string &arg) {
    arg.clear();
    skip_blanks();
    size_t kept = 0;  // the text up to here ends in a protected character or a string
    auto escaped_at = [](size_t i) {
        return g_line[i] == '\\' && i + 1 < g_line.size() && g_line[i + 1] != '\n';
    };
    while (g_cursor < g_line.size()) {
        char c = g_line[g_cursor];
        if (c == ',' || c == '\n' || c == '#') break;
        if (escaped_at(g_cursor)) {
            arg.append(g_line, g_cursor, 2);
            g_cursor += 2;
            kept = arg.size();
            continue;
        }
        arg += c;
        ++g_cursor;
        if (c == '"') {
            // The string is taken whole: an escaped quote does not close it.
            while (g_cursor < g_line.size() && g_line[g_cursor] != '\n') {
                if (escaped_at(g_cursor)) {
                    arg.append(g_line, g_cursor, 2);
                    g_cursor += 2;
                    continue;
                }
                char d = g_line[g_cursor++];
                arg += d;
                if (d == '"') break;
            }
            kept = arg.size();
        }
    }
    // Trailing blanks are cut; a blank kept by a backslash or inside a string stays.
    while (arg.size() > kept && (arg.back() == ' ' || arg.back() == '\t')) arg.pop_back();
}

bool next_body_line(std::string &line) {
    if (!invocations.empty() && invocations.back().kind != EXPANSION_INCLUDE) {
        Invocation &inv = invocations.back();
        if (inv.next >= inv.body->lines.size()) return false;
        const std::string &stored = inv.body->lines[inv.next++];
        if (rebuild_body_line(stored, inv.args, recording > 0, line)) warn_ring_put(120);
        charge_expansion(1 + static_cast<long>(line.size() / MACRO_WORK_CHARS), false);
        return true;
    }
    if (builtin_lines) {
        if (builtin_next >= builtin_count) return false;
        line = builtin_lines[builtin_next++];
        line += '\n';
        return true;
    }
    if (!g_input_reader || !read_source_line(*g_input_reader, line)) {
        // A macro that took over .END keeps the supplied line from ending the definition; the
        // second end of the input stops the run as the source reader does.
        if (end_supplied) {
            fprintf(asm_err, "**** FATAL ERROR: .END directive is not being recognized\n");
            asm_exit(1);
        }
        end_supplied = true;
        line = " .end\n";
    }
    return true;
}

void expansion_level_open() {
    put_rec_half(REC_EXPANSION_BEGIN);
    ++g_asm.level;
    if (g_asm.level <= 3) g_asm.line[g_asm.level] = 0;
}

void expansion_level_close() {
    put_rec_half(REC_EXPANSION_END);
    if (g_asm.level > 0) --g_asm.level;
}

int expand_body(MacroBody &body, int kind, std::vector<std::string> args, const char *name) {
    uint32_t saved_mlist = predef_macro_arguments;
    uint32_t mlist = 0;
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty()) ++mlist;
    Invocation inv;
    inv.body = &body;
    inv.args = std::move(args);
    inv.kind = kind;
    inv.saved_bcount = predef_macro_invocation;
    inv.name = name;
    // The call (or the repeat block) has opened its line-counting level already: a file that
    // made the call counts its lines one level further out.
    bool from_file = invocations.empty() || invocations.back().kind == EXPANSION_INCLUDE;
    inv.source_line = !from_file ? invocations.back().source_line : file_line(g_asm.level - 1);
    invocations.push_back(std::move(inv));
    ++g_asm.mdepth;
    ++body.active;
    predef_macro_arguments = mlist;
    ++predef_macro_count;
    predef_macro_invocation = predef_macro_count;
    int conditional_level = cond_depth();
    charge_expansion(1, from_file);

    int result = 1;
    std::string line;
    while (next_body_line(line)) {
        g_line.swap(line);
        measure_line(g_line);
        end_requested = false;
        if (pass1_statement() == -1) {
            result = -1;
            break;
        }
        if (end_requested) break;
    }
    end_requested = false;
    predef_macro_invocation = invocations.back().saved_bcount;
    invocations.pop_back();
    --g_asm.mdepth;
    // A macro redefined or removed inside its own expansion keeps its body until here.
    if (--body.active == 0 && body.superseded) macro_body_release(&body);
    predef_macro_arguments = saved_mlist;
    cond_restore_depth(conditional_level);
    return result;
}

int macro_call(asm_symbol *macro) {
    MacroBody *body = reinterpret_cast<MacroBody *>(macro->aux);
    if (g_asm.mdepth + 1 > g_asm.maxdepth) {
        put_error_record(99);
        return 1;
    }
    std::vector<std::string> args(1);
    skip_blanks();
    if (!at_statement_end()) {
        for (;;) {
            if (args.size() == MACRO_MAX_PARAMS + 1) {
                put_warning_record(245);  // the rest is ignored
                break;
            }
            std::string arg;
            scan_macro_argument(arg);
            args.push_back(arg);
            if (cur() != ',') break;
            ++g_cursor;
        }
    }
    dwarf_allow_expansion_row(dwarf_statement_line());
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(2);
    expansion_level_open();
    if (expand_body(*body, EXPANSION_MACRO, std::move(args), macro->name) == -1) return -1;
    expansion_level_close();
    return 1;
}

bool is_macro_directive(int code) {
    switch (code) {
    case DIR_MACRO: case DIR_MEND: case DIR_MEXIT: case DIR_REPT: case DIR_IREP: case DIR_IREPC:
    case DIR_ENDREPT:
        return true;
    default:
        return false;
    }
}

int macro_directive(int code) {
    switch (code) {
    case DIR_MACRO: return define_macro();
    case DIR_REPT: return rept_directive();
    case DIR_IREP: return irep_directive(false);
    case DIR_IREPC: return irep_directive(true);
    default: return end_of_expansion_directive(code);
    }
}

void macros_reset() {
    macro_stack_free();
    macro_bodies_reset();
    recording = 0;
    end_requested = false;
    end_supplied = false;
    set_builtin_text(nullptr, 0);
    work_done = 0;
    stored_mark = 0;
    g_input_reader = nullptr;
    // The instruction tables may outlive the run (the fuzz target keeps them installed).
    for (dvs_mnemonic *bucket : dvs_mnemonic_table)
        for (dvs_mnemonic *m = bucket; m; m = m->next) m->macro = 0;
}
