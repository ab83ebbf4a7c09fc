// Source-like texts of trees. The source form writes a statement as C-like text in comment lines
// "#Tree: " no wider than a width, breaking between pieces; the infix form writes one compact
// line for traces. Both escape names the way the prefix form does.
#include <cstring>
#include <string>

#include "core/unit/expr_tree.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"

namespace {

constexpr const char *TREE_PREFIX = "#Tree: ";
// A continuation line starts with the 7 characters of TREE_PREFIX and 4 blanks, and 11 + 121 =
// 132, the largest width fPrint_Tree_Source accepts. Change these figures together.
constexpr size_t MAX_PIECE = 121;

// The constant a constant leaf's symbol holds, when it holds a whole one.
bool leaf_tcon(const ND *leaf, TCON *c) {
    const ST *s = static_cast<const ST *>(leaf->ND_val);
    // The size must match a whole TCON before the bytes are copied, because the same slot holds a
    // name for variables and a number for labels.
    if (!s || !s->ST_name || ST_Class(s) != CLASS_CONST || s->STC_csz != int32_t(sizeof(TCON))) return false;
    memcpy(c, s->ST_name, sizeof(TCON));
    // By now the caller's constant has been overwritten, so its contents mean nothing when the
    // result is false.
    return c->type >= BETYPE_I1 && c->type <= BETYPE_R16;
}

// A backslash doubled, a byte outside 32..126 as a backslash and its signed value; returns
// whether anything was escaped.
bool escape_name(const char *name, std::string *out) {
    bool escaped = false;
    for (const char *p = name ? name : ""; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            *out += "\\\\";
            escaped = true;
        } else if (c >= 32 && c <= 126) {
            *out += char(c);
        } else {
            char buf[8];
            // The signed value is decimal, padded to three places: byte 10 becomes \010 and byte
            // 200 becomes \-56. The longest case, \-128, takes six bytes with its terminator and
            // fits the buffer.
            snprintf(buf, sizeof buf, "\\%03d", int(int8_t(c)));
            *out += buf;
            escaped = true;
        }
    }
    return escaped;
}

// Builds name, separator and byte offset: a field x at offset 4 gives "x @ 4" in the source form
// and "x@4" in the infix form. A leaf without a field gives an empty text, which source_leaf's
// callers replace with the operator name.
std::string field_text(const ND *leaf, const char *between) {
    const FLD *fld = static_cast<const FLD *>(leaf->ND_val);
    if (!fld) return std::string();
    char buf[64];
    // A base-class field loses its name, so its text starts with the separator.
    std::string text = fld->FLD_name && FLD_Kind(fld) != FLD_BASE ? fld->FLD_name : "";
    snprintf(buf, sizeof buf, "%s%1d", between, int(fld->FLD_ofst));
    text += buf;
    if (FLD_Kind(fld) == FLD_BITFIELD) {
        snprintf(buf, sizeof buf, ":%d:%d:%d", int(FLD_Bitpos(fld)), int(FLD_Width(fld)), int((fld->FLD_kind >> 24) & 0xF));
        text += buf;
    }
    return text;
}

// Reads the number through ST_name, where label symbols keep an integer. A leaf without a symbol,
// or a symbol without that slot, counts as label 0.
int32_t label_number(const ND *leaf) {
    const ST *s = static_cast<const ST *>(leaf->ND_val);
    return s && s->ST_name ? *reinterpret_cast<const int32_t *>(s->ST_name) : 0;
}

// ---- Source form -------------------------------------------------------------------------

struct SourceLine {
    FILE *f;
    // Counts the whole line, prefix included.
    size_t width;
    // The line still being built. It reaches the stream when line_append breaks it, and
    // fPrint_Tree_Source must write the last one.
    std::string text;
};

// Tells line_append which neighbours would run together into one word if no blank were put between
// them.
bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Adds one unbreakable piece to the pending line. The piece is taken by value because it may be
// cut, given a leading blank or stripped of one.
void line_append(SourceLine *line, std::string piece) {
    if (piece.empty()) return;
    if (piece.size() > MAX_PIECE) piece.resize(MAX_PIECE);
    std::string &t = line->text;
    // Two words need a blank between them: "OP_X" followed by "a" gives "OP_X a", while "a"
    // followed by "+" stays "a+". This comes before the width test so that the blank is counted.
    if (!t.empty() && ident_char(t.back()) && ident_char(piece[0]) && piece != ">") piece.insert(0, " ");
    // With width 50 and 48 characters pending, " abc" would make 52, so the pending line is
    // written and "abc" opens a continuation line. The separating blank is dropped there because
    // the indent already separates.
    if (t.size() + piece.size() > line->width) {
        fprintf(line->f, "%s\n", t.c_str());
        t = std::string(TREE_PREFIX) + "    ";
        if (piece[0] == ' ') piece.erase(0, 1);
    }
    t += piece;
}

// Signed, unsigned and floating variants share one symbol, so the text does not show the operand
// types. "-", "*" and "&" each serve a one-operand and a two-operand operator; source_rec tells
// them apart by the kid count. A null result selects the bracketed form.
const char *op_source_text(int32_t op) {
    switch (op) {
    case OP_IMOD: case OP_UMOD:
    case OP_FREMSSS: case OP_FREMSSD: case OP_FREMSDS: case OP_FREMSDD:
    case OP_FREMDSS: case OP_FREMDSD: case OP_FREMDDS: case OP_FREMDDD: case OP_FREMQQQ:
        return "%";
    case OP_ILT: case OP_ULT: case OP_FLTSS: case OP_FLTSD: case OP_FLTDS: case OP_FLTDD:
        return "<";
    case OP_IGT: case OP_UGT: case OP_FGTSS: case OP_FGTSD: case OP_FGTDS: case OP_FGTDD:
        return ">";
    case OP_ILE: case OP_ULE: case OP_FLESS: case OP_FLESD: case OP_FLEDS: case OP_FLEDD:
        return "<=";
    case OP_IGE: case OP_UGE: case OP_FGESS: case OP_FGESD: case OP_FGEDS: case OP_FGEDD:
        return ">=";
    case OP_IEQ: case OP_FEQSS: case OP_FEQSD: case OP_FEQDS: case OP_FEQDD:
        return "==";
    case OP_INE: case OP_FNESS: case OP_FNESD: case OP_FNEDS: case OP_FNEDD:
        return "!=";
    case OP_IADD: case OP_UADD:
    case OP_FADDSSS: case OP_FADDSSD: case OP_FADDSDS: case OP_FADDSDD:
    case OP_FADDDSS: case OP_FADDDSD: case OP_FADDDDS: case OP_FADDDDD:
        return "+";
    case OP_ISUB: case OP_USUB: case OP_INEGATE:
    case OP_FSUBSSS: case OP_FSUBSSD: case OP_FSUBSDS: case OP_FSUBSDD:
    case OP_FSUBDSS: case OP_FSUBDSD: case OP_FSUBDDS: case OP_FSUBDDD:
    case OP_FNEGATESS: case OP_FNEGATESD: case OP_FNEGATEDS: case OP_FNEGATEDD:
        return "-";
    case TO_DEREF: case OP_IMPY: case OP_UMPY:
    case OP_FMPYSSS: case OP_FMPYSSD: case OP_FMPYSDS: case OP_FMPYSDD:
    case OP_FMPYDSS: case OP_FMPYDSD: case OP_FMPYDDS: case OP_FMPYDDD:
        return "*";
    case OP_IDIV: case OP_UDIV:
    case OP_FDIVSSS: case OP_FDIVSSD: case OP_FDIVSDS: case OP_FDIVSDD:
    case OP_FDIVDSS: case OP_FDIVDSD: case OP_FDIVDDS: case OP_FDIVDDD:
        return "/";
    case TO_ADDR: case OP_BAND: return "&";
    case OP_BOR: return "|";
    case OP_BXOR: return "^";
    case TO_CFNOT: case OP_BNOT: return "!";
    case TO_CFAND: return "&&";
    case TO_CFOR: return "||";
    case TO_LET: return "=";
    case TO_MOS: return ".";
    case TO_PAREN: return " ";
    case OP_NOT: return ".not.";
    case OP_LAND: return ".and.";
    case OP_LOR: return ".or.";
    case OP_LSHL: case OP_ASHL: return "<<";
    case OP_LSHR: case OP_ASHR: return ">>";
    default: return nullptr;
    }
}

// The source text of a leaf; empty when the leaf has none.
std::string source_leaf(const ND *leaf) {
    int32_t op = leaf->ND_op;
    TCON c;
    char buf[32];
    switch (op) {
    case TK_ID: {
        const ST *s = static_cast<const ST *>(leaf->ND_val);
        if (!s) return std::string();
        std::string name;
        // Quotes mark a name that was changed by escaping: a\b comes out as 'a\\b', while an
        // ordinary name stays bare.
        if (escape_name(s->ST_name, &name)) return "'" + name + "'";
        return name;
    }
    case TK_INT_CONST: case TK_REAL_CONST: case TK_DOUBLE_CONST:
    case TK_I1_CONST: case TK_I2_CONST: case TK_I8_CONST: case TK_LOG_CONST:
    case TK_L1_CONST: case TK_L2_CONST: case TK_U8_CONST: case TK_QUAD_CONST:
        // A symbol that holds no whole constant gives an empty text, and the caller then prints
        // the operator name.
        return leaf_tcon(leaf, &c) ? std::string(Targ_Print(nullptr, c)) : std::string();
    case TK_LABEL:
        snprintf(buf, sizeof buf, "L%1d", int(label_number(leaf)));
        return buf;
    case TO_FLD:
        return field_text(leaf, " @ ");
    case TO_TY:
        if (!leaf->ND_val) return std::string();
        snprintf(buf, sizeof buf, "TY%1d", int(TY_Number(static_cast<const TY *>(leaf->ND_val))));
        return buf;
    default:
        return std::string();
    }
}

void source_rec(SourceLine *line, const ND *n, bool has_parent) {
    // Parenthesis nodes are dropped, but has_parent is set in their place, so an operator below
    // prints its brackets once: a*(b+c) does not become a*((b+c)). A leaf inside a parenthesis
    // node gets no brackets at all.
    while (n && n->ND_op == TO_PAREN && ND_Kid_Count(n) >= 1) {
        n = ND_Kid(n, 0);
        has_parent = true;
    }
    if (!n) {
        line_append(line, "<NULL TREE>");
        return;
    }
    int32_t op = n->ND_op, kids = ND_Kid_Count(n);
    if (kids == 0) {
        std::string text = source_leaf(n);
        line_append(line, text.empty() ? Op_Name(op) : text);
        return;
    }
    // Kid 0 is the array and the remaining kids are its subscripts, giving a[i,j].
    if (op == TO_ARRAYELT) {
        source_rec(line, ND_Kid(n, 0), true);
        line_append(line, "[");
        for (int32_t i = 1; i < kids; i++) {
            if (i > 1) line_append(line, ",");
            source_rec(line, ND_Kid(n, i), true);
        }
        line_append(line, "]");
        return;
    }
    // Operators above 779 never reach the symbol table and take the bracketed form, so a case
    // added there for a higher code would have no effect unless this limit moves too.
    const char *symbol = op <= 779 ? op_source_text(op) : nullptr;
    // An operator symbol only reads as source between one or two operands.
    if (!symbol || kids > 2) {
        line_append(line, "<");
        line_append(line, Op_Name(op));
        for (int32_t i = 0; i < kids; i++) source_rec(line, ND_Kid(n, i), true);
        line_append(line, ">");
        return;
    }
    // The root operator stands bare and nested ones are bracketed, so the grouping of the tree can
    // be read without knowing operator precedence: a=(b+c).
    if (has_parent) line_append(line, "(");
    if (kids == 1) {
        line_append(line, symbol);
        source_rec(line, ND_Kid(n, 0), true);
    } else {
        source_rec(line, ND_Kid(n, 0), true);
        line_append(line, symbol);
        source_rec(line, ND_Kid(n, 1), true);
    }
    if (has_parent) line_append(line, ")");
}

// ---- Infix form --------------------------------------------------------------------------

const ND *skip_casts(const ND *n) {
    // Unwraps stacked casts until something else is reached. TO_TAS keeps its type in kid 0 and
    // the value in kid 1, while the other two have the value in kid 0. A null tree comes back as
    // null.
    while (n) {
        int32_t kids = ND_Kid_Count(n);
        if (n->ND_op == TO_TAS && kids >= 2) n = ND_Kid(n, 1);
        else if ((n->ND_op == TO_TAS_INT || n->ND_op == TO_TAS_LOG) && kids >= 1) n = ND_Kid(n, 0);
        else break;
    }
    return n;
}

// A shorter list than op_source_text. Operators left out, such as division and the floating
// variants, print as the operator name with their kids in brackets.
const char *infix_symbol(int32_t op) {
    switch (op) {
    case TO_LET: return "=";
    case OP_IADD: return "+";
    case OP_ISUB: return "-";
    case OP_IMPY: return "*";
    case OP_BAND: return "&";
    case OP_BOR: return "|";
    case OP_ILT: return "<";
    case OP_IGT: return ">";
    case OP_ILE: return "<=";
    case OP_IGE: return ">=";
    case OP_IEQ: return "==";
    case OP_INE: return "!=";
    default: return nullptr;
    }
}

// Prints the kids from the given index on as an argument list. Callers pass 1 when kid 0 has
// already been written as the callee or instruction; with no kids left the result is "()".
void infix_kids(FILE *f, const ND *n, int32_t from, int32_t flags) {
    fputc('(', f);
    for (int32_t i = from, k = ND_Kid_Count(n); i < k; i++) {
        if (i > from) fputc(',', f);
        fPrint_Tree_Source_Rec(f, ND_Kid(n, i), flags);
    }
    fputc(')', f);
}

// Returns false with nothing written when the leaf has no text, which lets the caller put the
// operator name there instead.
bool infix_leaf(FILE *f, const ND *n, int32_t flags) {
    int32_t op = n->ND_op;
    TCON c;
    switch (op) {
    case TK_ID: {
        const ST *s = static_cast<const ST *>(n->ND_val);
        std::string name;
        // The result is ignored here: escaped names get no quotes in this form, unlike in
        // source_leaf.
        escape_name(s ? s->ST_name : nullptr, &name);
        fputs(name.c_str(), f);
        return true;
    }
    case TK_INT_CONST: case TK_I1_CONST: case TK_I2_CONST: case TK_LOG_CONST: case TK_L1_CONST:
    case TK_L2_CONST: case TK_UINT_CONST: case TK_REAL_CONST: case TK_DOUBLE_CONST: {
        if (!leaf_tcon(n, &c)) return false;
        bool floating = op == TK_REAL_CONST || op == TK_DOUBLE_CONST;
        // Any nonzero flags value selects the short formats, not just bit 0. A null format leaves
        // the choice to Targ_Print.
        const char *format = flags ? (floating ? "%g" : "%d") : nullptr;
        // A plain integer format only fits constants of up to four bytes.
        if (format && !floating && (c.type == BETYPE_I8 || c.type == BETYPE_U8 || c.type > BETYPE_U8)) format = nullptr;
        // A real-constant leaf may hold a constant of another type, for which "%g" would not fit.
        if (format && floating && !(c.type >= BETYPE_R4 && c.type <= BETYPE_R16)) format = nullptr;
        // The blank is part of the constant's text, so x plus 1 reads "x+ 1".
        fprintf(f, " %s", Targ_Print(format, c));
        return true;
    }
    case TK_I8_CONST: case TK_U8_CONST: case TK_U16_CONST: case TK_I16_CONST: case TK_QUAD_CONST:
        if (!leaf_tcon(n, &c)) return false;
        fprintf(f, " %s", Targ_Print(nullptr, c));
        return true;
    case TK_LABEL:
        fprintf(f, "Label %1d", int(label_number(n)));
        return true;
    case TO_TY:
        if (!n->ND_val) return false;
        fprintf(f, "TY%1d", int(TY_Number(static_cast<const TY *>(n->ND_val))));
        return true;
    case TO_FLD:
        if (!n->ND_val) return false;
        fputs(field_text(n, "@").c_str(), f);
        return true;
    case TO_TN:
        fPrint_TN(f, static_cast<const TN *>(n->ND_val));
        return true;
    default:
        return false;
    }
}

// The machine instruction that kid 0 of OP_MACHINE names: a string, or an operator code held by
// a constant or a literal TN.
const char *machine_name(const ND *kid) {
    TCON c;
    if ((kid->ND_op == TK_SID || kid->ND_op == TK_PRAGMA) && kid->ND_val) return static_cast<const char *>(kid->ND_val);
    // An integer constant in this place is an operator code, so its first word is looked up as a
    // name and not printed as a number.
    if (leaf_tcon(kid, &c) && c.type >= BETYPE_I1 && c.type <= BETYPE_U8) return Op_Name(int32_t(c.w[0]));
    if (kid->ND_op == TO_TN && kid->ND_val) {
        const TN *tn = static_cast<const TN *>(kid->ND_val);
        // Both flags are needed before TN_litvalue is read as an operator code. Anything else
        // falls through to the name of the kid's own operator.
        if ((tn->TN_flags & TN_LIT) && (tn->TN_flags & TN_HAS_VALUE)) return Op_Name(tn->TN_litvalue);
    }
    return Op_Name(kid->ND_op);
}

// A proper field leaf is written directly. Other shapes go back to the general printer with flags
// 0, so below this point casts are shown and constants use their default format whatever the
// caller asked for.
void infix_field(FILE *f, const ND *mos) {
    const ND *fld = ND_Kid(mos, 1);
    if (fld->ND_op == TO_FLD && ND_Kid_Count(fld) == 0 && fld->ND_val) fputs(field_text(fld, "@").c_str(), f);
    else fPrint_Tree_Source_Rec(f, fld, 0);
}

}  // namespace

void fPrint_Tree_Source(FILE *f, const ND *tree, int32_t width) {
    // A width outside 50 to 132 is replaced by 132 and not clamped to the nearer end: 40 gives
    // 132. The line starts out holding the prefix.
    SourceLine line{f, size_t(width >= 50 && width <= 132 ? width : 132), TREE_PREFIX};
    if (!tree) {
        // A missing tree and a lone leaf are handled here because source_rec adds no angle
        // brackets to a leaf; a leaf root prints as "<x>".
        line_append(&line, "<NULL TREE>");
    } else if (ND_Kid_Count(tree) == 0) {
        std::string text = source_leaf(tree);
        line_append(&line, "<");
        line_append(&line, text.empty() ? Op_Name(tree->ND_op) : text);
        line_append(&line, ">");
    } else {
        source_rec(&line, tree, false);
    }
    // Writes the line that line_append still holds; without this the end of every tree would be
    // lost.
    fprintf(f, "%s\n", line.text.c_str());
}

void fPrint_Tree_Source_Rec(FILE *f, const ND *n, int32_t flags) {
    // Bit 0 of flags hides casts. It is applied on entry, so it takes effect at each node the
    // recursion reaches with that bit set.
    if (flags & 1) n = skip_casts(n);
    if (!n) {
        fputs("<NULL>", f);
        return;
    }
    int32_t op = n->ND_op, kids = ND_Kid_Count(n);
    if (kids == 0) {
        if (!infix_leaf(f, n, flags)) fputs(Op_Name(op), f);
        return;
    }
    const char *symbol = infix_symbol(op);
    // Nested operators get no brackets in this form, so "a+b*c" may stand for either grouping; the
    // prefix form shows which. With another kid count the node falls through to the cases below.
    if (symbol && kids == 2) {
        fPrint_Tree_Source_Rec(f, ND_Kid(n, 0), flags);
        fputs(symbol, f);
        fPrint_Tree_Source_Rec(f, ND_Kid(n, 1), flags);
        return;
    }
    const ND *k0 = ND_Kid(n, 0);
    switch (op) {
    case TO_ADDR:
        fputs("&(", f);
        fPrint_Tree_Source_Rec(f, k0, flags);
        fputc(')', f);
        return;
    case TO_DEREF: {
        // Looks through casts only if the recursive call will hide them too, so the choice between
        // "*p" and "*(...)" fits what is then printed.
        const ND *inner = (flags & 1) ? skip_casts(k0) : k0;
        if (kids == 1 && inner && inner->ND_op == TK_ID && ND_Kid_Count(inner) == 0) {
            fputc('*', f);
            fPrint_Tree_Source_Rec(f, k0, flags);
        } else {
            fputs("*(", f);
            fPrint_Tree_Source_Rec(f, k0, flags);
            if (kids > 1) {
                fputc(',', f);
                fPrint_Tree_Source_Rec(f, ND_Kid(n, 1), flags);
            }
            fputc(')', f);
        }
        return;
    }
    case TO_MOS:
        if (kids < 2) break;
        // A field of a one-kid dereference is written p->f by printing the pointer itself and
        // skipping the dereference node. Other bases use a dot.
        if (k0->ND_op == TO_DEREF && ND_Kid_Count(k0) == 1) {
            fPrint_Tree_Source_Rec(f, ND_Kid(k0, 0), flags);
            fputs("->", f);
        } else {
            fPrint_Tree_Source_Rec(f, k0, flags);
            fputc('.', f);
        }
        infix_field(f, n);
        return;
    case TO_VAL:
        fPrint_Tree_Source_Rec(f, k0, flags);
        return;
    case TO_RETURN:
        fputs("return ", f);
        fPrint_Tree_Source_Rec(f, k0, flags);
        return;
    case TO_GOTO:
        fputs("goto ", f);
        fPrint_Tree_Source_Rec(f, k0, flags);
        return;
    case TO_ARRAYELT:
        fPrint_Tree_Source_Rec(f, k0, flags);
        fputc('[', f);
        for (int32_t i = 1; i < kids; i++) {
            if (i > 1) fputc(',', f);
            fPrint_Tree_Source_Rec(f, ND_Kid(n, i), flags);
        }
        fputc(']', f);
        return;
    case TO_CALL:
    case TO_INLINE_CALL: {
        const ND *callee = k0;
        // With casts hidden, one level around the callee is removed as well. A call of &f with x
        // prints as "f(x)", and with flags 0 as "(&(f))(x)".
        if ((flags & 1) && ND_Kid_Count(callee) > 0) callee = ND_Kid(callee, 0);
        bool plain = callee->ND_op == TK_ID && ND_Kid_Count(callee) == 0;
        if (!plain) fputc('(', f);
        fPrint_Tree_Source_Rec(f, callee, flags);
        if (!plain) fputc(')', f);
        infix_kids(f, n, 1, flags);
        return;
    }
    case OP_MACHINE:
    case OP_VMACHINE: {
        fprintf(f, "%sMACH:%s", op == OP_VMACHINE ? "V" : "", machine_name(k0));
        infix_kids(f, n, 1, flags);
        return;
    }
    default:
        break;
    }
    fputs(Op_Name(op), f);
    infix_kids(f, n, 0, flags);
}

// Writes to stdout with no line end; the caller adds its own.
void Print_Tree_Infix(const ND *tree) { fPrint_Tree_Source_Rec(stdout, tree, 0); }
