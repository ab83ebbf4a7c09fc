// The object file: section layout and indexes, the symbol order and kinds, compiler labels,
// commons and renamed externals, padding, byte order, and the fatal messages of the writer.
#include "object_harness.h"

#include "assembler/frame/command_line.h"
#include "assembler/object/elf_writer.h"
#include "assembler/object/object_output.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks the written object mostly by assembling short sources with assemble_object and comparing
// the parsed sections, symbols and relocations with literal ELF values. Label classification and
// number formatting are tested by direct calls. The last two tests need control over the files on
// disk, so they set up g_asm themselves between harness_begin and harness_end and catch AsmExit to
// learn the exit status.
TEST(ObjectOutput, TextOnlyLayout) {
    ObjectRun run = assemble_object(" .extern f\n .sect .text\nstart: .long f\n");
    ASSERT_EQ(run.result.err, "");
    ASSERT_TRUE(run.obj.ok);
    const ObjFile &o = run.obj;
    // The null section at index 0 counts too, so the five are null, .strtab, .symtab, .text and
    // .rela.text.
    ASSERT_EQ(o.sections.size(), 5u);
    EXPECT_EQ(o.sections[1].name, ".strtab");
    EXPECT_EQ(o.sections[1].type, 3u);
    EXPECT_EQ(o.sections[2].name, ".symtab");
    EXPECT_EQ(o.sections[2].link, 1u);
    EXPECT_EQ(o.sections[2].entsize, 16u);
    EXPECT_EQ(o.sections[3].name, ".text");
    EXPECT_EQ(o.sections[3].flags, 6u);  // ALLOC | EXECINSTR
    EXPECT_EQ(o.sections[4].name, ".rela.text");
    // A RELA section's link names its symbol table (2, .symtab) and its info the section it
    // patches (3, .text).
    EXPECT_EQ(o.sections[4].link, 2u);
    EXPECT_EQ(o.sections[4].info, 3u);
    EXPECT_EQ(o.sections[4].entsize, 12u);
    EXPECT_EQ(o.symbols[1].name, "t.s");
    EXPECT_EQ(o.symbols[1].type, 4);     // FILE
    // 0xFFF1 is SHN_ABS: the file symbol belongs to no section.
    EXPECT_EQ(o.symbols[1].shndx, 0xFFF1u);
    EXPECT_EQ(o.symbols[2].type, 3);     // SECTION
    EXPECT_EQ(o.symbols[2].shndx, 3u);
    EXPECT_EQ(o.symbols[3].name, "start");
    // In a symbol table, info is the index just past the last local symbol, so locals must all
    // come before globals. The undefined f is the first global here.
    EXPECT_EQ(o.sections[2].info, static_cast<uint32_t>(o.symbol_index("f")));  // first global
}

TEST(ObjectOutput, SymbolOrder) {
    ObjectRun run = assemble_object(
        " .globl g\n .extern e\n .comm c,8\n .globl gc\n .comm gc,12,16\n"
        " .equ k,5\n .sect .data\nl: .long 1\ng: .long 2\n .sect .text\nt: .long 3\n");
    ASSERT_EQ(run.result.err, "");
    const ObjFile &o = run.obj;
    ASSERT_TRUE(o.ok);
    // .text comes first although the source opens .data before it.
    EXPECT_EQ(o.sections[3].name, ".text");
    EXPECT_EQ(o.sections[4].name, ".data");
    // Bands: file, sections, locals, absolute locals, undefined/common, globals.
    auto band = [&](const std::string &name) {
        int i = o.symbol_index(name);
        EXPECT_GE(i, 0) << name;
        // EXPECT_GE does not leave the lambda, and ASSERT macros cannot be used in one that
        // returns a value, so a missing name must return before it is used as an index.
        if (i < 0) return -1;
        const ObjSymbol &s = o.symbols[static_cast<size_t>(i)];
        if (s.type == 4) return 0;
        if (s.type == 3) return 1;
        // Only absolute symbols are excluded, so a local common (0xFFF2, SHN_COMMON) lands in band
        // 2 with the ordinary locals.
        if (s.bind == 0 && s.shndx != 0xFFF1) return 2;
        if (s.bind == 0) return 3;
        if (s.shndx == 0 || s.shndx == 0xFFF2) return 4;
        return 5;
    };
    int previous = -1;
    // Starts at 1 because entry 0 is the null symbol. Equal neighbours are allowed; only a step
    // back to a lower band fails.
    for (size_t i = 1; i < o.symbols.size(); ++i) {
        int b = band(o.symbols[i].name);
        EXPECT_GE(b, previous) << o.symbols[i].name;
        previous = b;
    }
    EXPECT_EQ(band("l"), 2);
    EXPECT_EQ(band("t"), 2);
    EXPECT_EQ(band("c"), 2);  // a common that is not global stays local
    EXPECT_EQ(band("k"), 3);
    EXPECT_EQ(band("._PPC_EMB_procflags"), 3);
    EXPECT_EQ(band("e"), 4);
    EXPECT_EQ(band("gc"), 4);
    EXPECT_EQ(band("g"), 5);
    const ObjSymbol &c = o.symbols[o.symbol_index("c")];
    EXPECT_EQ(c.shndx, 0xFFF2u);
    // For a common symbol the value field holds the alignment, not an address. c names none and
    // gets 4, while gc asks for 16.
    EXPECT_EQ(c.value, 4u);
    EXPECT_EQ(c.size, 8u);
    const ObjSymbol &gc = o.symbols[o.symbol_index("gc")];
    EXPECT_EQ(gc.bind, 1);
    EXPECT_EQ(gc.value, 16u);
    EXPECT_EQ(gc.size, 12u);
    EXPECT_EQ(o.symbols[o.symbol_index("t")].type, 1);  // OBJECT: a data statement labels it
    EXPECT_EQ(o.symbols[o.symbol_index("k")].value, 5u);
}

TEST(ObjectOutput, CompilerLabels) {
    const char *source = " .sect .data\nLS.12: .long 1\nLS.x: .long 2\n..L5: .long 3\nSDATA.: .long 4\n";
    ObjectRun plain = assemble_object(source);
    EXPECT_EQ(plain.obj.symbol_index("LS.12"), -1);
    EXPECT_EQ(plain.obj.symbol_index("..L5"), -1);
    EXPECT_EQ(plain.obj.symbol_index("SDATA."), -1);
    EXPECT_GE(plain.obj.symbol_index("LS.x"), 0);
    ObjectRun kept = assemble_object(source, [] { g_asm.flags[FLAG_K] = 1; });
    EXPECT_GE(kept.obj.symbol_index("LS.12"), 0);
    EXPECT_GE(kept.obj.symbol_index("..L5"), 0);
    EXPECT_GE(kept.obj.symbol_index("LS.x"), 0);
}

// The rejected names sit close to accepted ones to pin down the edges: LS. needs a digit after it,
// CLRET. needs some suffix, SDATA. must stand without one, and case matters.
TEST(ObjectOutput, CompilerLabelNames) {
    const char *yes[] = {"..Lx", "..d1", "..t", "Nst.0", "LS.1", "LV.9", "L..3", "L..VS.2", "L..LB.7",
                         "LCSW.4", "CLRET.a", "CLDATA.", "CLRDATA.", "CONSTDATA.", "STRINGDATA.",
                         "SDATA.", "SDATA2.", "__KVDCPP", "__KVDJAVA"};
    const char *no[] = {"..x", "LS.", "LS.a", "ls.1", "CLRET.", "SDATA", "SDATA.1", "L.1", "__KVDC"};
    for (const char *n : yes) EXPECT_TRUE(is_compiler_label(n)) << n;
    for (const char *n : no) EXPECT_FALSE(is_compiler_label(n)) << n;
}

TEST(ObjectOutput, RenamedExternalAndFileName) {
    ObjectRun run = assemble_object(" .extern old\n .rename old,\"new_name\"\n .sect .data\n .long old\n");
    EXPECT_EQ(run.result.err, "");
    // The symbol table carries only the new name; the old one must not appear beside it.
    EXPECT_GE(run.obj.symbol_index("new_name"), 0);
    EXPECT_EQ(run.obj.symbol_index("old"), -1);
}

TEST(ObjectOutput, LittleEndian) {
    ObjectRun run = assemble_object(" .sect .text\n .long 0x01020304\n .align 8\n",
                                    [] { g_asm.little_endian = true; });
    ASSERT_TRUE(run.obj.ok);
    EXPECT_EQ(run.obj.raw[5], 1);
    EXPECT_EQ(run.obj.raw[18], 20);  // e_machine, low byte first
    // The second word is the padding up to 8 bytes: 0x48000004, a PowerPC branch to the next
    // instruction, stored low byte first like the data.
    EXPECT_EQ(run.obj.hex(".text"), "04030201" "04000048");
    EXPECT_EQ(run.obj.symbols[1].name, "t.s");
}

TEST(ObjectOutput, UnusedSectionsAreNotEmitted) {
    ObjectRun run = assemble_object(" .sect .data\n .sect .text\n .long 1\n");
    EXPECT_EQ(run.obj.index_of(".data"), -1);
    // Index 3 is the first place after the null section, .strtab and .symtab, so the unused .data
    // leaves no gap.
    EXPECT_EQ(run.obj.index_of(".text"), 3);
}

TEST(ObjectOutput, ManyRelocatedSections) {
    // More relocated sections than a fixed map of 64 would hold.
    std::string source = " .extern x\n";
    for (int i = 0; i < 70; ++i) source += " .sect .s" + std::to_string(i) + "[aw]\n .long x\n";
    ObjectRun run = assemble_object(source);
    EXPECT_EQ(run.result.err, "");
    ASSERT_TRUE(run.obj.ok);
    EXPECT_EQ(run.obj.relocs.size(), 70u);
    for (int i = 0; i < 70; ++i) {
        const ObjSection *r = run.obj.section(".rela.s" + std::to_string(i));
        ASSERT_NE(r, nullptr) << i;
        // Follows info back to the patched section, which proves each RELA section is tied to its
        // own target and not merely present.
        EXPECT_EQ(run.obj.sections[r->info].name, ".s" + std::to_string(i));
    }
}

TEST(ObjectOutput, UtoaDec) {
    char buf[16];
    EXPECT_EQ(utoa_dec(0, buf), 1);
    EXPECT_EQ(buf[0], '0');
    // The largest 32-bit value needs ten digits. The return value is the digit count, and the
    // comparison uses that length instead of relying on a terminator.
    EXPECT_EQ(utoa_dec(4294967295u, buf), 10);
    EXPECT_EQ(std::string(buf, 10), "4294967295");
}

// Every writer code reaches its fatal message and removes the object file.
TEST(ObjectOutput, WriterErrorsAreFatal) {
    struct Row {
        long code;
        const char *message;
    } rows[] = {
        {-1, "(F) #A0800-D ELF INTERNAL ERROR."},  {-3, "#A0800-D"}, {-10, "#A0800-D"}, {-24, "#A0800-D"},
        {-22, "(F) #A0801-D ELF WRITE ERROR."},    {-23, "#A0802-D ELF NOMEM"},
        {-11, "#A0803-D INVALID SYMBOL BINDING"},  {-12, "#A0804-D INVALID SYMBOL TYPE"},
        {-13, "#A0805-D INVALID SYMBOL ORDERING"}, {-14, "#A0806-D INVALID RELOCATION TYPE"},
        {-15, "#A0807-D SECTION DOES NOT EXIST"},  {-16, "#A0808-D SECTION ALREADY EXISTS"},
        {-17, "#A0809-D NAME TOO LONG"},
    };
    char dir[] = "/tmp/vxfatalXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string object = std::string(dir) + "/f.obj";
    for (const Row &r : rows) {
        FILE *out, *err;
        harness_begin(out, err);
        g_asm.object_name = object;
        // Each row creates the file anew at the same path, so there is an object for the fatal
        // exit to remove.
        open_object();
        obj_begin(g_asm.object, false);
        // Stays 0 if elf_check returns normally, which then fails the status check below.
        int status = 0;
        try {
            elf_check(r.code);
        } catch (const AsmExit &e) {
            status = e.status;
        }
        HarnessResult res = harness_end(out, err, status);
        EXPECT_EQ(res.status, 1) << r.code;
        EXPECT_NE(res.err.find(r.message), std::string::npos) << r.code << ": " << res.err;
        // stat has to fail here, showing that the file is gone.
        struct stat st;
        EXPECT_NE(stat(object.c_str(), &st), 0) << r.code;
    }
    // Zero, positive codes and these two negative ones must return without a message. No catch
    // surrounds the call, so an AsmExit would fail the test.
    for (long ignored : {0L, 5L, -19L, -25L}) {
        FILE *out, *err;
        harness_begin(out, err);
        elf_check(ignored);
        HarnessResult res = harness_end(out, err, 0);
        EXPECT_EQ(res.err, "") << ignored;
    }
    rmdir(dir);
}

TEST(ObjectOutput, NoObjectWhenNameClashes) {
    char dir[] = "/tmp/vxclashXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string src = std::string(dir) + "/s.s";
    FILE *f = fopen(src.c_str(), "w");
    fputs(" .sect .data\n .long 1\n", f);
    fclose(f);
    struct stat before;
    ASSERT_EQ(stat(src.c_str(), &before), 0);
    FILE *out, *err;
    harness_begin(out, err);
    g_asm.source = fopen(src.c_str(), "r");
    g_asm.source_name = src;
    g_asm.source_id = FileId{true, before.st_dev, before.st_ino};
    // The extra "/./" makes this string differ from source_name although both lead to the same
    // file, so comparing the names alone would not reveal the clash.
    g_asm.object_name = std::string(dir) + "/./s.s";
    g_asm.listing_enabled = false;
    int status;
    try {
        status = asm_run_passes();
    } catch (const AsmExit &e) {
        status = e.status;
    }
    HarnessResult res = harness_end(out, err, status);
    EXPECT_EQ(res.status, 1);
    EXPECT_NE(res.err.find("#A0761"), std::string::npos) << res.err;
    struct stat after;
    ASSERT_EQ(stat(src.c_str(), &after), 0);
    // An output opened for writing would have cut the source to a new length, so an equal size
    // shows it was left alone.
    EXPECT_EQ(after.st_size, before.st_size);
    remove(src.c_str());
    rmdir(dir);
}

}  // namespace
