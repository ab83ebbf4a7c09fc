// Byte images of target constants: Tcon_To_Str lays a constant out as the target stores it in
// memory, Str_To_Tcon reads such an image back, and Bit_Str_To_Tcon reads bytes that the host
// itself laid out.
#include <cstring>

#include "core/diag/diag.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"

namespace {

void Put_Word(uint8_t *p, uint32_t w, int32_t size, int32_t big) {
    for (int32_t i = 0; i < size; i++) {
        int32_t shift = big ? 8 * (size - 1 - i) : 8 * i;
        p[i] = uint8_t(w >> shift);
    }
}

uint32_t Get_Word(const uint8_t *p, int32_t size, int32_t big) {
    uint32_t w = 0;
    for (int32_t i = 0; i < size; i++) {
        int32_t shift = big ? 8 * (size - 1 - i) : 8 * i;
        w |= uint32_t(p[i]) << shift;
    }
    return w;
}

}  // namespace

int32_t Tcon_Byte_Size(int32_t type) {
    switch (type) {
    case BETYPE_I1: case BETYPE_U1: return 1;
    case BETYPE_I2: case BETYPE_U2: return 2;
    case BETYPE_I4: case BETYPE_U4: case BETYPE_R4: return 4;
    case BETYPE_I8: case BETYPE_U8: case BETYPE_R8: return 8;
    case BETYPE_R16: return 16;
    default: return 0;
    }
}

uint8_t *Tcon_To_Str(uint8_t *bytes, TCON c) {
    int32_t big = Tcon_Settings.big_endian;
    int32_t size = Tcon_Byte_Size(c.type);
    switch (size) {
    case 1: case 2: case 4:
        Put_Word(bytes, c.w[0], size, big);
        break;
    case 8:
        Put_Word(bytes, big ? c.w[1] : c.w[0], 4, big);
        Put_Word(bytes + 4, big ? c.w[0] : c.w[1], 4, big);
        break;
    case 16:
        if (big) VX_INTERNAL_ERROR("Dont know how to handle BETYPE_R16 in cross mode");
        for (int32_t k = 0; k < 4; k++) Put_Word(bytes + 4 * k, c.w[k], 4, 0);
        break;
    default:
        VX_INTERNAL_ERROR("Bad type %s in Tcon_To_Str", Type_Code_Name(c.type));
    }
    return bytes;
}

TCON Str_To_Tcon(TCON *result, int32_t type, const uint8_t *bytes) {
    int32_t big = Tcon_Settings.big_endian;
    TCON r = {type, 0, {0, 0, 0, 0}};
    switch (Tcon_Byte_Size(type)) {
    case 1:
        r.w[0] = uint32_t(int32_t(int8_t(bytes[0])));  // sign-extended for U1 as well
        break;
    case 2: {
        uint32_t h = Get_Word(bytes, 2, big);
        r.w[0] = type == BETYPE_I2 ? uint32_t(int32_t(int16_t(h))) : h;
        break;
    }
    case 4:
        r.w[0] = Get_Word(bytes, 4, big);
        break;
    case 8: {
        uint32_t first = Get_Word(bytes, 4, big), second = Get_Word(bytes + 4, 4, big);
        r.w[0] = big ? second : first;
        r.w[1] = big ? first : second;
        break;
    }
    case 16:
        if (big) VX_INTERNAL_ERROR("Cant handle quad in cross");
        for (int32_t k = 0; k < 4; k++) r.w[k] = Get_Word(bytes + 4 * k, 4, 0);
        break;
    default:
        VX_INTERNAL_ERROR("Bad type %s in Str_To_Tcon", Type_Code_Name(type));
    }
    if (result) *result = r;
    return r;
}

TCON Bit_Str_To_Tcon(TCON *result, int32_t type, const uint8_t *bytes) {
    TCON r = {type, 0, {0, 0, 0, 0}};
    switch (type) {
    case BETYPE_I1: case BETYPE_U1:
        r.w[0] = bytes[0];
        break;
    case BETYPE_I2: case BETYPE_U2: {
        uint16_t h;
        memcpy(&h, bytes, 2);
        r.w[0] = h;
        break;
    }
    case BETYPE_I4: case BETYPE_U4: case BETYPE_R4:
        memcpy(&r.w[0], bytes, 4);
        break;
    case BETYPE_R8:
        memcpy(&r.w[0], bytes, 8);
        break;
    case BETYPE_R16:
        memcpy(&r.w[0], bytes, 16);
        break;
    default:
        VX_INTERNAL_ERROR("Bad type %s in Bit_Str_To_Tcon", Type_Code_Name(type));
    }
    if (result) *result = r;
    return r;
}
