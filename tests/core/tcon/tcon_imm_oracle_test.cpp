// Immediates against the GNU assembler: wherever Targ_Imm_Fits says that a value can stand as
// the immediate of an opcode, the PowerPC instruction that the opcode becomes must assemble with
// that value, and its immediate field must hold the value itself (GNU as silently turns
// "cmplwi 3,-1" into 65535, so the unsigned compare also needs 0 <= value <= 65535).
#include "core/md/opcodes.h"
#include "core/md/targ_imm.h"
#include "tests/core/tcon_test_util.h"
#include "tests/support/ppc_oracle/objects.h"

using namespace tcontest;

namespace {

struct IMM_OP {
    int32_t op;
    const char *format;  // the instruction with the immediate as %d
    int negate;          // the instruction takes the negated value
    int shift;           // the immediate is the 5-bit shift field, not the 16-bit field
};

const IMM_OP Imm_Ops[] = {
    {OP_IADD, "addi 3,4,%d", 0, 0},   {OP_ISUB, "addi 3,4,%d", 1, 0}, {OP_BAND, "andi. 3,4,%d", 0, 0},
    {OP_BOR, "ori 3,4,%d", 0, 0},     {OP_BXOR, "xori 3,4,%d", 0, 0}, {OP_LSHL, "slwi 3,4,%d", 0, 1},
    {OP_ASHR, "srawi 3,4,%d", 0, 1},  {OP_IEQ, "cmpwi 3,%d", 0, 0},   {OP_ULT, "cmplwi 3,%d", 0, 0},
};

const int32_t Values[] = {-32769, -32768, -1, 0, 31, 32, 32767, 32768, 65535};

// The immediate an encoded instruction carries: the low 16 bits, or the SH field (bits 16-20) of
// srawi and of the rlwinm that slwi stands for.
int32_t Field(uint32_t word, int shift) {
    if (shift) return int32_t((word >> 11) & 31);
    return int32_t(word & 0xFFFF);
}

class tcon_imm_oracle : public TconTest {};

}  // namespace

TEST_F(tcon_imm_oracle, FittingImmediatesAssemble) {
    Cur_Model_Mask = 0x100;
    std::string text;
    struct USED {
        const IMM_OP *io;
        int32_t value;
    };
    std::vector<USED> used;
    for (const IMM_OP &io : Imm_Ops) {
        for (int32_t v : Values) {
            if (!Targ_Imm_Fits(v, io.op)) continue;
            int32_t imm = io.negate ? -v : v;
            if (io.op == OP_ULT) {
                EXPECT_TRUE(imm >= 0 && imm <= 65535) << "cmplwi with " << imm;
            }
            char line[64];
            snprintf(line, sizeof line, io.format, imm);
            text += std::string("\t") + line + "\n";
            used.push_back({&io, v});
        }
    }
    Cur_Model_Mask = 0;
    ASSERT_GT(used.size(), 20u);
    std::vector<uint32_t> words;
    std::string error;
    ASSERT_TRUE(ppc_oracle::Instruction_Words(text, &words, &error)) << error << "\n" << text;
    ASSERT_EQ(words.size(), used.size()) << text;
    for (size_t i = 0; i < used.size(); i++) {
        const IMM_OP &io = *used[i].io;
        int32_t imm = io.negate ? -used[i].value : used[i].value;
        int32_t want = io.shift ? imm : (imm & 0xFFFF);
        EXPECT_EQ(Field(words[i], io.shift), want) << Op_Name(io.op) << " " << used[i].value;
    }
}
