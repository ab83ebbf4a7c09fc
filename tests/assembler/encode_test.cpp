// The BO check of conditional branches over every 5-bit value.
#include "assembler/encode/instructions.h"

#include <gtest/gtest.h>

#include <set>

TEST(CheckBo, RefusesExactlyTheReservedEncodings) {
    const std::set<unsigned> invalid = {6, 7, 14, 15, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (unsigned bo = 0; bo < 32; ++bo) EXPECT_EQ(check_bo(bo), invalid.count(bo) ? 0 : 1) << bo;
}

// Without a listing line, pass 1 encodes instructions of registers and numbers itself; with one,
// pass 2 encodes them from their records. Both ways must give the same object, the same
// messages and the same status, whatever surrounds the instruction.
#include "object_harness.h"

#include <string>

namespace {

struct Both {
    ObjectRun plain, listed;
};

Both assemble_both(const std::string &source, bool little, bool warnings = true) {
    Both b;
    b.plain = assemble_object(source, [&] {
        g_asm.little_endian = little;
        g_asm.warnings_on = warnings;
    });
    b.listed = assemble_object(source, [&] {
        g_asm.little_endian = little;
        g_asm.warnings_on = warnings;
        g_asm.listing_enabled = g_asm.listing_on = true;
    });
    return b;
}

std::string symbols_of(const ObjFile &obj) {
    std::string s;
    for (const ObjSymbol &sym : obj.symbols) s += sym.name + "=" + std::to_string(sym.value) + " ";
    return s;
}

std::string relocs_of(const ObjFile &obj) {
    std::string s;
    for (const ObjReloc &r : obj.relocs)
        s += r.section + ":" + std::to_string(r.offset) + "/" + std::to_string(r.type) + " ";
    return s;
}

}  // namespace

TEST(EncodedInPass1, SameObjectAndMessagesAsEncodingInPass2) {
    const char *sources[] = {
        // registers, numbers and expressions of numbers, in range and out of it
        " addi 3,4,-(2*3)\n addis 5,6,0xffff\n ori 7,8,65535\n li 3,0x7fff+1\n rlwinm 3,4,5,0,28\n"
        " lwz 3,-8(1)\n stwu 1,-(16+16)(1)\n lmw 28,8(1)\n mtspr 9,3\n mfspr 4,8\n mtcrf 255,3\n",
        // warnings: 64-bit compares, special registers the processor does not know
        " cmp 0,1,3,4\n cmpi 0,1,4,-9\n mtspr 1002,5\n mfspr 6,1003\n addi 3,3,1\n",
        // a warning queued by the scanner (text after the operands) and an unaligned location
        " .byte 1\n addi 3,3,1 junk\n addi 4,4,1\n",
        // words with and without warnings in turn, and a run broken by a scanner's warning
        " addi 3,3,1\n cmp 0,1,3,4\n addi 3,3,2\n mfspr 6,1003\n cmpi 0,1,4,5 junk\n addi 3,3,3\n"
        " addi 3,3,4\n",
        // supervisor instructions without and with the supervisor mode
        " mfmsr 3\n .supervisoron\n mfmsr 4\n addi 3,3,1\n .supervisoroff\n mtmsr 3\n",
        // sections taken in turn, a label, a symbol operand between encoded ones
        " .sect .text\nf: addi 3,3,1\n .sect .data\n .long 5\n addi 4,4,2\n .sect .text\n"
        " addi 5,5,3\n bl f\n addi 6,6,4\n lwz 3,lo(d)(9)\n .sect .data\nd: .long 1\n",
        // absolute branches, prediction hints, a relative form with an absolute target
        " b 0x100\n bla 0x200\n bc+ 12,2,8\n beq- 16\n bc 12,2,f\nf: nop\n",
        // macro expansions and repeat blocks
        " .macro tri, rd, ra, v\n addi rd,ra,v\n add rd,rd,ra\n .mend\n tri 3,4,5\n .rept 3\n"
        " addi 3,3,1\n .endrept\n tri 6,7,-8\n",
        // errors between encoded instructions, and the processor flags symbol
        " addi 3,3,1\n addi 3,3\n bogus 1\n addi 3,3,1\n .long ._PPC_EMB_procflags\n mtspr 1005,3\n",
        // an instruction outside the generic set marks the processor flags that pass 2 publishes
        " addi 3,3,1\n maskg 3,4,5\n addi 3,3,1\n",
        // special registers by name and number: known, unknown, supervisor, out of range
        " mtspr lr,3\n mfspr 4,ctr\n mtlr 5\n mfspr 6,287\n mtspr 1008,3\n mfspr 3,1023\n mtspr 1024,3\n"
        " mfspr 3,lr+1\n mtspr 3,4\n mtspr tbl,3\n mtspr tbu,4\n mtsr 3,4\n mfsr 4,16\n",
        // compare forms: L of 0, 1 and 2; CR fields in and out of range
        " cmp 0,0,3,4\n cmp 7,1,3,4\n cmp 0,2,3,4\n cmpi 8,0,3,4\n cmpl 1,1,5,6\n cmpli 2,1,5,0xffff\n",
        // hexadecimal operands at the edges of their fields, and forms the plain scan leaves alone
        " ori 3,3,0xffff\n ori 3,3,0X10000\n lwz 3,0x7fff(1)\n lwz 3,0x8000(1)\n addi 3,3,0xFfFf\n"
        " addi 3,3,0x000000010\n addi 3,3,0x\n addi 3,3,0x1g\n addi 3,3,0x10 +1\n xoris 11,11,0xffffffff\n",
        // registers of the wrong kind, immediates out of range, forms whose action refuses
        " addi 3,3,32768\n addi 3,3,-32769\n andi. 3,3,-1\n lwzu 3,4(3)\n lwzu 3,4(0)\n lmw 3,8(4)\n"
        " fadd 1,2,3\n lfd 1,8(1)\n addi 32,3,1\n crxor 6,6,6\n rlwinm 3,4,33,0,31\n extlwi 3,4,0,0\n",
        // negated numbers at the edges of their fields, in every operand place, and the forms
        // around them that the plain scan leaves to the parser
        " addi 3,3,-32768\n addi 3,3,-32769\n addi 3,3,-0\n addi 3,3,-0x8000\n addi 3,3,-0x8001\n"
        " addis 3,3,-1\n ori 3,3,-1\n li 3,-1\n subi 3,3,-5\n lwz 3,-8(1)\n stwu 1,-0x7fff(1)\n"
        " lwz 3,-32769(1)\n lwz 3,8(-1)\n addi -3,3,1\n cmp 0,-1,3,4\n cmpi 0,1,3,-1\n mtspr -1,3\n"
        " mfspr 3,-0\n rlwinm 3,4,-1,0,31\n addi 3,3,-999999999\n addi 3,3,-1234567890\n"
        " addi 3,3,-0xffffffff\n addi 3,3,- 5\n addi 3,3,--5\n addi 3,3,-5+1\n addi 3,3,-(5)\n"
        " addi 3,3,-5 # note\n lwz 3,-8 (1)\n addi 3,3,-\n",
    };
    for (const char *source : sources) {
        for (int variant = 0; variant < 3; ++variant) {
            // big-endian, little-endian, and without warnings (-w)
            bool little = variant == 1, warnings = variant != 2;
            Both b = assemble_both(source, little, warnings);
            SCOPED_TRACE(std::string(source) + (little ? " (little-endian)" : "") + (warnings ? "" : " (-w)"));
            EXPECT_EQ(b.plain.result.status, b.listed.result.status);
            EXPECT_EQ(b.plain.result.err, b.listed.result.err);
            EXPECT_EQ(b.plain.exists, b.listed.exists);
            EXPECT_EQ(b.plain.obj.hex(".text"), b.listed.obj.hex(".text"));
            EXPECT_EQ(b.plain.obj.hex(".data"), b.listed.obj.hex(".data"));
            EXPECT_EQ(relocs_of(b.plain.obj), relocs_of(b.listed.obj));
            EXPECT_EQ(symbols_of(b.plain.obj), symbols_of(b.listed.obj));
        }
    }
}

// A run of encoded instructions longer than its 16-bit count splits into several records.
TEST(EncodedInPass1, LongRunsSplit) {
    std::string source = " .rept 70000\n addi 3,3,1\n .endrept\n";
    Both b = assemble_both(source, false);
    ASSERT_TRUE(b.plain.exists);
    const ObjSection *text = b.plain.obj.section(".text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size, 280000u);
    EXPECT_EQ(b.plain.obj.hex(".text"), b.listed.obj.hex(".text"));
}

// Warning lines name their line numbers through every change in the count of digits.
TEST(EncodedInPass1, WarningLineNumbersAcrossDigitCounts) {
    std::string source;
    for (int line = 1; line <= 1001; ++line) source += " cmp 0,1,3,4\n";
    Both b = assemble_both(source, false);
    EXPECT_EQ(b.plain.result.err, b.listed.result.err);
    for (int line : {1, 9, 10, 11, 99, 100, 101, 999, 1000, 1001}) {
        std::string expected = "line " + std::to_string(line) + ";";
        EXPECT_NE(b.plain.result.err.find(expected), std::string::npos) << expected;
    }
}
