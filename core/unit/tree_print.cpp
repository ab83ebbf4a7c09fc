// Trace texts of trees: the prefix form ("<TK_ID x>", " <OP_IADD <..> <..>>") and the indented
// dumps with one line per node, its address and its depth. Both print a missing tree as
// "<NULL TREE>" and never fail.
#include <cstdint>

#include "core/unit/expr_tree.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"

// Recurses through the kids in order. The blank before an opening bracket belongs to inner nodes,
// so a leaf kid follows whatever was printed before it with no blank: OP_IADD over two leaves
// gives " <OP_IADD <..><..>>".
void fPrint_Tree(FILE *f, const ND *tree) {
    if (!tree) {
        fputs("<NULL TREE>", f);
        return;
    }
    int32_t n = ND_Kid_Count(tree);
    if (n == 0) {
        fputc('<', f);
        fPrint_Leaf(f, tree);
        fputc('>', f);
        return;
    }
    fprintf(f, " <%s%s ", Op_Name(tree->ND_op), ND_Pic(tree) ? "#PIC" : "");
    for (int32_t i = 0; i < n; i++) fPrint_Tree(f, ND_Kid(tree, i));
    fputc('>', f);
}

void Print_Tree(const ND *tree) { fPrint_Tree(Trace_File, tree); }

void fPrint_Tree_Nl(FILE *f, const ND *tree) {
    fPrint_Tree(f, tree);
    fputc('\n', f);
}

void Print_Tree_Nl(const ND *tree) { fPrint_Tree_Nl(Trace_File, tree); }

namespace {

constexpr int32_t NO_ADDR_DEPTH = 65536;  // depths from here on print no address

// The symbol-leaf line ending when the leaf has no text of its own.
void print_declaration(FILE *f, const ND *leaf) {
    const ST *s = static_cast<const ST *>(leaf->ND_val);
    fputs(" Dec: ", f);
    switch (ST_Class(s)) {
    case CLASS_VAR:
    case CLASS_FUNC:
        fprintf(f, "\"%s\"", s->ST_name ? s->ST_name : "");
        break;
    case CLASS_CONST:
        break;
    case CLASS_LABEL:
        // For a label the ST_name slot points at a 32-bit number, not at text, so it must not be
        // printed as a string.
        fprintf(f, "L%1d", s->ST_name ? int(*reinterpret_cast<const int32_t *>(s->ST_name)) : 0);
        break;
    default:
        fputs(ST_Class_Name(ST_Class(s)), f);
    }
}

// Returns the number of lines written, which callers add up. The skip flag goes down with the
// recursion, so wrappers vanish at every level and a kid takes the depth its wrapper would have
// had.
int32_t dump(FILE *f, const ND *n, int32_t depth, int32_t margin, bool skip) {
    // Conversion wrappers are passed over to what they convert.
    while (skip && n) {
        // The kid count is tested before stepping, so a wrapper without its operand is printed as
        // it stands instead of being read past its kids.
        int32_t kids = ND_Kid_Count(n);
        if (n->ND_op == TO_TAS && kids >= 2) n = ND_Kid(n, 1);
        else if ((n->ND_op == TO_TAS_INT || n->ND_op == TO_TAS_LOG) && kids >= 1) n = ND_Kid(n, 0);
        else break;
    }
    fprintf(f, "%*s", int(margin), "");
    // One depth argument carries both the indent and the choice to show addresses. A root at 1
    // pads one blank; a root at 65536 pads 65536 - 65535 = 1 as well, so both dumps indent alike.
    // Only the low 32 bits of an address are shown.
    if (depth < 65535) fprintf(f, "%6x:%*s", unsigned(reinterpret_cast<uintptr_t>(n)), int(depth), "");
    else fprintf(f, "      :%*s", int(depth - 65535), "");
    if (!n) {
        fputs("<NULL TREE>\n", f);
        return 1;
    }
    fprintf(f, "%s ", Op_Name(n->ND_op));
    int32_t kids = ND_Kid_Count(n);
    if (kids > 0) {
        fputc('\n', f);
        int32_t lines = 1;
        for (int32_t i = 0; i < kids; i++) lines += dump(f, ND_Kid(n, i), depth + 2, margin, skip);
        return lines;
    }
    // The order matters: the leaf's own text is tried first, and ND_val is read as a symbol only
    // for operators from TK_ID to TK_LABEL, since other leaves keep something else there.
    if (!fPrint_Leaf_Text(f, n) && n->ND_op >= TK_ID && n->ND_op <= TK_LABEL && n->ND_val) print_declaration(f, n);
    fputc('\n', f);
    return 1;
}

int32_t labelled_dump(FILE *f, const ND *tree, const char *label, int32_t depth, int32_t margin, bool skip) {
    int32_t lines = 0;
    if (label) {
        fprintf(f, "F_XPRINT: %s\n", label);
        lines = 1;
    }
    return lines + dump(f, tree, depth, margin, skip);
}

}  // namespace

int32_t XPRINT(const ND *tree, const char *label) {
    fprintf(stdout, "XPRINT: %s\n", label ? label : "");
    return 1 + dump(stdout, tree, 1, 0, false);
}

int32_t F_XPRINT(FILE *f, const ND *tree, const char *label, int32_t margin) {
    return labelled_dump(f, tree, label, 1, margin, true);
}

int32_t F_XPRINT_No_Addr(FILE *f, const ND *tree, const char *label, int32_t margin) {
    return labelled_dump(f, tree, label, NO_ADDR_DEPTH, margin, true);
}

// Unlike the overload with a margin, this one keeps the conversion wrappers in the dump.
int32_t F_XPRINT(FILE *f, const ND *tree, const char *label) { return labelled_dump(f, tree, label, 1, 0, false); }

// Returns the outcome of the flush, 0 or -1, and not a line count as the XPRINT functions do.
int32_t show_tree(const ND *tree) {
    if (!tree) {
        fputs("show_tree(NULL)\n", stdout);
    } else {
        fputs("XPRINT: show_tree\n", stdout);
        dump(stdout, tree, 1, 0, false);
    }
    return fflush(stdout) == 0 ? 0 : -1;
}
