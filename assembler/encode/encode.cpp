// The pass-2 side of instruction statements: the record is read back, every operand evaluated
// again and checked against its field's type, merged into the form's pattern, the form's action
// run, the prediction bit set and the word emitted in the target byte order, with relocations
// where only the linker knows a field.
#include "assembler/encode/instructions.h"

#include "assembler/frame/asm_state.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/messages.h"
#include "assembler/statements/pass2.h"
#include "assembler/frame/record_streams.h"
#include "assembler/object/relocations.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/symbol_directives.h"
#include "assembler/expr/symbols.h"
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/model.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Turns one instruction statement into its 32-bit word, on one of two routes that give the same
// result. In pass 2, encode_instruction reads the record into the shared encoder state, evaluates
// the operands and runs encode_word, which checks the form, merges each operand into its field,
// applies the form's action and sets the prediction bit. In pass 1, encode_in_pass1 tries the same
// work early for operands that are registers or plain numbers, through a short path first and then
// a memo of earlier trials; emit_encoded_instruction later writes such a word. The state is one
// global object, so encodings cannot nest, and both it and this supervisor flag must be cleared
// before each instruction. Failures do not stop emission: the first message is kept and four bytes
// are still accounted for.
bool insn_supervisor_used = false;

namespace {

// The scalar part of the encoder state, kept apart from the operands so that assigning a fresh
// EncoderHead resets it without touching the large operand lists. A new per-instruction scalar
// belongs here; in Encoder it would keep its value from the previous instruction.
struct EncoderHead {
    dvs_instruction *form = nullptr;
    uint32_t word = 0;
    uint32_t location = 0;
    int section = 0;
    int count = 0;
    uint32_t flags = 0;
    int hint = HINT_NONE;
    // Zero means no failure so far; encode_word tests it before each stage, so later stages do not
    // work on operands already rejected.
    int message = 0;
    char list_flag = ' ';
};
// Operands at or above count may hold leftovers of an earlier instruction, because the pass-1
// routes fill just the ones they use. Read them through first_value and slot, or check the index
// against count.
struct Encoder : EncoderHead {
    insn_operand ops[INSN_MAX_OPERANDS];
};

Encoder e;

// A trial encoding in pass 1 queues no warning: it keeps the codes, in order, for the record.
bool trial = false;
// Filled through warn while trial is set. A trial that runs out of room sets the lost flag, and
// encode_in_pass1 then refuses the result rather than drop a warning.
int trial_warnings[INSN_MAX_WARNINGS];
int trial_warning_count = 0;
bool trial_warnings_lost = false;

// Every warning raised while encoding must come through here. A direct queue_warning call would
// report during the pass-1 trial, and again when pass 2 encodes the same statement.
void warn(int code) {
    if (!trial) queue_warning(code);
    else if (trial_warning_count < INSN_MAX_WARNINGS) trial_warnings[trial_warning_count++] = code;
    else trial_warnings_lost = true;
}

void fail(int code) {
    // The first failure wins, so a check may call this and carry on without hiding the earlier
    // cause.
    if (e.message == 0) e.message = code;
}

// A shift by 32 is undefined for a 32-bit value, hence the separate case for full-width fields.
// For n = 5 the result is 31.
uint32_t mask_of(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }
// Computed in 64 bits so that widths up to 32, and the size + 1 that some field types pass, do not
// overflow. For n = 16 the pair of bounds is -32768 and 32767.
int64_t min_of(int n) { return -(int64_t{1} << (n - 1)); }
int64_t max_of(int n) { return (int64_t{1} << (n - 1)) - 1; }

// Item lists start at index 1 and end with EXPR_END; kind 0 marks a plain number. This is the test
// for an operand that needs no relocation.
bool one_absolute(const insn_operand &op) {
    return op.items[1].kind == 0 && op.items[2].kind == EXPR_END;
}

// Actions read numbers through this and register numbers through slot. The two differ for a
// register operand, whose item holds a packed word while value holds the bare number. An operand
// left out reads as 0 in both.
uint32_t first_value(int i) { return i < e.count ? e.ops[i].items[1].value : 0; }
int32_t slot(int i) { return i < e.count ? e.ops[i].value : 0; }

asm_symbol *symbol_of(const expr_item &it) { return reinterpret_cast<asm_symbol *>(it.ref); }

// A global label defined in a section, not external: its section and offset.
bool defined_label(const expr_item &it, int &section, uint32_t &offset) {
    // A label reaches the encoder in two shapes: as a symbol item, whose section is the symbol's
    // kind and whose offset adds the item's addend, or as a location item, whose own kind is the
    // section number. The outputs are written only on success.
    if (it.kind == ITEM_SYMBOL) {
        asm_symbol *s = symbol_of(it);
        if (!s || !(s->flags & SF_DEFINED) || (s->flags & SF_EXTERNAL) || s->kind < 1 ||
            s->kind > MAX_SECTIONS)
            return false;
        section = s->kind;
        offset = s->value + it.value;
        return true;
    }
    if (it.kind >= 1 && it.kind <= MAX_SECTIONS) {
        section = it.kind;
        offset = it.value;
        return true;
    }
    return false;
}

// ORs without clearing or masking, so the caller must pass a value that fits the field, and the
// pattern must hold zeros there.
void insert(uint32_t v, int low) { e.word |= v << low; }

// The listing's value flag of a relocated operand: 'E' when it names an external symbol.
char listing_flag(const insn_operand &op) {
    for (int k = 1; k <= item_count(op.items); ++k) {
        const expr_item &it = op.items[k];
        if ((it.kind == ITEM_SYMBOL || it.kind == ITEM_NEGATED) && it.ref) {
            const asm_symbol *s = symbol_of(it);
            if ((s->flags & SF_EXTERNAL) || !(s->flags & SF_DEFINED)) return 'E';
        }
    }
    return 'R';
}

// A relocatable 16-bit immediate.
void relocated_immediate(insn_operand &op, const dvs_operand *field, bool negate, int low) {
    // Relocation here works on a 16-bit half, so narrower fields and fields not marked for it are
    // refused before choose_reloc is asked.
    if (!field->maybe_reloc || field->size != 16) {
        fail(37);
        return;
    }
    RelocField f;
    f.kind = FIELD_HALF16;
    f.low_half = true;
    // Set for the NSIMM types, whose field holds the negated operand; the negation then has to be
    // part of the relocated value.
    f.negate = negate;
    f.sda_allowed = (e.form->flags & DVS_INS_ALLOW_SDAOP) != 0;
    uint32_t value = 0;
    // Returns a message code, or 0 with the bits for the field left in value. The listing flag and
    // the word are changed only after success.
    int code = choose_reloc(op.items, e.location, f, value);
    if (code != 0) {
        fail(code);
        return;
    }
    e.list_flag = listing_flag(op);
    insert(value & 0xFFFFu, low);
}

void branch(insn_operand &op, const dvs_operand *field, int type) {
    // The four branch types are two independent choices, field width and relative or absolute
    // target. Both reaches are signed byte distances: 2 to the 25th for the wide field and 32768
    // for the narrow one.
    bool wide = type == DVS_REL26 || type == DVS_REL26_PC;
    bool relative = type == DVS_REL26_PC || type == DVS_REL16_PC;
    int64_t limit = wide ? int64_t{1} << 25 : int64_t{1} << 15;
    uint32_t fmask = wide ? 0x03FFFFFCu : 0xFFFCu;
    int too_far = wide ? 182 : 181;
    // Takes a displacement or an absolute address, both as signed 32-bit values, so 0xFFFFFFF8
    // means -8 and gives 0xFFF8 in the narrow field. The low two bits belong to the opcode, not
    // the target: a misaligned value fails with 55, and the range check then cannot replace that
    // message.
    auto place = [&](uint32_t target) {
        if (target & 3u) fail(55);
        int64_t t = static_cast<int32_t>(target & ~3u);
        if (t < -limit || t > limit - 1) {
            fail(too_far);
            return;
        }
        e.word |= target & fmask;
    };
    if (one_absolute(op)) {
        // A bare number has no section, so its distance from this instruction is unknown here and
        // a relative branch to it is refused.
        if (relative) fail(176);
        else place(op.items[1].value);
        return;
    }
    int section = 0;
    uint32_t offset = 0;
    if (item_count(op.items) == 1 && relative && defined_label(op.items[1], section, offset) &&
        section == e.section) {
        int code = 0;
        // The distance is settled here only when same_merge_region answers 1 for the two
        // locations. Otherwise the branch falls through to a relocation. With the instruction at
        // 0x100 and the label at 0xF8, place receives -8.
        if (same_merge_region(section, offset, nullptr, e.section, e.location, nullptr, &code) == 1) {
            place(offset - e.location);
            return;
        }
    }
    if (type == DVS_REL26 && !field->maybe_reloc) {
        fail(37);
        return;
    }
    RelocField f;
    f.kind = wide ? FIELD_BRANCH26 : FIELD_BRANCH14;
    f.relative = relative;
    f.hint = wide ? HINT_NONE : e.hint;
    uint32_t value = 0;
    int code = choose_reloc(op.items, e.location, f, value);
    if (code != 0) {
        fail(code);
        return;
    }
    if (!wide) e.hint = HINT_NONE;  // the relocation carries it
    e.list_flag = listing_flag(op);
    e.word |= value & fmask;
}

bool register_type(int type) {
    switch (type) {
    case DVS_GREG: case DVS_FREG: case DVS_SREG: case DVS_VREG: case DVS_CRREG: case DVS_SPR_R:
    case DVS_SPR_W: case DVS_DCR_R: case DVS_DCR_W: case DVS_PMR_R: case DVS_PMR_W:
    case DVS_SPR: case DVS_DCR: case DVS_PMR: case DVS_MSREG: case 0: case 18:
        return true;
    default:
        return false;
    }
}

// One operand merged into its field.
void field(insn_operand &op, const dvs_operand *f) {
    // Bits are numbered from the most significant end, while shifts count from the least
    // significant. A field with start_bit 6 and size 5 ends at bit 10, so low is 21.
    int last = f->start_bit + f->size - 1;
    if (last > 31 || f->size == 0) {
        fail(266);
        return;
    }
    int low = 31 - last;
    int type = f->type_code;
    int size = f->size;
    uint32_t v = op.items[1].value;
    int32_t sv = static_cast<int32_t>(v);
    bool absolute = one_absolute(op);
    // Only register types accept a register operand. The two branch-option types report 37 for
    // one, the other types 102.
    if (!register_type(type) && op.kind != OPK_EXPR) {
        fail(type == DVS_BO || type == DVS_BO_4 ? 37 : 102);
        return;
    }
    // A register may also be written as a plain number, so 3 serves for r3 as long as it does not
    // exceed the last register of that class.
    auto reg = [&](int kind, uint32_t top, int bad) {
        if (op.kind == kind) insert(static_cast<uint32_t>(op.value), low);
        else if (op.kind == OPK_EXPR && absolute && v <= top) insert(v, low);
        else fail(bad);
    };
    switch (type) {
    case DVS_GREG: reg(OPK_GREG, 31, 66); return;
    case DVS_FREG: reg(OPK_FREG, 31, 66); return;
    case DVS_SREG: reg(OPK_SREG, 15, 66); return;
    case DVS_VREG: reg(OPK_VREG, 31, 66); return;
    case DVS_CRREG: reg(OPK_CRREG, 7, 37); return;
    case DVS_SPR_R: case DVS_SPR_W: case DVS_DCR_R: case DVS_DCR_W: case DVS_PMR_R: case DVS_PMR_W: {
        int kind = type == DVS_SPR_R || type == DVS_SPR_W ? OPK_SPR
                   : type == DVS_DCR_R || type == DVS_DCR_W ? OPK_DCR : OPK_PMR;
        uint32_t number;
        if (op.kind == kind) number = static_cast<uint32_t>(op.value);
        else if (op.kind == OPK_EXPR && absolute && v <= 1023) number = v;
        else {
            fail(66);
            return;
        }
        // The lookup may return a number other than the one written, and that is the one to
        // encode. It also records processor flags and supervisor use, so it must run once per
        // operand.
        uint32_t n = check_special_register(number, type, op.kind == kind);
        // The two five-bit halves of the ten-bit register number are stored swapped. For 268, the
        // upper half 8 and the lower half 12 become 8 + 32 * 12 = 392.
        insert(((n >> 5) & 31) + 32 * (n & 31), low);
        return;
    }
    case DVS_UIMM:
        if (!absolute) relocated_immediate(op, f, false, low);
        else if (v <= mask_of(size)) insert(v, low);
        else fail(37);
        return;
    case DVS_UIMM_P1:
        // The range reaches one past the mask, and that last value wraps to 0: in a 5-bit field 32
        // is accepted and stored as 0. The 64-bit comparison keeps the sum from overflowing for a
        // 32-bit field.
        if (absolute && uint64_t{v} <= uint64_t{mask_of(size)} + 1) insert(v & mask_of(size), low);
        else fail(37);
        return;
    case DVS_UIMM32:
        // Nothing is merged for this type; it only insists that the operand is a single number.
        if (!absolute) fail(37);
        return;
    case DVS_SIMM: case DVS_DISP:
        // An item with its flag set may also use the unsigned range, so 0xFFFF then fits a 16-bit
        // signed field. Without the flag, 65535 is out of range and fails.
        if (!absolute) relocated_immediate(op, f, false, low);
        else if ((sv >= min_of(size) && sv <= max_of(size)) || (op.items[1].flag && v <= mask_of(size)))
            insert(v & mask_of(size), low);
        else fail(37);
        return;
    case DVS_SIMM_M2:
        if (!absolute) relocated_immediate(op, f, false, low);
        else if (sv >= min_of(size + 1) && sv <= max_of(size + 1)) insert(v & mask_of(size), low);
        else fail(37);
        return;
    case DVS_NSIMM: {
        // The operand is stored negated, so the signed limits are mirrored: a 16-bit field takes
        // -32767 to 32768, and 32768 becomes 0x8000. Negating in 64 bits avoids overflow for the
        // smallest int32.
        int64_t n = -int64_t{sv};
        if (!absolute) relocated_immediate(op, f, true, low);
        else if ((sv >= -max_of(size) && sv <= -min_of(size)) ||
                 (op.items[1].flag && n >= 0 && n <= int64_t{mask_of(size)}))
            insert((0u - v) & mask_of(size), low);
        else fail(37);
        return;
    }
    case DVS_NSIMM_M2:
        if (!absolute) relocated_immediate(op, f, true, low);
        else if (sv >= -max_of(size + 1) && sv <= -min_of(size + 1)) insert((0u - v) & mask_of(size), low);
        else fail(37);
        return;
    case DVS_DISPDIV2: case DVS_DISPDIV4: case DVS_DISPDIV8: {
        uint32_t d = type == DVS_DISPDIV2 ? 2 : type == DVS_DISPDIV4 ? 4 : 8;
        // The operand is a byte offset that must be a multiple of the unit, and the field holds
        // the quotient: 20 with unit 4 is stored as 5. Relocatable values are refused, as no
        // relocation is built for scaled fields.
        if (absolute && v % d == 0 && v / d <= mask_of(size)) insert(v / d, low);
        else fail(37);
        return;
    }
    case DVS_BO: case DVS_BO_4:
        if (!absolute || v > mask_of(size)) fail(37);
        else if (!check_bo(v) || (type == DVS_BO_4 && !(v & 4u))) fail(187);
        else insert(v, low);
        return;
    case DVS_REL26: case DVS_REL26_PC: case DVS_REL16: case DVS_REL16_PC:
        branch(op, f, type);
        return;
    default:
        return;  // SPR, DCR, PMR, MSREG, 18 and unknown types insert nothing
    }
}

// The failure of the mask and rotate actions: 537 and bits 1 to 25 cleared.
void action_failure() {
    fail(37);
    e.word &= 0xFC000001u;
}

void action(int code) {
    // The fields are already merged when an action runs, so it either checks operands against each
    // other or rewrites parts of the finished word. V names are item values, R names are register
    // numbers.
    uint32_t V0 = first_value(0), V1 = first_value(1), V2 = first_value(2), V3 = first_value(3);
    int32_t R0 = slot(0), R1 = slot(1), R2 = slot(2);
    uint32_t &w = e.word;
    switch (code) {
    case 1: if (R0 == R2) fail(184); else if (R2 == 0) fail(185); break;
    case 2: if (R0 == R1) fail(258); else if (R1 == 0) fail(259); break;
    case 3: if (R0 == 0 && R2 == 0) fail(186); else if (R0 <= R2) fail(218); break;
    case 4: if (R2 == 0) fail(185); break;
    case 5: if (R1 == 0) fail(259); break;
    case 6: if (R0 == 0) fail(264); break;
    case 7: w |= static_cast<uint32_t>(R1) << 11; break;
    case 8: if (R0 == R1) fail(258); else if (R0 == R2) fail(184); break;
    case 9: {
        // Counts the four-byte registers that V2 bytes fill, 0 standing for 32 bytes and so 8
        // registers. The run wraps after register 31: R0 = 30 with 12 bytes covers 30, 31 and 0,
        // and R1 must be none of them.
        uint32_t n = V2 == 0 ? 8 : (V2 + 3) / 4;
        for (uint32_t i = 0; i < n && i < 32; ++i)
            if (static_cast<int32_t>((static_cast<uint32_t>(R0) + i) & 31) == R1) {
                fail(218);
                break;
            }
        break;
    }
    case 10: w |= V0 << 16 | V0 << 11; break;
    case 11: w |= V1 << 11; break;
    case 12: {
        uint32_t m = V3, mb, me;
        // Adding the lowest set bit to a single run of ones carries past the whole run and leaves
        // nothing in common with it. 0x00FFFF00 becomes 0x01000000 and passes; a mask with a gap
        // keeps its upper run and fails, as does 0.
        auto one_run = [](uint32_t x) { return x != 0 && ((x + (x & (0u - x))) & x) == 0; };
        if (one_run(m)) {
            // The mask becomes its first and last bit, counted from the most significant end:
            // 0x00FFFF00 gives mb 8 and me 23.
            mb = static_cast<uint32_t>(__builtin_clz(m));
            me = 31 - static_cast<uint32_t>(__builtin_ctz(m));
        } else if ((m & 0x80000001u) == 0x80000001u && one_run(~m)) {
            // A run that wraps from bit 31 to bit 0 is found through its complement. For
            // 0xF000000F the complement is 0x0FFFFFF0, which gives me 3 and mb 28. A mask of all
            // ones was taken by the first case, so the complement is not 0 here.
            me = static_cast<uint32_t>(__builtin_clz(~m)) - 1;
            mb = 32 - static_cast<uint32_t>(__builtin_ctz(~m));
        } else {
            action_failure();
            break;
        }
        w = (w & 0xFFFFF801u) | mb << 6 | me << 1;
        break;
    }
    case 13: {
        if (V2 == 0) { action_failure(); break; }
        // V2 is a length and V3 a start bit: length 8 at bit 16 ends at me 23, with a rotate of 32
        // - 16 = 16. The constant keeps the MB bits, 0x7C0, as the pattern and fields left them.
        uint32_t me = V3 + V2 - 1;
        if (me > 31) fail(37);
        uint32_t sh = V3 == 0 ? 0 : 32 - V3;
        w = (w & 0xFFFF07C1u) | (sh & 31) << 11 | (me & 31) << 1;
        break;
    }
    case 14:
        if (V2 == 0) { action_failure(); break; }
        w = (w & 0xFFFFF801u) | ((V2 - 1) & 31) << 1;
        break;
    case 15: {
        // A right shift is expressed as a left rotate by 32 minus the amount, so 8 becomes 24.
        // Amount 0 is handled apart, though the mask to five bits would also turn 32 into 0.
        uint32_t sh = V2 == 0 ? 0 : 32 - V2;
        w = (w & 0xFFFF07FFu) | (sh & 31) << 11 | 31u << 1;
        break;
    }
    // Clears SH, MB and ME together, so an amount that a field merged there does not survive.
    // Amount 4 leaves ME 27, a mask that drops the low four bits. Case 23 sets the same ME but
    // keeps SH.
    case 16: w = (w & 0xFFFF0001u) | ((31 - V2) & 31) << 1; break;
    case 17:
        // V2 is the number of high bits to clear and V3 the shift, which may not exceed it. With
        // 10 and 2, MB becomes 8 and ME 29, while SH keeps its merged value.
        if (V2 < V3) { action_failure(); break; }
        w = (w & 0xFFFFF801u) | ((V2 - V3) & 31) << 6 | ((31 - V3) & 31) << 1;
        break;
    case 18: w = (w & 0xFFFF07FFu) | 31u << 1; break;
    case 19: {
        if (V2 == 0) { action_failure(); break; }
        // b + n = 32 is the common "extract up to the last bit" and encodes SH 0.
        uint64_t sum = uint64_t{V3} + V2;
        if (sum > 32) fail(37);
        uint32_t sh = static_cast<uint32_t>(sum) & 31;
        // For length 8 at bit 16, SH is 24 and MB is 24, which brings the bits to the right end of
        // the word.
        w = (w & 0xFFFF003Fu) | sh << 11 | ((32 - V2) & 31) << 6 | 31u << 1;
        break;
    }
    case 20: {
        if (V2 == 0) { action_failure(); break; }
        uint32_t end = V3 + V2;
        uint32_t me = end - 1;
        if (me > 31) fail(37);
        // This is the insert direction, so the rotate is 32 minus the end of the run: length 8 at
        // bit 16 gives sh 8 and me 23, and MB stays as merged.
        uint32_t sh = end > 32 ? 0 : 32 - end;
        w = (w & 0xFFFF07C1u) | (sh & 31) << 11 | (me & 31) << 1;
        break;
    }
    case 21: w = (w & 0xFFFFF83Fu) | 31u << 1; break;
    case 22: {
        uint32_t sh = V2 == 0 ? 0 : 32 - V2;
        w = (w & 0xFFFF003Fu) | (sh & 31) << 11 | 31u << 1;
        break;
    }
    case 23: w = (w & 0xFFFFF801u) | ((31 - V2) & 31) << 1; break;
    // quick_word repeats the warnings of actions 24 and 25 by hand instead of calling them. An
    // action added here that warns needs the same treatment there.
    case 24: if (V1 == 1) warn(217); break;
    case 25: if (V0 == 1) warn(217); break;
    case 26: if (is_timebase_register(static_cast<uint32_t>(R1))) fail(275); break;
    case 27: if (!is_timebase_register(static_cast<uint32_t>(R1))) fail(276); break;
    case 28: w |= 0x80000u; if (V1 > 3) w |= 0x800u; break;
    case 29: w |= 0x80000u; if (V0 > 3) w |= 0x800u; break;
    case 30: w &= ~0x80000u; if (V1 > 3) w |= 0x800u; break;
    case 31: w &= ~0x80000u; if (V0 > 3) w |= 0x800u; break;
    case 32: if (R2 > 2) fail(37); break;
    case 33: if (R0 != 0) fail(7); break;
    default: break;
    }
}

// The implied base register of a "pexp-default" form: the closest .USING entry in the
// operand's section; ties go to the lowest register.
void implied_base() {
    if (e.count < 2) return;
    insn_operand &op = e.ops[1];
    int section = 0;
    uint32_t offset = 0;
    // Only a lone label defined in a section can be matched with a base register. Other operands
    // pass on unchanged to precheck.
    if (item_count(op.items) != 1 || one_absolute(op) || !defined_label(op.items[1], section, offset))
        return;
    int best = -1;
    int64_t best_distance = 0, best_displacement = 0;
    for (int r = 0; r < BASE_REGISTERS; ++r) {
        const expr_item *entry = base_register(r);
        if (!entry || entry[1].kind != section) continue;
        // An entry records the section and offset its register is taken to hold. With the entry at
        // 0x100 and the label at 0x120 the displacement is 32.
        int64_t displacement = int64_t{offset} - int64_t{entry[1].value};
        if (displacement < -32766 || displacement > 32767) continue;
        int64_t distance = std::llabs(displacement);
        if (best < 0 || distance < best_distance) {
            best = r;
            best_distance = distance;
            best_displacement = displacement;
        }
    }
    if (best < 0) {
        fail(178);
        return;
    }
    e.word |= static_cast<uint32_t>(best) << 16;
    // The label is replaced by its plain displacement, so precheck and field treat it as a number
    // and no relocation is made. This is why the step must run before precheck.
    op = insn_operand();
    op.kind = OPK_EXPR;
    op.items[1] = expr_item{0, 0, static_cast<uint32_t>(best_displacement), 0};
    op.items[2] = expr_item{EXPR_END, 0, 0, 0};
    op.value = static_cast<int32_t>(best_displacement);
    if (e.count < INSN_MAX_OPERANDS) {
        // With two operands the base takes the third place and count grows to 3, so actions that
        // compare slot(2) see the implied register as if it had been written.
        insn_operand &base = e.ops[e.count < 3 ? 2 : e.count];
        base = insn_operand();
        base.kind = OPK_GREG;
        base.value = best;
        base.items[1] = expr_item{0, 0, static_cast<uint32_t>(DVS_GREG) << 24 | static_cast<uint32_t>(best), 0};
        base.items[2] = expr_item{EXPR_END, 0, 0, 0};
        if (e.count < 3) e.count = 3;
    }
}

bool nonloadable_item(const expr_item &it) {
    int number = it.kind >= 1 && it.kind <= MAX_SECTIONS ? it.kind
                 : it.kind == ITEM_SECTION_BASE ? static_cast<int>(it.value) : 0;
    // The number is tested first because 0 here means that the item names no section.
    asm_section *s = number ? section_by_number(number) : nullptr;
    return s && s->type == SECTION_TYPE_NONLOADABLE;
}

// Undefined symbols, folding of absolute symbols and .DSECT locations, and the relocatable
// operands of fields that may not take them.
void precheck() {
    const dvs_operand *f = e.form->operands;
    for (int i = 0; i < e.count && e.message == 0; ++i, f = f ? f->next : nullptr) {
        insn_operand &op = e.ops[i];
        if (op.kind == OPK_UNDEFINED) {
            fail(205);
            return;
        }
        if (op.kind != OPK_EXPR || one_absolute(op)) {
            // Copies the number into value so that slot gives the register number even when the
            // register was written as a plain number.
            if (op.kind == OPK_EXPR) op.value = static_cast<int32_t>(op.items[1].value);
            continue;
        }
        expr_item &it = op.items[1];
        if (item_count(op.items) == 1 && it.kind == ITEM_SYMBOL) {
            asm_symbol *s = symbol_of(it);
            if (s && (s->flags & SF_DEFINED) && !(s->flags & SF_EXTERNAL) && (s->kind == 0 || s->kind == 201)) {
                // Folding the symbol to a number makes one_absolute true afterwards, which is what
                // lets field apply ordinary range checks instead of asking for a relocation.
                it = expr_item{0, 0, s->value + it.value, 0};
                op.value = static_cast<int32_t>(it.value);
                continue;
            }
        }
        if (item_count(op.items) == 1 && it.kind >= 1 && it.kind <= MAX_SECTIONS) {
            asm_section *s = section_by_number(it.kind);
            if (s && !s->real) {
                // Only the offset within such a section matters, so it becomes a plain number. The
                // value is set to -1, so first_value sees the offset while slot does not.
                it = expr_item{0, 0, it.value, 0};
                op.value = -1;
                continue;
            }
        }
        // An absolute 26-bit branch field decides itself (537) about a relocatable target.
        if (!f || (!f->maybe_reloc && f->type_code != DVS_REL26)) {
            fail(40);
            return;
        }
        // Every item is looked at, because an expression can mix several sections and one
        // nonloadable section among them is enough to refuse it.
        for (int k = 1; k <= item_count(op.items); ++k)
            if (nonloadable_item(op.items[k])) {
                fail(219);
                return;
            }
    }
}

// The word of the instruction in `e` from its form and operands; messages go to e.message.
void encode_word() {
    // The pattern must be in place first: implied_base, the fields and the action all OR into this
    // word or edit it.
    e.word = e.form->pattern;
    e.hint = e.flags & INSN_TAKEN ? HINT_TAKEN : e.flags & INSN_NOT_TAKEN ? HINT_NOT_TAKEN : HINT_NONE;

    // Recorded before any check, so a statement that fails still leaves its processor bits. A form
    // with a special mask sets that mask instead of the general bit, not both.
    if (e.form->special_mask) dvs_install.proc_flags |= e.form->special_mask;
    else if (!(e.form->flags & DVS_INS_GENERIC)) dvs_install.proc_flags |= 0x40000000u;

    bool paren = (e.flags & INSN_PAREN) != 0;
    if (paren && !(e.form->flags & DVS_INS_PEXP_REQUIRED)) fail(193);
    if (!paren && (e.form->flags & DVS_INS_PEXP_REQUIRED)) fail(178);
    if (e.hint != HINT_NONE && !(e.form->flags & DVS_INS_PREDICTION)) {
        warn(214);
        e.hint = HINT_NONE;
    }
    if (e.message == 0 && (e.form->flags & DVS_INS_PEXP_DEFAULT)) implied_base();
    if (e.message == 0) precheck();
    const dvs_operand *f = e.form->operands;
    // Stops at the shorter of the two lists. Operands without a field are left for the action to
    // read.
    for (int i = 0; i < e.count && f && e.message == 0; ++i, f = f->next) field(e.ops[i], f);
    if (e.message == 0) action(e.form->action);

    // A five-bit option field of 20 is a branch that is always taken and has no prediction bit.
    // Elsewhere the bit reverses the default, by which a forward branch is not taken and a
    // backward one is: 0x41820010 with a taken hint becomes 0x41A20010. Bit 0x8000 is the sign of
    // the displacement. A relocated narrow branch arrives here with its hint already cleared.
    if (e.hint != HINT_NONE && (e.word & 0x03E00000u) != 0x02800000u) {
        bool forward = e.form->operand_count == 0 || !(e.word & 0x8000u);
        bool set = forward ? e.hint == HINT_TAKEN : e.hint == HINT_NOT_TAKEN;
        if (set) e.word |= 0x200000u;
        else e.word &= ~0x200000u;
    }
    if (((e.form->flags & DVS_INS_SUPERVISOR) || insn_supervisor_used) && !g_asm.supervisor)
        warn(183);

}

}  // namespace

// Accepts values 0 to 20 apart from 6, 7, 14 and 15. Values above 31 would pass, so the field
// width has to be checked first, as field does.
int check_bo(uint32_t bo) {
    return !(bo == 6 || bo == 7 || bo == 14 || bo == 15 || (bo >= 21 && bo <= 31));
}

// Maps the read and write operand types to one register class plus a direction, since a register
// may be known for one direction only. An unknown register is no failure: its number is encoded as
// written, with a processor flag and a warning whose code depends on the direction and on how it
// was written.
uint32_t check_special_register(uint32_t number, int operand_type, int written_as_name) {
    int type = operand_type == DVS_SPR_R || operand_type == DVS_SPR_W   ? DVS_SPR
               : operand_type == DVS_DCR_R || operand_type == DVS_DCR_W ? DVS_DCR
                                                                        : DVS_PMR;
    bool reading = operand_type == DVS_SPR_R || operand_type == DVS_DCR_R || operand_type == DVS_PMR_R;
    dvs_register *r = find_register_operand(number, written_as_name, type, reading ? 1 : 0);
    if (r) {
        if (!(r->flags & DVS_REG_GENERIC)) dvs_install.proc_flags |= 0x40000000u;
        if (r->flags & DVS_REG_SUPERVISOR) insn_supervisor_used = true;
        return r->value;
    }
    dvs_install.proc_flags |= 0x20000000u;
    if (reading) warn(written_as_name ? 274 : 273);
    else warn(written_as_name ? 237 : 236);
    return number;
}

namespace {
// The word of an instruction whose operands are registers and single numbers that fit fields
// of the common kinds (registers, special registers, unsigned and signed immediates,
// displacements): what encode_word gives then, read straight from the scanned operands,
// without their copy, the general checks or the memo, with the processor-flags bits it would
// set and the warnings it would give, in its order. False wherever encode_word could do
// anything else (a message, a hint, a base register, a supervisor register, an expression to
// evaluate); the caller then takes the general path, which finds `e` as it would have.
bool quick_word(const dvs_instruction *form, int count, uint32_t flags, const insn_operand *ops, uint32_t &word,
                uint32_t &bits, int *warnings, int &warning_count) {
    // Each early exit is a case left to encode_word. When in doubt return false, since a wrong
    // true would put a different word in the output than the general route gives.
    if (flags & (INSN_TAKEN | INSN_NOT_TAKEN)) return false;
    bool paren = (flags & INSN_PAREN) != 0;
    bool required = (form->flags & DVS_INS_PEXP_REQUIRED) != 0;
    if (paren != required || (form->flags & DVS_INS_PEXP_DEFAULT)) return false;
    bits = form->special_mask ? form->special_mask : (form->flags & DVS_INS_GENERIC) ? 0u : 0x40000000u;
    warning_count = 0;
    uint32_t w = form->pattern;
    const dvs_operand *f = form->operands;
    // Each operand's single item as evaluation leaves it: a negated number is folded as the
    // evaluator folds it (the value negated, the short flag cleared).
    expr_item items[INSN_MAX_OPERANDS];
    for (int i = 0; i < count; ++i) {
        const insn_operand &op = ops[i];
        expr_item &it = items[i];
        it = op.items[1];
        bool number = op.kind == OPK_EXPR;
        if (!number) {
            if (op.kind < OPK_GREG) return false;
        } else if (it.kind != 0 || it.ref != 0) {
            return false;
        } else if (op.items[2].kind != EXPR_END) {
            // The operator follows its operand in the list, so -5 is the items 5, OP_NEG,
            // EXPR_END. Longer expressions go to the general path.
            const expr_item &next = op.items[2];
            if (next.kind != ITEM_OPERATOR || next.value != OP_NEG || op.items[3].kind != EXPR_END) return false;
            it.value = 0u - it.value;
            it.flag = 0;
        }
        if (!f) continue;  // no field: the encoder reads it in its action only
        int last = f->start_bit + f->size - 1;
        if (last > 31 || f->size == 0) return false;
        int low = 31 - last, size = f->size;
        uint32_t v = it.value;
        int32_t sv = static_cast<int32_t>(v);
        int kind = 0;
        uint32_t top = 0;
        switch (f->type_code) {
        case DVS_GREG: kind = OPK_GREG, top = 31; break;
        case DVS_FREG: kind = OPK_FREG, top = 31; break;
        case DVS_SREG: kind = OPK_SREG, top = 15; break;
        case DVS_VREG: kind = OPK_VREG, top = 31; break;
        case DVS_CRREG: kind = OPK_CRREG, top = 7; break;
        case DVS_SPR_R: case DVS_SPR_W: case DVS_DCR_R: case DVS_DCR_W: case DVS_PMR_R: case DVS_PMR_W: {
            // As check_special_register, which the encoder asks.
            int type = f->type_code;
            int special = type == DVS_SPR_R || type == DVS_SPR_W ? DVS_SPR : type == DVS_DCR_R || type == DVS_DCR_W ? DVS_DCR : DVS_PMR;
            int operand_kind = special == DVS_SPR ? OPK_SPR : special == DVS_DCR ? OPK_DCR : OPK_PMR;
            bool named = op.kind == operand_kind;
            if (!named && !(number && v <= 1023)) return false;
            uint32_t n = named ? static_cast<uint32_t>(op.value) : v;
            bool reading = type == DVS_SPR_R || type == DVS_DCR_R || type == DVS_PMR_R;
            if (const dvs_register *r = find_register_operand(n, named, special, reading ? 1 : 0)) {
                // Supervisor use leads to a warning that depends on an option, so the general path
                // must see it. The processor bits are collected in a local result and dvs_install
                // is left alone, as this attempt may still be abandoned.
                if (r->flags & DVS_REG_SUPERVISOR) return false;
                if (!(r->flags & DVS_REG_GENERIC)) bits |= 0x40000000u;
                n = r->value;
            } else {
                bits |= 0x20000000u;
                warnings[warning_count++] = reading ? (named ? 274 : 273) : (named ? 237 : 236);
            }
            w |= (((n >> 5) & 31) + 32 * (n & 31)) << low;
            f = f->next;
            continue;
        }
        case DVS_UIMM:
            if (!number || v > mask_of(size)) return false;
            w |= v << low;
            f = f->next;
            continue;
        case DVS_SIMM: case DVS_DISP:
            if (!number || !((sv >= min_of(size) && sv <= max_of(size)) || (it.flag && v <= mask_of(size))))
                return false;
            w |= (v & mask_of(size)) << low;
            f = f->next;
            continue;
        default:
            return false;
        }
        if (op.kind == kind) w |= static_cast<uint32_t>(op.value) << low;
        else if (number && v <= top) w |= v << low;
        else return false;
        f = f->next;
    }
    // Handled without calling action because trial is not set here, and warn would queue the
    // message at once.
    if (form->action == 24 || form->action == 25) {
        // A warning only: "1" in the first or second operand.
        int i = form->action == 24 ? 1 : 0;
        if (i < count && items[i].value == 1) warnings[warning_count++] = 217;
    } else if (form->action != 0) {
        // The action reads the operands as the encoder leaves them: a number's value is its item's.
        static_cast<EncoderHead &>(e) = EncoderHead();
        e.count = count;
        e.form = const_cast<dvs_instruction *>(form);
        for (int i = 0; i < count; ++i) {
            insn_operand &op = e.ops[i];
            op.kind = ops[i].kind;
            op.items[1] = items[i];
            op.items[2] = expr_item{EXPR_END, 0, 0, 0};
            op.value = op.kind == OPK_EXPR ? static_cast<int32_t>(op.items[1].value) : ops[i].value;
        }
        e.word = w;
        action(form->action);
        w = e.word;
        bool failed = e.message != 0;
        static_cast<EncoderHead &>(e) = EncoderHead();
        if (failed) return false;
    }
    word = w;
    return true;
}

// Everything the outcome of a trial depends on. If encode_word starts to read anything else for
// plain operands, it must be added here, or one statement will receive the word of another.
struct TrialKey {
    const dvs_instruction *form = nullptr;
    uint32_t head = 0;  // operand count and statement flags
    uint32_t ops[INSN_MAX_OPERANDS][3] = {};
    bool same_as(const TrialKey &o, int count) const {
        return form == o.form && head == o.head &&
               std::memcmp(ops, o.ops, sizeof ops[0] * static_cast<size_t>(count)) == 0;
    }
};
// One remembered trial. Refused trials are stored too, with same false, so a repeated statement
// that cannot be encoded early does not run the encoder again.
struct TrialOutcome {
    TrialKey key;
    bool valid = false;
    bool same = false;
    uint32_t word = 0;
    uint32_t flag_bits = 0;
    uint8_t warning_count = 0;
    uint16_t warnings[INSN_MAX_WARNINGS] = {};
};
constexpr size_t TRIAL_MEMO_SLOTS = 512;  // small enough to stay in the cache
std::vector<TrialOutcome> trial_memo;
size_t trial_memo_resets = ~size_t(0);

// The memo lives as long as the record streams: a new run installs its tables afresh.
TrialOutcome &trial_memo_slot(const TrialKey &key, int count) {
    size_t resets = rec_mark().resets;
    if (trial_memo_resets != resets || trial_memo.empty()) {
        trial_memo.assign(TRIAL_MEMO_SLOTS, TrialOutcome());
        trial_memo_resets = resets;
    }
    // Each key has one possible slot. A different key that lands there replaces the old entry,
    // which costs a new trial but not a wrong answer, because the caller compares the whole key.
    uint64_t h = reinterpret_cast<uintptr_t>(key.form) * 0x9E3779B97F4A7C15ull ^ key.head;
    for (int i = 0; i < count; ++i)
        for (uint32_t w : key.ops[i]) h = (h ^ w) * 0x100000001B3ull;
    return trial_memo[(h ^ h >> 29) % TRIAL_MEMO_SLOTS];
}
}  // namespace

// Returns true when the word can be fixed in pass 1. The processor bits and warnings are handed
// back, not applied, and the bits are just those not yet set. On false the outputs carry no
// meaning and the statement still needs encoding in pass 2.
bool encode_in_pass1(dvs_instruction *form, int section, uint32_t location, int count, uint32_t flags,
                     const insn_operand *ops, uint32_t &word, uint32_t &flag_bits, int *warnings,
                     int &warning_count) {
    warning_count = 0;
    // A supervisor form may warn depending on g_asm.supervisor, which is not part of the memo key,
    // so such forms are left to pass 2.
    if (!form || count > INSN_MAX_OPERANDS || (form->flags & DVS_INS_SUPERVISOR)) return false;
    uint32_t bits = 0;
    if (quick_word(form, count, flags, ops, word, bits, warnings, warning_count)) {
        flag_bits = bits & ~dvs_install.proc_flags;
        insn_supervisor_used = false;
        return true;
    }
    warning_count = 0;
    // Only the operands below the count are read (and each is filled whole below); the others
    // are written before they are read.
    static_cast<EncoderHead &>(e) = EncoderHead();
    insn_supervisor_used = false;
    e.section = section;
    e.location = location;
    e.count = count;
    e.flags = flags & 0xFF00u;
    e.form = form;
    // Registers, and numbers or expressions of numbers only: pass 2 would evaluate them to the
    // same single number, whatever happened in between.
    for (int i = 0; i < count; ++i) {
        const insn_operand &from = ops[i];
        insn_operand &op = e.ops[i];
        op.kind = from.kind;
        op.value = from.value;
        op.message = 0;
        if (from.kind >= OPK_GREG) {
            op.items[1] = from.items[1];
            op.items[2] = expr_item{EXPR_END, 0, 0, 0};
            continue;
        }
        // Neither a register nor an expression, such as an undefined operand: its outcome is not
        // known yet.
        if (from.kind != OPK_EXPR) return false;
        int n = 0;
        for (; n + 1 < EXPR_LIST && from.items[n + 1].kind != EXPR_END; ++n) {
            const expr_item &it = from.items[n + 1];
            if (it.kind != ITEM_OPERATOR && (it.kind != 0 || it.ref != 0)) return false;
        }
        // Refuses an empty list and one with no end marker within EXPR_LIST items.
        if (n == 0 || n + 1 >= EXPR_LIST) return false;
        for (int k = 1; k <= n + 1; ++k) op.items[k] = from.items[k];  // short: no block copy
        // Evaluation rewrites the list in place, so it runs on the encoder's copy and leaves the
        // caller's operands as scanned. A single item needs no evaluation.
        if (n > 1 && (eval_expr(op.items) != 0 || op.items[1].kind != 0 || op.items[2].kind != EXPR_END))
            return false;
    }
    // The outcome depends on the form, the statement flags and the operands alone (the encoder
    // reads no location, base register or symbol for these): a repeated instruction takes it
    // from the memo.
    TrialKey key;
    key.form = form;
    // The count takes the low 16 bits and the flags bits 16 to 23, so the two cannot overlap.
    key.head = static_cast<uint32_t>(count) | (flags & 0xFF00u) << 8;
    for (int i = 0; i < count; ++i) {
        const insn_operand &op = e.ops[i];
        key.ops[i][0] = static_cast<uint32_t>(op.kind) | static_cast<uint32_t>(op.items[1].flag) << 8;
        key.ops[i][1] = op.items[1].value;
        key.ops[i][2] = static_cast<uint32_t>(op.value);
    }
    TrialOutcome &memo = trial_memo_slot(key, count);
    if (!memo.valid || !memo.key.same_as(key, count)) {
        uint32_t saved = dvs_install.proc_flags;
        dvs_install.proc_flags = 0;  // the bits the encoder sets, whatever was set before
        trial = true;
        trial_warning_count = 0;
        trial_warnings_lost = false;
        encode_word();
        // Must be cleared before anything else is encoded; while it is set, warnings go to the
        // trial array and are not reported.
        trial = false;
        memo.key = key;
        memo.valid = true;
        // A supervisor register also refuses the result, for the same reason as a supervisor form:
        // its warning depends on an option outside the key.
        memo.same = e.message == 0 && !trial_warnings_lost && !insn_supervisor_used;
        memo.word = e.word;
        memo.flag_bits = dvs_install.proc_flags;
        memo.warning_count = static_cast<uint8_t>(trial_warning_count);
        for (int i = 0; i < trial_warning_count; ++i) memo.warnings[i] = static_cast<uint16_t>(trial_warnings[i]);
        dvs_install.proc_flags = saved;
        e.word = 0;
        insn_supervisor_used = false;
    }
    // The memo keeps the full set of bits, and those already set are removed on each use, so one
    // entry serves whatever the flags hold at the time.
    flag_bits = memo.flag_bits & ~dvs_install.proc_flags;
    warning_count = memo.warning_count;
    for (int i = 0; i < warning_count; ++i) warnings[i] = memo.warnings[i];
    word = memo.word;
    return memo.same;
}

// Writes a word that was settled in pass 1. It neither queues warnings nor sets processor flags.
// The listing flag is blank because such words contain no relocation.
int emit_encoded_instruction(int section, uint32_t location, uint32_t word, std::vector<uint8_t> &bytes,
                             ListedStatement &listed) {
    set_current_section(section, location);
    asm_section *sec = section_by_number(section);
    if (sec && section_has_contents(*sec)) {
        for (int i = 0; i < 4; ++i) {
            // Big-endian output of 0x38600001 is 38 60 00 01; little-endian output is 01 00 60 38.
            int shift = g_asm.little_endian ? 8 * i : 24 - 8 * i;
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    listed.show_location = true;
    listed.location = location;
    listed.all_bytes = true;
    listed.flag = ' ';
    // The size counts even when the section holds no contents and no bytes were stored.
    return 4;
}

int encode_instruction(std::vector<uint8_t> &bytes, ListedStatement &listed) {
    // A fresh Encoder() would clear several KiB of item lists for every instruction.
    static_cast<EncoderHead &>(e) = EncoderHead();
    for (insn_operand &op : e.ops) clear_operand(op);
    insn_supervisor_used = false;
    // The fields are read from a sequential stream, so this order, with the operands last, must
    // match the order in which they were written.
    e.section = get_rec_half();
    e.location = static_cast<uint32_t>(get_rec_word());
    e.count = get_rec_byte();
    // The record keeps the statement flags in one byte, which goes back to bits 8 to 15, where the
    // INSN flag tests look for them.
    e.flags = static_cast<uint32_t>(get_rec_byte()) << 8;
    e.form = get_form_record();
    for (int i = 0; i < e.count && i < INSN_MAX_OPERANDS; ++i) {
        insn_operand &op = e.ops[i];
        get_operand_record(op);
        if (op.kind >= OPK_GREG) continue;
        g_scan.msg_arg.clear();
        // One absolute item is its own value; evaluation would leave it as it is.
        int code = op.items[1].kind == 0 && op.items[2].kind == EXPR_END ? 0 : eval_expr(op.items);
        op.message = static_cast<uint16_t>(code);
        // An operand recorded as undefined becomes an ordinary expression if evaluation no longer
        // answers 30. If it still does, it stays undefined and precheck reports 205.
        if (op.kind == OPK_UNDEFINED && code != 30) op.kind = OPK_EXPR;
        // Codes 9 and 30 do not fail at this point; the operand goes on to encode_word, where the
        // later checks decide about it.
        if (code != 0 && code != 9 && code != 30) fail(code);
    }
    set_current_section(e.section, e.location);
    encode_word();
    // A message already held for the statement takes precedence over the encoder's.
    if (e.message != 0 && g_stmt_msgs.code == 0) {
        g_stmt_msgs.code = e.message;
        g_stmt_msgs.args.clear();
        if (e.message == 30) g_stmt_msgs.args.push_back(g_scan.msg_arg);
    }
    asm_section *sec = section_by_number(e.section);
    if (sec && section_has_contents(*sec)) {
        // The word is stored even after a failure, so the offsets of the following statements stay
        // in step.
        for (int i = 0; i < 4; ++i) {
            int shift = g_asm.little_endian ? 8 * i : 24 - 8 * i;
            bytes.push_back(static_cast<uint8_t>(e.word >> shift));
        }
    }
    e.word = 0;
    listed.show_location = true;
    listed.location = e.location;
    listed.all_bytes = true;
    listed.flag = e.list_flag;
    return 4;
}
