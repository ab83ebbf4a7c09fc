// The expression scanner: one token at the line cursor. Names are classified through the
// symbol table (registers, sections, labels, equates, undefined names entered on the spot),
// numbers are read in four radixes, character constants and quoted strings through the
// escapes, and operator words act only when a "(" follows them.
#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/listing.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"

#include <cctype>
#include <cstring>

ExprScanner g_scan;

namespace {
constexpr size_t STRING_MAX = 8199;

// Past the end of the line cur and at answer '\0', so lookahead needs no bounds check of its own.
char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\0'; }
char at(size_t p) { return p < g_line.size() ? g_line[p] : '\0'; }
bool at_end_of_text() { return g_cursor >= g_line.size() || g_line[g_cursor] == '\n'; }

// msg_arg changes only when an offending character is given. scan_predefined stores its name there
// first and relies on fail(212) leaving it alone.
int fail(int code, char offending = 0) {
    g_scan.message = code;
    if (offending) g_scan.msg_arg = offending_char_text(static_cast<unsigned char>(offending));
    return TOK_ERROR;
}

struct OperatorWord {
    const char *word;
    int op;
    char mode;  // 'C' section, 'Z' size, 'S' start, 0 none
};
const OperatorWord operator_words[] = {
    {"SDA", OP_SDA, 0},           {"SDAOFF", OP_SDAOFF, 0},     {"SDAADDR", OP_SDAADDR, 0},
    {"SDA2ADDR", OP_SDA2ADDR, 0}, {"SDABASE", OP_SDABASE, 0},   {"SDA2BASE", OP_SDA2BASE, 0},
    {"SECTOFF", OP_SECTOFF, 'C'}, {"SECTHA", OP_SECTHA, 'C'},   {"SECTHI", OP_SECTHI, 'C'},
    {"SECTLO", OP_SECTLO, 'C'},   {"SECTOF", OP_SECTOF, 'C'},   {"SIZEOF", OP_SIZEOF, 'Z'},
    {"SIZEHA", OP_SIZEHA, 'Z'},   {"SIZEHI", OP_SIZEHI, 'Z'},   {"SIZELO", OP_SIZELO, 'Z'},
    {"STARTOF", OP_STARTOF, 'S'}, {"STARTHA", OP_STARTHA, 'S'}, {"STARTHI", OP_STARTHI, 'S'},
    {"STARTLO", OP_STARTLO, 'S'}, {"HA", OP_HA, 0},             {"HI", OP_HI, 0},
    {"LO", OP_LO, 0},
};

const OperatorWord *find_operator_word(const std::string &name) {
    // Every operator word has 2 to 8 letters and starts with S, H or L: most names are out at once.
    char first = name.empty() ? 0 : static_cast<char>(name[0] & ~0x20);
    if (name.size() < 2 || name.size() > 8 || (first != 'S' && first != 'H' && first != 'L')) return nullptr;
    for (const OperatorWord &w : operator_words) {
        size_t i = 0;
        for (; i < name.size() && w.word[i]; ++i) {
            char c = name[i];
            if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != w.word[i]) break;
        }
        // Both strings must end together: "SDA" runs out before the "O" of "SDAOFF" and so does
        // not match that row.
        if (i == name.size() && !w.word[i]) return &w;
    }
    return nullptr;
}

// Sets ref, kind and value together, so that an operand token never carries a field left over from
// the token before it.
int operand_token_of(asm_symbol *s, uint8_t kind, uint32_t value, int tok) {
    g_scan.ref = s;
    g_scan.kind = kind;
    g_scan.value = value;
    return tok;
}

// A name read inside the parentheses of an operator word.
int mode_name(const std::string &name) {
    bool size = g_scan.size_mode, start = g_scan.start_mode, sect = g_scan.sect_mode;
    // The modes are cleared before the name is resolved, so an operator word acts on one name
    // only: in SIZEOF(a)+b the name b is classified normally.
    g_scan.size_mode = g_scan.start_mode = g_scan.sect_mode = false;
    asm_symbol *section = sym_lookup(name.c_str(), is_section_name);
    asm_symbol *s = section ? section : sym_find_or_enter(name.c_str(), in_reference_class);
    if (!s) return fail(1);
    if (size || start) {
        const char *suffix = size ? ".sizeof" : ".startof";
        // The name is cut so that name and suffix together stay within ASM_MAX_NAME.
        std::string full = name.substr(0, ASM_MAX_NAME - strlen(suffix)) + suffix;
        asm_symbol *pseudo = sym_find_or_enter(full.c_str(), accept_any);
        // The pseudo symbol is set up on first use only; a later reference finds one of the two
        // flags and keeps its kind and value.
        if (pseudo && !(pseudo->flags & (SF_SIZEOF | SF_STARTOF))) {
            pseudo->flags |= (size ? SF_SIZEOF : SF_STARTOF) | SF_EXTERNAL;
            pseudo->kind = 0;
            pseudo->value = 0;
        }
        if (section) {
            if (asm_section *sec = section_by_number(static_cast<int>(section->value))) sec->used = true;
            if (pseudo) pseudo->flags |= SF_DEFINED;
            return operand_token_of(section, ITEM_SECTION_BASE, section->value, TOK_RELOC);
        }
        // For a name that is not a section's, the operand is answered as undefined even if the
        // symbol itself has a definition, so parse_expr reports it with 30 or 100.
        g_scan.msg_arg = name;
        return operand_token_of(s, ITEM_UNDEFINED, 0, TOK_UNDEFINED);
    }
    if (sect && !(s->flags & SF_DEFINED)) s->flags |= SF_SECTION_OP;
    return classify_name(name);
}

int scan_number() {
    size_t start = g_cursor;
    int radix = 10;
    char c1 = at(g_cursor + 1);
    if (cur() == '0' && (c1 == 'x' || c1 == 'X')) radix = 16;
    else if (cur() == '0' && (c1 == 'b' || c1 == 'B')) radix = 2;
    else if (cur() == '0' && (c1 == 'o' || c1 == 'O')) radix = 8;
    // Skips the two characters of a radix prefix; `start` still points at the "0" for the error
    // path below.
    size_t p = radix == 10 ? g_cursor : g_cursor + 2;
    size_t digits = p;
    bool fraction = false, exponent = false;
    for (;;) {
        char c = at(p);
        if (radix == 10 && c == '.') {
            if (fraction || exponent) {
                g_cursor = p;
                return fail(94, c);
            }
            fraction = true;
            ++p;
            continue;
        }
        // In a decimal number "e" begins an exponent, and a sign directly after it belongs to the
        // constant: 1e-5 is one token, while 1-5 is three. With the 0x prefix this branch is
        // passed over and "e" is a digit.
        if (radix == 10 && (c == 'e' || c == 'E')) {
            if (exponent) {
                g_cursor = p;
                return fail(94, c);
            }
            exponent = true;
            ++p;
            if (at(p) == '+' || at(p) == '-') ++p;
            continue;
        }
        // Hex letters are collected in every radix, so that a wrong digit is reported instead of
        // splitting the number: 12a is read whole and then fails on "a".
        if (!isxdigit(static_cast<unsigned char>(c))) break;
        ++p;
    }
    std::string token = g_line.substr(digits, p - digits);
    g_cursor = p;
    // In real_mode a plain decimal such as 12 becomes a real constant too; numbers with a radix
    // prefix stay integers.
    bool integer = radix != 10 || (!fraction && !exponent && !g_scan.real_mode);
    if (!integer) {
        for (char c : token)
            if (!isdigit(static_cast<unsigned char>(c)) && !strchr("Ee.+-", c)) return fail(25, c);
        // A constant may not end in an exponent letter or a sign, so 1.5e+ fails on "+".
        if (token.empty() || strchr("Ee+-", token.back())) return fail(25, token.empty() ? '\n' : token.back());
        // The text always gets "+", because a leading minus is scanned as an operator of its own
        // and is not part of the constant.
        g_scan.real_text = "+" + token;
        g_scan.kind = ITEM_REAL;
        g_scan.ref = nullptr;
        g_scan.value = 0;
        return TOK_REAL;
    }
    // For accumulate_digit, 10 means multiply by ten; the other steps are shift counts in bits per
    // digit.
    int step = radix == 10 ? 10 : radix == 2 ? 1 : radix == 8 ? 3 : 4;
    uint32_t value = 0;
    g_scan.overflow = false;
    for (char c : token) {
        int d = digit_value(static_cast<unsigned char>(c));
        if (d < 0 || d >= radix) {
            // A bad digit, such as the 2 in 0b12, puts the cursor back at the start of the number.
            g_cursor = start;
            return fail(25, c);
        }
        accumulate_digit(value, step, d);
    }
    return operand_token_of(nullptr, 0, value, TOK_NUMBER);
}

// "!" followed by an upper-case name: a predefined assembler symbol.
int scan_predefined() {
    std::string name;
    scan_name(name);
    bool is_string;
    uint32_t value;
    std::string text;
    if (!predefined_symbol(name, is_string, value, text)) {
        g_scan.msg_arg = name;
        return fail(212);
    }
    if (is_string) {
        g_scan.string_buf = text;
        g_scan.string_length = text.size();
        return TOK_STRING;
    }
    return operand_token_of(nullptr, 0, value, TOK_NUMBER);
}
}  // namespace

// Adds one digit and keeps the low 32 bits when the number is too large. The old value is worked
// back from the new one, and a difference shows lost bits: for 0x123456789 the last digit turns
// 0x12345678 into 0x23456789, which shifts back to 0x02345678. The overflow flag, cleared by
// scan_number, limits the warning to one per number.
void accumulate_digit(uint32_t &value, int step, int digit) {
    uint32_t old = value;
    uint32_t back;
    if (step == 10) {
        value = value * 10u + static_cast<uint32_t>(digit);
        back = (value - static_cast<uint32_t>(digit)) / 10u;
        // Decimal overflow is decided in 64 bits: 429496729 followed by 6 makes 4294967296, one
        // past the limit. old + 1 serves only to make `back` differ from `old`.
        if (static_cast<uint64_t>(old) * 10u + static_cast<uint64_t>(digit) > 0xffffffffu) back = old + 1;
    } else {
        value = (value << step) | static_cast<uint32_t>(digit);
        back = value >> step;
    }
    if (back != old && !g_scan.overflow) {
        g_scan.overflow = true;
        warn_ring_put(101);
    }
}

// Reads one character, escaped or not, and moves past it; returns 0 or a message code. Callers
// test at_end_of_text first, because the plain path copies and steps without checking.
int read_escape(char &out) {
    char c = cur();
    if (c != '\\') {
        out = c;
        ++g_cursor;
        return 0;
    }
    ++g_cursor;
    c = cur();
    if (at_end_of_text()) {
        g_scan.message = 26;
        return 26;
    }
    // In a file name a backslash before a lower-case letter is kept, and the cursor stays on the
    // letter so that it is read next as an ordinary character. Otherwise the \t in src\type.s
    // would become a tab.
    if (g_scan.path_text && c >= 'a' && c <= 'z') {
        out = '\\';
        return 0;
    }
    ++g_cursor;
    switch (c) {
    case 't': out = '\t'; return 0;
    case 'n': out = '\n'; return 0;
    case 'f': out = '\f'; return 0;
    case 'r': out = '\r'; return 0;
    default: break;
    }
    if (c >= '0' && c <= '7') {
        unsigned v = static_cast<unsigned>(c - '0');
        // Takes at most three octal digits: \101 gives 65. \777 is 511, so it warns and keeps the
        // low byte, 255.
        for (int i = 1; i < 3 && cur() >= '0' && cur() <= '7'; ++i) v = v * 8 + static_cast<unsigned>(cur() - '0'), ++g_cursor;
        if (v > 255) warn_ring_put(101);
        out = static_cast<char>(v & 0xff);
        return 0;
    }
    if (c == 'x') {
        if (!isxdigit(static_cast<unsigned char>(cur()))) {
            g_scan.msg_arg = offending_char_text(static_cast<unsigned char>(cur()));
            g_scan.message = 25;
            return 25;
        }
        // A leading zero allows a third digit, so \x041 and \x41 both give 65 and the value never
        // exceeds 255. Hex digits beyond the limit are skipped with a warning: \x4142 gives 0x41.
        int limit = cur() == '0' ? 3 : 2;
        unsigned v = 0;
        for (int i = 0; i < limit && isxdigit(static_cast<unsigned char>(cur())); ++i)
            v = v * 16 + static_cast<unsigned>(digit_value(static_cast<unsigned char>(cur()))), ++g_cursor;
        if (isxdigit(static_cast<unsigned char>(cur()))) {
            warn_ring_put(101);
            while (isxdigit(static_cast<unsigned char>(cur()))) ++g_cursor;
        }
        out = static_cast<char>(v & 0xff);
        return 0;
    }
    out = c;
    return 0;
}

// Expects the cursor just past the opening delimiter. The delimiter test comes before read_escape,
// so an escaped delimiter is taken as text and does not end the string.
int scan_quoted(char delimiter) {
    g_scan.string_buf.clear();
    for (;;) {
        if (at_end_of_text()) return fail(26);
        if (cur() == delimiter) {
            ++g_cursor;
            break;
        }
        // An overlong string is skipped to its delimiter before failing, so the cursor ends after
        // the string rather than inside it.
        if (g_scan.string_buf.size() >= STRING_MAX) {
            while (!at_end_of_text() && cur() != delimiter) ++g_cursor;
            if (at_end_of_text()) return fail(26);
            ++g_cursor;
            return fail(121);
        }
        char ch;
        if (read_escape(ch) != 0) return TOK_ERROR;
        g_scan.string_buf.push_back(ch);
    }
    g_scan.string_length = g_scan.string_buf.size();
    return TOK_STRING;
}

// The order of the tests decides what a name means: a register name wins over a section, and a
// section over any other symbol. An unknown name is entered by the lookup and answered as
// undefined. Cross references are recorded in pass 1 only, which keeps a second pass from adding
// them again.
int classify_name(const std::string &name) {
    uint32_t reg = register_value(name);
    if (reg != NO_REGISTER) return operand_token_of(nullptr, 0, reg, TOK_REGISTER);
    if (asm_symbol *sec = sym_lookup(name.c_str(), is_section_name)) {
        if (asm_section *s = section_by_number(static_cast<int>(sec->value))) s->used = true;
        if (g_asm.pass == 1) xref_add(sec, false);
        return operand_token_of(sec, ITEM_SECTION_BASE, sec->value, TOK_RELOC);
    }
    asm_symbol *s = sym_find_or_enter(name.c_str(), in_reference_class);
    if (!s) return fail(1);
    if (g_asm.pass == 1) xref_add(s, false);
    if (!(s->flags & SF_DEFINED)) {
        g_scan.msg_arg = name;
        grow_name_width(name.size());
        return operand_token_of(s, ITEM_UNDEFINED, 0, TOK_UNDEFINED);
    }
    // Such symbols count as undefined during pass 1 although SF_DEFINED is set; in other passes
    // they go on to the tests below.
    if (g_asm.pass == 1 && (s->flags & (SF_PROVISIONAL | SF_DEFERRED))) {
        g_scan.msg_arg = name;
        return operand_token_of(s, ITEM_UNDEFINED, 0, TOK_UNDEFINED);
    }
    if ((s->flags & SF_SET) && s->aux) {
        // The alias test must come before aux is read as text, since for an alias aux points to a
        // symbol and not to characters.
        if (s->kind == SYM_ALIAS)
            return operand_token_of(reinterpret_cast<asm_symbol *>(s->aux), ITEM_SYMBOL, 0, TOK_SYMREF);
        const char *text = reinterpret_cast<const char *>(s->aux);
        if (s->flags & SF_REAL) {
            g_scan.real_text = text;
            return operand_token_of(nullptr, ITEM_REAL, 0, TOK_REAL);
        }
        g_scan.string_buf = text;
        g_scan.string_length = g_scan.string_buf.size();
        return TOK_STRING;
    }
    if (s->kind == SYM_REGISTER) return operand_token_of(nullptr, 0, s->value, TOK_REGISTER);
    // Must precede the tests on kind: a global symbol defined here is still answered by reference,
    // with value 0, instead of being folded to its section and offset.
    if (s->flags & (SF_EXTERNAL | SF_GLOBAL)) return operand_token_of(s, ITEM_SYMBOL, 0, TOK_SYMREF);
    if (s->kind == 0 || s->kind == 201) return operand_token_of(s, 0, s->value, TOK_NUMBER);
    if (s->kind <= MAX_SECTIONS) {
        asm_section *sec = section_by_number(s->kind);
        // In a section that is not `real` a label is a plain number; otherwise the section number
        // becomes the item kind and the value its offset.
        if (sec && !sec->real) return operand_token_of(s, 0, s->value, TOK_NUMBER);
        return operand_token_of(s, s->kind, s->value, TOK_RELOC);
    }
    return operand_token_of(reinterpret_cast<asm_symbol *>(s->aux), ITEM_SYMBOL, 0, TOK_SYMREF);
}

// Clears only the pending message. The modes, msg_arg and the parenthesis flags survive from token
// to token, which is how SIZEOF reaches the name behind its "(".
int scan_token(bool operand_expected) {
    skip_blanks();
    g_scan.message = 0;
    char c = cur();
    // The ending character is not consumed, so the caller can see whether a comma, a colon or the
    // end of the line follows.
    if (c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '#' ||
        c == ',' || c == ':')
        return TOK_END;
    unsigned char uc = static_cast<unsigned char>(c);
    if (c == '$') {
        ++g_cursor;
        asm_section &sec = current_section();
        if (!sec.real) return operand_token_of(nullptr, 0, sec.location, TOK_NUMBER);
        return operand_token_of(nullptr, static_cast<uint8_t>(sec.number), sec.location, TOK_RELOC);
    }
    (void)operand_expected;
    if (is_name_start(uc)) {
        std::string name;
        scan_name(name);
        g_scan.name = name;
        // Looks past blanks with a separate index, so HA (x) is recognised while the cursor stays
        // put and the "(" comes as the next token.
        size_t p = g_cursor;
        while (p < g_line.size() && is_blank(static_cast<unsigned char>(g_line[p]))) ++p;
        const OperatorWord *w = find_operator_word(name);
        if (w && at(p) == '(') {
            g_scan.op = w->op;
            if (w->mode == 'C') g_scan.sect_mode = true;
            else if (w->mode == 'Z') g_scan.size_mode = true;
            else if (w->mode == 'S') g_scan.start_mode = true;
            return TOK_OPERATOR;
        }
        // Without a "(" the word is an ordinary name, and a pending mode of its own kind is
        // switched off before the name is resolved.
        if (w && w->mode == 'C') g_scan.sect_mode = false;
        if (w && w->mode == 'Z') g_scan.size_mode = false;
        if (w && w->mode == 'S') g_scan.start_mode = false;
        if (g_scan.size_mode || g_scan.start_mode || g_scan.sect_mode) return mode_name(name);
        return classify_name(name);
    }
    if (isdigit(uc)) {
        // Local labels also start with a digit, so they are tried before numbers. The result is
        // read back from g_scan: message 46 for an unknown label, otherwise the kind picks the
        // token class.
        if (local_label_ref()) {
            if (g_scan.message == 46) return TOK_UNKNOWN_LOCAL;
            return g_scan.kind == ITEM_UNDEFINED ? TOK_UNDEFINED : g_scan.kind ? TOK_RELOC : TOK_NUMBER;
        }
        return scan_number();
    }
    // From here the first character is consumed and n is the one after it; two() steps over n as
    // well, one() leaves it for the next token.
    ++g_cursor;
    char n = cur();
    auto two = [&](int op) {
        ++g_cursor;
        g_scan.op = op;
        return TOK_OPERATOR;
    };
    auto one = [&](int op) {
        g_scan.op = op;
        return TOK_OPERATOR;
    };
    switch (c) {
    case '(': return TOK_LPAREN;
    case ')': return TOK_RPAREN;
    case '+': return one(OP_ADD);
    case '-': return one(OP_SUB);
    case '*': return one(OP_MUL);
    case '/': return one(OP_DIV);
    case '%': return one(OP_REM);
    case '^': return one(OP_XOR);
    case '~': return one(OP_NOT);
    case '&': return n == '&' ? two(OP_LAND) : one(OP_AND);
    case '|': return n == '|' ? two(OP_LOR) : one(OP_OR);
    case '<': return n == '=' ? two(OP_LE) : n == '<' ? two(OP_SHL) : one(OP_LT);
    case '>': return n == '=' ? two(OP_GE) : n == '>' ? two(OP_SHR) : one(OP_GT);
    case '=':
        if (n == '=') return two(OP_EQ);
        return fail(25, '=');
    case '!':
        if (n == '=') return two(OP_NE);
        if (n == '!') return two(OP_LNOT);
        if (n >= 'A' && n <= 'Z') return scan_predefined();
        return fail(25, '!');
    case '"':
        return scan_quoted('"');
    case '\'': {
        if (at_end_of_text()) return fail(122);
        char ch;
        // One character or escape after the quote makes the whole constant, and no closing quote
        // is consumed. Any failure inside the escape is reported as 122, replacing the code that
        // read_escape set.
        if (read_escape(ch) != 0) return fail(122);
        // The character is sign-extended: '\377 is -1 as a signed char and becomes 0xffffffff,
        // while 'A gives 65.
        return operand_token_of(nullptr, 0, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch))), TOK_NUMBER);
    }
    case '[':
        // The message is set along with the token, so parse_expr, which has no case for "[",
        // returns 128.
        g_scan.message = 128;
        return TOK_LBRACKET;
    case ']':
        return TOK_RBRACKET;
    default:
        return fail(25, c);
    }
}

// Replaces the whole state, including modes and parenthesis flags that an expression broken off by
// an error may have left set.
void expressions_reset() { g_scan = ExprScanner(); }
