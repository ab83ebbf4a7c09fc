// Assembles a source in this process with an object file, and reads the ELF32 object back:
// section headers and contents, symbols and RELA entries, in either byte order.
#pragma once

#include "assembler/frame/asm_state.h"
#include "tests/assembler/asm_harness.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

// Turns the bytes of an ELF32 object into plain structs that tests can index and compare.
// assemble_object runs the assembler with an object name in a temporary directory, reads the file
// back and hands its bytes to parse_object. That fills one ObjFile: sections first, then symbols
// and relocations, which need the section list to find their strings and targets. Entries keep
// their order from the file, so a link, info or symbol number works directly as a vector index.
struct ObjSection {
    std::string name;
    uint32_t type = 0, flags = 0, offset = 0, size = 0, link = 0, info = 0, align = 0, entsize = 0;
    std::vector<uint8_t> data;
};
struct ObjSymbol {
    std::string name;
    uint32_t value = 0, size = 0;
    int bind = 0, type = 0;
    uint32_t shndx = 0;
};
struct ObjReloc {
    std::string section;  // the relocated section
    uint32_t offset = 0, symbol = 0, addend = 0;
    int type = 0;
};

struct ObjFile {
    // Set only at the very end of parsing. After an early return it is false, though sections may
    // already hold entries.
    bool ok = false;
    bool big = true;
    std::vector<uint8_t> raw;
    std::vector<ObjSection> sections;
    std::vector<ObjSymbol> symbols;
    std::vector<ObjReloc> relocs;

    // Gives 0 when the four bytes do not all lie inside raw. The byte shifted by 24 is widened to
    // unsigned first, because as a promoted int it could overflow. Bytes 01 02 03 04 read as
    // 0x01020304 when big is set, else 0x04030201.
    uint32_t word(size_t at) const {
        if (at + 4 > raw.size()) return 0;
        return big ? uint32_t(raw[at]) << 24 | raw[at + 1] << 16 | raw[at + 2] << 8 | raw[at + 3]
                   : uint32_t(raw[at + 3]) << 24 | raw[at + 2] << 16 | raw[at + 1] << 8 | raw[at];
    }
    uint32_t half(size_t at) const {
        if (at + 2 > raw.size()) return 0;
        return big ? uint32_t(raw[at] << 8 | raw[at + 1]) : uint32_t(raw[at + 1] << 8 | raw[at]);
    }
    int index_of(const std::string &name) const {
        for (size_t i = 0; i < sections.size(); ++i)
            if (sections[i].name == name) return static_cast<int>(i);
        return -1;
    }
    // The pointer refers into sections, so it is valid only while this ObjFile lives and the
    // vector is unchanged.
    const ObjSection *section(const std::string &name) const {
        int i = index_of(name);
        return i < 0 ? nullptr : &sections[static_cast<size_t>(i)];
    }
    int symbol_index(const std::string &name) const {
        for (size_t i = 0; i < symbols.size(); ++i)
            if (symbols[i].name == name) return static_cast<int>(i);
        return -1;
    }
    std::string hex(const std::string &name) const {
        const ObjSection *s = section(name);
        std::string out;
        if (!s) return "<none>";
        char b[4];
        for (uint8_t c : s->data) {
            snprintf(b, sizeof b, "%02x", c);
            out += b;
        }
        return out;
    }
};

inline std::string obj_cstr(const std::vector<uint8_t> &raw, size_t at) {
    std::string s;
    while (at < raw.size() && raw[at]) s.push_back(static_cast<char>(raw[at++]));
    return s;
}

inline ObjFile parse_object(const std::vector<uint8_t> &raw) {
    ObjFile f;
    f.raw = raw;
    // An ELF32 header is 52 bytes long, so past this check the fixed header fields read below
    // exist.
    if (raw.size() < 52 || raw[0] != 0x7F || raw[1] != 'E') return f;
    // Must come before the first word() or half() call, since both pick their byte order from it.
    f.big = raw[5] == 2;
    uint32_t shoff = f.word(32), shnum = f.half(48), shstrndx = f.half(50);
    // The 64-bit product keeps a large table offset from wrapping round and passing the check.
    if (shoff + 40ull * shnum > raw.size()) return f;
    for (uint32_t i = 0; i < shnum; ++i) {
        size_t h = shoff + 40 * i;
        ObjSection s;
        s.type = f.word(h + 4);
        s.flags = f.word(h + 8);
        s.offset = f.word(h + 16);
        s.size = f.word(h + 20);
        s.link = f.word(h + 24);
        s.info = f.word(h + 28);
        s.align = f.word(h + 32);
        s.entsize = f.word(h + 36);
        // The name's string offset is parked here as decimal text, because the section holding the
        // names may come later in the table.
        s.name = std::to_string(f.word(h));  // resolved below
        // Type 8 (NOBITS) takes up no file bytes, so its data stays empty while size keeps the
        // declared length.
        if (s.type != 8 && s.offset + static_cast<uint64_t>(s.size) <= raw.size())
            s.data.assign(raw.begin() + s.offset, raw.begin() + s.offset + s.size);
        f.sections.push_back(s);
    }
    if (shstrndx >= shnum) return f;
    uint32_t names = f.sections[shstrndx].offset;
    for (ObjSection &s : f.sections) s.name = obj_cstr(raw, names + std::stoul(s.name));
    for (const ObjSection &s : f.sections) {
        if (s.type == 2) {
            uint32_t strings = f.sections[s.link].offset;
            for (uint32_t at = s.offset; at + 16 <= s.offset + s.size; at += 16) {
                ObjSymbol y;
                y.name = obj_cstr(raw, strings + f.word(at));
                y.value = f.word(at + 4);
                y.size = f.word(at + 8);
                // One byte holds both values: 0x12 gives bind 1 (global) and type 2 (function).
                y.bind = raw[at + 12] >> 4;
                y.type = raw[at + 12] & 15;
                y.shndx = f.half(at + 14);
                f.symbols.push_back(y);
            }
        }
    }
    for (const ObjSection &s : f.sections) {
        if (s.type == 4) {
            for (uint32_t at = s.offset; at + 12 <= s.offset + s.size; at += 12) {
                ObjReloc r;
                r.section = f.sections[s.info].name;
                r.offset = f.word(at);
                // The info word packs both numbers: 0x00000501 is symbol 5 with type 1.
                r.symbol = f.word(at + 4) >> 8;
                r.type = static_cast<int>(f.word(at + 4) & 0xFF);
                r.addend = f.word(at + 8);
                f.relocs.push_back(r);
            }
        }
    }
    f.ok = true;
    return f;
}

struct ObjectRun {
    HarnessResult result;
    bool exists = false;
    ObjFile obj;
};

// Assembles `source` into an object in a fresh temporary directory.
inline ObjectRun assemble_object(const std::string &source, const std::function<void()> &setup = nullptr) {
    char dir[] = "/tmp/vxobjXXXXXX";
    std::string base = mkdtemp(dir) ? dir : "/tmp";
    std::string object = base + "/t.obj";
    ObjectRun run;
    run.result = assemble_text(source, "t.s", [&] {
        g_asm.object_wanted = true;
        g_asm.object_name = object;
        // Runs after the object settings, so a test's setup can override them.
        if (setup) setup();
    });
    FILE *f = fopen(object.c_str(), "rb");
    if (f) {
        run.exists = true;
        std::vector<uint8_t> raw;
        // An int, so that a 0xFF byte is not mistaken for EOF.
        int c;
        while ((c = getc(f)) != EOF) raw.push_back(static_cast<uint8_t>(c));
        fclose(f);
        run.obj = parse_object(raw);
        remove(object.c_str());
    }
    rmdir(base.c_str());
    return run;
}
