// The expression parser: a shunting-yard pass from the line cursor into a postfix item list.
// Prefix operators are pushed at once, binary ones first pop what binds at least as tightly;
// "(" after an operand at depth 0 ends the expression so that d(rA) operands can follow, and
// the operator words of sections are rewritten so that equal meanings give equal lists.
#include "assembler/expr/expressions.h"

#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"

#include <vector>

namespace {
enum OpClass { PREFIX, BINARY, BOTH };

struct OpInfo {
    int code;
    const char *spelling;
    OpClass cls;
    int precedence;
};
// A higher number binds tighter. "&", "|" and "^" stand above "+", so 1+2&3 groups as 1+(2&3);
// "&&" and "||" share one level and group from the left; "!!" stands below the comparisons, so
// !!a==b negates the whole comparison. OP_PLUS and OP_NEG have rows of their own because
// precedence() looks them up once they are on the stack.
const OpInfo op_table[] = {
    {OP_ADD, "+", BOTH, 15},        {OP_PLUS, "+", PREFIX, 19},     {OP_SUB, "-", BOTH, 15},
    {OP_NEG, "-", PREFIX, 19},      {OP_NOT, "~", PREFIX, 19},      {OP_AND, "&", BINARY, 16},
    {OP_OR, "|", BINARY, 16},       {OP_XOR, "^", BINARY, 16},      {OP_MUL, "*", BINARY, 17},
    {OP_DIV, "/", BINARY, 17},      {OP_SHR, ">>", BINARY, 17},     {OP_SHL, "<<", BINARY, 17},
    {OP_EQ, "==", BINARY, 9},       {OP_NE, "!=", BINARY, 9},       {OP_GE, ">=", BINARY, 9},
    {OP_GT, ">", BINARY, 9},        {OP_LE, "<=", BINARY, 9},       {OP_LT, "<", BINARY, 9},
    {OP_REM, "%", BINARY, 17},      {OP_LNOT, "!!", PREFIX, 4},     {OP_LAND, "&&", BINARY, 2},
    {OP_LOR, "||", BINARY, 2},      {OP_SIZEOF, "SIZEOF", PREFIX, 19},
    {OP_STARTOF, "STARTOF", PREFIX, 19}, {OP_HA, "HA", PREFIX, 19}, {OP_HI, "HI", PREFIX, 19},
    {OP_LO, "LO", PREFIX, 19},      {OP_SDA, "SDA", PREFIX, 19},    {OP_SDAOFF, "SDAOFF", PREFIX, 19},
    {OP_SDAADDR, "SDAADDR", PREFIX, 19}, {OP_SDA2ADDR, "SDA2ADDR", PREFIX, 19},
    {OP_SDABASE, "SDABASE", PREFIX, 19}, {OP_SDA2BASE, "SDA2BASE", PREFIX, 19},
    {OP_SECTOFF, "SECTOFF", PREFIX, 19}, {OP_SECTHA, "SECTHA", PREFIX, 19},
    {OP_SECTHI, "SECTHI", PREFIX, 19}, {OP_SECTLO, "SECTLO", PREFIX, 19},
    {OP_SECTOF, "SECTOF", PREFIX, 19}, {OP_STARTHA, "STARTHA", PREFIX, 19},
    {OP_STARTHI, "STARTHI", PREFIX, 19}, {OP_STARTLO, "STARTLO", PREFIX, 19},
    {OP_SIZEHA, "SIZEHA", PREFIX, 19}, {OP_SIZEHI, "SIZEHI", PREFIX, 19},
    {OP_SIZELO, "SIZELO", PREFIX, 19},
};

// Answers nullptr for OP_MARK and for the 0 at the bottom of the stack, which have no row.
// parse_expr relies on a row for each operator the scanner returns, so a new operator code must be
// added here too.
const OpInfo *info(int op) {
    for (const OpInfo &i : op_table)
        if (i.code == op) return &i;
    return nullptr;
}

int precedence(int op) {
    const OpInfo *i = info(op);
    return i ? i->precedence : 0;  // the marker and the stack's bottom bind nothing
}

// The operator stack: its first entries in place and a vector only for deeper nesting, so
// that an ordinary operand is parsed without a heap allocation.
struct OpStack {
    static constexpr size_t IN_PLACE = 32;
    int in_place[IN_PLACE];
    std::vector<int> deeper;  // the entries past the first IN_PLACE
    size_t n = 0;

    int &operator[](size_t i) { return i < IN_PLACE ? in_place[i] : deeper[i - IN_PLACE]; }
    int &back() { return (*this)[n - 1]; }
    size_t size() const { return n; }
    // While n is above IN_PLACE, deeper holds exactly n - IN_PLACE entries: the 33rd push is the
    // first to reach the vector, and the pop that takes n from 33 to 32 empties it again.
    void push_back(int v) {
        if (n < IN_PLACE) in_place[n] = v;
        else deeper.push_back(v);
        ++n;
    }
    void pop_back() {
        if (n > IN_PLACE) deeper.pop_back();
        --n;
    }
};

struct Parser {
    expr_item *list;
    int count = 0;  // items written
    OpStack stack;
    // The 0 at the bottom is not popped: the loops in parse_expr stop at it or at a marker above
    // it, so back() has an entry to read.
    Parser() { stack.push_back(0); }
    int code = 0;

    // Items go from list[1] on. The limit is tested before the write, so the last item lands at
    // index 49 and index 50 stays free for the end item. On a full list the message code waits in
    // `code` for parse_expr to return it.
    bool append(uint8_t kind, uint32_t value, uintptr_t ref, uint8_t flag = 0) {
        if (count >= EXPR_MAX_ITEMS) {
            code = 140;
            return false;
        }
        expr_item &it = list[++count];
        it.kind = kind;
        it.flag = flag;
        it.value = value;
        it.ref = ref;
        return true;
    }

    bool append_op(int op) { return append(ITEM_OPERATOR, static_cast<uint32_t>(op), 0); }

    // Pops the top operator into the list, with the rewriting of the section operator words.
    bool pop() {
        int op = stack.back();
        stack.pop_back();
        size_t n = stack.size();
        // For HA(SECTOF(x)) the stack holds 0, HA and the marker once SECTOF is off, and x is
        // already in the list, so writing SECTHA gives the same items as SECTHA(x). One marker
        // must remain for the ")" that closes HA.
        if (op == OP_SECTOF && n >= 2 && stack[n - 1] == OP_MARK &&
            (stack[n - 2] == OP_HA || stack[n - 2] == OP_HI || stack[n - 2] == OP_LO)) {
            int outer = stack[n - 2];
            stack.pop_back();
            stack.back() = OP_MARK;  // the HA, HI or LO entry becomes the marker
            return append_op(outer == OP_HA ? OP_SECTHA : outer == OP_HI ? OP_SECTHI : OP_SECTLO);
        }
        // These words become two operators in postfix order: STARTHA(x) gives x STARTOF HA, just
        // as HA(STARTOF(x)) does. They use up two places of the item limit.
        switch (op) {
        case OP_STARTHA: return append_op(OP_STARTOF) && append_op(OP_HA);
        case OP_STARTHI: return append_op(OP_STARTOF) && append_op(OP_HI);
        case OP_STARTLO: return append_op(OP_STARTOF) && append_op(OP_LO);
        case OP_SIZEHA: return append_op(OP_SIZEOF) && append_op(OP_HA);
        case OP_SIZEHI: return append_op(OP_SIZEOF) && append_op(OP_HI);
        case OP_SIZELO: return append_op(OP_SIZEOF) && append_op(OP_LO);
        default: return append_op(op);
        }
    }
};
}  // namespace

int item_count(const expr_item *list) {
    int n = 0;
    while (n < EXPR_LIST - 1 && list[n + 1].kind != EXPR_END) ++n;
    return n;
}

int parse_expr(expr_item *list, int first_token) {
    Parser p;
    p.list = list;
    bool expect_operand = true;
    bool undefined = false, real = false;
    int depth = 0;
    std::string undefined_name;
    for (int token = first_token >= 0 ? first_token : scan_token(true);;
         token = scan_token(expect_operand)) {
        switch (token) {
        case TOK_NUMBER:
        case TOK_RELOC:
        case TOK_UNDEFINED:
        case TOK_SYMREF:
        case TOK_REAL: {
            if (!expect_operand) return 2;
            uint8_t kind = g_scan.kind;
            uint8_t flag = 0;
            uint32_t value = g_scan.value;
            // Set for a number that fits in 16 unsigned bits: 0xffff sets it, 0x10000 does not.
            if (token == TOK_NUMBER) flag = value <= 0xffffu;
            if (token == TOK_UNDEFINED) {
                kind = ITEM_UNDEFINED;
                undefined = true;
                // Later tokens can overwrite g_scan.msg_arg, so the name is kept here and put back
                // at the end; of several undefined names the last is reported.
                undefined_name = g_scan.msg_arg;
            }
            if (token == TOK_SYMREF) kind = ITEM_SYMBOL, value = 0;
            if (token == TOK_REAL) kind = ITEM_REAL, real = true;
            if (!p.append(kind, value, reinterpret_cast<uintptr_t>(g_scan.ref), flag)) return p.code;
            expect_operand = false;
            break;
        }
        case TOK_OPERATOR: {
            int op = g_scan.op;
            const OpInfo *i = info(op);
            if (expect_operand) {
                if (i->cls == BINARY) return 5;
                if (i->cls == BOTH) op = op == OP_ADD ? OP_PLUS : OP_NEG;
                p.stack.push_back(op);
            } else {
                if (i->cls == PREFIX) return 5;
                // Popping on equal precedence groups from the left: 8-3-2 gives 8 3 - 2 -. In
                // 1+2*3 the "*" finds the weaker "+" and leaves it, giving 1 2 3 * +. A marker
                // ends the loop, so operators outside an open "(" stay where they are.
                while (p.stack.back() != OP_MARK && p.stack.back() != 0 &&
                       precedence(p.stack.back()) >= i->precedence)
                    if (!p.pop()) return p.code;
                p.stack.push_back(op);
                expect_operand = true;
            }
            break;
        }
        case TOK_LPAREN:
            if (expect_operand) {
                p.stack.push_back(OP_MARK);
                ++depth;
                break;
            }
            if (depth > 0) return 2;
            --g_cursor;  // "(" stays for the register part of d(rA)
            g_scan.stopped_at_paren = true;
            token = TOK_END;
            goto finish;
        case TOK_RPAREN:
            if (expect_operand) return 4;
            if (depth == 0) {
                // An unmatched ")" is accepted only when stopped_at_paren is set, as after the "("
                // of 8(r3); closed_by_paren tells the caller that it has been consumed.
                if (!g_scan.stopped_at_paren) return 8;
                g_scan.closed_by_paren = true;
                goto finish;
            }
            while (p.stack.back() != OP_MARK)
                if (!p.pop()) return p.code;
            p.stack.pop_back();
            --depth;
            break;
        case TOK_END:
        case TOK_RBRACKET:
            if (token == TOK_RBRACKET) --g_cursor;
            goto finish;
        case TOK_STRING:
            return 27;
        case TOK_REGISTER:
            return 3;
        case TOK_UNKNOWN_LOCAL:
            return expect_operand ? 46 : 2;
        default:
            // Reached for "[" and for scanner failures, which leave their code in g_scan.message.
            return g_scan.message ? g_scan.message : 25;
        }
        continue;
    finish:
        if (depth > 0) return 8;
        while (p.stack.back() != 0) {
            if (p.stack.back() == OP_MARK) {
                p.stack.pop_back();
                continue;
            }
            if (!p.pop()) return p.code;
        }
        if (p.count == 0) return 1;
        // Codes 30, 96 and 100 come with a complete, terminated list. The returns above this line
        // write no end item, so after them the list must not be walked.
        list[p.count + 1] = expr_item{EXPR_END, 0, 0, 0};
        if (undefined) g_scan.msg_arg = undefined_name;
        if (undefined && real) return 100;
        if (undefined) return 30;
        if (real) return 96;
        return 0;
    }
}
