// Assembler data for target constants: Targ_Emit_Const writes one constant a number of times in
// the dialect's word and half-word directives, Emit_Byte_Block writes raw bytes as ".byte" lines
// (eight to a line, with their text as an assembly comment when comments are on), and Emit_Space
// reserves zeroed bytes.
#include <cstring>

#include "codegen/output/asm_comment.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"

namespace {

constexpr int32_t OBJ_FORMAT_XML = 7;

void Word_Line(FILE *f, uint32_t w) { fprintf(f, "\t%s\t0x%x\n", Tcon_Settings.word_dir, w); }
void Half_Line(FILE *f, uint32_t h) { fprintf(f, "\t%s\t0x%x\n", Tcon_Settings.half_dir, h); }
void Space_Line(FILE *f, int64_t bytes) { fprintf(f, "\t%s\t%lld\n", ".space", (long long)bytes); }

// A pair of words in target order.
void Word_Pair(FILE *f, const TCON &c) {
    if (Tcon_Settings.big_endian) {
        Word_Line(f, c.w[1]);
        Word_Line(f, c.w[0]);
    } else {
        Word_Line(f, c.w[0]);
        Word_Line(f, c.w[1]);
    }
}

}  // namespace

void Emit_Space(FILE *stream, int32_t n) { fprintf(stream, "\t%s %1d\n", ".space", n); }

void Targ_Emit_Const(FILE *stream, TCON c, int32_t n) {
    // The xml description hands constants to its constant hook, which writes nothing.
    if (Object_Format == OBJ_FORMAT_XML && Fakedata_Flag) return;
    int32_t comments = Fsm_Value != 0;
    switch (c.type) {
    case BETYPE_I1: case BETYPE_U1: {
        int32_t v = Targ_To_Host(c);
        if (n > 1 && v == 0) {
            Space_Line(stream, n);
        } else {
            for (int32_t i = 0; i < (n > 1 ? n : 1); i++) fprintf(stream, "\t%s\t%d\n", ".byte", v & 0xFF);
        }
        break;
    }
    case BETYPE_I2: case BETYPE_U2: {
        int32_t v = Targ_To_Host(c);
        if (n > 1 && v == 0) {
            Space_Line(stream, 2 * int64_t(n));
        } else {
            for (int32_t i = 0; i < (n > 1 ? n : 1); i++) Half_Line(stream, uint32_t(v) & 0xFFFF);
        }
        break;
    }
    case BETYPE_I4: case BETYPE_U4:
        if (n > 1 && c.w[0] == 0) {
            Space_Line(stream, 4 * int64_t(n));
        } else {
            for (int32_t i = 0; i < (n > 1 ? n : 1); i++) Word_Line(stream, c.w[0]);
        }
        break;
    case BETYPE_I8: case BETYPE_U8:
        if (n > 1 && c.w[0] == 0 && c.w[1] == 0) {
            Space_Line(stream, 8 * int64_t(n));
        } else {
            for (int32_t i = 0; i < n; i++) Word_Pair(stream, c);
        }
        break;
    case BETYPE_R4: {
        double v = Tcon_Double(c, BETYPE_R4);
        if (n > 1) {
            if (comments) fprintf(stream, "%s float %g (repeat count = %d)\n", "#", v, n);
            if (c.w[0] == 0) {
                Space_Line(stream, 4 * int64_t(n));
            } else {
                for (int32_t i = 0; i < n; i++) Word_Line(stream, c.w[0]);
            }
        } else {
            Word_Line(stream, c.w[0]);
            if (comments) fprintf(stream, "  %s float %g", "#", v);
            fprintf(stream, "\n");
        }
        break;
    }
    case BETYPE_R8:
        if (comments) fprintf(stream, "%s double %g (repeat count = %d)\n", "#", Tcon_Double(c, BETYPE_R8), n);
        if (c.w[0] == 0 && c.w[1] == 0) {
            Space_Line(stream, 8 * int64_t(n));
        } else {
            for (int32_t i = 0; i < n; i++) Word_Pair(stream, c);
        }
        break;
    case BETYPE_R16:
        if (comments) {
            TCON d;
            Targ_Conv(&d, Tcon_Settings.kq ? BETYPE_R4 : BETYPE_R8, c);  // refused: no quad arithmetic
            fprintf(stream, "%s quad %g (repeat count = %d)\n", "#", Tcon_Double(d, d.type), n);
        }
        if ((c.w[0] | c.w[1] | c.w[2] | c.w[3]) == 0) {
            Space_Line(stream, 16 * int64_t(n));
        } else if (Tcon_Settings.big_endian) {
            VX_INTERNAL_ERROR("Dont know how to handle BETYPE_R16 in cross mode");
        } else {
            for (int32_t i = 0; i < n; i++)
                for (int32_t k = 0; k < 4; k++) Word_Line(stream, c.w[k]);
        }
        break;
    default:
        VX_INTERNAL_ERROR("Targ_Emit_Const can not handle type %s", Type_Code_Name(c.type));
    }
}

void Emit_Byte_Block(FILE *stream, ST *symbol, const uint8_t *bytes, int32_t count) {
    // Eight bytes of at most four characters each, and the end mark.
    char comment[8 * 4 + 1];
    int32_t clen = 0, on_line = 0;
    auto end_line = [&]() {
        comment[clen] = 0;
        if (Fsm_Value) Emit_Asm_Comment(stream, comment);
        fprintf(stream, "\n");
        clen = 0;
        on_line = 0;
    };
    for (int32_t i = 0; i < count; i++) {
        uint8_t b = bytes[i];
        if (on_line == 0) fprintf(stream, "\t%s\t0x%x", ".byte", b);
        else fprintf(stream, ", 0x%x", b);
        const char *esc = nullptr;
        switch (b) {
        case '\b': esc = "\\b"; break;
        case '\t': esc = "\\t"; break;
        case '\n': esc = "\\n"; break;
        case '\v': esc = "\\v"; break;
        case '\f': esc = "\\f"; break;
        case '\r': esc = "\\r"; break;
        default: break;
        }
        if (esc) {
            memcpy(comment + clen, esc, 2);
            clen += 2;
        } else if (b >= 32 && b <= 126) {
            comment[clen++] = char(b);
        } else {
            clen += snprintf(comment + clen, sizeof comment - size_t(clen), "\\%03o", b);
        }
        if (++on_line == 8) end_line();
    }
    end_line();
}
