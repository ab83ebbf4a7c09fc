// The relocation choice for the four field kinds and the operator table. The reductions are
// asked in check-only mode and the term copied at once, so the caller's list stays whole.
#include "assembler/object/relocations.h"

#include "assembler/frame/asm_state.h"
#include "assembler/object/object_output.h"
#include "assembler/expr/reductions.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

// Turns an evaluated operand into relocation entries for the current section. choose_reloc selects
// by field kind, and a list that ends in a relocation operator goes on to operator_reloc. Either
// way the list is reduced to one term and an addend, take finds the term's symbol index through
// item_section, and add passes the entry to obj_add_reloc. A nonzero result is a message code.
// reloc_refers_local is a side result that reflects only the latest term looked up.
bool reloc_refers_local = false;

namespace {

// `negated` records that the reduction found the term with a minus sign; operator_reloc needs it
// to pick between the two types of a row.
struct Chosen {
    uint32_t symbol = 0;
    uint32_t addend = 0;
    bool negated = false;
};

// Items are counted from index 1, so this is one past the last item, and a result of 1 means an
// empty list.
int end_index(const expr_item *list) { return item_count(list) + 1; }

// Finishes a reduction: the term's symbol index and addend.
int take(const ReducedTerm &r, Chosen &c) {
    int code = 0;
    c.symbol = item_section(*r.term, code);
    c.addend = r.addend;
    c.negated = r.negated;
    return code;
}

// The addend is passed separately from `c` because some operators replace it with 0.
void add(uint32_t offset, const Chosen &c, int type, uint32_t addend) {
    const asm_section &sec = current_section();
    obj_add_reloc(sec.object_index, offset, c.symbol, type, addend);
}

// `negated_type` is consulted only for HA, HI and LO; the 0 in the other rows is never used as a
// type.
struct OpRow {
    int op;
    int sum_type;
    int negated_type;
};
const OpRow op_table[] = {
    {OP_HA, R_PPC_ADDR16_HA, R_PPC_EMB_NADDR16_HA},
    {OP_HI, R_PPC_ADDR16_HI, R_PPC_EMB_NADDR16_HI},
    {OP_LO, R_PPC_ADDR16_LO, R_PPC_EMB_NADDR16_LO},
    {OP_SDA, R_PPC_EMB_SDA21, 0},
    {OP_SDAOFF, R_PPC_EMB_RELSDA, 0},
    {OP_SDAADDR, R_PPC_EMB_SDAI16, 0},
    {OP_SDA2ADDR, R_PPC_EMB_SDA2I16, 0},
    {OP_SDABASE, R_PPC_SDAREL16, 0},
    {OP_SDA2BASE, R_PPC_EMB_SDA2REL, 0},
    {OP_SECTOFF, R_PPC_EMB_RELSEC16, 0},
    {OP_SECTHA, R_PPC_EMB_RELST_HA, 0},
    {OP_SECTHI, R_PPC_EMB_RELST_HI, 0},
    {OP_SECTLO, R_PPC_EMB_RELST_LO, 0},
    {OP_SECTOF, R_PPC_EMB_RELST_LO, 0},
};

// A list that ends in a relocation operator word (not an arithmetic operator left unfolded).
bool ends_in_operator(const expr_item *list) {
    int end = end_index(list);
    if (end <= 1 || list[end - 1].kind != ITEM_OPERATOR) return false;
    uint32_t op = list[end - 1].value;
    // SIZEOF and STARTOF are tested by name, apart from the range that starts at OP_HA.
    return op == OP_SIZEOF || op == OP_STARTOF || op >= OP_HA;
}

// A field whose list ends in an operator; `at` is the field's offset (already moved to the
// low half for a 32-bit word).
int operator_reloc(expr_item *list, uint32_t at, const RelocField &field, bool big,
                   uint32_t &field_value) {
    int op = 0;
    ReducedTerm r;
    int code = reloc_operator(list, end_index(list), true, op, r);
    if (code != 0) return code;
    if (op == OP_SDA && !field.sda_allowed) return 222;
    Chosen c;
    if (int bad = take(r, c)) return bad;
    const OpRow *row = nullptr;
    for (const OpRow &o : op_table)
        if (o.op == op) row = &o;
    field_value = 0;
    // An operator without a row, such as SIZEOF or STARTOF, still leaves an R_PPC_NONE entry for
    // its symbol, and message 5 is returned.
    if (!row) {
        add(at, c, R_PPC_NONE, c.addend);
        return 5;
    }
    bool hilo = op == OP_HA || op == OP_HI || op == OP_LO;
    // Only HA, HI and LO have types for a negated value, so a negating field refuses the other
    // operators.
    if (field.negate && !hilo) {
        add(at, c, R_PPC_NONE, c.addend);
        return 5;
    }
    int type = row->sum_type;
    // Two negations cancel: a negated term in a negating field uses the plain type, while a minus
    // sign on just one side uses the negated type.
    if (hilo) type = (c.negated != field.negate) ? row->negated_type : row->sum_type;
    uint32_t addend = c.addend;
    switch (op) {
    case OP_SDA:
        // In big-endian objects the entry sits one byte before the low half: for an instruction at
        // 0x100, `at` goes from 0x102 to 0x101.
        if (big) at -= 1;
        break;
    case OP_SECTOFF:
        // The one operator that also puts its addend into the field; the others leave 0 there.
        field_value = c.addend & 0xFFFFu;
        break;
    case OP_SECTHA: case OP_SECTHI: case OP_SECTLO:
        addend = 0;
        break;
    case OP_SECTOF:
        addend = 0;
        // This operator fills both halves of a word, so a lone 16-bit field that is not a low half
        // is refused with 231.
        if (field.kind == FIELD_HALF16 && !field.low_half) {
            add(at, c, R_PPC_NONE, 0);
            return 231;
        }
        // The high half lies before the low half in big-endian order and after it in
        // little-endian. For a big-endian word at 0x100, HI goes to 0x100 and LO to 0x102.
        add(big ? at - 2 : at + 2, c, R_PPC_EMB_RELST_HI, 0);
        break;
    default:
        break;
    }
    add(at, c, type, addend);
    return 0;
}

}  // namespace

// A section term, given by its kind or by an ITEM_SECTION_BASE value, yields its section symbol,
// while a named symbol yields its own index. Index 0 serves as "not in the object" and sets code
// 3, so callers must check `code` before adding an entry.
uint32_t item_section(const expr_item &item, int &code) {
    code = 0;
    reloc_refers_local = false;
    uint32_t index = 0;
    if (item.kind >= 1 && item.kind <= MAX_SECTIONS) {
        asm_section *sec = section_by_number(item.kind);
        index = sec ? sec->object_index : 0;
    } else if (item.kind == ITEM_SECTION_BASE) {
        asm_section *sec = section_by_number(static_cast<int>(item.value));
        index = sec ? sec->object_index : 0;
    } else if ((item.kind == ITEM_SYMBOL || item.kind == ITEM_NEGATED) && item.ref) {
        const asm_symbol *s = reinterpret_cast<const asm_symbol *>(item.ref);
        index = s->object_index;
        reloc_refers_local = !(s->flags & SF_GLOBAL);
    }
    if (index == 0) code = 3;
    return index;
}

int choose_reloc(expr_item *list, uint32_t offset, const RelocField &field, uint32_t &field_value) {
    field_value = 0;
    const asm_section &sec = current_section();
    if (!obj_active() || sec.object_index == 0) return 0;
    bool big = !g_asm.little_endian;
    // Cleared so that a message found after a failed reduction comes from this operand and not
    // from an earlier one.
    g_scan.message = 0;
    ReducedTerm r;
    Chosen c;
    int end = end_index(list);
    switch (field.kind) {
    case FIELD_WORD32:
        if (field.negate) return 228;
        // operator_reloc expects the offset of the low half, which is two bytes into a big-endian
        // word.
        if (ends_in_operator(list)) return operator_reloc(list, big ? offset + 2 : offset, field, big, field_value);
        // The plain sum is tried first; only a list it rejects is tried as the general form, which
        // gets the negated type.
        if (reduce_sum(list, end, true, r)) {
            if (int bad = take(r, c)) return bad;
            add(offset, c, R_PPC_ADDR32, c.addend);
        } else if (reduce_general(list, end, true, r)) {
            if (int bad = take(r, c)) return bad;
            add(offset, c, R_PPC_EMB_NADDR32, c.addend);
        } else {
            return g_scan.message ? g_scan.message : 228;
        }
        field_value = c.addend;
        return 0;
    case FIELD_BRANCH26:
    case FIELD_BRANCH14: {
        int fail = field.kind == FIELD_BRANCH26 ? 229 : 230;
        if (field.negate || ends_in_operator(list) || !reduce_sum(list, end, true, r))
            return g_scan.message ? g_scan.message : fail;
        if (int bad = take(r, c)) return bad;
        int type;
        if (field.kind == FIELD_BRANCH26) {
            type = field.relative ? R_PPC_REL24 : R_PPC_ADDR24;
            // Keeps only the bits of the instruction's displacement field: an addend of 0x1006
            // leaves 0x1004 here, while the entry itself carries the full addend.
            field_value = c.addend & 0x03FFFFFCu;
        } else {
            static const int rel[3] = {R_PPC_REL14, R_PPC_REL14_BRTAKEN, R_PPC_REL14_BRNTAKEN};
            static const int abs[3] = {R_PPC_ADDR14, R_PPC_ADDR14_BRTAKEN, R_PPC_ADDR14_BRNTAKEN};
            // A hint outside 0..2 is treated as no hint, which keeps the table index in range.
            int h = field.hint >= 0 && field.hint <= 2 ? field.hint : 0;
            type = field.relative ? rel[h] : abs[h];
            field_value = c.addend & 0xFFFCu;
        }
        add(offset, c, type, c.addend);
        return 0;
    }
    case FIELD_HALF16: {
        uint32_t at = big && field.low_half ? offset + 2 : offset;
        if (ends_in_operator(list)) return operator_reloc(list, at, field, big, field_value);
        int type;
        if (reduce_sum(list, end, true, r)) {
            // A negating field swaps the two types: a plain sum then needs the negated type, and a
            // general form, already negated, needs the plain one.
            type = field.negate ? R_PPC_EMB_NADDR16 : R_PPC_ADDR16;
        } else if (reduce_general(list, end, true, r)) {
            type = field.negate ? R_PPC_ADDR16 : R_PPC_EMB_NADDR16;
        } else {
            return g_scan.message ? g_scan.message : 231;
        }
        if (int bad = take(r, c)) return bad;
        add(at, c, type, c.addend);
        // Only the low 16 bits fit the field, so 0x12345 leaves 0x2345; the entry keeps the whole
        // addend.
        field_value = c.addend & 0xFFFFu;
        return 0;
    }
    default:
        return 231;
    }
}
