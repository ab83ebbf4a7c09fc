// Assembler data of target constants against the GNU tools: the lines that Targ_Emit_Const and
// Emit_Byte_Block write are assembled by powerpc-linux-gnu-as, and the bytes of each piece must
// equal both the Tcon_To_Str image of the constant (repeated) and what powerpc-linux-gnu-gcc -c
// makes of the same C initialiser. Contents are compared, not section names.
#include <cmath>
#include <cstring>

#include "core/run/flags.h"
#include "core/tcon/tcon_settings.h"
#include "tests/core/tcon_test_util.h"
#include "tests/support/ppc_oracle/objects.h"

using namespace tcontest;

namespace {

std::string Emitted(const std::function<void(FILE *)> &fn) {
    FILE *f = tmpfile();
    fn(f);
    fflush(f);
    rewind(f);
    std::string s;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

const char *C_Type(int32_t t) {
    static const char *const names[] = {"", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
                                        "uint16_t", "uint32_t", "uint64_t", "float", "double"};
    return names[t];
}

// The C initialiser of one constant: its value as the type holds it.
std::string C_Value(const TCON &c) {
    char buf[80];
    if ((c.type == BETYPE_R4 || c.type == BETYPE_R8) && std::isinf(Tcon_Double(c, c.type))) {
        snprintf(buf, sizeof buf, "%s__builtin_inf%s()", Tcon_Double(c, c.type) < 0 ? "-" : "",
                 c.type == BETYPE_R4 ? "f" : "");
    } else if (c.type == BETYPE_R4) {
        snprintf(buf, sizeof buf, "%af", Tcon_Double(c, BETYPE_R4));
    } else if (c.type == BETYPE_R8) {
        snprintf(buf, sizeof buf, "%a", Tcon_Double(c, BETYPE_R8));
    } else if (c.type == BETYPE_U8) {
        snprintf(buf, sizeof buf, "(uint64_t)%lluull", (unsigned long long)Targ_To_Host64(c));
    } else {
        snprintf(buf, sizeof buf, "(%s)%lldll", C_Type(c.type), (long long)Targ_To_Host64(c));
    }
    return buf;
}

// How many images a repeat count writes: the 64-bit types write n, the others at least one.
int32_t Copies(int32_t type, int32_t n) {
    if (type == BETYPE_I8 || type == BETYPE_U8 || type == BETYPE_R8) return n > 0 ? n : 0;
    return n > 1 ? n : 1;
}

std::string Hex(const std::vector<uint8_t> &bytes) {
    std::string s;
    char b[4];
    for (uint8_t x : bytes) {
        snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

// The contents of the section whose name ends in "." + name (gcc -fdata-sections names each
// object's section after it: .sdata.x, .data.x, .rodata.x); absent means empty.
std::vector<uint8_t> Contents_Of(const ppc_oracle::SECTIONS &sections, const std::string &name) {
    std::string suffix = "." + name;
    for (const auto &s : sections)
        if (s.first.size() >= suffix.size() && s.first.compare(s.first.size() - suffix.size(), suffix.size(), suffix) == 0)
            return s.second;
    return {};
}

struct PIECE {
    std::string label;
    std::string name;             // section suffix in both objects
    std::string asm_text;         // what our writer emitted
    std::string c_decl;           // the same data as a C object, or empty when it has no bytes
    std::vector<uint8_t> expect;  // the byte image
};

void Check_Pieces(const std::vector<PIECE> &pieces) {
    std::string as_text, c_text = "#include <stdint.h>\n";
    for (const PIECE &p : pieces) {
        as_text += "\t.section\t.d." + p.name + ",\"a\"\n" + p.asm_text;
        if (!p.c_decl.empty()) c_text += p.c_decl + "\n";
    }
    ppc_oracle::SECTIONS ours, gcc;
    std::string error;
    ASSERT_TRUE(ppc_oracle::Assemble(as_text, &ours, &error)) << error << "\n" << as_text;
    ASSERT_TRUE(ppc_oracle::Compile_C(c_text, {"-O0", "-fdata-sections", "-fno-zero-initialized-in-bss"}, &gcc, &error))
        << error << "\n" << c_text;
    for (const PIECE &p : pieces) {
        EXPECT_EQ(Hex(Contents_Of(ours, p.name)), Hex(p.expect)) << p.label << ":\n" << p.asm_text;
        if (!p.c_decl.empty()) {
            EXPECT_EQ(Hex(Contents_Of(gcc, p.name)), Hex(p.expect)) << p.label << ": " << p.c_decl;
        }
    }
}

class tcon_data_oracle : public TconTest {};

const char *const Constants[] = {
    "I1=0",  "I1=-2",         "I1:0x1ff",      "I2=0",         "I2=-300",    "U1=0",         "U1=200",
    "U2=0",  "U2=0xbeef",     "U2:0x1beef",    "I4=0",         "I4=-123456789", "U4=0",      "U4=0xdeadbeef",
    "I8=0",  "I8=0x0123456789abcdef",          "I8=-2",        "U8=0",       "U8=0xfedcba9876543210",
    "R4=0",  "R4=-0",         "R4=1.5",        "R4=0x1p-149",  "R8=0",       "R8=-0",        "R8=1",
    "R8=-2.5e-300",           "R8=inf",
};

}  // namespace

TEST_F(tcon_data_oracle, EmitConstAgainstGnuTools) {
    for (int comments : {0, 1}) {
        Fsm_Value = comments;
        std::vector<PIECE> pieces;
        int k = 0;
        for (const char *text : Constants) {
            TCON c = Parse_Tcon(text);
            uint8_t image[16];
            Tcon_To_Str(image, c);
            int32_t size = Tcon_Byte_Size(c.type);
            for (int32_t n : {0, 1, 3}) {
                PIECE p;
                p.label = std::string(text) + " n=" + std::to_string(n) + " comments=" + std::to_string(comments);
                p.name = "c" + std::to_string(k++);
                p.asm_text = Emitted([&](FILE *f) { Targ_Emit_Const(f, c, n); });
                int32_t copies = Copies(c.type, n);
                std::string init;
                for (int32_t i = 0; i < copies; i++) {
                    p.expect.insert(p.expect.end(), image, image + size);
                    init += (i ? ", " : "") + C_Value(c);
                }
                if (copies)
                    p.c_decl = std::string(C_Type(c.type)) + " " + p.name + "[" + std::to_string(copies) + "] = {" +
                               init + "};";
                pieces.push_back(p);
            }
        }
        Check_Pieces(pieces);
    }
}

TEST_F(tcon_data_oracle, ByteBlocksAgainstGnuTools) {
    const std::vector<uint8_t> blocks[] = {
        {},
        {'a', 'b', 10},
        {'#', ';', '"', '\\', 0, 200, 127, 9},
        {'-', '-', '>', '<', '!', ' ', 255, 13, 'z'},
    };
    for (int comments : {0, 1}) {
        Fsm_Value = comments;
        std::vector<PIECE> pieces;
        int k = 0;
        for (const auto &bytes : blocks) {
            PIECE p;
            p.label = std::to_string(bytes.size()) + " bytes, comments=" + std::to_string(comments);
            p.name = "b" + std::to_string(k++);
            p.asm_text = Emitted([&](FILE *f) { Emit_Byte_Block(f, nullptr, bytes.data(), int32_t(bytes.size())); });
            p.expect = bytes;
            if (!bytes.empty()) {
                p.c_decl = "unsigned char " + p.name + "[] = {";
                for (size_t i = 0; i < bytes.size(); i++) p.c_decl += (i ? ", " : "") + std::to_string(bytes[i]);
                p.c_decl += "};";
            }
            pieces.push_back(p);
        }
        Check_Pieces(pieces);
    }
}

// Emit_Space: the blank-separated form assembles to zeroed bytes.
TEST_F(tcon_data_oracle, SpaceAgainstGnuAs) {
    std::string text;
    for (int32_t n : {0, 1, 5, 12}) {
        text += "\t.section\t.d.s" + std::to_string(n) + ",\"a\"\n";
        text += Emitted([&](FILE *f) { Emit_Space(f, n); });
    }
    ppc_oracle::SECTIONS ours;
    std::string error;
    ASSERT_TRUE(ppc_oracle::Assemble(text, &ours, &error)) << error;
    for (int32_t n : {0, 1, 5, 12})
        EXPECT_EQ(Hex(Contents_Of(ours, "s" + std::to_string(n))), Hex(std::vector<uint8_t>(size_t(n), 0))) << n;
}
