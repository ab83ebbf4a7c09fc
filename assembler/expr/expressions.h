// Expressions: the token scanner, the infix-to-postfix parser, the in-place evaluator of
// postfix item lists, character and string constants, integers in four radixes and real
// constants. Every routine returns 0 or a message code (the message number less 500); what
// cannot be folded to one absolute number stays a short postfix list for the relocations.
#pragma once

#include "assembler/frame/record_streams.h"

#include <cstdint>
#include <string>

struct asm_symbol;

// Item kinds besides 0 (absolute) and 1..200 (a location in that section); EXPR_END is 250.
enum : uint8_t {
    ITEM_UNDEFINED = 245,
    ITEM_NEGATED = 246,  // addend minus the symbol's address
    ITEM_SECTION_BASE = 247,
    ITEM_REAL = 253,
    ITEM_SYMBOL = 254,   // the symbol's address plus value
    ITEM_OPERATOR = 255,
};

// An item list: index 0 unused, at most 49 items and the end item.
constexpr int EXPR_MAX_ITEMS = 49;
constexpr int EXPR_LIST = EXPR_MAX_ITEMS + 2;
using ExprList = expr_item[EXPR_LIST];

// Operator codes.
enum {
    OP_ADD = 1, OP_PLUS = 2, OP_SUB = 3, OP_NEG = 4, OP_NOT = 5, OP_AND = 6, OP_OR = 7, OP_XOR = 8,
    OP_MUL = 9, OP_DIV = 10, OP_SHR = 11, OP_SHL = 12, OP_EQ = 13, OP_NE = 14, OP_GE = 15,
    OP_GT = 16, OP_LE = 17, OP_LT = 18, OP_REM = 30, OP_MARK = 31, OP_LNOT = 34, OP_LAND = 35,
    OP_LOR = 36, OP_SIZEOF = 37, OP_STARTOF = 38, OP_HA = 41, OP_HI = 42, OP_LO = 43, OP_SDA = 44,
    OP_SDAOFF = 45, OP_SDAADDR = 46, OP_SDA2ADDR = 47, OP_SDABASE = 48, OP_SDA2BASE = 49,
    OP_SECTOFF = 50, OP_SECTHA = 51, OP_SECTHI = 52, OP_SECTLO = 53, OP_SECTOF = 54,
    OP_STARTHA = 55, OP_STARTHI = 56, OP_STARTLO = 57, OP_SIZEHA = 58, OP_SIZEHI = 59,
    OP_SIZELO = 60,
};

// Token classes of the scanner; the numbered ones are those classify_name answers.
enum {
    TOK_LPAREN = 1, TOK_RPAREN = 2, TOK_NUMBER = 3, TOK_RELOC = 4, TOK_END = 5, TOK_UNDEFINED = 6,
    TOK_STRING = 7, TOK_SYMREF = 8, TOK_OPERATOR = 9, TOK_REGISTER = 10, TOK_LBRACKET = 11,
    TOK_RBRACKET = 12, TOK_UNKNOWN_LOCAL = 13, TOK_ERROR = 14, TOK_REAL = 16,
};

// The scanner state shared by every caller.
struct ExprScanner {
    int op = 0;            // operator code of an operator token
    uint32_t value = 0;
    uint8_t kind = 0;      // item kind of an operand token
    asm_symbol *ref = nullptr;
    int message = 0;       // pending message code
    std::string offending;  // argument of messages 525 and 594
    std::string name;       // the last name scanned
    std::string msg_arg;    // the name or text of a message's argument
    std::string string_buf;
    size_t string_length = 0;
    std::string real_text;  // sign, then the constant's characters
    uint8_t real_value[10] = {};
    int real_warning = 0;
    bool start_mode = false, size_mode = false, sect_mode = false;
    bool stopped_at_paren = false, closed_by_paren = false;
    bool real_mode = false;  // a floating-point data directive is reading values
    bool path_text = false;  // .FILE and .INCLUDE are reading a file name
    bool overflow = false;   // warning 601 given for this number
};
extern ExprScanner g_scan;

int scan_token(bool operand_expected);
int scan_quoted(char delimiter);
int read_escape(char &out);
void accumulate_digit(uint32_t &value, int step, int digit);
int classify_name(const std::string &name);

// Parses from the cursor into `list`; `first_token` is a token already scanned, or -1.
int parse_expr(expr_item *list, int first_token = -1);
int eval_expr(expr_item *list);
// Parses and evaluates; 0 with an absolute result in `value`, else a message code (40 for a
// relocatable result).
int absolute_expression(uint32_t &value);
int item_count(const expr_item *list);  // items before the end item

// Real constants: format 4 single, 6 extended, anything else double; bytes most significant
// first in g_scan.real_value. Returns 96 on success or 94 with the offending character.
int real_from_text(int format);
int real_from_text(const std::string &text, int format, uint8_t *out, int &warning);

void expressions_reset();
