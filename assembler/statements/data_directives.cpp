// Data directives and location control. A data record is: kind, an empty statement header,
// data kind (byte), section (byte), start location (word), tagged items, and a closing header
// that carries the line. Tags: 1 bytes (repeat, length, bytes), 2 expression (repeat, 0, item
// list), 3 real constant (repeat, bytes), 4 error (message record; ends), 5 end, 6 warning
// (code), 7 a new data kind for the items that follow (a code-section fill after its zeros).
#include "assembler/statements/data_directives.h"

#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/messages.h"
#include "assembler/object/object_output.h"
#include "assembler/statements/pass2.h"
#include "assembler/frame/record_streams.h"
#include "assembler/object/relocations.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"
#include "dvs/iset/install.h"

#include <cstring>

namespace {

enum { TAG_BYTES = 1, TAG_EXPR = 2, TAG_REAL = 3, TAG_ERROR = 4, TAG_END = 5, TAG_WARNING = 6, TAG_KIND = 7 };

const uint32_t FILL_WORD = 0x48000004u;
// Upper limit on the bytes kept for the listing of one statement. Further bytes still reach the
// object and move the location.
const size_t LISTED_BYTES = 8200;

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

// Both conditions are needed before bytes go to the object: the section type must have contents
// and the section must be marked real.
bool stores_bytes(const asm_section &sec) { return section_has_contents(sec) && sec.real; }

// Opens the record that the item tags follow. The header is written with 0 because the source line
// comes in the closing header, and data_pass2 reads the three fields back in this order.
void begin_data_record(int kind, int data_kind, const asm_section &sec, uint32_t location) {
    warn_ring_flush();
    put_rec_half(static_cast<uint16_t>(kind));
    put_statement_header(0);
    put_rec_byte(static_cast<uint8_t>(data_kind));
    put_rec_byte(static_cast<uint8_t>(sec.number));
    put_rec_word(location);
}

void flush_warning_tags() {
    // Draining the ring here puts warnings raised while the operands were parsed inside the open
    // record, ahead of its end or error tag. A code of 0 means the ring is empty.
    while (int code = warn_ring_get()) {
        put_rec_byte(TAG_WARNING);
        put_rec_half(static_cast<uint16_t>(code));
    }
}

// Ends a data record with an error: the line is always stored after it.
int end_with_error(int code) {
    flush_warning_tags();
    put_rec_byte(TAG_ERROR);
    put_message_record(code, g_scan.msg_arg.c_str());
    put_statement_header(1);
    return 1;
}

// area_fill passes false, because its callers have already looked for trailing text before the
// record was opened.
void end_record(bool trailing_check) {
    if (trailing_check) {
        skip_blanks();
        if (!at_statement_end()) warn_ring_put(134);
    }
    flush_warning_tags();
    put_rec_byte(TAG_END);
    put_statement_header(2);
}

// A list statement that stops at an error: its label covers what the list placed so far.
int end_list_with_error(int code, uint32_t total, uint32_t start) {
    // Items before the faulty one stay recorded and placed, so the label gets their size and not
    // 0.
    set_statement_label(nullptr, total, start);
    return end_with_error(code);
}

// After one item of a list: true when a comma follows, which the cursor then passes.
bool next_list_item() {
    skip_blanks();
    if (cur() != ',') return false;
    ++g_cursor;
    return true;
}

// The end of a list statement: its label covers every byte the list placed.
int end_list(uint32_t total, uint32_t start) {
    set_statement_label(nullptr, total, start);
    end_record(true);
    return 1;
}

// The location, the highest mark and the used flag have to change together; code that assigns the
// location directly, as .ORG does, must do the other two itself.
void advance(asm_section &sec, uint32_t bytes) {
    sec.location += bytes;
    raise_highest(sec);
    sec.used = true;
}

void put_expression_tag(uint32_t count, const expr_item *list) {
    put_rec_byte(TAG_EXPR);
    put_rec_word(count);
    // This halfword holds nothing, but data_pass2 reads and drops it, so it must stay in the
    // layout.
    put_rec_half(0);
    put_items(list);
}

// Automatic data alignment of .SHORT, .LONG, .FLOAT and .DOUBLE. The pad is not recorded:
// pass 2 fills the gap in front of the data with zeros.
void auto_align(asm_section &sec, uint32_t natural) {
    // The limit of the processor wins over the natural size: a .DOUBLE wants 8 but is aligned to 4
    // where the limit is 4.
    uint32_t a = natural < static_cast<uint32_t>(max_data_alignment()) ? natural
                                                                       : static_cast<uint32_t>(max_data_alignment());
    if (a > 1 && sec.location % a != 0) {
        // At location 5 with an alignment of 4 the remainder is 1, so the counter moves by 3 to 8.
        advance(sec, a - sec.location % a);
    }
    // The section itself needs at least the same alignment, or an aligned offset would lose its
    // alignment once the section is placed. The value is only ever raised.
    if (sec.real && sec.alignment < a) sec.alignment = a;
}

// The aligned and UA forms share a data kind, since they store the same bytes. Only data_statement
// tells them apart, when it decides on alignment.
int data_kind_of(int code) {
    switch (code) {
    case DIR_SHORT: case DIR_UASHORT: return DATA_HALF;
    case DIR_LONG: case DIR_UALONG: return DATA_WORD;
    case DIR_FLOAT: case DIR_UAFLOAT: return DATA_SINGLE;
    case DIR_DOUBLE: case DIR_UADOUBLE: return DATA_DOUBLE;
    default: return DATA_BYTE;
    }
}

// An integer operand: the parsed (not yet evaluated) list, or an error code. 509 and 530 wait
// for pass 2.
int integer_operand(ExprList &list) {
    int code = parse_expr(list);
    if (code == 96 || code == 100) return 3;
    if (code != 0 && code != 30) return code;
    ExprList work;
    // eval_expr reduces the list in place, so a copy is evaluated. The caller records the
    // original, which pass 2 evaluates again when later symbols are defined.
    memcpy(work, list, sizeof work);
    code = eval_expr(work);
    // Results 9 and 30 may be settled by symbols defined further down, so they count as success
    // here; expression_value handles them in pass 2.
    if (code != 0 && code != 9 && code != 30) return code;
    return 0;
}

int real_operand(int data_kind, uint8_t *bytes) {
    skip_blanks();
    bool negative = false;
    if (cur() == '+' || cur() == '-') {
        negative = cur() == '-';
        ++g_cursor;
    }
    g_scan.real_mode = true;
    int token = scan_token(true);
    g_scan.real_mode = false;
    if (token == TOK_ERROR) return g_scan.message ? g_scan.message : 95;
    if (token != TOK_REAL) return 95;
    // The sign is written over the first character of the scanned text, which must therefore be a
    // sign position: "+1.5" becomes "-1.5".
    if (negative && !g_scan.real_text.empty())
        g_scan.real_text[0] = g_scan.real_text[0] == '-' ? '+' : '-';
    int code = real_from_text(data_kind == DATA_SINGLE ? 4 : 5);
    // Code 96 is let through as a usable result, so the value is still copied and any warning
    // queued.
    if (code != 96 && code != 0) return code;
    if (g_scan.real_warning && g_asm.warnings_on) warn_ring_put(g_scan.real_warning);
    // Eight bytes are copied even for a single-precision value, so the caller's buffer must hold
    // at least that many.
    memcpy(bytes, g_scan.real_value, 8);
    return 0;
}

// Writes the record while parsing: the operands are scanned one at a time, and each good one is
// put out as a tagged item before the location moves past it. The total feeds the label at the
// end. Because the record is already open when an operand fails, the error goes into it as an item
// and not as a separate error record.
int data_statement(int code) {
    asm_section &sec = current_section();
    int dk = data_kind_of(code);
    uint32_t unit = data_unit_size(dk);
    // Flag A turns alignment on, and only for the plain forms. It has to happen before the start
    // is taken, so that the label and the record both name the aligned location.
    if (g_asm.flags[FLAG_A] && (code == DIR_SHORT || code == DIR_LONG || code == DIR_FLOAT || code == DIR_DOUBLE))
        auto_align(sec, dk == DATA_HALF ? 2 : dk == DATA_DOUBLE ? 8 : 4);
    uint32_t start = sec.location;
    // The label names the aligned location before the operands can refer to it.
    set_statement_label(nullptr, 0, start);
    begin_data_record(REC_DATA, dk, sec, start);
    uint32_t total = 0;
    sec.used = true;
    for (;;) {
        skip_blanks();
        uint32_t count = 1;
        // A bracketed count repeats the item after it and applies to that item alone: [3] 5, 6
        // places 5 three times and 6 once. A count of 0 is accepted and places nothing.
        if (cur() == '[') {
            ++g_cursor;
            int c = absolute_expression(count);
            if (c == 30) c = 216;
            if (c != 0) return end_list_with_error(c, total, start);
            // A count with the top bit set is taken as negative and refused.
            if (static_cast<int32_t>(count) < 0) return end_list_with_error(109, total, start);
            skip_blanks();
            if (cur() != ']') return end_list_with_error(128, total, start);
            ++g_cursor;
            skip_blanks();
        }
        uint32_t size;
        int c = 0;
        if (dk == DATA_SINGLE || dk == DATA_DOUBLE) {
            uint8_t bytes[10];
            c = real_operand(dk, bytes);
            if (c == 0) {
                put_rec_byte(TAG_REAL);
                put_rec_word(count);
                put_value_bytes(dk, bytes);
            }
            size = unit * count;
        } else if (code == DIR_BYTE && cur() == '"') {
            int token = scan_token(true);
            if (token != TOK_STRING) c = g_scan.message ? g_scan.message : 110;
            // Characters are stored without a terminator: [2] "ab" gives two repetitions of 2
            // bytes, 4 in all. The size is worked out even after a scan error, but the test below
            // returns before it is used.
            size = static_cast<uint32_t>(g_scan.string_buf.size()) * count;
            if (c == 0) {
                put_rec_byte(TAG_BYTES);
                put_rec_word(count);
                put_rec_word(g_scan.string_buf.size());
                for (char ch : g_scan.string_buf) put_rec_byte(static_cast<uint8_t>(ch));
            }
        } else {
            ExprList list;
            c = integer_operand(list);
            if (c == 0) put_expression_tag(count, list);
            size = unit * count;
        }
        if (c != 0) return end_list_with_error(c, total, start);
        // Moving the counter per item keeps it equal to start plus total, so a stop at a later
        // item leaves exactly the earlier ones placed.
        advance(sec, size);
        total += size;
        if (!next_list_item()) break;
    }
    return end_list(total, start);
}

int vbyte_statement() {
    asm_section &sec = current_section();
    uint32_t start = sec.location;
    uint32_t size = 0;
    int c = absolute_expression(size);
    if (c == 30) c = 216;
    // The first operand is the size in bytes, from 1 to 4.
    if (c == 0 && (size < 1 || size > 4)) c = 37;
    if (c == 0) {
        skip_blanks();
        if (cur() != ',') c = 41;
        else ++g_cursor;
    }
    // Data kinds 0 to 3 are the integers of 1 to 4 bytes, so a size of 3 becomes kind 2. After an
    // error the size is meaningless and the byte kind only fills the record's field.
    int dk = c == 0 ? static_cast<int>(size) - 1 : DATA_BYTE;
    begin_data_record(REC_DATA, dk, sec, start);
    sec.used = true;
    if (c != 0) return end_with_error(c);
    ExprList list;
    c = integer_operand(list);
    if (c != 0) return end_with_error(c);
    put_expression_tag(1, list);
    advance(sec, size);
    set_statement_label(nullptr, size, start);
    end_record(true);
    return 1;
}

int string_statement() {
    asm_section &sec = current_section();
    uint32_t start = sec.location;
    begin_data_record(REC_DATA, DATA_BYTE, sec, start);
    sec.used = true;
    uint32_t total = 0;
    for (;;) {
        skip_blanks();
        if (cur() != '"') return end_list_with_error(110, total, start);
        if (scan_token(true) != TOK_STRING)
            return end_list_with_error(g_scan.message ? g_scan.message : 110, total, start);
        // One byte is added for the terminating zero, so "ab" takes 3 bytes. Strings in .BYTE get
        // no such zero.
        uint32_t n = static_cast<uint32_t>(g_scan.string_buf.size()) + 1;
        put_rec_byte(TAG_BYTES);
        put_rec_word(1);
        put_rec_word(n);
        for (char ch : g_scan.string_buf) put_rec_byte(static_cast<uint8_t>(ch));
        put_rec_byte(0);
        advance(sec, n);
        total += n;
        if (!next_list_item()) break;
    }
    return end_list(total, start);
}

void plain_record() {
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(2);
}

// An absolute operand of .SPACE and .ALIGN: undefined is 716, relocatable 540.
int absolute_operand(uint32_t &value) {
    int c = absolute_expression(value);
    if (c == 30) return 216;
    return c;
}

// Writes the warning as a record of its own, since .SPACE, .ALIGN and .ORG call this before they
// open theirs. end_record uses the ring instead because its record is already open.
void check_trailing_warning() {
    skip_blanks();
    if (!at_statement_end()) put_warning_record(134);
}

int space_statement() {
    asm_section &sec = current_section();
    uint32_t n = 0;
    int c = absolute_operand(n);
    // A size with the top bit set is taken as negative and gives 109.
    if (c == 0 && static_cast<int32_t>(n) < 0) c = 109;
    if (c != 0) {
        put_error_record(c, g_scan.msg_arg.c_str());
        return 1;
    }
    check_trailing_warning();
    sec.used = true;
    if (n == 0) {
        plain_record();
        return 1;
    }
    set_statement_label(nullptr, n, sec.location);
    // area_fill records the location as it stands and does not move it, so the label and the fill
    // must both come before the advance.
    area_fill(n, true);
    advance(sec, n);
    return 1;
}

int align_statement() {
    asm_section &sec = current_section();
    uint32_t n = 0;
    int c = absolute_operand(n);
    // An operand of 0 means no alignment and is treated as 1, which also keeps the division below
    // from dividing by zero.
    if (c == 0 && n == 0) n = 1;
    // A power of two has no bit in common with the number below it: 16 & 15 is 0, while 12 & 11 is
    // 8 and gives 115.
    if (c == 0 && (n > 0x80000000u || (n & (n - 1)) != 0)) c = 115;
    if (c != 0) {
        put_error_record(c, g_scan.msg_arg.c_str());
        return 1;
    }
    check_trailing_warning();
    sec.used = true;
    uint64_t location = sec.location;
    // Rounds up to the next multiple in 64 bits, so a location near the top of the 32-bit range
    // does not wrap. From 0x1002 with n = 8 the target is 0x1008 and the pad 6.
    uint64_t target = (location + n - 1) / n * n;
    uint32_t pad = static_cast<uint32_t>(target - location);
    // The section's alignment is raised even when no padding turns out to be needed, because the
    // location is a multiple of n only relative to the section's start.
    if (sec.real && sec.alignment < n) sec.alignment = n;
    if (pad == 0) {
        plain_record();
        return 1;
    }
    // Outside sections with SECT_X the pad is all zeros; inside them area_fill may use fill words.
    area_fill(pad, !(sec.attributes & SECT_X));
    advance(sec, pad);
    return 1;
}

int org_statement() {
    asm_section &sec = current_section();
    ExprList list;
    int c = parse_expr(list);
    if (c == 0) c = eval_expr(list);
    if (c == 30) c = 216;
    if (c == 0) {
        // The operand must reduce to one term that is either absolute or relative to this very
        // section. A value with the top bit set, or one behind the current location, is refused
        // with 202, so the counter only moves forward.
        bool one = item_count(list) == 1;
        bool here = one && (list[1].kind == 0 || list[1].kind == sec.number);
        if (!here || static_cast<int32_t>(list[1].value) < 0 || list[1].value < sec.location) c = 202;
    }
    if (c != 0) {
        put_error_record(c, g_scan.msg_arg.c_str());
        return 1;
    }
    check_trailing_warning();
    uint32_t old = sec.location;
    warn_ring_flush();
    put_rec_half(REC_ORG);
    put_statement_header(2);
    put_rec_half(static_cast<uint16_t>(sec.number));
    put_rec_word(list[1].value);
    // The old location is recorded as well, so that pass 2 can work out the size of the gap
    // without knowing what stood before it.
    put_rec_word(old);
    sec.location = list[1].value;
    raise_highest(sec);
    sec.used = true;
    return 1;
}

// Pass 2 --------------------------------------------------------------------------------

struct DataOut {
    asm_section *sec = nullptr;
    bool contents = false;  // the section stores bytes
    bool writing = false;   // and an object is being written
    // Off for fill records, whose bytes go to the object but not into the listing.
    bool list_bytes = false;
    uint32_t location = 0;
    // Points at the byte vector of data_pass2's caller; it is not owned here.
    std::vector<uint8_t> *listed = nullptr;
    char flag = ' ';  // 'E' for a value that refers to a symbol, 'R' for one relative to a section

    void emit(const uint8_t *bytes, uint32_t n) {
        if (writing) {
            // obj_section_data is given no location, so the section's own counter is brought up to
            // date before the bytes are handed over.
            sec->location = location;
            obj_section_data(bytes, n, sec->number, true);
        }
        if (contents && list_bytes && listed->size() < LISTED_BYTES) {
            size_t room = LISTED_BYTES - listed->size();
            // The last piece is cut to the room left, so the listing ends at exactly LISTED_BYTES
            // however long the pieces are.
            listed->insert(listed->end(), bytes, bytes + (n < room ? n : room));
        }
        // The location moves whether or not anything was written or listed, which keeps it in step
        // with pass 1.
        location += n;
    }
    // Nothing is written and the listing has all the bytes it keeps.
    bool idle() const { return !writing && !(contents && list_bytes && listed->size() < LISTED_BYTES); }
    // The same value `count` times; zeros go out in large pieces, and when nothing is written
    // or listed any more only the location moves.
    void repeat(const uint8_t *value, uint32_t unit, uint32_t count) {
        bool zero = true;
        for (uint32_t i = 0; i < unit; ++i) zero &= value[i] == 0;
        while (count) {
            bool listing = contents && list_bytes && listed->size() < LISTED_BYTES;
            // The state is tested on each round because the listing may fill up halfway. The rest
            // of the count can then be passed over in one step.
            if (idle()) {
                location += unit * count;
                return;
            }
            // Zeros go one value at a time while the listing still takes bytes, then in blocks.
            // For [10000] 0 in a .BYTE being listed and written, 8200 go singly and the last 1800
            // as one piece; a fill of 10000 goes as 4096, 4096 and 1808.
            if (zero && writing && !listing) {
                static const uint8_t zeros[4096] = {};
                // The product is taken in 64 bits, so a large count of a wide unit does not wrap.
                uint64_t total = static_cast<uint64_t>(unit) * count;
                while (total) {
                    uint32_t n = total > sizeof zeros ? sizeof zeros : static_cast<uint32_t>(total);
                    emit(zeros, n);
                    total -= n;
                }
                return;
            }
            emit(value, unit);
            --count;
        }
    }
};

void set_error(int code, const std::string &arg = std::string()) {
    // The first error of a statement is kept and later ones are dropped.
    if (g_stmt_msgs.code != 0) return;
    g_stmt_msgs.code = code;
    g_stmt_msgs.args.clear();
    // Code 30 gets its argument even when the text is empty, so its message has the symbol name's
    // place filled.
    if (!arg.empty() || code == 30) g_stmt_msgs.args.push_back(arg);
}

void store_value(uint8_t *out, uint32_t value, uint32_t unit) {
    for (uint32_t i = 0; i < unit; ++i) {
        // The value 0x1234 in two bytes is stored as 34 12 in little-endian order and as 12 34 in
        // big-endian order.
        uint32_t shift = 8 * (g_asm.little_endian ? i : unit - 1 - i);
        out[i] = static_cast<uint8_t>(value >> shift);
    }
}

bool fits(uint32_t v, uint32_t unit) {
    // Every 32-bit value fits four bytes, and returning here avoids a shift by 32, which is
    // undefined for this type.
    if (unit >= 4) return true;
    uint32_t bits = 8 * unit;
    uint32_t max = (1u << bits) - 1;
    uint32_t sign_from = ~((1u << (bits - 1)) - 1);
    // A value fits if it does so as an unsigned or as a sign-extended number. For one byte max is
    // 0xFF and sign_from 0xFFFFFF80, so 255 and -128 pass while 256 and -129 do not.
    return v <= max || (v & sign_from) == sign_from;
}

// A term names its section in one of two ways: a kind from 1 to MAX_SECTIONS is the section number
// itself, and a section base carries the number in its value. Other terms yield 0 and count as
// loadable.
bool nonloadable_term(const expr_item &it) {
    int number = 0;
    if (it.kind >= 1 && it.kind <= MAX_SECTIONS) number = it.kind;
    else if (it.kind == ITEM_SECTION_BASE) number = static_cast<int>(it.value);
    asm_section *s = number ? section_by_number(number) : nullptr;
    return s && s->type == SECTION_TYPE_NONLOADABLE;
}

// One value of an expression item: the field's bytes, with a relocation when needed.
void expression_value(const expr_item *saved, int dk, DataOut &out) {
    uint32_t unit = data_unit_size(dk);
    ExprList list;
    // The saved list must survive, because data_pass2 calls this once per repetition and eval_expr
    // changes its argument.
    memcpy(list, saved, sizeof list);
    // Clearing the argument keeps text left by an earlier expression out of a message raised here.
    g_scan.msg_arg.clear();
    int code = eval_expr(list);
    uint32_t value = 0;
    // Codes 9 and 30 are not final at this point: the branches below look at the terms and can
    // name the undefined symbol.
    if (code != 0 && code != 9 && code != 30) {
        set_error(code, g_scan.msg_arg);
    } else if (item_count(list) == 1 && list[1].kind == 0) {
        value = list[1].value;
        // A value that is too wide draws only a warning; store_value then keeps its low bytes.
        if (!fits(value, unit)) queue_warning(101);
    } else if (item_count(list) == 1 && (list[1].kind == SYM_REGISTER || list[1].kind == 248 ||
                                          list[1].kind == ITEM_REAL)) {
        // A register or a real constant has no integer value that could be stored.
        set_error(3);
    } else if (out.contents) {
        // Terms left over after evaluation may still be undefined. The loop runs to its end, so
        // with several undefined symbols the last one that carries a reference is named.
        bool undefined = false;
        for (int i = 1; i <= item_count(list); ++i)
            if (list[i].kind == ITEM_UNDEFINED ||
                ((list[i].kind == ITEM_SYMBOL || list[i].kind == ITEM_NEGATED) && list[i].ref &&
                 !(reinterpret_cast<const asm_symbol *>(list[i].ref)->flags & SF_DEFINED))) {
                undefined = true;
                if (list[i].ref) g_scan.msg_arg = reinterpret_cast<const asm_symbol *>(list[i].ref)->name;
            }
        bool nonloadable = false;
        for (int i = 1; i <= item_count(list); ++i) nonloadable |= nonloadable_term(list[i]);
        if (undefined) {
            // Undefined symbols are reported before the section and width checks, as a relocation
            // makes sense only for terms that are known.
            set_error(30, g_scan.msg_arg);
        } else if (nonloadable && out.sec->type != SECTION_TYPE_NONLOADABLE) {
            // A term in a nonloadable section may be used only by data that lies in a nonloadable
            // section itself.
            set_error(262);
        } else if (dk != DATA_HALF && dk != DATA_WORD) {
            // Relocations exist here for two-byte and four-byte integers only; the one-byte and
            // three-byte kinds need an absolute value.
            set_error(40);
        } else {
            bool symbol = false;
            for (int i = 1; i <= item_count(list); ++i)
                symbol |= list[i].kind == ITEM_SYMBOL || list[i].kind == ITEM_NEGATED;
            // One flag covers the whole statement and E outranks R, so a later section-relative
            // value does not replace an E.
            if (out.flag != 'E') out.flag = symbol ? 'E' : 'R';
            RelocField field;
            field.kind = dk == DATA_HALF ? FIELD_HALF16 : FIELD_WORD32;
            uint32_t field_value = 0;
            // Picks the relocation for the field at the current output location and returns
            // through field_value what the field itself must hold.
            int c = choose_reloc(list, out.location, field, field_value);
            if (c != 0) set_error(c, g_scan.msg_arg);
            value = field_value;
        }
    }
    uint8_t bytes[4];
    store_value(bytes, value, unit);
    // The field is emitted after an error too, as zero or whatever value was reached, so that the
    // following items keep the locations pass 1 gave them.
    out.emit(bytes, unit);
}

}  // namespace

uint32_t data_unit_size(int data_kind) {
    // Entries 0 to 3 are the integers of 1 to 4 bytes, an order vbyte_statement depends on when it
    // turns a size into a kind. The last two are the 4-byte and 8-byte reals.
    static const uint32_t sizes[6] = {1, 2, 3, 4, 4, 8};
    return data_kind >= 0 && data_kind < 6 ? sizes[data_kind] : 1;
}

int max_data_alignment() {
    // If the installed processor data gives no limit, 4 is used.
    return dvs_install.max_data_align > 0 ? dvs_install.max_data_align : 4;
}

bool is_data_directive(int code) {
    switch (code) {
    case DIR_ORG: case DIR_SPACE: case DIR_ALIGN: case DIR_BYTE: case DIR_DOUBLE: case DIR_FLOAT:
    case DIR_SHORT: case DIR_LONG: case DIR_STRING: case DIR_VBYTE: case DIR_UADOUBLE:
    case DIR_UAFLOAT: case DIR_UALONG: case DIR_UASHORT:
        return true;
    default:
        return false;
    }
}

// The default takes the value directives, so this expects a code that is_data_directive has
// accepted; another code would be handled as byte data.
int data_directive(int code) {
    switch (code) {
    case DIR_ORG: return org_statement();
    case DIR_SPACE: return space_statement();
    case DIR_ALIGN: return align_statement();
    case DIR_VBYTE: return vbyte_statement();
    case DIR_STRING: return string_statement();
    default: return data_statement(code);
    }
}

// Writes the record for n bytes at the current location and leaves the counter alone; the caller
// advances it afterwards.
void area_fill(uint32_t n, bool zeros_only) {
    asm_section &sec = current_section();
    // Where no bytes are stored only the location is recorded. The size is not needed, because
    // later data records carry their own start.
    if (!stores_bytes(sec)) {
        warn_ring_flush();
        put_rec_half(REC_RESERVE);
        put_statement_header(2);
        put_rec_half(static_cast<uint16_t>(sec.number));
        put_rec_word(sec.location);
        return;
    }
    // In a SECT_X section the odd bytes come first as zeros, so that the words end at the target:
    // a pad of 10 is 2 zero bytes and then 2 words. With an alignment of 4 or more the words thus
    // fall on 4-byte boundaries.
    uint32_t z = (zeros_only || !(sec.attributes & SECT_X)) ? n : n % 4;
    begin_data_record(REC_FILL_DATA, DATA_BYTE, sec, sec.location);
    ExprList item;
    if (z > 0) {
        item[1] = expr_item{0, 1, 0, 0};
        item[2] = expr_item{EXPR_END, 0, 0, 0};
        put_expression_tag(z, item);
    }
    if (n - z > 0) {
        // The record was opened with the byte kind, so pass 2 must be told to switch before the
        // fill words, whose count below is in words and not bytes.
        put_rec_byte(TAG_KIND);
        put_rec_byte(DATA_WORD);
        item[1] = expr_item{0, 0, FILL_WORD, 0};
        item[2] = expr_item{EXPR_END, 0, 0, 0};
        put_expression_tag((n - z) / 4, item);
    }
    end_record(false);
}

// Reads back what pass 1 wrote, strictly in the same order. An origin or reserve record only moves
// the location, while a data record has its items turned into object bytes and listing bytes until
// an end or error tag. Kinds of other handlers return false with nothing consumed.
bool data_pass2(int kind, std::string &text, std::vector<uint8_t> &bytes, ListedStatement &listed) {
    switch (kind) {
    case REC_ORG: {
        int section = get_rec_half();
        uint32_t to = static_cast<uint32_t>(get_rec_word());
        uint32_t from = static_cast<uint32_t>(get_rec_word());
        set_current_section(section, to);
        // The object output is told of the gap itself, since no data record covers it.
        if (to >= from) obj_skip(section, to - from, false);
        else obj_skip(section, from - to, true);
        listed.show_location = true;
        listed.location = to;
        return true;
    }
    case REC_RESERVE: {
        int section = get_rec_half();
        uint32_t location = static_cast<uint32_t>(get_rec_word());
        set_current_section(section, location);
        listed.show_location = true;
        listed.location = location;
        return true;
    }
    case REC_DATA:
    case REC_FILL_DATA:
        break;
    default:
        return false;
    }
    int dk = get_rec_byte();
    int section = get_rec_byte();
    uint32_t start = static_cast<uint32_t>(get_rec_word());
    set_current_section(section, start);
    DataOut out;
    out.sec = section_by_number(section);
    // A section number that is not found gives a null pointer, and then contents stays false so
    // that nothing is written through it.
    out.contents = out.sec && stores_bytes(*out.sec);
    out.writing = out.contents && obj_active();
    out.list_bytes = kind == REC_DATA;
    out.location = start;
    out.listed = &bytes;
    for (bool more = true; more;) {
        int tag = get_rec_byte();
        switch (tag) {
        case TAG_BYTES: {
            uint32_t count = static_cast<uint32_t>(get_rec_word());
            uint32_t length = static_cast<uint32_t>(get_rec_word());
            std::vector<uint8_t> chunk(length);
            for (uint32_t i = 0; i < length; ++i) chunk[i] = get_rec_byte();
            if (length == 1) {
                out.repeat(chunk.data(), 1, count);
            } else {
                for (uint32_t r = 0; r < count; ++r) {
                    // Once neither the object nor the listing takes bytes, the remaining
                    // repetitions are added to the location in one step.
                    if (out.idle()) {
                        out.location += length * (count - r);
                        break;
                    }
                    out.emit(chunk.data(), length);
                }
            }
            break;
        }
        case TAG_EXPR: {
            uint32_t count = static_cast<uint32_t>(get_rec_word());
            get_rec_half();
            ExprList list;
            get_items(list, EXPR_LIST);
            // Only a single absolute item can take the short path; anything else may depend on its
            // location and is evaluated per repetition.
            bool constant = item_count(list) == 1 && list[1].kind == 0;
            uint32_t unit = data_unit_size(dk);
            if (constant) {
                // One value repeated: checked once, written count times.
                uint8_t b[4];
                if (!fits(list[1].value, unit)) queue_warning(101);
                store_value(b, list[1].value, unit);
                out.repeat(b, unit, count);
            } else {
                // Every repetition is its own value; once nothing is written or listed any
                // more, the later ones only move the location.
                for (uint32_t r = 0; r < count; ++r) {
                    // The first repetition is evaluated even when nothing is written, so that its
                    // errors and warnings are still reported.
                    if (r > 0 && out.idle()) {
                        out.location += unit * (count - r);
                        break;
                    }
                    expression_value(list, dk, out);
                }
            }
            break;
        }
        case TAG_REAL: {
            uint32_t count = static_cast<uint32_t>(get_rec_word());
            uint8_t b[16];
            // The bytes are fetched in the byte order in force, so they can be emitted as they
            // are.
            get_value_bytes(dk, b, g_asm.little_endian);
            uint32_t n = static_cast<uint32_t>(value_byte_count(dk));
            out.repeat(b, n, count);
            break;
        }
        case TAG_ERROR: {
            std::vector<std::string> args;
            int code = get_message_record(args);
            // An error already set by an earlier item of the statement is kept, as in set_error.
            if (g_stmt_msgs.code == 0) {
                g_stmt_msgs.code = code;
                g_stmt_msgs.args = args;
            }
            more = false;
            break;
        }
        case TAG_WARNING:
            queue_warning(get_rec_half());
            break;
        case TAG_KIND:
            dk = get_rec_byte();
            // Applies to the items that follow in this record, whose unit size is looked up from
            // the new kind.
            break;
        default:  // TAG_END
            more = false;
            break;
        }
    }
    // Sets the counter to the end of the statement. emit leaves it at the start of the last piece
    // written, or untouched when no object is written.
    if (out.sec) out.sec->location = out.location;
    uint16_t length;
    // The closing header follows both an end tag and an error tag, so it has to be read in either
    // case to leave the stream at the next record.
    get_statement_header(text, length);
    listed.show_location = true;
    // The listing shows where the data starts, not where the counter stands after it.
    listed.location = start;
    listed.flag = out.flag;
    return true;
}
