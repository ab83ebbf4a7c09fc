// Relocatable shapes at the end of an evaluated item list. After evaluation what can remain is
// one term, a term with a constant, or a term under an operator; each reduction recognises the
// few postfix shapes it accepts (c is an absolute item, R a relocatable term, a section base
// counting as R with value 0) and names the term and the addend.
#include "assembler/expr/reductions.h"

#include "assembler/frame/asm_state.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

namespace {
bool is_const(const expr_item &it) { return it.kind == 0; }

bool is_op(const expr_item &it, int op) {
    return it.kind == ITEM_OPERATOR && it.value == static_cast<uint32_t>(op);
}

uint32_t term_value(const expr_item &it) { return it.kind == ITEM_SECTION_BASE ? 0 : it.value; }

bool finish(expr_item *list, bool check_only, ReducedTerm &out, const expr_item *term,
            uint32_t addend, bool negated, int start) {
    out.term = term;
    out.addend = addend;
    out.negated = negated;
    out.start = start;
    if (!check_only) list[start] = expr_item{EXPR_END, 0, 0, 0};
    return true;
}

// Notes an undefined symbol among the items it rejected, so the failure names it.
void note_rejected(const expr_item *list, int from, int end) {
    for (int i = from; i < end; ++i)
        if (list[i].kind == ITEM_UNDEFINED && reduce_note_symbol(list[i])) return;
}
}  // namespace

bool is_relocatable_term(const expr_item &it) {
    if (it.kind >= 1 && it.kind <= MAX_SECTIONS) {
        asm_section *sec = section_by_number(it.kind);
        return sec && sec->real;
    }
    if (it.kind == ITEM_SYMBOL || it.kind == ITEM_SECTION_BASE) return true;
    // Before the end of pass 1 an undefined name may still become a relocatable one.
    return it.kind == ITEM_UNDEFINED && g_asm.pass < 2;
}

int reduce_note_symbol(const expr_item &item) {
    if (g_asm.pass != 2 || item.kind != ITEM_UNDEFINED || !item.ref) return 0;
    g_scan.msg_arg = reinterpret_cast<const asm_symbol *>(item.ref)->name;
    g_scan.message = 30;
    return 30;
}

bool reduce_sum(expr_item *list, int end, bool check_only, ReducedTerm &out) {
    int n = end - 1;
    if (n >= 1 && is_relocatable_term(list[n]))
        return finish(list, check_only, out, &list[n], term_value(list[n]), false, n);
    if (n >= 3 && (is_op(list[n], OP_ADD) || is_op(list[n], OP_SUB))) {
        const expr_item &a = list[n - 2], &b = list[n - 1];
        bool add = is_op(list[n], OP_ADD);
        if (is_relocatable_term(a) && is_const(b))
            return finish(list, check_only, out, &a, add ? term_value(a) + b.value : term_value(a) - b.value, false, n - 2);
        if (add && is_const(a) && is_relocatable_term(b))
            return finish(list, check_only, out, &b, a.value + term_value(b), false, n - 2);
    }
    // c - (-R): c R NEG -
    if (n >= 4 && is_op(list[n], OP_SUB) && is_op(list[n - 1], OP_NEG) && is_const(list[n - 3]) &&
        is_relocatable_term(list[n - 2]))
        return finish(list, check_only, out, &list[n - 2], list[n - 3].value + term_value(list[n - 2]), false, n - 3);
    note_rejected(list, 1, end);
    return false;
}

bool reduce_general(expr_item *list, int end, bool check_only, ReducedTerm &out) {
    int n = end - 1;
    if (n >= 1 && list[n].kind == ITEM_NEGATED)
        return finish(list, check_only, out, &list[n], list[n].value, true, n);
    if (n >= 3 && is_op(list[n], OP_SUB) && is_const(list[n - 2]) && is_relocatable_term(list[n - 1]))
        return finish(list, check_only, out, &list[n - 1], list[n - 2].value - term_value(list[n - 1]), true, n - 2);
    if (n >= 2 && is_op(list[n], OP_NEG) && is_relocatable_term(list[n - 1]))
        return finish(list, check_only, out, &list[n - 1], 0u - term_value(list[n - 1]), true, n - 1);
    if (n >= 4 && (is_op(list[n], OP_ADD) || is_op(list[n], OP_SUB))) {
        bool add = is_op(list[n], OP_ADD);
        // -R + c, -R - c: R NEG c op
        if (is_op(list[n - 2], OP_NEG) && is_relocatable_term(list[n - 3]) && is_const(list[n - 1])) {
            uint32_t v = 0u - term_value(list[n - 3]);
            return finish(list, check_only, out, &list[n - 3], add ? v + list[n - 1].value : v - list[n - 1].value, true, n - 3);
        }
        // c + (-R): c R NEG +
        if (add && is_op(list[n - 1], OP_NEG) && is_relocatable_term(list[n - 2]) && is_const(list[n - 3]))
            return finish(list, check_only, out, &list[n - 2], list[n - 3].value - term_value(list[n - 2]), true, n - 3);
    }
    note_rejected(list, 1, end);
    return false;
}

bool reduce_sect(expr_item *list, int end, bool check_only, ReducedTerm &out) {
    int n = end - 1;
    if (n >= 1 && is_relocatable_term(list[n]))
        return finish(list, check_only, out, &list[n], term_value(list[n]), false, n);
    note_rejected(list, 1, end);
    return false;
}

bool reduce_sda_symbol(expr_item *list, int end, bool check_only, ReducedTerm &out) {
    int n = end - 1;
    if (n >= 1 && (list[n].kind == ITEM_SYMBOL || (list[n].kind == ITEM_UNDEFINED && g_asm.pass < 2)) &&
        list[n].value == 0)
        return finish(list, check_only, out, &list[n], 0, false, n);
    note_rejected(list, 1, end);
    return false;
}

int reloc_operator(expr_item *list, int end, bool check_only, int &op, ReducedTerm &out) {
    int n = end - 1;
    if (n < 1 || list[n].kind != ITEM_OPERATOR) return 27;
    op = static_cast<int>(list[n].value);
    expr_item saved = list[n];
    list[n] = expr_item{EXPR_END, 0, 0, 0};
    int code = 0;
    switch (op) {
    case OP_HA: case OP_HI: case OP_LO:
        if (!reduce_sum(list, n, check_only, out) && !reduce_general(list, n, check_only, out)) code = 226;
        break;
    case OP_SDAADDR: case OP_SDA2ADDR:
        if (!reduce_sda_symbol(list, n, check_only, out)) code = 3;
        break;
    case OP_SDA:
        if (!reduce_sum(list, n, check_only, out)) code = 227;
        break;
    default:
        if (!reduce_sect(list, n, check_only, out)) code = 227;
        break;
    }
    if (code != 0 || check_only) list[n] = saved;
    return code;
}
