// Tree nodes that outlive a unit, and the leaf texts of the prefix printer: the type dump
// prints array bounds with them. The per-unit node pool, the builders and the tree printers are
// declared in core/unit/expr_tree.h.
#include "core/unit/tree_node.h"

#include <cstring>

#include "core/unit/bb.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"

ND *Copy_Node_Perm(const ND *node) {
    ND *n = static_cast<ND *>(perm_alloc(sizeof(ND)));
    *n = *node;
    return n;
}

ND *Make_Bound_Leaf(ST *symbol) {
    ND leaf{};
    leaf.ND_op = TK_INT_CONST;
    leaf.ND_val = symbol;
    return Copy_Node_Perm(&leaf);
}

namespace {

// A backslash doubled, bytes 32..126 as themselves, any other byte as a backslash and its
// signed value.
void print_escaped(FILE *f, const char *text, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') fputs("\\\\", f);
        else if (c >= 32 && c <= 126) fputc(c, f);
        else fprintf(f, "\\%03d", int(int8_t(c)));
    }
}

// The constant of a constant symbol, when it holds a whole one.
bool symbol_tcon(const ST *s, TCON *c) {
    if (!s || !s->ST_name || ST_Class(s) != CLASS_CONST || s->STC_csz != int32_t(sizeof(TCON))) return false;
    memcpy(c, s->ST_name, sizeof(TCON));
    return c->type >= BETYPE_I1 && c->type <= BETYPE_R16;
}

}  // namespace

namespace {
// Nesting of TN dumps: a TN whose defining tree names the TN again is printed short inside.
int32_t tn_dump_depth = 0;
}  // namespace

int32_t fPrint_Leaf_Text(FILE *f, const ND *leaf) {
    int32_t op = leaf->ND_op;
    const ST *s = static_cast<const ST *>(leaf->ND_val);
    TCON c;
    if (op == TK_SID || op == TK_PRAGMA) {
        const char *text = static_cast<const char *>(leaf->ND_val);
        if (text) print_escaped(f, text, int32_t(strlen(text)));
    } else if (op >= TK_SINT_CONST && op <= TK_SLOG_CONST) {
        const TCON *t = static_cast<const TCON *>(leaf->ND_val);
        if (t && t->type >= BETYPE_I1 && t->type <= BETYPE_R16) fprintf(f, " %s", Targ_Print(nullptr, *t));
        else fprintf(f, " %s", Op_Name(op));
    } else if (op == TK_SLABEL) {
        const int32_t *cell = static_cast<const int32_t *>(leaf->ND_val);
        fprintf(f, " L%1d", cell ? int(*cell) : 0);
    } else if (op == TK_ID) {
        fputc(' ', f);
        if (!s) {
            fputs("<NULL>", f);
            return 1;
        }
        if (s->ST_scope > 1) fprintf(f, " %1d:", int(s->ST_scope));
        if (ST_Class(s) == CLASS_CONST) {
            // A constant's name is its value bytes, exactly STC_csz of them.
            fputc('"', f);
            if (s->ST_name) print_escaped(f, s->ST_name, s->STC_csz);
            fputc('"', f);
        } else if (s->ST_name && ST_Class(s) != CLASS_LABEL) {
            print_escaped(f, s->ST_name, int32_t(strlen(s->ST_name)));
        }
        if (ND_Pic(leaf)) fputs("#PIC", f);
    } else if (op >= TK_INT_CONST && op <= TK_QUAD_CONST && op != TK_CHAR_LIT && op != TK_UINT_CONST &&
               symbol_tcon(s, &c)) {
        fprintf(f, " %s", Targ_Print(nullptr, c));
    } else if (op == TK_LABEL) {
        int32_t number = s && s->ST_name ? *reinterpret_cast<const int32_t *>(s->ST_name) : 0;
        fprintf(f, " L%1d", int(number));
    } else if (op == TO_FLD && leaf->ND_val) {
        const FLD *fld = static_cast<const FLD *>(leaf->ND_val);
        fprintf(f, " %s @ %1d", FLD_Kind(fld) == FLD_BASE || !fld->FLD_name ? "" : fld->FLD_name, int(fld->FLD_ofst));
        if (FLD_Kind(fld) == FLD_BITFIELD)
            fprintf(f, ":%d:%d:%d", int(FLD_Bitpos(fld)), int(FLD_Width(fld)), int((fld->FLD_kind >> 24) & 0xF));
    } else if (op == TO_TY && leaf->ND_val) {
        fprintf(f, " TY%1d", int(TY_Number(static_cast<const TY *>(leaf->ND_val))));
    } else if (op == TO_INSCH) {
        Print_INSCH(f, static_cast<const INSCH *>(leaf->ND_val));
    } else if (op == TO_TN) {
        const TN *tn = static_cast<const TN *>(leaf->ND_val);
        if (tn_dump_depth > 0) {
            fPrint_TN(f, tn);
        } else {
            tn_dump_depth++;
            Dump_TN(f, tn);
            tn_dump_depth--;
        }
    } else if (op >= TK_ID && op <= TK_LABEL && s) {
        return 0;  // a symbol leaf without a text of its own (character literals, arguments)
    } else {
        fprintf(f, " %s", Op_Name(op));
    }
    return 1;
}

void fPrint_Leaf(FILE *f, const ND *leaf) {
    if (!fPrint_Leaf_Text(f, leaf)) fprintf(f, " %s", Op_Name(leaf->ND_op));
}
