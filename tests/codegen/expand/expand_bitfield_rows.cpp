// Rows of the bit-field operators: clear, signed and unsigned extract, make and set at
// (width, position) = (8, 8), (8, 24), (8, 0), (1, 31) and (32, 0), rotate-and-mask passed
// through, and the mask bits 0 and 31. An rlinm line reads (source, rotation, mask begin, mask
// end) with bit 0 the most significant; a set's mask goes back to the generic OR.
#include "tests/codegen/expand/expand_bitfield_rows.h"

#include "codegen/expand/expand_map.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"

namespace special {

namespace {

TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

INS *field(int32_t opcode, Env &e, std::initializer_list<int32_t> values) {
    INS *i = Gen_INS(int32_t(values.size()) + 1);
    i->INS_opcode = int16_t(opcode);
    i->INS_nopnds = int16_t(values.size() + 1);
    i->INS_opnd[0] = e.x;
    int32_t k = 1;
    for (int32_t v : values) i->INS_opnd[k++] = lit(v);
    TN *r = Gen_TN(4, 0);
    set_tn_class(r, D_REG(1));
    i->INS_TN = r;
    Last_Result = r;
    return i;
}

const std::vector<Case> *make_rows() {
    auto *v = new std::vector<Case>{
        // Clear: the mask keeps everything but the field, wrapping round when the field is inside.
        {"clr_8_8", [](Env &e) { return field(OP_CLR, e, {8, 8}); }, {"MOP_rlinm R = x, 0, 24, 15"}},
        {"clr_8_24", [](Env &e) { return field(OP_CLR, e, {8, 24}); }, {"MOP_rlinm R = x, 0, 8, 31"}},
        {"clr_8_0", [](Env &e) { return field(OP_CLR, e, {8, 0}); }, {"MOP_rlinm R = x, 0, 0, 23"}},
        {"clr_1_31", [](Env &e) { return field(OP_CLR, e, {1, 31}); }, {"MOP_rlinm R = x, 0, 1, 31"}},
        // No rlwinm mask is empty: the whole word cleared is 0.
        {"clr_32_0", [](Env &e) { return field(OP_CLR, e, {32, 0}); }, {"MOP_addi R = r0, 0"}},
        // Signed extract: the field's top bit rotated to bit 0 unless it is there, then shifted down.
        {"exts_8_8", [](Env &e) { return field(OP_EXTS, e, {8, 8}); },
         {"MOP_rlinm t1 = x, 16, 0, 31", "MOP_srai R = t1, 24"}},
        {"exts_8_24", [](Env &e) { return field(OP_EXTS, e, {8, 24}); }, {"MOP_srai R = x, 24"}},
        {"exts_8_0", [](Env &e) { return field(OP_EXTS, e, {8, 0}); },
         {"MOP_rlinm t1 = x, 24, 0, 31", "MOP_srai R = t1, 24"}},
        {"exts_1_31", [](Env &e) { return field(OP_EXTS, e, {1, 31}); }, {"MOP_srai R = x, 31"}},
        {"exts_32_0", [](Env &e) { return field(OP_EXTS, e, {32, 0}); }, {"MOP_srai R = x, 0"}},
        // Unsigned extract: rotated down to bit 31, the top 32 - a bits masked off.
        {"extu_8_8", [](Env &e) { return field(OP_EXTU, e, {8, 8}); }, {"MOP_rlinm R = x, 24, 24, 31"}},
        {"extu_8_24", [](Env &e) { return field(OP_EXTU, e, {8, 24}); }, {"MOP_rlinm R = x, 8, 24, 31"}},
        {"extu_8_0", [](Env &e) { return field(OP_EXTU, e, {8, 0}); }, {"MOP_rlinm R = x, 0, 24, 31"}},
        {"extu_1_31", [](Env &e) { return field(OP_EXTU, e, {1, 31}); }, {"MOP_rlinm R = x, 1, 31, 31"}},
        {"extu_32_0", [](Env &e) { return field(OP_EXTU, e, {32, 0}); }, {"MOP_rlinm R = x, 0, 0, 31"}},
        // Make: the low a bits rotated up to the field, the rest masked off.
        {"mak_8_8", [](Env &e) { return field(OP_MAK, e, {8, 8}); }, {"MOP_rlinm R = x, 8, 16, 23"}},
        {"mak_8_24", [](Env &e) { return field(OP_MAK, e, {8, 24}); }, {"MOP_rlinm R = x, 24, 0, 7"}},
        {"mak_8_0", [](Env &e) { return field(OP_MAK, e, {8, 0}); }, {"MOP_rlinm R = x, 0, 24, 31"}},
        {"mak_1_31", [](Env &e) { return field(OP_MAK, e, {1, 31}); }, {"MOP_rlinm R = x, 31, 0, 0"}},
        {"mak_32_0", [](Env &e) { return field(OP_MAK, e, {32, 0}); }, {"MOP_rlinm R = x, 0, 0, 31"}},
        // Set: an OR with the field's ones, as the generic OR loads each shape of literal.
        {"set_8_8", [](Env &e) { return field(OP_SET, e, {8, 8}); }, {"MOP_oril R = x, 65280"}},
        {"set_8_24", [](Env &e) { return field(OP_SET, e, {8, 24}); }, {"MOP_oriu R = x, -16777216H"}},
        {"set_8_0", [](Env &e) { return field(OP_SET, e, {8, 0}); }, {"MOP_oril R = x, 255"}},
        {"set_1_31", [](Env &e) { return field(OP_SET, e, {1, 31}); }, {"MOP_oriu R = x, -2147483648H"}},
        {"set_32_0", [](Env &e) { return field(OP_SET, e, {32, 0}); },
         {"MOP_oriu t1 = x, 65535", "MOP_oril R = t1, 65535"}},
        {"set_4_4", [](Env &e) { return field(OP_SET, e, {4, 4}); }, {"MOP_oril R = x, 240"}},
        // Rotate-and-mask passes its operands through.
        {"rlinm_8_16_23", [](Env &e) { return field(OP_RLINM, e, {8, 16, 23}); }, {"MOP_rlinm R = x, 8, 16, 23"}},
        {"rlinm_31_0_0", [](Env &e) { return field(OP_RLINM, e, {31, 0, 0}); }, {"MOP_rlinm R = x, 31, 0, 0"}},
        {"rlinm_0_24_15", [](Env &e) { return field(OP_RLINM, e, {0, 24, 15}); }, {"MOP_rlinm R = x, 0, 24, 15"}},
        // A mask bit counts from the least significant bit.
        {"mask_bit_0", [](Env &e) { return field(MAC_MASK_BIT, e, {0}); }, {"MOP_rlinm R = x, 0, 31, 31"}},
        {"mask_bit_31", [](Env &e) { return field(MAC_MASK_BIT, e, {31}); }, {"MOP_rlinm R = x, 0, 0, 0"}},
    };
    return v;
}

}  // namespace

const std::vector<Case> &Bitfield_Cases() {
    static const std::vector<Case> *rows = make_rows();
    return *rows;
}

}  // namespace special
