// The pass-2 record loop and statement processor. Warning records collect until the next
// record that is not a warning and belong to it; include and expansion records open and close
// line-counting levels; every statement ends in the common tail that counts its messages,
// prints them and sends its object bytes.
#include "assembler/statements/pass2.h"

#include "assembler/frame/asm_state.h"
#include "assembler/statements/control_directives.h"
#include "assembler/statements/data_directives.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/encode/instructions.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/messages.h"
#include "assembler/object/object_output.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/symbol_directives.h"
#include "dvs/iset/install.h"

#include <string>
#include <vector>

namespace {
bool end_reached = false;
bool first_statement = true;
std::string text;  // the statement's listing text
std::vector<uint8_t> object_bytes;
ListedStatement listing_line;  // location column, value flag and bytes of the listing line
std::string current_name;  // argument of warning 530 and of the name messages
// The instruction of an encoded run that pass2_statement is given.
struct {
    int section;
    uint32_t location;
    uint32_t word;
} encoded;

void open_level() {
    ++g_asm.level;
    if (g_asm.level <= 3) g_asm.line[g_asm.level] = 0;
}

void close_level() {
    if (g_asm.level > 0) --g_asm.level;
}

void count_line() {
    if (g_asm.level <= 3) ++g_asm.line[g_asm.level];
}

bool listed_statement(int kind) {
    if (kind == 7 || kind == REC_CONTINUATION || kind == REC_LOCATION_MARK) return false;
    return g_asm.listing_on && (g_asm.mdepth == 0 || g_asm.flags[FLAG_M]) &&
           (g_asm.include_depth == 0 || g_asm.flags[FLAG_I]);
}

// The messages of the statement, in the listing and on standard error as the listing allows.
void show_messages(bool listed) {
    bool has_messages = g_stmt_msgs.code != 0 || g_stmt_msgs.warning_count != 0;
    if (g_asm.listing_enabled) {
        if (listed && g_asm.listing) {
            listing_line.bytes = object_bytes.data();
            listing_line.byte_count = object_bytes.size();
            list_source_line(g_asm.listing, text, listing_line);
        }
        if ((listed || has_messages) && g_asm.listing) list_statement_messages(g_asm.listing);
        if (has_messages && !g_asm.listing_is_tty) write_statement_messages(asm_err);
    } else if (has_messages) {
        write_statement_messages(asm_err);
    }
}

// Error 761 at the end: the object would have replaced the source.
void report_name_clash() {
    ++g_asm.errors;
    stmt_msgs_clear_warnings();
    g_stmt_msgs.code = 261;
    g_stmt_msgs.args.assign(1, g_asm.object_name);
    if (g_asm.listing_enabled && g_asm.listing) write_statement_messages(g_asm.listing);
    if (!g_asm.listing_enabled || !g_asm.listing_is_tty) write_statement_messages(asm_err);
}

// The bytes of a run with warnings, sent to the object in one piece when the run ends: they
// follow each other at `start` in `section`.
struct {
    int section = 0;
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
} run_bytes;

void send_run_bytes();

// Appends a word's bytes to those of its run. A long run sends them on in pieces of this size,
// so that the buffer stays small instead of growing (and being copied) up to the whole run.
constexpr size_t RUN_BYTES_PIECE = size_t(1) << 16;

void append_run_bytes(asm_section &sec, const uint8_t *bytes, size_t n) {
    run_bytes.bytes.insert(run_bytes.bytes.end(), bytes, bytes + n);
    if (run_bytes.bytes.size() < RUN_BYTES_PIECE) return;
    send_run_bytes();
    run_bytes.section = sec.number;
    run_bytes.start = sec.location + static_cast<uint32_t>(n);
}

void send_run_bytes() {
    if (!run_bytes.bytes.empty()) {
        // The object writer places them at the section's location: the run's start, for the call.
        asm_section *sec = section_by_number(run_bytes.section);
        if (sec) {
            uint32_t location = sec->location;
            sec->location = run_bytes.start;
            obj_section_data(run_bytes.bytes.data(), static_cast<uint32_t>(run_bytes.bytes.size()), sec->number, true);
            sec->location = location;
        }
    }
    run_bytes.bytes.clear();
    run_bytes.section = 0;
}

// The words of an encoded run after its first: statements without text, message or warning,
// whose tails come down to counting their lines and sending their bytes, all at once.
void encoded_rest(int count) {
    if (count <= 0) return;
    object_bytes.clear();
    uint32_t location = encoded.location + 4;
    for (int i = 0; i < count; ++i) {
        uint32_t word = static_cast<uint32_t>(get_rec_word());
        for (int k = 0; k < 4; ++k) {
            int shift = g_asm.little_endian ? 8 * k : 24 - 8 * k;
            object_bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    if (g_asm.level <= 3) g_asm.line[g_asm.level] += count;
    set_current_section(encoded.section, location);
    asm_section &sec = current_section();
    if (section_has_contents(sec)) {
        obj_section_data(object_bytes.data(), static_cast<uint32_t>(object_bytes.size()), sec.number, true);
        sec.location += static_cast<uint32_t>(object_bytes.size());
    } else {
        set_current_section(encoded.section, location + 4u * static_cast<uint32_t>(count - 1));  // no bytes
    }
    object_bytes.clear();
}

// A word of a run with warnings when no listing is written: what pass2_statement and its
// tail do for it (count the line and its warnings, write them, send the bytes after those of
// the run's earlier words), without the statement's text, listing columns or byte buffer.
void warned_word(uint32_t word) {
    stmt_msgs_clear_error();
    count_line();
    if (g_stmt_msgs.warning_count != 0) {
        g_asm.warnings += stmt_warning_count();
        write_statement_messages(asm_err);
    }
    set_current_section(encoded.section, encoded.location);
    asm_section &sec = current_section();
    if (!section_has_contents(sec)) return;
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(word >> (g_asm.little_endian ? 8 * k : 24 - 8 * k));
    if (run_bytes.section == sec.number && run_bytes.start + run_bytes.bytes.size() == sec.location)
        append_run_bytes(sec, bytes, 4);
    else
        obj_section_data(bytes, 4, sec.number, true);
    sec.location += 4;
}

void first_statement_warning() {
    if (first_statement) {
        first_statement = false;
        if (g_asm.procflags_clash) queue_warning(238);  // "Unable to define ._PPC_EMB_procflags"
    }
}

void common_tail(int kind) {
    if (kind != REC_CONTINUATION && kind != REC_LOCATION_MARK) count_line();
    if (stmt_has_error()) ++g_asm.errors;
    int code = g_stmt_msgs.code;
    if ((code == 30 || code == 46 || code == 47 || code == 213 || code == 252) &&
        g_stmt_msgs.args.empty())
        g_stmt_msgs.args.push_back(current_name);
    g_asm.warnings += stmt_warning_count();
    show_messages(listed_statement(kind) && !text.empty());
    // The bytes begin at the current location, which then moves past them.
    if (!object_bytes.empty() && kind != 3 && kind != REC_FILL_DATA) {
        asm_section &sec = current_section();
        if (kind == REC_ENCODED_RUN_WARNED && run_bytes.section == sec.number &&
            run_bytes.start + run_bytes.bytes.size() == sec.location) {
            // A word of a run with warnings: its bytes follow those of the run's earlier words.
            append_run_bytes(sec, object_bytes.data(), object_bytes.size());
        } else {
            obj_section_data(object_bytes.data(), static_cast<uint32_t>(object_bytes.size()), sec.number, true);
        }
        sec.location += static_cast<uint32_t>(object_bytes.size());
    }
    if (end_reached && g_asm.object_clash) report_name_clash();
}
}  // namespace

void queue_warning(int code) {
    if (!g_asm.warnings_on || g_stmt_msgs.warning_count >= 9) return;
    int i = g_stmt_msgs.warning_count++;
    g_stmt_msgs.warnings[i] = code;
    if (code == 30) g_stmt_msgs.warning_args[i] = current_name;
    else g_stmt_msgs.warning_args[i].clear();
}

void pass2_reset() {
    run_bytes.bytes.clear();
    run_bytes.section = 0;
    end_reached = false;
    first_statement = true;
    text.clear();
    object_bytes.clear();
    current_name.clear();
}

int pass2_statement(int kind) {
    stmt_msgs_clear_error();
    object_bytes.clear();
    listing_line = ListedStatement();
    switch (kind) {
    case REC_PLAIN:
        break;
    case REC_END: {
        int code = get_message_record(g_stmt_msgs.args);
        if (code != 1) g_stmt_msgs.code = code;
        else g_stmt_msgs.args.clear();
        end_reached = true;
        break;
    }
    case REC_PAGE:
        g_asm.page_line_count = g_asm.lpage + 1;
        break;
    case REC_LIST:
        g_asm.listing_on = true;
        break;
    case REC_NOLIST:
        g_asm.listing_on = false;
        break;
    case REC_ERROR_DIRECTIVE: {
        std::string message = get_name_text();
        size_t start = 0;
        msg_flush_before(asm_out);
        while (start < message.size()) {
            size_t end = message.find_first_of("\r\n", start);
            if (end == std::string::npos) end = message.size();
            fprintf(asm_out, "%s\n", message.substr(start, end - start).c_str());
            start = end + 1;
        }
        g_stmt_msgs.code = 91;  // ".ERROR directive assembled"
        end_reached = true;
        break;
    }
    case REC_ERROR:
        g_stmt_msgs.code = get_message_record(g_stmt_msgs.args);
        break;
    case REC_BAD_INSTRUCTION: {
        int section = get_rec_half();
        uint32_t location = static_cast<uint32_t>(get_rec_word());
        g_stmt_msgs.code = get_message_record(g_stmt_msgs.args);
        set_current_section(section, location);
        asm_section *sec = section_by_number(section);
        if (sec && section_has_contents(*sec)) {
            static const uint8_t fill[4] = {0x48, 0x00, 0x00, 0x04};  // branch to the next word
            for (int i = 0; i < 4; ++i) object_bytes.push_back(fill[g_asm.little_endian ? 3 - i : i]);
        }
        listing_line.show_location = true;
        listing_line.location = location;
        break;
    }
    case REC_INSTRUCTION:
        encode_instruction(object_bytes, listing_line);
        break;
    case REC_ENCODED_RUN:
    case REC_ENCODED_RUN_WARNED:
        emit_encoded_instruction(encoded.section, encoded.location, encoded.word, object_bytes, listing_line);
        break;
    case REC_CONTINUATION:
        break;
    case REC_WRAPOFF:
    case REC_WRAPON:
        g_asm.flags[FLAG_W] = kind == REC_WRAPON;
        break;
    case REC_SUPERVISOROFF:
    case REC_SUPERVISORON:
        g_asm.supervisor = kind == REC_SUPERVISORON;
        break;
    case REC_DEBUG_BEGIN:
        ++g_asm.debug_depth;
        return end_reached ? -1 : 1;
    case REC_DEBUG_END:
        if (--g_asm.debug_depth == 0) dwarf_write_sections();
        return end_reached ? -1 : 1;
    default:
        if (data_pass2(kind, text, object_bytes, listing_line)) break;
        if (control_pass2(kind)) break;
        if (symbol_directive_pass2(kind, listing_line)) break;
        msg_flush_before(asm_out);
        fprintf(asm_out, " *** Unimplemented opcode (pass %d): %d (%#x)\n", g_asm.pass, kind, kind);
        break;
    }
    common_tail(kind);
    return end_reached ? -1 : 1;
}

int pass2_records() {
    int previous = -1;
    for (;;) {
        if (previous != REC_DEBUG_BEGIN && previous != REC_DEBUG_END) stmt_msgs_clear_warnings();
        if (rec_exhausted()) return -1;  // no end record: nothing more to replay
        int kind = get_rec_half() & 0xff;
        while (kind == REC_WARNING) {
            queue_warning(get_rec_half());
            kind = get_rec_half() & 0xff;
        }
        if (rec_exhausted()) return -1;
        previous = kind;
        switch (kind) {
        case REC_INCLUDE_BEGIN: {
            // An include read inside an expansion returns to the level of the including file,
            // not to the expansion's.
            int message_level = g_asm.message_level_index;
            ++g_asm.include_depth;
            g_asm.current_file = get_name_text();
            open_level();
            g_asm.message_level_index = g_asm.level;
            if (pass2_records() == -1 || end_reached) return -1;
            g_asm.message_level_index = message_level;
            continue;
        }
        case REC_EXPANSION_BEGIN:
            ++g_asm.mdepth;
            open_level();
            if (pass2_records() == -1 || end_reached) return -1;
            continue;
        case REC_INCLUDE_END:
            --g_asm.include_depth;
            g_asm.current_file = get_name_text();
            close_level();
            g_asm.message_level_index = g_asm.level;
            return 1;
        case REC_EXPANSION_END:
            --g_asm.mdepth;
            close_level();
            return 1;
        case REC_ENCODED_RUN:
        case REC_ENCODED_RUN_WARNED: {
            // The first word is a statement with its own tail: warnings that came before the
            // record belong to it. In a run with warnings every word is one, its own warnings
            // queued after those (and after the warning of the first statement).
            bool warned = kind == REC_ENCODED_RUN_WARNED;
            int count = get_rec_half();
            encoded.section = get_rec_half();
            encoded.location = static_cast<uint32_t>(get_rec_word());
            dvs_install.proc_flags |= static_cast<uint32_t>(get_rec_word());
            if (warned) {
                run_bytes.section = encoded.section;
                run_bytes.start = encoded.location;
                run_bytes.bytes.clear();
            }
            for (int i = 0; i < count; ++i, encoded.location += 4) {
                if (i > 0) stmt_msgs_clear_warnings();
                first_statement_warning();
                if (warned)
                    for (int n = get_rec_byte(); n > 0; --n) queue_warning(get_rec_half());
                text.clear();
                encoded.word = static_cast<uint32_t>(get_rec_word());
                if (warned && !g_asm.listing_enabled && !end_reached) {
                    warned_word(encoded.word);
                    continue;
                }
                if (pass2_statement(kind) == -1 || end_reached) {
                    send_run_bytes();
                    return -1;
                }
                if (!warned && i == 0 && count > 1) {
                    stmt_msgs_clear_warnings();
                    encoded_rest(count - 1);
                    break;
                }
            }
            send_run_bytes();
            continue;
        }
        default:
            break;
        }
        if (kind == REC_END) end_reached = true;
        first_statement_warning();
        uint16_t length;
        get_statement_header(text, length);
        if (pass2_statement(kind) == -1 || end_reached) return -1;
    }
}

void pass2() {
    g_asm.pass = 2;
    listing_compute_widths(g_asm.line_max);
    for (int i = 0; i < 4; ++i) g_asm.line[i] = g_asm.line_max[i] = 0;
    g_asm.listing_on = g_asm.saved.listing_on;
    g_asm.warnings_on = g_asm.saved.warnings_on;
    for (int i = 0; i < FLAG_ROWS; ++i) g_asm.flags[i] = g_asm.saved.flags[i];
    g_asm.level = 0;
    g_asm.mdepth = 0;
    g_asm.include_depth = 0;
    g_asm.message_level_index = 0;
    g_asm.current_file = g_asm.source_name;
    end_reached = false;
    first_statement = true;
    msg_buffer_begin();
    pass2_records();
    msg_buffer_end();
    // .ERROR ends the pass inside the debug region; an object kept after errors (-k) still
    // gets the generated debug sections whole rather than their size in zero bytes.
    if (g_asm.debug_depth > 0) dwarf_write_sections();
}
