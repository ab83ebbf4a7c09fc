// The pass-1 statement processor: the driver that reads lines (supplying " .end" once at end of
// file), the per-statement algorithm (fields, opcode lookup, label rules, unknown opcodes) and
// the directives that only switch a setting and leave a record. Nothing is printed here: every
// message goes into the records and pass 2 prints it.
#include "assembler/statements/pass1.h"

#include "assembler/frame/asm_state.h"
#include "assembler/statements/conditionals.h"
#include "assembler/statements/control_directives.h"
#include "assembler/statements/data_directives.h"
#include "assembler/statements/directive_table.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/encode/instructions.h"
#include "assembler/frame/listing.h"
#include "assembler/macros/macros.h"
#include "assembler/frame/messages.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/statements/symbol_directives.h"
#include "assembler/expr/symbols.h"
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"

#include <cstring>
#include <vector>

namespace {
int record_kind = 0;
bool kind_redefined = false;
asm_symbol *found_macro = nullptr;  // the macro a kind-63 lookup found
// The mnemonic the last opcode lookup found, and the opcode as written: the instruction
// statement takes it from here instead of looking the same name up again.
dvs_mnemonic *found_mnemonic = nullptr;
unsigned long lookups = 0;         // lookup_opcode calls so far
unsigned long mnemonic_lookup = 0;  // the call that found found_mnemonic
StatementFields fields;
unsigned long statement_lookup = 0;  // the lookup of this statement's own opcode field

// Starts the statement's own record: warnings the scanners queued come first.
void begin_record(int kind) {
    warn_ring_flush();
    put_rec_half(static_cast<uint16_t>(kind));
}

void count_line() {
    if (g_asm.pass == 0 || g_asm.level > 3) return;
    long &n = g_asm.line[g_asm.level];
    ++n;
    if (n > g_asm.line_max[g_asm.level]) g_asm.line_max[g_asm.level] = n;
}

bool label_allowed(int kind) {
    switch (kind) {
    case 0: case 4: case 17: case 62: case 63: case 104: case 105: case 106: case 107: case 108:
    case 112: case 159: case 177: case 178: case 179: case 180:
        return true;
    default:
        return false;
    }
}

// Directives whose handlers are in place; any other opcode is reported as invalid (528) so
// that nothing is dropped silently.
bool handled_here(int kind) {
    switch (kind) {
    case 0: case REC_INSTRUCTION: case REC_MACRO_CALL: case DIR_END: case DIR_PAGE: case DIR_LIST:
    case DIR_NOLIST: case DIR_ALON: case DIR_ALOFF: case DIR_MEXPOFF: case DIR_MEXPON: case DIR_WRAPOFF: case DIR_WRAPON:
    case DIR_SUPERVISOROFF: case DIR_SUPERVISORON:
        return true;
    default:
        return is_symbol_directive(kind) || is_data_directive(kind) || is_conditional_directive(kind) ||
               is_control_directive(kind) || kind == DIR_INCLUDE || is_macro_directive(kind);
    }
}

// Labels are defined at the current location; a digit is a numeric local label.
int define_statement_label(bool alone) {
    if (fields.label.empty()) return 0;
    return define_label(fields.label, alone);
}

// Text after a directive that takes no operands: warning 634.
// An opcode that is neither a directive, an instruction nor a macro: 4 bytes at the next word
// boundary, filled in pass 2 with a branch to the next word.
int unknown_opcode() {
    asm_section &sec = current_section();
    sec.location = (sec.location + 3u) & ~3u;
    if (define_statement_label(false) != 0) {
        put_error_record(53);
        return 1;
    }
    bind_pending_labels();
    begin_record(REC_BAD_INSTRUCTION);
    put_statement_header(1);
    put_rec_half(static_cast<uint16_t>(sec.number));
    put_rec_word(sec.location);
    put_message_record(28);
    if (sec.type != SECTION_TYPE_NO_CONTENTS) sec.location += 4;
    raise_highest(sec);
    sec.used = true;
    dvs_install.proc_flags |= 0x20000000u;
    return 1;
}

// The rest of the source after .END: blanks, line ends, NUL bytes and '#' lines only.
bool text_follows_end() {
    int c;
    while ((c = source_reader_getc(g_source_reader)) != EOF) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0) continue;
        if (c != '#') return true;
        while ((c = source_reader_getc(g_source_reader)) != EOF && c != '\n') {
        }
    }
    return false;
}

int end_directive() {
    if (cond_depth() > 0) put_warning_record(33);
    bind_pending_labels();
    if (g_asm.include_depth == 0 && text_follows_end()) put_warning_record(127);
    check_trailing_text();
    if (dwarf_active()) {
        // Every region still open ends here, also when .END stands in an include file.
        for (int i = 0; i <= g_asm.include_depth; ++i) {
            begin_record(REC_DEBUG_END);
            put_statement_header(0);
        }
    }
    begin_record(REC_END);
    put_statement_header(1);
    // An open mergeable block is the error of .END (755); code 1: no message.
    put_message_record(merge_block_open() ? 255 : 1);
    return -1;
}

void plain_record() {
    begin_record(REC_PLAIN);
    put_statement_header(2);
}

int dispatch() {
    switch (record_kind) {
    case 0:
        plain_record();
        return 1;
    case DIR_END:
        return end_directive();
    case REC_INSTRUCTION:
        return instruction_statement(found_mnemonic && mnemonic_lookup == statement_lookup
                                         ? found_mnemonic
                                         : find_mnemonic(upcase_copy(fields.opcode).c_str()));
    case DIR_PAGE:
        check_trailing_text();
        if (g_asm.lpage == 65535) {
            plain_record();
        } else {
            begin_record(REC_PAGE);
            put_statement_header(0);
        }
        return 1;
    case DIR_LIST: {
        check_trailing_text();
        bool was_on = g_asm.listing_on;
        begin_record(REC_LIST);
        put_statement_header(was_on ? 2 : 0);
        g_asm.listing_on = true;
        return 1;
    }
    case DIR_NOLIST:
        check_trailing_text();
        begin_record(REC_NOLIST);
        put_statement_header(0);
        g_asm.listing_on = false;
        return 1;
    case DIR_ALON:
    case DIR_ALOFF:
        check_trailing_text();
        g_asm.flags[FLAG_A] = record_kind == DIR_ALON;
        plain_record();
        return 1;
    case DIR_MEXPON:
    case DIR_MEXPOFF:
        // Written as a list-flags record so that pass 2 lists expansions from the same line.
        check_trailing_text();
        g_asm.flags[FLAG_M] = record_kind == DIR_MEXPON;
        begin_record(8);
        put_statement_header(2);
        put_rec_byte(FLAG_M);
        put_rec_byte(g_asm.flags[FLAG_M] ? 1 : 0);
        put_rec_byte(13);  // end of the flag items
        return 1;
    case DIR_WRAPON:
    case DIR_WRAPOFF:
    case DIR_SUPERVISORON:
    case DIR_SUPERVISOROFF:
        check_trailing_text();
        if (record_kind == DIR_WRAPON || record_kind == DIR_WRAPOFF)
            g_asm.flags[FLAG_W] = record_kind == DIR_WRAPON;
        else
            g_asm.supervisor = record_kind == DIR_SUPERVISORON;
        begin_record(record_kind);
        put_statement_header(2);
        return 1;
    }
    if (is_symbol_directive(record_kind)) return symbol_directive(record_kind);
    if (is_data_directive(record_kind)) return data_directive(record_kind);
    if (is_conditional_directive(record_kind)) return conditional_directive(record_kind);
    if (is_control_directive(record_kind)) return control_directive(record_kind);
    if (record_kind == DIR_INCLUDE) return include_directive();
    if (is_macro_directive(record_kind)) return macro_directive(record_kind);
    if (record_kind == REC_MACRO_CALL && found_macro) {
        xref_add(found_macro, false);
        return macro_call(found_macro);
    }
    return unknown_opcode();
}
}  // namespace

int pass1_record_kind() { return record_kind; }

void pass1_count_line() { count_line(); }

int pass1_end_directive() { return end_directive(); }

dvs_mnemonic *find_instruction(const std::string &upper_name) {
    return find_mnemonic(upper_name.c_str());
}

void mark_name_redefined(const std::string &name) {
    std::string upper = upcase_copy(name);
    if (DirectiveRow *row = find_directive(upper.c_str())) row->redefined |= 1;
    if (dvs_mnemonic *m = find_mnemonic(upper.c_str())) m->macro = 1;
}

void pass1_reset() {
    record_kind = 0;
    kind_redefined = false;
    found_macro = nullptr;
    found_mnemonic = nullptr;
    lookups = mnemonic_lookup = statement_lookup = 0;
    fields = StatementFields();
}

namespace {
// The directives and mnemonics found so far, by the opcode as written (case and all): a
// source names few opcodes, over and over. Only names that were found are kept; a mnemonic,
// once installed, stays where it is until the run ends, and a directive row for good. The
// `redefined` and `macro` marks are read afresh from the row at every look-up.
struct OpcodeCacheEntry {
    char name[16];
    uint8_t length = 0;
    DirectiveRow *directive = nullptr;
    dvs_mnemonic *mnemonic = nullptr;
};
constexpr size_t OPCODE_CACHE_SLOTS = 256;
OpcodeCacheEntry opcode_cache[OPCODE_CACHE_SLOTS];
size_t opcode_cache_resets = ~size_t(0);

size_t opcode_slot(const std::string &opcode) {
    size_t n = opcode.size();
    uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(opcode[i])) * 0x01000193u;
    return (h ^ h >> 15) % OPCODE_CACHE_SLOTS;
}

// The entry for `opcode` when it is kept, else null.
OpcodeCacheEntry *cached_opcode(const std::string &opcode, size_t slot) {
    size_t resets = rec_mark().resets;
    if (resets != opcode_cache_resets) {
        for (OpcodeCacheEntry &entry : opcode_cache) entry = OpcodeCacheEntry();
        opcode_cache_resets = resets;
    }
    OpcodeCacheEntry &entry = opcode_cache[slot];
    if (entry.length == 0 || entry.length != opcode.size() || std::memcmp(entry.name, opcode.data(), entry.length) != 0)
        return nullptr;
    return &entry;
}

void keep_opcode(const std::string &opcode, size_t slot, DirectiveRow *directive, dvs_mnemonic *mnemonic) {
    if (opcode.size() >= sizeof opcode_cache[0].name) return;
    OpcodeCacheEntry &entry = opcode_cache[slot];
    std::memcpy(entry.name, opcode.data(), opcode.size());
    entry.length = static_cast<uint8_t>(opcode.size());
    entry.directive = directive;
    entry.mnemonic = mnemonic;
}
}  // namespace

int lookup_opcode(const std::string &opcode, bool suppress_macro) {
    ++lookups;
    kind_redefined = false;
    found_macro = nullptr;
    found_mnemonic = nullptr;
    if (opcode.empty()) {
        if (at_statement_end()) {
            record_kind = 0;
            return 0;
        }
        record_kind = REC_ERROR;
        return 28;
    }
    size_t slot = opcode_slot(opcode);
    if (OpcodeCacheEntry *entry = cached_opcode(opcode, slot)) {
        if (entry->directive) {
            record_kind = entry->directive->code;
            kind_redefined = entry->directive->redefined & 1;
        } else {
            found_mnemonic = entry->mnemonic;
            mnemonic_lookup = lookups;
            record_kind = REC_INSTRUCTION;
            kind_redefined = entry->mnemonic->macro != 0;
        }
        if (suppress_macro || !kind_redefined) return 0;
        if (asm_symbol *m = sym_lookup(opcode.c_str(), is_defined_macro)) {
            found_macro = m;
            record_kind = REC_MACRO_CALL;
        }
        return 0;
    }
    // One buffer for every lookup keeps the upper-case copy off the heap; it is filled in one
    // loop, without a string assignment.
    static std::vector<char> upper;
    if (upper.size() < opcode.size() + 1) upper.resize(opcode.size() + 1);
    for (size_t i = 0; i < opcode.size(); ++i) {
        char c = opcode[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[opcode.size()] = '\0';
    bool found = false;
    if (upper[0] == '.') {
        if (DirectiveRow *row = find_directive(upper.data())) {
            record_kind = row->code;
            kind_redefined = row->redefined & 1;
            found = true;
            keep_opcode(opcode, slot, row, nullptr);
        }
    } else {
        if (g_asm.pass == 1 && !dvs_install.installed) install_cpu_variant();
        if (dvs_mnemonic *m = find_mnemonic(upper.data())) {
            found_mnemonic = m;
            mnemonic_lookup = lookups;
            record_kind = REC_INSTRUCTION;
            kind_redefined = m->macro != 0;
            found = true;
            keep_opcode(opcode, slot, nullptr, m);
        }
    }
    if (suppress_macro || (found && !kind_redefined)) {
        if (found) return 0;
        record_kind = REC_ERROR;
        return 28;
    }
    // A name redefined by a macro, or found nowhere: macros are looked up as written.
    if (asm_symbol *m = sym_lookup(opcode.c_str(), is_defined_macro)) {
        found_macro = m;
        record_kind = REC_MACRO_CALL;
        return 0;
    }
    if (found) return 0;
    record_kind = REC_ERROR;
    return 28;
}

int pass1_statement() {
    count_line();
    record_kind = 0;
    statement_label_reset();
    g_cursor = 0;
    warn_ring_flush();
    if (split_fields(fields) == 25) {
        if (cond_skipping()) return skipped_statement(REC_ERROR, false);
        std::string arg = offending_char_text(fields.offending);
        put_error_record(25, arg.c_str());
        return 1;
    }
    int code = 0;
    if (fields.opcode.empty() && at_statement_end()) {
        record_kind = 0;
        if (!fields.label.empty()) current_section().used = true;
    } else {
        code = lookup_opcode(fields.opcode, fields.suppress_macro);
        statement_lookup = lookups;
    }
    if (cond_skipping() && record_kind != DIR_END) return skipped_statement(record_kind, !fields.label.empty());
    if (code == 28 || !handled_here(record_kind)) return unknown_opcode();

    asm_section &sec = current_section();
    if (record_kind == REC_INSTRUCTION && (sec.location & 3u) != 0) put_warning_record(124);
    if (!fields.label.empty()) {
        if (label_allowed(record_kind)) {
            if (define_statement_label(record_kind == 0) != 0) {
                put_error_record(53);
                return 1;
            }
        } else {
            put_warning_record(54);
        }
    }
    // Labels before a macro call or a repeat block wait for the first statement it generates.
    if (record_kind != 0 && record_kind != REC_MACRO_CALL && !is_macro_directive(record_kind))
        bind_pending_labels();
    if (record_kind == REC_INSTRUCTION && !section_takes_code(sec)) {
        put_error_record(113);
        return 1;
    }
    if (g_asm.pass == 1 && !dvs_install.installed && record_kind != 0 && record_kind != DIR_FILE &&
        record_kind != DIR_CPUTYPE)
        install_cpu_variant();
    return dispatch();
}

void pass1() {
    g_asm.pass = 1;
    for (int i = 0; i < 4; ++i) g_asm.line[i] = g_asm.line_max[i] = 0;
    g_asm.mdepth = 0;
    g_asm.include_depth = 0;
    g_asm.level = 0;
    g_asm.current_file = g_asm.source_name;
    source_reader_open(g_source_reader, g_asm.source);
    g_input_reader = &g_source_reader;
    if (dwarf_active()) {
        g_line.clear();
        begin_record(REC_DEBUG_BEGIN);
        put_statement_header(0);
        dwarf_file_index(g_asm.current_file);
    }
    bool end_supplied = false;
    for (;;) {
        if (!read_source_line(g_source_reader, g_line)) {
            if (end_supplied) {
                fprintf(asm_err, "**** FATAL ERROR: .END directive is not being recognized\n");
                asm_exit(1);
            }
            end_supplied = true;
            g_line = " .end\n";
        }
        measure_line(g_line, true);
        if (pass1_statement() == -1) break;
    }
}
