// The evaluator: folds a postfix item list in place. Operands are substituted by what their
// symbols stand for now (in pass 2 deferred definitions are evaluated on demand, with a bound
// on their nesting); operators fold what they can and are written back otherwise, so that a
// relocatable remainder stays valid postfix. All arithmetic is on uint32_t with explicitly
// signed compares, shifts and division, so no input can trap.
#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/expr/reductions.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"

#include <cstring>
#include <vector>

namespace {
// A chain of deferred symbols deeper than this is reported like a cycle.
constexpr int MAX_DEFERRED_DEPTH = 1000;
// Counts the evaluate_deferred calls now open. They nest through eval_expr and substitute, so the
// count has to outlive each single call, and every increment is undone as soon as the nested
// evaluation returns.
int deferred_depth = 0;

// One per eval_expr call. A deferred definition is evaluated with a state of its own, so an
// undefined symbol or real number inside it reaches the outer expression only as the returned
// code.
struct EvalState {
    bool undefined = false;
    bool real = false;
};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// Kind 0 is absolute and is excluded here. A kind in this range is itself the section number,
// which substitute passes to section_by_number.
bool is_section_kind(uint8_t k) { return k >= 1 && k <= MAX_SECTIONS; }

// Items keep the symbol pointer as an integer in ref. A zero ref gives null, so callers test the
// result before using it.
asm_symbol *sym_of(const expr_item &it) { return reinterpret_cast<asm_symbol *>(it.ref); }

// Evaluates the stored expression of a deferred symbol; 0 or the message code.
int evaluate_deferred(asm_symbol *s) {
    // A set busy mark means that the symbol's own definition has led back to it, as with a = b + 1
    // and b = a.
    if (s->busy || deferred_depth >= MAX_DEFERRED_DEPTH) {
        s->failed = 1;  // the statements naming it report the failure in pass 2
        return 149;
    }
    // Evaluation folds in place, and the stored list must survive for another attempt when the
    // result is code 9. The vector also keeps up to 1000 nested copies off the stack.
    std::vector<expr_item> copy(EXPR_LIST);
    memcpy(copy.data(), reinterpret_cast<expr_item *>(s->aux), sizeof(expr_item) * EXPR_LIST);
    s->busy = 1;
    ++deferred_depth;
    int code = eval_expr(copy.data());
    --deferred_depth;
    s->busy = 0;
    // SF_DEFERRED stays set and aux still points to the stored list, so the next use evaluates the
    // definition again.
    if (code == 9) return 9;  // still more than one term: it stays a stored expression
    s->flags &= ~SF_DEFERRED;
    if (code == 0) {
        const expr_item &r = copy[1];
        // From here aux no longer points to the stored list but holds the symbol that the
        // remaining term refers to, and SYM_ALIAS marks that change of meaning.
        if (r.kind == ITEM_SYMBOL || r.kind == ITEM_NEGATED || r.kind == ITEM_SECTION_BASE) {
            s->kind = SYM_ALIAS;
            s->aux = r.ref;
            s->value = r.value;
        } else if (r.kind <= MAX_SECTIONS) {
            // Items and symbols share the numbering for absolute (0) and section kinds, so the
            // kind is copied without translation.
            s->kind = r.kind;
            s->value = r.value;
        } else {
            code = 9;
        }
    }
    if (code != 0) {
        s->kind = 0;
        s->value = 0;
        s->aux = 0;
    }
    return code;
}

// Operand substitution of a symbol item in pass 2; 0 or a message code.
int substitute(expr_item &it, EvalState &st) {
    // Each round either settles the item or moves one step on, through an alias or a definition
    // just evaluated. The bound makes a ring of aliases end in code 149 instead of looping.
    for (int guard = 0; guard < 64; ++guard) {
        asm_symbol *s = sym_of(it);
        if (!s) return 0;
        if (s->failed) return 149;
        if ((s->flags & SF_DEFERRED) && (s->flags & SF_DEFINED)) {
            int code = evaluate_deferred(s);
            if (code == 9) {
                it.kind = ITEM_SYMBOL;  // a complex value is referred to, not folded
                return 0;
            }
            // A failed definition is reported where it is used, not folded in as 0.
            if (code != 0) return code;
            // The evaluation cleared SF_DEFERRED, so the next round handles the same symbol by its
            // new kind.
            continue;
        }
        bool pseudo = (s->flags & (SF_SIZEOF | SF_STARTOF)) != 0;
        bool text = (s->flags & SF_SET) && s->aux && s->kind != SYM_ALIAS;
        if (!(s->flags & SF_DEFINED) || (s->flags & SF_COMMON) || text || pseudo) {
            // A true result accepts the item before the undefined mark is set, so such a reference
            // does not make the expression end in 30.
            if (local_label_forward(it, s->name)) return 0;
            if (!(s->flags & SF_DEFINED) || !pseudo) {
                // Common and text-valued symbols stay references for the relocation.
                if (!(s->flags & SF_DEFINED)) {
                    // Folding goes on after this, and eval_expr returns 30 only at its end. A
                    // later undefined symbol overwrites the name kept for the message.
                    st.undefined = true;
                    g_scan.msg_arg = s->name;
                }
                it.kind = ITEM_SYMBOL;
            }
            return 0;
        }
        // The reference is kept even when the value is known here. Only subtraction looks through
        // it, by way of localise_global_label.
        if (s->flags & (SF_GLOBAL | SF_EXTERNAL)) {
            it.kind = ITEM_SYMBOL;
            return 0;
        }
        if (s->kind == SYM_REGISTER) {
            it = expr_item{0, 0, s->value, 0};
            return 0;
        }
        // The item's own value acts as an offset: 4 on a symbol worth 0x10 gives absolute 0x14.
        if (s->kind == 0 || s->kind == 201) {
            it = expr_item{0, 0, it.value + s->value, 0};
            return 0;
        }
        if (is_section_kind(s->kind)) {
            asm_section *sec = section_by_number(s->kind);
            // A label of a section that is not real becomes a plain number, which all the
            // operators on absolute values accept. If no section is found, the kind is kept.
            it = expr_item{static_cast<uint8_t>(sec && !sec->real ? 0 : s->kind), 0, it.value + s->value, 0};
            return 0;
        }
        if (s->kind == SYM_ALIAS) {
            it.kind = ITEM_SYMBOL;
            it.ref = s->aux;
            continue;
        }
        if (s->kind == SYM_SECTION) {
            // The ref is kept because OP_SIZEOF and OP_STARTOF find the section's name through it.
            it = expr_item{ITEM_SECTION_BASE, 0, s->value, it.ref};
            return 0;
        }
        if ((s->flags & SF_SET) && (s->flags & SF_REAL)) {
            g_scan.real_text = reinterpret_cast<const char *>(s->aux);
            it = expr_item{ITEM_REAL, 0, 0, 0};
            st.real = true;
            return 0;
        }
        it.kind = ITEM_SYMBOL;
        return 0;
    }
    return 149;
}

bool absolute(const expr_item &it) { return it.kind == 0; }

// The code for an operator whose operands cannot be folded to a number. Addition and subtraction
// have no entry, because eval_expr writes them back unfolded instead of rejecting them.
int binary_message(int op) {
    switch (op) {
    case OP_AND: return 35;
    case OP_OR: return 36;
    case OP_XOR: return 14;
    case OP_MUL: return 23;
    case OP_DIV: return 24;
    case OP_SHR: return 21;
    case OP_SHL: return 22;
    case OP_REM: return 108;
    case OP_LAND: return 12;
    case OP_LOR: return 13;
    case OP_LNOT: return 11;
    case OP_EQ: return 15;
    case OP_NE: return 16;
    case OP_GE: return 17;
    case OP_GT: return 18;
    case OP_LE: return 20;
    case OP_LT: return 19;
    default: return 5;
    }
}

uint32_t shift(uint32_t a, uint32_t count, bool left) {
    int32_t c = s32(count);
    // C++ leaves shifts by 32 or more undefined, so a count outside 0 to 31, negative ones
    // included, gives 0 in both directions, even for a right shift of a negative value.
    if (c < 0 || c > 31) return 0;
    if (left) return a << c;
    // Arithmetic right shift written out so it does not depend on the host.
    uint32_t r = a >> c;
    // Fills the vacated high bits with the sign. For 0x80000000 shifted by 4, r is 0x08000000 and
    // the mask 0xf0000000, giving 0xf8000000.
    if ((a & 0x80000000u) && c > 0) r |= ~(0xffffffffu >> c);
    return r;
}

// Folds a binary operator of two absolute operands; 0 or a message code.
int fold_absolute(int op, uint32_t a, uint32_t b, uint32_t &r) {
    switch (op) {
    case OP_ADD: r = a + b; return 0;
    case OP_SUB: r = a - b; return 0;
    case OP_AND: r = a & b; return 0;
    case OP_OR: r = a | b; return 0;
    case OP_XOR: r = a ^ b; return 0;
    case OP_MUL: r = a * b; return 0;
    case OP_DIV:
        if (b == 0) return 148;
        if (a == 0x80000000u && b == 0xffffffffu) {
            r = 0x80000000u;  // the one quotient that does not fit wraps
            return 0;
        }
        r = static_cast<uint32_t>(s32(a) / s32(b));
        return 0;
    case OP_REM:
        if (b == 0) return 148;
        r = a % b;
        return 0;
    case OP_SHR: r = shift(a, b, false); return 0;
    case OP_SHL: r = shift(a, b, true); return 0;
    case OP_LAND: r = (a != 0 && b != 0) ? 1 : 0; return 0;
    case OP_LOR: r = (a != 0 || b != 0) ? 1 : 0; return 0;
    case OP_EQ: r = a == b; return 0;
    case OP_NE: r = a != b; return 0;
    // The order is signed: 0xffffffff counts as -1, so it is not >= 0.
    case OP_GE: r = s32(a) >= s32(b); return 0;
    case OP_GT: r = s32(a) > s32(b); return 0;
    case OP_LE: r = s32(a) <= s32(b); return 0;
    case OP_LT: r = s32(a) < s32(b); return 0;
    default: return 5;
    }
}

// Relies on the six comparison operators being contiguous in the enumeration, with OP_EQ first and
// OP_LT last.
bool is_comparison(int op) { return op >= OP_EQ && op <= OP_LT; }

// A kind-254 operand naming a global label of a section becomes that section's location.
void localise_global_label(expr_item &it) {
    // Lets the difference of two global labels in one section fold to a number. The operand is
    // changed in the list itself, so it stays a section location even if the subtraction is then
    // written back. External symbols have no location here and are left alone.
    asm_symbol *s = sym_of(it);
    if (it.kind == ITEM_SYMBOL && s && (s->flags & SF_DEFINED) && (s->flags & SF_GLOBAL) &&
        !(s->flags & SF_EXTERNAL) && is_section_kind(s->kind)) {
        it.kind = s->kind;
        it.value += s->value;
        it.ref = 0;
    }
}
}  // namespace

// The front of the list serves as the operand stack while the rest is still being read; each item
// read writes at most one, so writing never overtakes reading. For 2 3 4 * +, the product leaves 2
// 12, the sum leaves 14, and the result is 0. The list needs an end item. Code 9 means several
// terms remain, 30 an undefined symbol, 96 a real number; an early return leaves the list half
// folded.
int eval_expr(expr_item *list) {
    EvalState st;
    int w = 1;  // next write position; written items are list[1..w-1]
    auto write_op = [&](const expr_item &op) { list[w++] = op; };
    for (int r = 1; r < EXPR_LIST; ++r) {
        expr_item it = list[r];
        if (it.kind == EXPR_END) break;
        if (it.kind != ITEM_OPERATOR) {
            // Before pass 2 a definition may still follow, so the item is kept as it is and only
            // its name is noted.
            if (it.kind == ITEM_UNDEFINED && g_asm.pass < 2) {
                st.undefined = true;
                if (it.ref) g_scan.msg_arg = sym_of(it)->name;
            } else if ((it.kind == ITEM_UNDEFINED || it.kind == ITEM_SYMBOL) && g_asm.pass >= 2) {
                if (it.kind == ITEM_UNDEFINED) it.kind = ITEM_SYMBOL;
                int code = substitute(it, st);
                if (code) return code;
            } else if (it.kind == ITEM_REAL) {
                st.real = true;
            }
            list[w++] = it;
            continue;
        }
        int op = static_cast<int>(it.value);
        // The range test relies on the order of the operator enumeration from OP_SIZEOF to
        // OP_SIZELO.
        bool prefix = op == OP_PLUS || op == OP_NEG || op == OP_NOT || op == OP_LNOT ||
                      (op >= OP_SIZEOF && op <= OP_SIZELO);
        int need = prefix ? 1 : 2;
        // Stops malformed postfix from indexing below the first item.
        if (w - 1 < need) return 10;
        expr_item &b = list[w - 1];
        if (prefix) {
            if (b.kind == ITEM_REAL) {
                if (op == OP_PLUS) continue;
                if (op == OP_NEG) {
                    if (!g_scan.real_text.empty()) g_scan.real_text[0] = g_scan.real_text[0] == '-' ? '+' : '-';
                    continue;
                }
                return 100;
            }
            // The relocation operators check an unfolded operand's shape as well.
            bool checked = op >= OP_HA && op <= OP_SECTOF;
            // An operator on top of the stack means the operand is an unfolded remainder. With an
            // undefined symbol in it the shape cannot be judged yet, so the check is skipped.
            if (b.kind == ITEM_OPERATOR && checked && !st.undefined) {
                ReducedTerm t;
                int code = 0;
                if (op == OP_HA || op == OP_HI || op == OP_LO) {
                    if (!reduce_sum(list, w, true, t) && !reduce_general(list, w, true, t)) code = 226;
                } else if (op == OP_SDAADDR || op == OP_SDA2ADDR) {
                    code = 3;
                } else if (op == OP_SDA) {
                    if (!reduce_sum(list, w, true, t)) code = 227;
                } else {
                    code = 227;  // one term is required
                }
                if (code) return code;
            }
            // OP_SIZEOF and OP_STARTOF go on even with an undefined operand, because their own
            // case below decides whether it may wait for pass 2.
            if (b.kind == ITEM_OPERATOR || (b.kind == ITEM_UNDEFINED && g_asm.pass < 2 &&
                                             op != OP_SIZEOF && op != OP_STARTOF)) {
                write_op(it);
                continue;
            }
            switch (op) {
            case OP_PLUS:
                continue;
            case OP_NEG:
                // A negated item stands for its value minus the symbol, so the offset changes sign
                // together with the kind: sym + 4 becomes -4 - sym. A section location has no
                // negated form and keeps the operator behind it.
                if (absolute(b)) b.value = 0u - b.value, b.flag = 0;
                else if (b.kind == ITEM_SYMBOL) b.kind = ITEM_NEGATED, b.value = 0u - b.value;
                else if (b.kind == ITEM_NEGATED) b.kind = ITEM_SYMBOL, b.value = 0u - b.value;
                else write_op(it);
                continue;
            case OP_NOT:
                if (!absolute(b)) return 29;
                b.value = ~b.value;
                b.flag = 0;
                continue;
            case OP_LNOT:
                if (!absolute(b)) return 11;
                b.value = b.value == 0;
                b.flag = 0;
                continue;
            case OP_SIZEOF:
            case OP_STARTOF: {
                asm_symbol *s = sym_of(b);
                if (!s || s->kind != SYM_SECTION || !(s->flags & SF_DEFINED)) {
                    if (g_asm.pass < 2 && st.undefined) {
                        write_op(it);
                        continue;
                    }
                    return 42;
                }
                const char *suffix = op == OP_SIZEOF ? ".sizeof" : ".startof";
                // The section name is cut, not the suffix, so the whole stays within ASM_MAX_NAME
                // and the two pseudo symbols of a long name remain distinct.
                std::string full = std::string(s->name).substr(0, ASM_MAX_NAME - strlen(suffix)) + suffix;
                asm_symbol *pseudo = sym_lookup(full.c_str(), accept_any);
                if (!pseudo) return 42;
                b = expr_item{ITEM_SYMBOL, 0, 0, reinterpret_cast<uintptr_t>(pseudo)};
                continue;
            }
            case OP_HA:
            case OP_HI:
            case OP_LO:
                if (absolute(b)) {
                    uint32_t v = b.value;
                    // The high half is raised by one when bit 15 is set, since the low half is
                    // then negative when added as a signed number. 0x12348000 gives 0x1235, and
                    // 0x12350000 - 0x8000 is the value again. The mask wraps 0xffff8000 to 0.
                    if (op == OP_HA) b.value = ((v >> 16) + ((v >> 15) & 1)) & 0xffffu;
                    else if (op == OP_HI) b.value = v >> 16;
                    else b.value = v & 0xffffu;
                    // The same mark that read_plain_number gives a number of at most 0xffff. Later
                    // arithmetic on the value clears it.
                    b.flag = 1;
                    continue;
                }
                {
                    // Only the success of the reduction matters here; the term is dropped and the
                    // operator is written back behind its operand.
                    ReducedTerm t;
                    if (!reduce_sum(list, w, true, t) && !reduce_general(list, w, true, t)) return 226;
                }
                write_op(it);
                continue;
            case OP_SDAADDR:
            case OP_SDA2ADDR:
                if (absolute(b)) return 207;
                {
                    ReducedTerm t;
                    if (!reduce_sda_symbol(list, w, true, t)) return 3;
                }
                write_op(it);
                continue;
            default: {  // SDA, SDAOFF, SDABASE, SDA2BASE and the section operators
                if (absolute(b)) return 207;
                bool sect = op >= OP_SECTOFF && op <= OP_SECTOF;
                asm_symbol *s = sym_of(b);
                bool marked = op >= OP_SECTHA && op <= OP_SECTOF && s && !(s->flags & SF_DEFINED) &&
                              (s->flags & SF_SECTION_OP);
                ReducedTerm t;
                // The test for a section base belongs to the last arm alone, since && binds
                // tighter than the conditional.
                bool ok = marked || (sect ? reduce_sect(list, w, true, t)
                                          : reduce_sum(list, w, true, t) && b.kind != ITEM_SECTION_BASE);
                if (!ok) return 227;
                write_op(it);
                continue;
            }
            }
        }
        expr_item &a = list[w - 2];
        if (a.kind == ITEM_REAL || b.kind == ITEM_REAL) return 100;
        // If b is an operator, list[w - 2] lies inside b's own subexpression and is not the left
        // operand, so it must not be folded. Writing the operator back keeps the postfix order.
        if (a.kind == ITEM_OPERATOR || b.kind == ITEM_OPERATOR ||
            (g_asm.pass < 2 && (a.kind == ITEM_UNDEFINED || b.kind == ITEM_UNDEFINED))) {
            write_op(it);
            continue;
        }
        // An absolute operand only moves the other one's offset: 4 plus offset 0x10 in section 2
        // gives offset 0x14 in section 2. Two relocatable operands stay unfolded.
        if (op == OP_ADD) {
            if (absolute(a) && absolute(b)) a.value += b.value, a.flag = 0;
            else if (absolute(a) && (is_section_kind(b.kind) || b.kind == ITEM_SYMBOL || b.kind == ITEM_NEGATED))
                a = expr_item{b.kind, 0, a.value + b.value, b.ref};
            else if (absolute(b) && (is_section_kind(a.kind) || a.kind == ITEM_SYMBOL || a.kind == ITEM_NEGATED))
                a.value += b.value;
            else {
                write_op(it);
                continue;
            }
            --w;
            continue;
        }
        if (op == OP_SUB) {
            localise_global_label(a);
            localise_global_label(b);
            // Two locations in one section cancel to a number, 0x30 - 0x10 giving 0x20, but only
            // if same_merge_region agrees; otherwise the difference stays unfolded. Subtracting a
            // negated item restores the symbol: 10 - (4 - sym) is sym + 6.
            bool folded = true;
            if (absolute(a) && absolute(b)) a.value -= b.value, a.flag = 0;
            else if (is_section_kind(a.kind) && a.kind == b.kind) {
                int code = 0;
                if (same_merge_region(a.kind, a.value, nullptr, b.kind, b.value, nullptr, &code))
                    a = expr_item{0, 0, a.value - b.value, 0};
                else
                    folded = false;
            } else if (is_section_kind(a.kind) && absolute(b)) a.value -= b.value;
            else if (a.kind == ITEM_SYMBOL && absolute(b)) a.value -= b.value;
            else if (absolute(a) && b.kind == ITEM_SYMBOL) a = expr_item{ITEM_NEGATED, 0, a.value - b.value, b.ref};
            else if (absolute(a) && b.kind == ITEM_NEGATED) a = expr_item{ITEM_SYMBOL, 0, a.value - b.value, b.ref};
            else folded = false;
            if (!folded) {
                write_op(it);
                continue;
            }
            --w;
            continue;
        }
        if (is_comparison(op)) {
            // Offsets within one section compare like plain numbers because the common base
            // cancels.
            bool same_section = is_section_kind(a.kind) && a.kind == b.kind;
            if (!(absolute(a) && absolute(b)) && !same_section) return binary_message(op);
        } else if (!absolute(a) || !absolute(b)) {
            return binary_message(op);
        }
        uint32_t folded_value;
        int code = fold_absolute(op, a.value, b.value, folded_value);
        if (code) return code;
        // A fresh item drops the section kind, so comparing two locations yields an absolute 1 or
        // 0.
        a = expr_item{0, 0, folded_value, 0};
        --w;
    }
    list[w] = expr_item{EXPR_END, 0, 0, 0};
    if (st.undefined && st.real) return 100;
    if (st.undefined) return 30;
    if (st.real) return 96;
    // One remaining item leaves w at 2. An empty list leaves it at 1 and so gives 9 as well.
    return w == 2 ? 0 : 9;
}

// Accepts only a single absolute result. Several terms fail with 9 from eval_expr, one relocatable
// term with 40, and value is written only when 0 is returned.
int absolute_expression(uint32_t &value) {
    ExprList list;
    int code = parse_expr(list);
    if (code == 0) code = eval_expr(list);
    if (code != 0) return code;
    if (list[1].kind != 0) return 40;
    value = list[1].value;
    return 0;
}
