// Elements of the XML object description. A constant's element carries its value as text in
// the host's integer and floating forms; a non-scalar constant is written like a string.
#include "codegen/output/xml_elements.h"

#include <cstring>
#include <string>

#include "core/run/configure.h"
#include "core/ir/ir_header.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_codes.h"

// Writes the opening text of elements in the XML description: a header line with id, section,
// size, alignment and mask, then the element's first inner line. Both writers take their mask from
// Elm_Mask_Attr, which adds bits read from the symbol to the caller's flags. Constants without a
// scalar type go through the string writer, and no closing tag is written here.
int32_t Unit_Is_Leaf = 0;

namespace {

constexpr uint32_t MASK_FORMAL = 0x40, MASK_VOLATILE = 0x80, MASK_FLAG7 = 0x8000000, MASK_LEAF = 0x80000,
                   MASK_INTERRUPT = 0x100, MASK_STRING = 0x8000, MASK_CONST = 0x10000;
constexpr uint32_t QXV_INTERRUPT = 1u << 28;

// The value of a constant symbol as the element's text.
std::string value_text(const ST *s) {
    // The bytes at ST_name are read as a TCON only when the stored size matches exactly; anything
    // else gives an empty text.
    if (!s->ST_name || s->STC_csz != int32_t(sizeof(TCON))) return "";
    TCON c;
    memcpy(&c, s->ST_name, sizeof c);
    // Zero-filled, so a type with no case below also yields an empty text.
    char buf[64] = "";
    switch (c.type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4: case BETYPE_U1: case BETYPE_U2:
        snprintf(buf, sizeof buf, "%ld", long(Targ_To_Host(c)));
        break;
    case BETYPE_I8: snprintf(buf, sizeof buf, "%lld", (long long)Targ_To_Host64(c)); break;
    case BETYPE_U4: snprintf(buf, sizeof buf, "%lu", (unsigned long)c.w[0]); break;
    case BETYPE_U8: snprintf(buf, sizeof buf, "%llu", (unsigned long long)Tcon_Int64(c)); break;
    // %g keeps six significant digits: 0.1234567 becomes 0.123457.
    case BETYPE_R4: case BETYPE_R8: snprintf(buf, sizeof buf, "%g", Tcon_Double(c, c.type)); break;
    default: break;
    }
    return buf;
}

}  // namespace

// Increments first, so a counter at 0 hands out 1.
int32_t Next_Elm_Id() { return ++Elm_Count; }

// The next call overwrites the returned text, so print it before asking again. Example: flags
// 0x8000 on a volatile formal give 0x8000 + 0x40 + 0x80 = 0x80c0.
const char *Elm_Mask_Attr(uint32_t flags, const ST *s) {
    static char buffer[32];
    uint32_t mask = flags;
    if (ST_Sclass(s) == SC_FORMAL) mask |= MASK_FORMAL;
    if (s->ST_type && (s->ST_type->TY_qual & TQ_VOLATILE)) mask |= MASK_VOLATILE;
    if (s->ST_flags & (1u << 7)) mask |= MASK_FLAG7;
    if (ST_Class(s) == CLASS_FUNC) {
        if (Unit_Is_Leaf) mask |= MASK_LEAF;
        if (s->ST_qxvflags & QXV_INTERRUPT) mask |= MASK_INTERRUPT;
    }
    snprintf(buffer, sizeof buffer, "mask=\"0x%x\"", mask);
    return buffer;
}

void Emit_Elm_Begin(FILE *stream, const ST *s, long size) {
    fprintf(stream, "  <elm id=\"%d\" cat=\"%s\" size=\"%ld\" align=\"%d\" %s>\n   <asm>\n", int(s->ST_id_num),
            String_Section_Dir, size, 1, Elm_Mask_Attr(MASK_STRING, s));
}

void Emit_Elm_Const(FILE *stream, const ST *s, const TY *type) {
    // This path also carries the string mask and section instead of the constant ones, and a null
    // type counts as size 0.
    if (!type || type->TY_kind != KIND_SCALAR) {
        Emit_Elm_Begin(stream, s, type ? long(type->TY_size) : 0L);
        return;
    }
    // The temporary string from value_text lives until fprintf returns, which keeps its c_str()
    // valid.
    fprintf(stream, "  <elm id=\"%d\" cat=\"%s\" size=\"%ld\" align=\"%d\" %s>\n   <%s>\n", int(s->ST_id_num),
            Const_Section_Dir, long(type->TY_size), int(type->TY_align), Elm_Mask_Attr(MASK_CONST, s),
            value_text(s).c_str());
}

void Data_Hook_Noop() {}
void Const_Hook_Noop() {}
