// The pass-1 side of instruction statements: operands are parsed (registers become absolute
// items carrying their register code), the form is chosen by the number of operand records and
// the instruction record keeps the parsed lists for pass 2 to evaluate again.
#include "assembler/encode/instructions.h"

#include "assembler/frame/asm_state.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/statement_syntax.h"
#include "dvs/model.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

insn_operand records[INSN_MAX_OPERANDS];

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

bool operand_end(char c) { return c == ',' || c == '\n' || c == '\r' || c == '#' || c == '\0'; }

// A plain decimal number of up to nine digits, or "0x" and up to eight hexadecimal digits, with
// or without a "-" right before it, that ends the operand: the list the expression parser
// would build for it (the number, then the negation), without the scanner's general path.
// Anything else (other radixes, local labels, real numbers, other operators) is left to the
// parser. Returns whether it was one.
bool read_plain_number(insn_operand &op, bool inside_paren) {
    size_t p = g_cursor, n = g_line.size();
    uint32_t value = 0;
    bool negated = p < n && g_line[p] == '-';
    if (negated) ++p;
    size_t start = p;
    if (p + 2 < n && g_line[p] == '0' && (g_line[p + 1] == 'x' || g_line[p + 1] == 'X')) {
        size_t first = p + 2;
        for (p = first; p < n && p - first < 9; ++p) {
            char c = g_line[p];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) break;
            value = value << 4 | static_cast<uint32_t>(d);
        }
        if (p == first || p - first > 8) return false;
    } else {
        while (p < n && p - start < 10 && g_line[p] >= '0' && g_line[p] <= '9')
            value = value * 10u + static_cast<uint32_t>(g_line[p++] - '0');
        size_t digits = p - start;
        if (digits == 0 || digits > 9) return false;
    }
    while (p < n && is_blank(static_cast<unsigned char>(g_line[p]))) ++p;
    char c = p < n ? g_line[p] : '\0';
    bool ends = c == '\0' || c == '\n' || c == '#' || c == ',' || c == ':';
    // Blanks after the digits end a token; "(" and ")" must follow the digits at once or after
    // blanks as the parser takes them: "(" starts the register part outside parentheses only,
    // ")" closes it inside them only.
    bool paren = (c == '(' && !inside_paren) || (c == ')' && inside_paren);
    if (!ends && !paren) return false;
    g_scan.message = 0;
    g_scan.overflow = false;
    g_scan.kind = 0;
    g_scan.ref = nullptr;
    g_scan.value = value;
    op.items[1] = expr_item{0, static_cast<uint8_t>(value <= 0xffffu), value, 0};
    op.items[2] = expr_item{EXPR_END, 0, 0, 0};
    if (negated) {
        g_scan.op = OP_SUB;
        op.items[2] = expr_item{ITEM_OPERATOR, 0, OP_NEG, 0};
        op.items[3] = expr_item{EXPR_END, 0, 0, 0};
        value = 0u - value;
    }
    op.kind = OPK_EXPR;
    op.message = 0;
    op.value = static_cast<int32_t>(value);
    if (c == '(') g_scan.stopped_at_paren = true;
    if (c == ')') g_scan.closed_by_paren = true, ++p;
    g_cursor = p;
    return true;
}

// One operand text up to the separator, "(" or ")": a lone register token, or an expression.
int read_one(insn_operand &op, bool inside_paren) {
    skip_blanks();
    g_scan.stopped_at_paren = inside_paren;
    g_scan.closed_by_paren = false;
    if (read_plain_number(op, inside_paren)) return 0;
    size_t start = g_cursor;
    int token = scan_token(true);
    if (token == TOK_REGISTER) {
        uint32_t reg = g_scan.value;
        // A blank ends the operand outside parentheses; the scanner then sees what follows.
        if (inside_paren) skip_blanks();
        char c = cur();
        if (c == ' ' || c == '\t') c = '\n';
        if (inside_paren && c != ')' && operand_end(c)) return 8;  // "8(r3" without its ")"
        if (inside_paren ? c != ')' : !(operand_end(c) || c == '(')) {
            g_cursor = start;
            return 66;  // a register inside a larger expression
        }
        if (inside_paren) {
            ++g_cursor;
            g_scan.closed_by_paren = true;
        }
        op.items[1] = expr_item{0, 0, reg, 0};
        op.items[2] = expr_item{EXPR_END, 0, 0, 0};
        op.kind = OPK_EXPR;
        set_register_operand(op, reg);
        if (!inside_paren && c == '(') g_scan.stopped_at_paren = true;
        return 0;
    }
    if (token == TOK_ERROR) return g_scan.message ? g_scan.message : 25;
    int code = parse_expr(op.items, token);
    if (code == 3) return 66;  // a register token inside an expression
    if (code != 0 && code != 9 && code != 30) return code;
    if (code == 0 && op.items[1].kind == 0 && op.items[2].kind == EXPR_END) {
        // One absolute item: evaluation would leave it as it is.
        op.kind = OPK_EXPR;
        op.message = 0;
        op.value = static_cast<int32_t>(op.items[1].value);
        return 0;
    }
    ExprList work;
    // The list up to and with its end item is all that evaluation reads.
    std::memcpy(work, op.items, sizeof(expr_item) * std::min(item_count(op.items) + 2, EXPR_LIST));
    int eval = eval_expr(work);
    if (eval != 0 && eval != 9 && eval != 30) return eval;
    op.kind = code == 30 || eval == 30 ? OPK_UNDEFINED : OPK_EXPR;
    op.message = static_cast<uint16_t>(eval);
    if (item_count(work) == 1 && work[1].kind == 0) op.value = static_cast<int32_t>(work[1].value);
    return 0;
}

}  // namespace

void clear_operand(insn_operand &op) {
    op.kind = OPK_UNDEFINED;
    op.message = 0;
    op.value = 0;
    op.items[0] = op.items[1] = op.items[2] = expr_item{};
}

namespace {

// The open run of instructions encoded in pass 1: its count slot, whether its words carry
// warnings, where its next instruction would stand, the stream positions after its last word
// and the processor-flags bits that the runs written so far hand to pass 2.
struct EncodedRun {
    uint16_t *count = nullptr;
    bool warned = false;
    int section = 0;
    uint32_t next = 0;
    RecMark after;
    uint32_t flag_bits = 0;
    size_t resets = 0;
};
EncodedRun run;

// Appends the word to the open run when it continues it (same section, next location, nothing
// written since, no new processor-flags bits, and a run that carries warnings when the word has
// some); else starts a run. In a run that carries warnings every word has its warning count
// (a byte) and codes (16 bits each) before it.
void put_encoded(int section, uint32_t location, uint32_t word, uint32_t flag_bits, const int *warnings,
                 int warning_count) {
    if (!g_asm.warnings_on) warning_count = 0;  // as the warning records would be left out
    RecMark now = rec_mark();
    if (run.resets != now.resets) run = EncodedRun{nullptr, false, 0, 0, RecMark(), 0, now.resets};
    flag_bits &= ~run.flag_bits;
    if (run.count && now == run.after && section == run.section && location == run.next && flag_bits == 0 &&
        (run.warned || warning_count == 0) && *run.count < 0xFFFFu) {
        ++*run.count;
    } else {
        run.warned = warning_count != 0;
        put_rec_half(run.warned ? REC_ENCODED_RUN_WARNED : REC_ENCODED_RUN);
        run.count = put_rec_half_slot(1);
        put_rec_half(static_cast<uint16_t>(section));
        put_rec_word(location);
        put_rec_word(flag_bits);
        run.section = section;
        run.flag_bits |= flag_bits;
    }
    if (run.warned) {
        put_rec_byte(static_cast<uint8_t>(warning_count));
        for (int i = 0; i < warning_count; ++i) put_rec_half(static_cast<uint16_t>(warnings[i]));
    }
    put_rec_word(word);
    run.next = location + 4;
    run.after = rec_mark();
}

int bad_instruction(asm_section &sec, uint32_t location, int code) {
    warn_ring_flush();
    put_rec_half(REC_BAD_INSTRUCTION);
    put_statement_header(1);
    put_rec_half(static_cast<uint16_t>(sec.number));
    put_rec_word(location);
    put_message_record(code, code == 30 ? g_scan.msg_arg.c_str() : nullptr);
    return 4;
}

}  // namespace

void set_register_operand(insn_operand &op, uint32_t token_value) {
    static const struct { int type; uint8_t kind; } kinds[] = {
        {DVS_GREG, OPK_GREG}, {DVS_FREG, OPK_FREG}, {DVS_SREG, OPK_SREG}, {DVS_SPR, OPK_SPR},
        {DVS_VREG, OPK_VREG}, {DVS_DCR, OPK_DCR}, {DVS_PMR, OPK_PMR}, {DVS_CRREG, OPK_CRREG},
    };
    int type = static_cast<int>(token_value >> 24);
    op.value = static_cast<int32_t>(token_value & 0xFFFFFFu);
    for (const auto &k : kinds)
        if (k.type == type) op.kind = k.kind;
}

int read_operand(insn_operand &op, insn_operand *next, bool &paren) {
    paren = false;
    int code = read_one(op, false);
    if (code != 0) return code;
    if (!g_scan.stopped_at_paren) return 0;
    skip_blanks();
    if (cur() != '(') return 8;
    ++g_cursor;
    paren = true;
    if (next == nullptr) return 87;
    clear_operand(*next);
    code = read_one(*next, true);
    if (code != 0) return code;
    if (!g_scan.closed_by_paren) return 8;
    return 0;
}

int scan_operands(dvs_mnemonic *mnemonic) {
    asm_section &sec = current_section();
    uint32_t location = sec.location;
    uint32_t flags = 0;
    // "+" or "-" right after the mnemonic: the branch-prediction hint.
    char c = cur();
    if ((c == '+' || c == '-') && g_cursor > 0 &&
        std::isalnum(static_cast<unsigned char>(g_line[g_cursor - 1]))) {
        flags |= c == '+' ? INSN_TAKEN : INSN_NOT_TAKEN;
        ++g_cursor;
        char after = cur();
        if (after != ' ' && after != '\t' && after != '\n' && after != '\r')
            return bad_instruction(sec, location, 5);
    }
    int count = 0, fields = 0;
    skip_blanks();
    if (!at_statement_end()) {
        for (;;) {
            if (fields == 5 || count >= INSN_MAX_OPERANDS) return bad_instruction(sec, location, 87);
            clear_operand(records[count]);
            bool paren = false;
            insn_operand *next = count + 1 < INSN_MAX_OPERANDS ? &records[count + 1] : nullptr;
            int code = read_operand(records[count], next, paren);
            if (code != 0) return bad_instruction(sec, location, code);
            if (paren) {
                if (fields != 1) return bad_instruction(sec, location, 177);
                flags |= INSN_PAREN;
                count += 2;
            } else {
                count += 1;
            }
            ++fields;
            skip_blanks();
            if (cur() != ',') break;
            ++g_cursor;
        }
        skip_blanks();
        if (!at_statement_end()) warn_ring_put(134);
    }
    dvs_instruction *form = mnemonic ? mnemonic->forms : nullptr;
    while (form && form->operand_count != count) form = form->next;
    if (!form) return bad_instruction(sec, location, 265);
    form->flags |= DVS_INS_TESTED;
    warn_ring_flush();
    // Without a listing line, an instruction of registers and numbers is encoded here when
    // pass 2 could only give the same word: its record is then the word alone.
    // The warnings the encoder gives travel with the word; pass 2 queues them for it.
    uint32_t word = 0, flag_bits = 0;
    int warnings[INSN_MAX_WARNINGS], warning_count = 0;
    if (!listing_would_show() &&
        encode_in_pass1(form, sec.number, location, count, flags, records, word, flag_bits, warnings, warning_count)) {
        put_encoded(sec.number, location, word, flag_bits, warnings, warning_count);
        return 4;
    }
    put_rec_half(REC_INSTRUCTION);
    put_statement_header(2);
    put_rec_half(static_cast<uint16_t>(sec.number));
    put_rec_word(location);
    put_rec_byte(static_cast<uint8_t>(count));
    // The statement flags are three bits of the second byte; every instruction is 4 bytes long.
    static_assert(((INSN_PAREN | INSN_TAKEN | INSN_NOT_TAKEN) & ~0xFF00u) == 0, "flags fit one byte");
    put_rec_byte(static_cast<uint8_t>(flags >> 8));
    put_form_record(form);
    for (int i = 0; i < count; ++i) put_operand_record(records[i]);
    return 4;
}

// The form is recorded as its distance from the first form any record named: the forms lie
// together in the heap, so the distance takes one 32-bit record word where the pointer takes
// three. The base never changes once set, so pass 2 adds back what pass 1 took away.
static uintptr_t form_base = 0;

void put_form_record(const dvs_instruction *form) {
    uintptr_t p = reinterpret_cast<uintptr_t>(form);
    if (form_base == 0) form_base = p;
    put_rec_word(p - form_base);
}

dvs_instruction *get_form_record() { return reinterpret_cast<dvs_instruction *>(form_base + get_rec_word()); }

// Most operands are one absolute item (a number or a register): their record is one byte of
// kind and marks, the item's value (one byte when it is below 256) and the operand's value only
// where it differs. Any other operand carries its whole item list.
constexpr uint8_t OPERAND_KIND_BITS = 0x0F, OPERAND_SHORT_VALUE = 0x10, OPERAND_OWN_VALUE = 0x20,
                  OPERAND_ONE_ITEM = 0x40, OPERAND_FLAG = 0x80;
static_assert(OPK_VREG <= OPERAND_KIND_BITS, "operand kinds fit the low bits");

void put_operand_record(const insn_operand &op) {
    const expr_item &it = op.items[1];
    uint32_t value = static_cast<uint32_t>(op.value);
    if (it.kind != 0 || op.items[2].kind != EXPR_END || it.ref != 0 || it.flag > 1 || op.kind > OPERAND_KIND_BITS) {
        put_rec_byte(op.kind);
        put_items(op.items);
        put_rec_word(value);
        return;
    }
    bool own = value != it.value, short_value = it.value < 256;
    put_rec_byte(static_cast<uint8_t>(op.kind | OPERAND_ONE_ITEM | (own ? OPERAND_OWN_VALUE : 0) |
                                      (short_value ? OPERAND_SHORT_VALUE : 0) | (it.flag ? OPERAND_FLAG : 0)));
    if (short_value) put_rec_byte(static_cast<uint8_t>(it.value));
    else put_rec_word(it.value);
    if (own) put_rec_word(value);
}

void get_operand_record(insn_operand &op) {
    uint8_t marks = get_rec_byte();
    if (!(marks & OPERAND_ONE_ITEM)) {
        op.kind = marks;
        get_items(op.items, EXPR_LIST);
        op.value = static_cast<int32_t>(get_rec_word());
        return;
    }
    op.kind = marks & OPERAND_KIND_BITS;
    uint32_t value = marks & OPERAND_SHORT_VALUE ? get_rec_byte() : static_cast<uint32_t>(get_rec_word());
    op.items[1] = expr_item{0, static_cast<uint8_t>(marks & OPERAND_FLAG ? 1 : 0), value, 0};
    op.items[2] = expr_item{EXPR_END, 0, 0, 0};
    op.value = static_cast<int32_t>(marks & OPERAND_OWN_VALUE ? get_rec_word() : value);
}

int instruction_statement(dvs_mnemonic *mnemonic) {
    asm_section &sec = current_section();
    dwarf_instruction_row(sec.number, sec.location);
    int size = scan_operands(mnemonic);
    sec.location += static_cast<uint32_t>(size);
    raise_highest(sec);
    sec.used = true;
    g_asm.instruction_seen = true;
    return 1;
}
