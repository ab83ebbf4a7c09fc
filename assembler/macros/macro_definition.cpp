// Recording of macro and repeat-block bodies: the formal parameter list of .MACRO, the body
// lines up to the matching terminator with their nesting count, and the compression that
// turns every formal parameter name into a two-byte marker so that an expansion is a copy.
#include "assembler/frame/asm_state.h"
#include "assembler/frame/listing.h"
#include "assembler/macros/macros.h"
#include "assembler/statements/pass1.h"
#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"

#include <memory>

namespace {

std::vector<std::unique_ptr<MacroBody>> bodies;  // every macro body still reachable

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

int param_number(const std::vector<std::string> &params, const std::string &name) {
    for (size_t k = 0; k < params.size(); ++k)
        if (params[k] == name) return static_cast<int>(k) + 1;
    return 0;
}

void append_name(std::string &out, const std::string &name, const std::vector<std::string> &params) {
    if (int k = param_number(params, name)) {
        out += '\0';
        out += static_cast<char>(k);
    } else {
        out += name;
    }
}

// The built-in definitions run at pass 0 and leave no records.
void warning(int code) {
    if (g_asm.pass != 0) put_warning_record(code);
}

void body_line_record() {
    if (g_asm.pass == 0) {
        while (warn_ring_get() != 0) {
        }
        return;
    }
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(2);
}

// The formal parameters after the macro name: 0, or message code 41 or 51 (with `arg`).
int scan_formal_params(std::vector<std::string> &params, std::string &arg) {
    skip_blanks();
    if (at_statement_end()) return 0;
    if (cur() != ',') return 41;
    ++g_cursor;
    for (;;) {
        skip_blanks();
        if (at_statement_end()) return 0;
        if (!is_name_start(static_cast<unsigned char>(cur()))) {
            arg = offending_char_text(static_cast<unsigned char>(cur()));
            return 51;
        }
        std::string name;
        scan_name(name);
        if (params.size() == MACRO_MAX_PARAMS) {
            warning(244);  // the rest of the line is ignored
            return 0;
        }
        if (param_number(params, name)) warning(240);
        params.push_back(name);
        skip_blanks();
        if (at_statement_end()) return 0;
        if (cur() != ',') {
            arg = offending_char_text(static_cast<unsigned char>(cur()));
            return 51;
        }
        ++g_cursor;
    }
}

// The line in the buffer reduced to its opcode field, which ends at `end` or before blanks
// there: the label and any '!' become blanks (tabs stay, so the columns stay), the operands
// are dropped.
std::string opcode_only_line(size_t end, size_t opcode_length) {
    while (end > 0 && is_blank(static_cast<unsigned char>(g_line[end - 1]))) --end;
    size_t start = end >= opcode_length ? end - opcode_length : 0;
    std::string line = g_line.substr(0, end);
    for (size_t i = 0; i < start; ++i)
        if (line[i] != '\t') line[i] = ' ';
    return line + "\n";
}

struct RecordingScope {
    RecordingScope() { macro_recording_begin(); }
    ~RecordingScope() { macro_recording_end(); }
};

}  // namespace

MacroBody *new_macro_body() {
    bodies.push_back(std::make_unique<MacroBody>());
    bodies.back()->slot = bodies.size() - 1;
    return bodies.back().get();
}

void macro_body_release(MacroBody *body) {
    size_t slot = body->slot;
    if (slot >= bodies.size() || bodies[slot].get() != body) return;
    // The last body takes the freed place, so a release costs the same however many exist.
    bodies[slot] = std::move(bodies.back());
    bodies[slot]->slot = slot;
    bodies.pop_back();
}

namespace {
// The body of a macro that can no longer be called goes now, or when its last active expansion
// ends.
void retire_body(asm_symbol *macro) {
    MacroBody *body = reinterpret_cast<MacroBody *>(macro->aux);
    macro->aux = 0;
    if (!body) return;
    body->superseded = true;
    if (body->active == 0) macro_body_release(body);
}
}  // namespace

void macro_purge(asm_symbol *macro) {
    sym_purge_macro(macro);
    retire_body(macro);
}

void macro_bodies_reset() { bodies.clear(); }

size_t macro_bodies_live() { return bodies.size(); }

std::string compress_body_line(const std::string &line, const std::vector<std::string> &params) {
    if (!line.empty() && line[0] == '#') return line;
    std::string out;
    size_t i = 0, n = line.size();
    bool in_string = false;
    auto name_end = [&](size_t from) {
        while (from < n && is_name_char(static_cast<unsigned char>(line[from]))) ++from;
        return from;
    };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\\' && i + 1 < n) {
            char d = line[i + 1];
            out += d;
            i += 2;
            if (d == '\\') {
                // Inside a string only a name enclosed in the backslashes left here is a parameter.
                if (in_string && i < n && is_name_start(static_cast<unsigned char>(line[i]))) {
                    size_t j = name_end(i);
                    std::string name = line.substr(i, j - i);
                    if (j < n && line[j] == '\\') append_name(out, name, params);
                    else out += name;
                    i = j;
                }
            } else if (is_name_start(static_cast<unsigned char>(d))) {
                // The escaped character starts a name that is never a parameter.
                size_t j = name_end(i);
                out.append(line, i, j - i);
                i = j;
            }
            continue;
        }
        if (c == '"') {
            if (out.empty() || out.back() != '\\') in_string = !in_string;
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (!in_string) {
            if (c == '#') {
                out.append(line, i, std::string::npos);
                break;
            }
            if (c >= '0' && c <= '9') {  // a number is never taken for a name
                size_t j = name_end(i);
                out.append(line, i, j - i);
                i = j;
                continue;
            }
            if (is_name_start(c)) {
                size_t j = name_end(i);
                append_name(out, line.substr(i, j - i), params);
                i = j;
                continue;
            }
        }
        out += static_cast<char>(c);
        ++i;
    }
    return out;
}

int record_macro_body(MacroBody &body, int terminator, const std::vector<std::string> &params,
                      int first_error, const std::string &first_arg) {
    body.param_count = static_cast<int>(params.size());
    if (first_error != 0) {
        if (g_asm.pass != 0) put_error_record(first_error, first_arg.empty() ? nullptr : first_arg.c_str());
    } else {
        body_line_record();
    }
    RecordingScope recording;
    int nesting = 0;
    std::string line;
    for (;;) {
        bool generated = false;
        if (!next_body_line(line)) {
            // The expansion that supplied the definition ran out before its terminator.
            line = terminator == DIR_MEND ? " .MEND  ; ASSEMBLER GENERATED\n"
                                          : " .ENDREPT  ; ASSEMBLER GENERATED\n";
            generated = true;
            warning(44);
        }
        g_line = line;
        measure_line(g_line);
        pass1_count_line();
        g_cursor = 0;
        if (g_line[0] == '#') {
            body_line_record();
            body.lines.push_back(g_line);
            continue;
        }
        StatementFields f;
        int kind = -1;
        if (split_fields(f) == 0 && !f.opcode.empty() && lookup_opcode(f.opcode, f.suppress_macro) == 0)
            kind = pass1_record_kind();
        // The supplied terminator ends the definition even when a macro took over its name.
        if (generated) kind = terminator;
        if (kind == 6) {
            // .END inside a definition ends the definition and the assembly.
            warning(107);
            if (!f.label.empty()) warning(54);
            return pass1_end_directive();
        }
        bool opens = terminator == DIR_MEND ? kind == DIR_MACRO
                                            : kind == DIR_REPT || kind == DIR_IREP || kind == DIR_IREPC;
        if (opens) ++nesting;
        if (kind == terminator && nesting > 0) {
            --nesting;
        } else if (kind == terminator || kind == DIR_MEXIT) {
            size_t opcode_end = g_cursor;
            skip_blanks();
            if (!generated && !at_statement_end()) warning(134);
            if (kind == DIR_MEXIT && !f.label.empty()) warning(54);
            body_line_record();
            // The label of the terminator line stays as a line of its own.
            if (kind == terminator && !f.label.empty())
                body.lines.push_back(compress_body_line(f.label + ":\n", params));
            body.lines.push_back(opcode_only_line(opcode_end, f.opcode.size()));
            if (kind == terminator) return 1;
            continue;
        }
        body_line_record();
        body.lines.push_back(compress_body_line(g_line, params));
    }
}

int define_macro() {
    std::string name, arg;
    std::vector<std::string> params;
    int error = 0;
    skip_blanks();
    if (!is_name_start(static_cast<unsigned char>(cur()))) {
        error = 38;
    } else {
        scan_name(name);
        error = scan_formal_params(params, arg);
    }
    // A refused definition still consumes its body, so its lines are not assembled.
    MacroBody scratch;
    MacroBody *body = &scratch;
    if (error == 0) {
        body = new_macro_body();
        asm_symbol *s = nullptr;
        if (asm_symbol *old = sym_lookup(name.c_str(), is_defined_macro)) {
            // A superseded definition is kept as a symbol of its own only for the listing's
            // symbol table and cross reference; without a listing the new definition takes
            // over the old symbol, so redefining costs no memory.
            if (g_asm.listing_enabled) {
                macro_purge(old);
            } else {
                retire_body(old);
                s = old;
            }
        }
        if (!s) s = sym_enter_new(name.c_str(), is_defined_macro);
        if (s) {
            s->kind = SYM_MACRO;
            s->value = 0;
            s->flags |= SF_DEFINED;
            if (g_asm.pass == 0) {
                s->flags |= SF_HIDDEN;  // built-in macros stay out of the listing
            } else {
                s->flags &= ~SF_HIDDEN;
                grow_name_width(name.size());
            }
            s->aux = reinterpret_cast<uintptr_t>(body);
            xref_add(s, true);
        }
        mark_name_redefined(name);
    }
    return record_macro_body(*body, DIR_MEND, params, error, arg);
}
