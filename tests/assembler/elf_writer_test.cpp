// The ELF writer on its own: layout, block boundaries of strings, the checks of sections,
// symbols and relocations, byte order, and the NOBITS rule. The written file is read back
// byte by byte.
#include "assembler/object/elf_writer.h"

#include "assembler/frame/slabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the writer through its C-style calls, which share one global state, and checks both their
// return values and the finished file. The fixture clears that state around each test; begin opens
// an object on a temporary file, the test adds sections and entries, and finish writes the file
// and loads it into a Written. Written decodes header fields at their ELF32 offsets, in the byte
// order the file itself declares. Sections are named by index: 0 is the null section, 1 is
// .strtab, and the first one a test adds is 2.
struct Written {
    std::vector<uint8_t> bytes;
    bool big = true;
    uint32_t word(size_t at) const {
        // The top byte is widened to uint32_t before the shift, because a byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        return big ? uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]
                   : uint32_t(bytes[at + 3]) << 24 | bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at];
    }
    uint16_t half(size_t at) const {
        return big ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(bytes[at + 1] << 8 | bytes[at]);
    }
    // In the ELF32 header, e_shoff is the word at 32 and e_shnum the halfword at 48; each section
    // header takes 40 bytes.
    uint32_t shoff() const { return word(32); }
    uint32_t shnum() const { return half(48); }
    // Field f (0 sh_name .. 9 sh_entsize) of section i.
    uint32_t sh(int i, int f) const { return word(shoff() + 40 * i + 4 * f); }
};

class ElfWriter : public ::testing::Test {
protected:
    FILE *file = nullptr;
    void SetUp() override {
        // Drops whatever an earlier test left open, as elf_begin refuses to start while an object
        // is begun.
        elf_abandon();
        file = tmpfile();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        elf_abandon();
        if (file) fclose(file);
    }
    void begin(int encoding = 2) { ASSERT_EQ(elf_begin(file, 1, 20, nullptr, encoding), 1); }
    Written finish() {
        EXPECT_EQ(elf_write_file(), 0);
        Written w;
        // The same stream goes from writing to reading, which C allows only after a flush or a
        // repositioning.
        fflush(file);
        rewind(file);
        int c;
        while ((c = getc(file)) != EOF) w.bytes.push_back(static_cast<uint8_t>(c));
        // Byte 5 of the ELF identification gives the data encoding, 2 for big-endian, so word and
        // half follow the file and not the argument of begin.
        w.big = w.bytes.size() > 5 && w.bytes[5] == 2;
        return w;
    }
};

TEST_F(ElfWriter, EmptyObjectHasOnlyTheNameTable) {
    begin();
    Written w = finish();
    EXPECT_EQ(w.bytes[0], 0x7F);
    EXPECT_EQ(std::string(w.bytes.begin() + 1, w.bytes.begin() + 4), "ELF");
    EXPECT_EQ(w.half(16), 1);   // ET_REL
    EXPECT_EQ(w.half(18), 20);  // EM_PPC
    EXPECT_EQ(w.word(36), 0x80000000u);
    // The 52-byte header and 9 bytes of names end at 61, and the section headers start at the next
    // multiple of 4.
    EXPECT_EQ(w.shoff(), 64u);
    EXPECT_EQ(w.shnum(), 2u);
    EXPECT_EQ(w.half(50), 1u);
    EXPECT_EQ(w.sh(1, 4), 52u);  // offset
    EXPECT_EQ(w.sh(1, 5), 9u);   // size: "" and ".strtab"
    EXPECT_EQ(std::string(w.bytes.begin() + 52, w.bytes.begin() + 61), std::string("\0.strtab\0", 9));
    EXPECT_EQ(w.bytes.size(), 64u + 2 * 40);
}

TEST_F(ElfWriter, FileAlignmentIsAtMostEight) {
    begin();
    int s = elf_new_section(".ab", ELF_SHT_PROGBITS, ELF_SHF_ALLOC, 0, 0, 16, 0, 0, 0);
    ASSERT_EQ(s, 2);
    ASSERT_EQ(elf_write(s, "xyz", 3), 0);
    Written w = finish();
    // .strtab at 52 holds "", ".strtab" and ".ab": 13 bytes, so the next free offset is 65.
    EXPECT_EQ(w.sh(2, 4), 72u);
    // The header keeps the requested alignment of 16 although the file offset is rounded only to
    // 8. The 3 bytes from 72 end at 75, so the section headers follow at 76.
    EXPECT_EQ(w.sh(2, 8), 16u);
    EXPECT_EQ(w.shoff(), 76u);
}

TEST_F(ElfWriter, StringsNeverCrossABlock) {
    begin();
    int t = elf_new_section(".names", ELF_SHT_STRTAB, 0, 0, 0, 1, 0, 0, 1);
    ASSERT_GT(t, 0);
    // After the empty string, 8,203 bytes are left in the first block: a full-block string
    // moves to a fresh block and fits it exactly.
    std::string full(ELF_BLOCK_SIZE - 1, 'a');
    EXPECT_EQ(elf_add_string(t, full.c_str()), long(ELF_BLOCK_SIZE));
    std::string too_long(ELF_BLOCK_SIZE, 'b');
    // With its terminating zero this string needs one byte more than a block. The refusal must
    // leave the table unchanged: the next string still starts at exactly two blocks.
    EXPECT_EQ(elf_add_string(t, too_long.c_str()), ELF_E_STRING_LONG);
    // Leave 10 bytes in the third block, then a 19-character string goes to the fourth.
    std::string fill(ELF_BLOCK_SIZE - 11, 'c');
    EXPECT_EQ(elf_add_string(t, fill.c_str()), long(2 * ELF_BLOCK_SIZE));
    std::string s20(19, 'd');
    EXPECT_EQ(elf_add_string(t, s20.c_str()), long(3 * ELF_BLOCK_SIZE));
    char buf[32];
    // The 10 bytes skipped at the end of the third block must read as zeros. Reading them leaves
    // the position at the block boundary, where elf_read_string then finds the 19-character
    // string.
    ASSERT_EQ(elf_seek(t, 3 * ELF_BLOCK_SIZE - 10, 0), long(3 * ELF_BLOCK_SIZE - 10));
    ASSERT_GE(elf_read(t, buf, 10), 0);
    EXPECT_EQ(std::string(buf, 10), std::string(10, '\0'));
    ASSERT_EQ(elf_read_string(t, buf, sizeof buf), long(3 * ELF_BLOCK_SIZE));
    EXPECT_EQ(std::string(buf), s20);
    EXPECT_EQ(elf_read_string(t, buf, 4), ELF_E_READ_END);  // nothing more
}

TEST_F(ElfWriter, SectionChecks) {
    begin();
    // A refused section must take no index: after all these rows .symtab still gets 2. The .rela.x
    // row links to section 1, a string table, where a relocation section needs a symbol table.
    struct Row {
        const char *name;
        uint32_t type, flags, addr, align, link, info, entsize;
        int expected;
    } rows[] = {
        {".strtab", 1, 0, 0, 1, 0, 0, 0, ELF_E_EXISTS},
        {".x", 12, 0, 0, 1, 0, 0, 0, ELF_E_SECTION_TYPE},
        {".x", 1, 8, 0, 1, 0, 0, 0, ELF_E_FLAGS},
        {".x", 1, 0, 0, 3, 0, 0, 0, ELF_E_ALIGN},
        {".x", 1, 0, 2, 4, 0, 0, 0, ELF_E_ADDRESS},
        {".s", 2, 0, 0, 4, 9, 0, 16, ELF_E_NO_SECTION},
        {".s", 2, 0, 0, 4, 0, 0, 16, ELF_E_NO_SECTION},
        {".s", 2, 0, 0, 4, 1, 0, 8, ELF_E_ENTSIZE},
        {".rela.x", 4, 0, 0, 4, 1, 0, 12, ELF_E_LINK},
    };
    for (const Row &r : rows)
        EXPECT_EQ(elf_new_section(r.name, r.type, r.flags, r.addr, 0, r.align, r.link, r.info, r.entsize),
                  r.expected)
            << r.name << " type " << r.type;
    int sym = elf_new_section(".symtab", ELF_SHT_SYMTAB, 0, 0, 0, 4, 1, 0, 16);
    ASSERT_EQ(sym, 2);
    int text = elf_new_section(".text", ELF_SHT_PROGBITS, 6, 0, 0, 4, 0, 0, 0);
    int bss = elf_new_section(".bss", ELF_SHT_NOBITS, 3, 0, 100, 1, 0, 0, 0);
    // A relocation section must apply to a section with contents, so .bss is refused as its
    // target, and its name must be .rela followed by the target's name.
    EXPECT_EQ(elf_new_section(".rela.text", ELF_SHT_RELA, 0, 0, 0, 4, sym, bss, 12), ELF_E_INFO);
    EXPECT_EQ(elf_new_section(".rela.txt", ELF_SHT_RELA, 0, 0, 0, 4, sym, text, 12), ELF_E_RELOC_NAME);
    EXPECT_EQ(elf_new_section(".rel.text", ELF_SHT_RELA, 0, 0, 0, 4, sym, text, 12), ELF_E_RELOC_NAME);
    int rela = elf_new_section(".rela.text", ELF_SHT_RELA, 0, 0, 0, 4, sym, text, 12);
    EXPECT_GT(rela, 0);
    EXPECT_EQ(elf_add_reloc(rela, 0, 1, 50, 0), ELF_E_RELOC_TYPE);
    EXPECT_EQ(elf_add_reloc(rela, 0, 1, 116, 0), 0);
    EXPECT_EQ(elf_add_reloc(text, 0, 1, 1, 0), ELF_E_SECTION_TYPE);
    EXPECT_EQ(elf_write(bss, "a", 1), ELF_E_NO_CONTENTS);
    EXPECT_EQ(elf_seek(bss, 1, 0), ELF_E_NO_CONTENTS);
    EXPECT_EQ(elf_seek(text, -1, 0), ELF_E_SEEK);
    EXPECT_EQ(elf_write(99, "a", 1), ELF_E_NO_SECTION);
    EXPECT_EQ(elf_section_type(99), ELF_E_NO_SECTION);
    EXPECT_EQ(elf_begin(file, 1, 20, nullptr, 2), ELF_E_BEGUN);
}

TEST_F(ElfWriter, BeginChecksClassAndMachine) {
    EXPECT_EQ(elf_begin(file, 2, 20, nullptr, 2), ELF_E_CLASS);
    EXPECT_EQ(elf_begin(file, 1, 3, nullptr, 2), ELF_E_MACHINE);
    // A refused elf_begin must not leave the writer half open.
    EXPECT_FALSE(elf_begun());
}

TEST_F(ElfWriter, SymbolOrderAndInfo) {
    begin();
    int sym = elf_new_section(".symtab", ELF_SHT_SYMTAB, 0, 0, 0, 4, 1, 0, 16);
    // The arguments after the table are name offset, section index, value, size, binding and type.
    // Entry 0 is the null symbol, so the first one added is 1.
    EXPECT_EQ(elf_add_symbol(sym, 0, 0xFFF1, 0, 0, 0, 4), 1);
    EXPECT_EQ(elf_add_symbol(sym, 0, 0, 0, 0, 3, 0), ELF_E_BINDING);
    EXPECT_EQ(elf_add_symbol(sym, 0, 0, 0, 0, 0, 5), ELF_E_SYMBOL_TYPE);
    EXPECT_EQ(elf_add_symbol(sym, 0, 0, 0, 0, 0, 15), 2);
    EXPECT_EQ(elf_add_symbol(sym, 7, 3, 0x1234, 8, 1, 1), 3);
    // ELF wants all local symbols before the others, since sh_info holds the index of the first
    // non-local. A local after the global at 3 is therefore refused, while a weak symbol (binding
    // 2) may still follow.
    EXPECT_EQ(elf_add_symbol(sym, 0, 0, 0, 0, 0, 0), ELF_E_ORDER);
    EXPECT_EQ(elf_add_symbol(sym, 9, 0, 0, 0, 2, 0), 4);
    ASSERT_EQ(elf_seek(sym, 3, 0), 3);
    ElfSymbolEntry e;
    EXPECT_EQ(elf_read_symbol(sym, e), 3);
    EXPECT_EQ(e.link, 1u);
    EXPECT_EQ(e.name, 7u);
    EXPECT_EQ(e.value, 0x1234u);
    EXPECT_EQ(e.size, 8u);
    EXPECT_EQ(e.binding, 1);
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.section_index, 3u);
    Written w = finish();
    EXPECT_EQ(w.sh(2, 5), 5u * 16);  // the refused local left the table unchanged
    EXPECT_EQ(w.sh(2, 7), 3u);       // sh_info: the first non-local
    EXPECT_EQ(w.sh(2, 6), 1u);
}

TEST_F(ElfWriter, NobitsSectionTakesNoFileSpace) {
    begin();
    // Declared PROGBITS with a size of 100 but never written to, so the writer must turn it into
    // NOBITS. It then keeps its size in the header but takes no file space, and .data starts at
    // the same offset.
    int bss = elf_new_section(".bss", ELF_SHT_PROGBITS, 3, 0, 100, 4, 0, 0, 0);
    int data = elf_new_section(".data", ELF_SHT_PROGBITS, 3, 0, 0, 4, 0, 0, 0);
    ASSERT_EQ(elf_write(data, nullptr, 4), 0);
    Written w = finish();
    EXPECT_EQ(w.sh(bss, 1), ELF_SHT_NOBITS);
    EXPECT_EQ(w.sh(bss, 5), 100u);
    EXPECT_EQ(w.sh(data, 4), w.sh(bss, 4));
    EXPECT_EQ(w.sh(data, 5), 4u);
}

TEST_F(ElfWriter, LittleEndianEntries) {
    begin(1);
    int sym = elf_new_section(".symtab", ELF_SHT_SYMTAB, 0, 0, 0, 4, 1, 0, 16);
    int text = elf_new_section(".text", ELF_SHT_PROGBITS, 6, 0, 0, 4, 0, 0, 0);
    uint8_t word[4];
    // elf_put_word follows the encoding given to elf_begin, so the low byte comes first here.
    elf_put_word(word, 0x48000004u);
    EXPECT_EQ(word[0], 0x04);
    EXPECT_EQ(elf_get_word(word), 0x48000004u);
    ASSERT_EQ(elf_write(text, word, 4), 0);
    elf_add_symbol(sym, 0, 3, 0x01020304, 0, 1, 2);
    int rela = elf_new_section(".rela.text", ELF_SHT_RELA, 0, 0, 0, 4, sym, text, 12);
    elf_add_reloc(rela, 8, 1, 1, 0x10);
    Written w = finish();
    EXPECT_EQ(w.bytes[5], 1);
    EXPECT_EQ(w.half(18), 20u);
    // A raw byte is checked as well, because half would agree with a file that is consistently in
    // the order it declares.
    EXPECT_EQ(w.bytes[18], 20);
    uint32_t rel = w.sh(rela, 4);
    EXPECT_EQ(w.word(rel), 8u);
    // r_info packs the symbol index above an 8-bit type: symbol 1 with type 1 gives 257.
    EXPECT_EQ(w.word(rel + 4), 1u * 256 + 1);
    EXPECT_EQ(w.word(rel + 8), 0x10u);
    // Skips the 16-byte null symbol and the name word of entry 1 to reach st_value, whose lowest
    // byte comes first.
    EXPECT_EQ(w.bytes[w.sh(sym, 4) + 16 + 4], 0x04);
}

TEST_F(ElfWriter, SeekBeyondExtendsWithZerosInUnits) {
    begin();
    int sym = elf_new_section(".symtab", ELF_SHT_SYMTAB, 0, 0, 0, 4, 1, 0, 16);
    // The last argument works like fseek's whence: 0 from the start, 1 from the current position,
    // 2 from the end. Positions count entries of the section's entsize, here 16 bytes.
    EXPECT_EQ(elf_seek(sym, 0, 2), 1);   // the null entry
    EXPECT_EQ(elf_seek(sym, 2, 1), 3);   // extends with zeros
    EXPECT_EQ(elf_seek(sym, -1, 1), 2);
    char buf[16];
    // elf_read returns the byte offset where the read began, 2 * 16 = 32, whereas elf_seek
    // returned the entry number 2.
    EXPECT_EQ(elf_read(sym, buf, 16), 32);
    EXPECT_EQ(elf_read(sym, buf, 16), ELF_E_READ_END);
}

TEST_F(ElfWriter, ManySectionsAndBlocks) {
    begin();
    // More sections than one chunk of the section table holds.
    int last = 0;
    for (int i = 0; i < 2100; ++i) {
        last = elf_new_section((".s" + std::to_string(i)).c_str(), ELF_SHT_PROGBITS, 0, 0, 0, 1, 0, 0, 0);
        ASSERT_GT(last, 0);
    }
    EXPECT_EQ(last, 2101);
    std::vector<uint8_t> big(3 * ELF_BLOCK_SIZE + 5);
    // The pattern repeats every 256 bytes, and a block of 8,204 bytes is not a multiple of that,
    // so blocks swapped or written twice would show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(elf_write(last, big.data(), static_cast<uint32_t>(big.size())), 0);
    Written w = finish();
    uint32_t off = w.sh(last, 4);
    ASSERT_EQ(w.sh(last, 5), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), w.bytes.begin() + off));
}

TEST_F(ElfWriter, WriteErrorIsReported) {
    // On Linux every write to /dev/full fails for lack of space. Because stdio buffers output, the
    // error may appear only at a flush, and elf_write_file must still report it and close the
    // object.
    FILE *ro = fopen("/dev/full", "w");
    if (!ro) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(elf_begin(ro, 1, 20, nullptr, 2), 1);
    EXPECT_EQ(elf_write_file(), ELF_E_WRITE);
    EXPECT_FALSE(elf_begun());
    fclose(ro);
}

// Sections of megabytes outgrow the writer's small slabs and take blocks from the huge slabs
// shared with the other growing stores: two sections written by turns, in pieces that meet
// the block ends everywhere, read back whole before and after the file is written. A share
// held elsewhere keeps the shared slabs (and the blocks taken under it) alive after the writer
// lets go of its own.
TEST_F(ElfWriter, SectionsOfMegabytesComeBackWhole) {
    bulk_join();
    std::vector<unsigned char *> other;
    for (int i = 0; i < 300; ++i) {
        auto *b = static_cast<unsigned char *>(bulk_block(4096));
        ASSERT_NE(b, nullptr);
        memset(b, i & 0xFF, 4096);
        other.push_back(b);
    }
    begin();
    int a = elf_new_section(".a", ELF_SHT_PROGBITS, ELF_SHF_ALLOC, 0, 0, 4, 0, 0, 0);
    int b = elf_new_section(".b", ELF_SHT_PROGBITS, ELF_SHF_ALLOC, 0, 0, 4, 0, 0, 0);
    std::vector<uint8_t> want[2];
    const uint32_t pieces[] = {1, 4, 8203, 8204, 8205, 65536, 3, 100000, 4};
    for (int round = 0; want[0].size() < (size_t(3) << 20); ++round) {
        // Two rounds of three go to .a, the third to .b. Nine rounds add 116,417 bytes to .a and
        // 73,743 to .b, so the loop ends with .a just over 3 MB and .b near 2 MB. Pieces of 8,203
        // to 8,205 bytes lie around the block size and keep shifting where the block ends fall.
        int which = round % 3 == 2 ? 1 : 0;
        uint32_t n = pieces[round % (sizeof pieces / sizeof pieces[0])];
        std::vector<uint8_t> bytes(n);
        for (uint32_t k = 0; k < n; ++k) bytes[k] = static_cast<uint8_t>(round * 7 + k * 13 + which);
        // elf_write returns the offset where the piece starts, which must equal the bytes written
        // to that section so far, whatever went to the other one.
        ASSERT_EQ(elf_write(which ? b : a, bytes.data(), n), static_cast<long>(want[which].size()));
        want[which].insert(want[which].end(), bytes.begin(), bytes.end());
    }
    for (int which = 0; which < 2; ++which) {
        int s = which ? b : a;
        ASSERT_EQ(elf_seek(s, 0, 0), 0);
        std::vector<uint8_t> got(want[which].size());
        ASSERT_EQ(elf_read(s, got.data(), static_cast<uint32_t>(got.size())), 0);
        EXPECT_TRUE(got == want[which]) << "section " << which << " read back";
    }
    Written w = finish();
    for (int which = 0; which < 2; ++which) {
        int s = which ? b : a;
        ASSERT_EQ(w.sh(s, 5), want[which].size());
        EXPECT_TRUE(std::equal(want[which].begin(), want[which].end(), w.bytes.begin() + w.sh(s, 4)))
            << "section " << which << " in the file";
    }
    // The foreign blocks must still hold their fill after the writer has finished; every 511th
    // byte is sampled.
    for (size_t i = 0; i < other.size(); ++i)
        for (size_t k = 0; k < 4096; k += 511) ASSERT_EQ(other[i][k], i & 0xFF) << "block " << i;
    // The blocks go back before the share does, since the share is what keeps their slabs alive.
    for (unsigned char *p : other) bulk_free(p);
    bulk_leave();
}

}  // namespace
