// The ELF32 writer: sections kept in chunked pointer tables, contents in blocks of 8,204 bytes,
// checked appends and one final layout and write. Allocation failures leave the state as it
// was and return ELF_E_NOMEM.
#include "assembler/object/elf_writer.h"

#include "assembler/frame/slabs.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Contents blocks are carved from slabs of 8, 16 and 32 blocks, and then taken one by one from
// the huge slabs shared with the other growing stores (bulk_block): a section of megabytes
// costs a page fault per 2 MiB instead of one per 4 KiB, and a short source stays small. A
// block given back waits for the next request. Under AddressSanitizer every block is an
// allocation of its own.
struct BlockPool {
    // Sits at the start of each small slab and chains it to the one made before, which is how
    // release() finds them all.
    struct Slab {
        Slab *previous;
    };
    static constexpr size_t HEAD = 16;  // the link, and room that keeps blocks 16-byte aligned
    static constexpr size_t SMALL_SLABS = 3;
    Slab *slabs = nullptr;
    char *free_at = nullptr;
    size_t left = 0;     // blocks left in the newest small slab
    size_t grown = 0;    // small slabs made so far
    bool in_bulk = false;  // holds a share of the huge slabs
    void *given_back = nullptr;  // blocks given back, linked through their first bytes

    // Sources are tried in order: a block given back, the newest small slab, a new small slab, and
    // after three of those (8 + 16 + 32 = 56 blocks) the huge slabs. The contents are not cleared,
    // so whoever takes a block must write every byte that counts.
    void *get() {
        if (SLABS_CHECKED) return malloc(ELF_BLOCK_SIZE);
        if (given_back) {
            void *b = given_back;
            memcpy(&given_back, b, sizeof given_back);
            return b;
        }
        if (left == 0 && grown == SMALL_SLABS) {
            // The share is joined once per pool, however many blocks follow; in_bulk makes
            // release() give it back.
            if (!in_bulk) bulk_join();
            in_bulk = true;
            return bulk_block(ELF_BLOCK_SIZE);
        }
        if (left == 0 && !grow()) return nullptr;
        void *b = free_at;
        free_at += ELF_BLOCK_SIZE;
        --left;
        return b;
    }
    void put(void *b) {
        if (!b) return;
        if (SLABS_CHECKED) {
            free(b);
            return;
        }
        // The link overwrites the block's first bytes, so the contents are lost here. memcpy makes
        // no demand on the block's alignment, which a store through a pointer would.
        memcpy(b, &given_back, sizeof given_back);
        given_back = b;
    }
    bool grow() {
        // The shift doubles the slab each time: 8 blocks, then 16, then 32. Nothing in the pool
        // changes until malloc has succeeded.
        size_t bytes = HEAD + (size_t(8) << grown) * ELF_BLOCK_SIZE;
        void *p = malloc(bytes);
        if (!p) return false;
        ++grown;
        Slab *slab = static_cast<Slab *>(p);
        slab->previous = slabs;
        slabs = slab;
        free_at = static_cast<char *>(p) + HEAD;
        left = (bytes - HEAD) / ELF_BLOCK_SIZE;
        return true;
    }
    // Frees whole slabs, so every pointer from get() is dead afterwards, those on the given-back
    // list included. Under SLABS_CHECKED there are no slabs, and blocks are freed only through
    // put().
    void release() {
        while (slabs) {
            Slab *previous = slabs->previous;
            free(slabs);
            slabs = previous;
        }
        if (in_bulk) bulk_leave();
        *this = BlockPool();
    }
};

// A growable table of pointers in chunks of 2,051; a directory of chunks appears only when a
// second chunk is needed, so small objects pay for one chunk.
struct ChunkTable {
    void **first = nullptr;
    void ***directory = nullptr;
    uint32_t chunks = 0;
    uint32_t directory_capacity = 0;
    uint32_t count = 0;

    // Without a directory all entries lie in the first chunk. With one, entry 2,051 is slot 0 of
    // chunk 1. The index is not checked against count.
    void *&at(uint32_t i) {
        return directory ? directory[i / ELF_CHUNK_POINTERS][i % ELF_CHUNK_POINTERS] : first[i];
    }
    // Adds a chunk only when all present ones are full. A failure leaves count and the entries as
    // they were, and p stays with the caller.
    bool push(void *p) {
        if (count == chunks * ELF_CHUNK_POINTERS) {
            void **chunk = static_cast<void **>(calloc(ELF_CHUNK_POINTERS, sizeof(void *)));
            if (!chunk) return false;
            if (chunks == 0) {
                first = chunk;
            } else {
                if (chunks + 1 > directory_capacity) {
                    uint32_t cap = directory_capacity ? directory_capacity * 2 : 4;
                    // The old directory stays valid if realloc fails, so only the new chunk has to
                    // be freed. Capacity runs 4, 8, 16 and so on.
                    void ***grown = static_cast<void ***>(realloc(directory, cap * sizeof(void **)));
                    if (!grown) {
                        free(chunk);
                        return false;
                    }
                    // A fresh directory takes over the first chunk as its slot 0; from then on
                    // release() frees that chunk through the directory and not through first.
                    if (!directory) grown[0] = first;
                    directory = grown;
                    directory_capacity = cap;
                }
                directory[chunks] = chunk;
            }
            ++chunks;
        }
        at(count++) = p;
        return true;
    }
    // The chunk is kept even when it becomes empty, and a later push uses it again. The caller
    // must have dealt with the entry's pointer.
    void pop() { --count; }
    void release() {
        if (directory) {
            for (uint32_t c = 0; c < chunks; ++c) free(directory[c]);
            free(directory);
        } else {
            free(first);
        }
        *this = ChunkTable();
    }
};

struct ElfSection {
    char *name = nullptr;
    uint32_t name_length = 0;
    ChunkTable blocks;
    // Bytes per step of elf_seek: the entry size for tables, otherwise 1.
    uint32_t unit = 1;
    uint32_t size = 0;      // contents bytes written (high-water mark)
    uint32_t position = 0;  // byte position of the next write or read
    bool size_only = false;
    // sh_size holds the size declared at creation until elf_write_file replaces it with the length
    // of the contents, if there are any.
    uint32_t sh_name = 0, sh_type = 0, sh_flags = 0, sh_addr = 0, sh_offset = 0, sh_size = 0;
    uint32_t sh_link = 0, sh_info = 0, sh_addralign = 0, sh_entsize = 0;

    // Bytes free in the blocks already held; 0 when the contents end exactly on a block boundary.
    uint32_t room() const { return blocks.count * ELF_BLOCK_SIZE - size; }
};

// The one object being built. Sections own their names and chunk tables, while their contents
// blocks belong to the pool here, so sections must be freed before the pool.
struct ElfFile {
    bool begun = false;
    FILE *file = nullptr;
    int encoding = 2;
    int machine = 20;
    uint32_t e_flags = 0x80000000u;
    uint32_t e_shoff = 0;
    uint16_t e_shstrndx = 0;
    // Set by the first symbol that is not local, in whichever symbol table; after that local
    // symbols are refused.
    bool nonlocal_added = false;
    ChunkTable sections;
    BlockPool blocks;
} g_elf;

// Index 0 yields the null section, so callers that must not touch it test for 0 themselves.
ElfSection *section_at(int index) {
    if (!g_elf.begun || index < 0 || static_cast<uint32_t>(index) >= g_elf.sections.count) return nullptr;
    return static_cast<ElfSection *>(g_elf.sections.at(static_cast<uint32_t>(index)));
}

// Blocks go back to the pool before the table that lists them is released.
void free_section(ElfSection *s) {
    for (uint32_t b = 0; b < s->blocks.count; ++b) g_elf.blocks.put(s->blocks.at(b));
    s->blocks.release();
    free(s->name);
    delete s;
}

// The order matters: put() writes its link into each block, so the slabs must still exist while
// the sections are freed. The stream is not closed; resetting g_elf only forgets it.
void release_all() {
    for (uint32_t i = 0; i < g_elf.sections.count; ++i)
        free_section(static_cast<ElfSection *>(g_elf.sections.at(i)));
    g_elf.sections.release();
    g_elf.blocks.release();
    g_elf = ElfFile();
}

// Makes the blocks cover `end` bytes; on failure the blocks added here are freed again.
bool cover(ElfSection &s, uint64_t end) {
    uint32_t had = s.blocks.count;
    while (static_cast<uint64_t>(s.blocks.count) * ELF_BLOCK_SIZE < end) {
        void *block = g_elf.blocks.get();
        if (!block || !s.blocks.push(block)) {
            g_elf.blocks.put(block);
            // Only blocks added by this call are returned, the last first, so earlier contents
            // keep their place. The put() above accepts the null of a failed get().
            while (s.blocks.count > had) {
                g_elf.blocks.put(s.blocks.at(s.blocks.count - 1));
                s.blocks.pop();
            }
            return false;
        }
    }
    return true;
}

// Copies bytes (or zeros) at the position; the section has room for them.
void copy_in(ElfSection &s, const uint8_t *bytes, uint32_t count) {
    uint32_t pos = s.position;
    while (count) {
        // A write may span blocks: 10 bytes at position 8,200 put 4 at the end of block 0 and 6 at
        // the start of block 1.
        uint32_t off = pos % ELF_BLOCK_SIZE;
        uint32_t n = ELF_BLOCK_SIZE - off;
        if (n > count) n = count;
        uint8_t *block = static_cast<uint8_t *>(s.blocks.at(pos / ELF_BLOCK_SIZE));
        if (bytes) {
            memcpy(block + off, bytes, n);
            bytes += n;
        } else {
            memset(block + off, 0, n);
        }
        pos += n;
        count -= n;
    }
    s.position = pos;
    // Overwriting earlier bytes moves the position but never shrinks the section.
    if (pos > s.size) s.size = pos;
}

// The common path of all content writes: it returns the position where the bytes start, or a
// negative code with position and size unchanged. Null bytes means zeros. The end is computed in
// 64 bits, so a section past the 32-bit limit is refused rather than wrapped.
long write_into(ElfSection &s, const void *bytes, uint32_t count) {
    if (s.sh_type == ELF_SHT_NOBITS) return ELF_E_NO_CONTENTS;
    uint64_t end = static_cast<uint64_t>(s.position) + count;
    if (end > 0xFFFFFFFFu) return ELF_E_NOMEM;
    if (!cover(s, end)) return ELF_E_NOMEM;
    long before = s.position;
    copy_in(s, static_cast<const uint8_t *>(bytes), count);
    return before;
}

void copy_out(const ElfSection &s, uint32_t pos, uint8_t *to, uint32_t count) {
    // The cast is needed because ChunkTable::at is not const; the blocks are only read.
    ElfSection &m = const_cast<ElfSection &>(s);
    while (count) {
        uint32_t off = pos % ELF_BLOCK_SIZE;
        uint32_t n = ELF_BLOCK_SIZE - off;
        if (n > count) n = count;
        memcpy(to, static_cast<uint8_t *>(m.blocks.at(pos / ELF_BLOCK_SIZE)) + off, n);
        to += n;
        pos += n;
        count -= n;
    }
}

bool name_used(const char *name) {
    // Starts at 1, since the null section has no name. The scan is linear, so making many named
    // sections costs time in proportion to the square of their number.
    for (uint32_t i = 1; i < g_elf.sections.count; ++i) {
        ElfSection *s = section_at(static_cast<int>(i));
        if (s->name && strcmp(s->name, name) == 0) return true;
    }
    return false;
}

bool valid_type(uint32_t type) { return type <= 11 || type >= ELF_SHT_LOPROC; }

bool valid_reloc_type(uint32_t type) {
    switch (g_elf.machine) {
    // Machine 20 takes types 0 to 37 and 101 to 116.
    case 20: return type <= 37 || (type >= 101 && type <= 116);
    case 8: return type <= 31;
    case 3: return type <= 10 || type == 250;
    default: return true;
    }
}

bool little() { return g_elf.encoding == 1; }

// Tracks the file offset itself, so padding up to a planned offset needs no query of the stream.
struct FileWriter {
    FILE *file;
    uint64_t offset = 0;
    bool failed = false;
    void bytes(const void *p, size_t n) {
        if (!failed && n && fwrite(p, 1, n, file) != n) failed = true;
        // The offset advances even after a failure; otherwise the loop in zeros_to would never
        // reach its target.
        offset += n;
    }
    void zeros_to(uint64_t target) {
        static const uint8_t zero[64] = {};
        while (offset < target) {
            uint64_t n = target - offset;
            bytes(zero, n > sizeof zero ? sizeof zero : static_cast<size_t>(n));
        }
    }
};

}  // namespace

void elf_put_half(uint8_t *to, uint16_t v) {
    if (little()) {
        to[0] = static_cast<uint8_t>(v);
        to[1] = static_cast<uint8_t>(v >> 8);
    } else {
        to[0] = static_cast<uint8_t>(v >> 8);
        to[1] = static_cast<uint8_t>(v);
    }
}

void elf_put_word(uint8_t *to, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        int shift = little() ? 8 * i : 8 * (3 - i);
        to[i] = static_cast<uint8_t>(v >> shift);
    }
}

uint16_t elf_get_half(const uint8_t *p) {
    return little() ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t elf_get_word(const uint8_t *p) {
    uint32_t v = 0;
    // Bytes are taken from the most significant down, which in little-endian order means from p[3]
    // to p[0].
    for (int i = 0; i < 4; ++i) v = v << 8 | p[little() ? 3 - i : i];
    return v;
}

bool elf_begun() { return g_elf.begun; }

// Starts an object with the null section at index 0 and the section name table after it, and
// returns that table's index. Only class 1 and machine 20 are accepted, and any encoding other
// than 1 means big-endian. One object at a time: a second begin fails until elf_write_file or
// elf_abandon has ended the first.
int elf_begin(FILE *file, int elf_class, int machine, const char *shstrtab_name, int encoding) {
    if (g_elf.begun) return ELF_E_BEGUN;
    if (elf_class != 1) return ELF_E_CLASS;
    if (machine != 20) return ELF_E_MACHINE;
    g_elf.blocks.release();
    g_elf = ElfFile();
    g_elf.file = file;
    g_elf.encoding = encoding == 1 ? 1 : 2;
    g_elf.machine = machine;
    ElfSection *null_section = new (std::nothrow) ElfSection();
    if (!null_section || !g_elf.sections.push(null_section)) {
        delete null_section;
        g_elf.sections.release();
        return ELF_E_NOMEM;
    }
    // Must come before elf_new_section, which refuses to work, as section_at does, while begun is
    // false.
    g_elf.begun = true;
    int index = elf_new_section(shstrtab_name ? shstrtab_name : ".strtab", ELF_SHT_STRTAB, 0, 0, 0,
                                4, 0, 0, 1);
    if (index < 0) {
        release_all();
        return index;
    }
    g_elf.e_shstrndx = static_cast<uint16_t>(index);
    return index;
}

// Checks every argument before allocating, then builds the section fully and adds it to the table
// last, so a refused or failed call leaves no partial section. Sections named by link or info must
// exist already: a string table before its symbol table, and both the symbol table and the target
// section before the relocations. Returns the new index or a negative code.
int elf_new_section(const char *name, uint32_t type, uint32_t flags, uint32_t address,
                    uint32_t size, uint32_t alignment, uint32_t link, uint32_t info,
                    uint32_t entry_size) {
    if (!g_elf.begun) return ELF_E_NO_SECTION;
    if (name && name_used(name)) return ELF_E_EXISTS;
    if (!valid_type(type)) return ELF_E_SECTION_TYPE;
    if (flags & 0x0FFFFFF8u) return ELF_E_FLAGS;
    // Passes powers of two and also 0, which like 1 puts no condition on the address.
    if (alignment & (alignment - 1)) return ELF_E_ALIGN;
    if (alignment > 1 && address % alignment) return ELF_E_ADDRESS;
    auto require = [](uint32_t index, uint32_t wanted, int wrong) -> int {
        ElfSection *s = section_at(static_cast<int>(index));
        if (!s || index == 0) return ELF_E_NO_SECTION;
        return s->sh_type == wanted ? 0 : wrong;
    };
    if (type == ELF_SHT_SYMTAB || type == ELF_SHT_DYNAMIC || type == ELF_SHT_DYNSYM) {
        if (int r = require(link, ELF_SHT_STRTAB, ELF_E_LINK)) return r;
    } else if (type == ELF_SHT_RELA || type == ELF_SHT_HASH || type == ELF_SHT_REL) {
        if (int r = require(link, ELF_SHT_SYMTAB, ELF_E_LINK)) return r;
    } else {
        link = 0;
    }
    if (type == ELF_SHT_REL || type == ELF_SHT_RELA) {
        if (int r = require(info, ELF_SHT_PROGBITS, ELF_E_INFO)) return r;
        // A relocation section is named after its target: for ".text" only ".rel.text" or
        // ".rela.text" passes, according to the type.
        const char *prefix = type == ELF_SHT_REL ? ".rel" : ".rela";
        size_t n = strlen(prefix);
        const char *target = section_at(static_cast<int>(info))->name;
        if (!name || strncmp(name, prefix, n) != 0 || !target || strcmp(name + n, target) != 0)
            return ELF_E_RELOC_NAME;
    } else {
        info = 0;
    }
    // String, symbol and relocation tables have one fixed entry size; for other types wanted is
    // entry_size itself, so any value passes.
    uint32_t wanted = type == ELF_SHT_STRTAB ? 1 : type == ELF_SHT_SYMTAB ? 16
                      : type == ELF_SHT_REL ? 8 : type == ELF_SHT_RELA ? 12 : entry_size;
    if (entry_size != wanted) return ELF_E_ENTSIZE;

    ElfSection *s = new (std::nothrow) ElfSection();
    if (!s) return ELF_E_NOMEM;
    if (name) {
        s->name_length = static_cast<uint32_t>(strlen(name));
        s->name = static_cast<char *>(malloc(s->name_length + 1));
        if (!s->name) {
            delete s;
            return ELF_E_NOMEM;
        }
        memcpy(s->name, name, s->name_length + 1);
    }
    s->unit = entry_size > 1 ? entry_size : 1;
    s->sh_type = type;
    s->sh_flags = flags;
    s->sh_addr = address;
    s->sh_size = size;
    s->sh_link = link;
    s->sh_info = info;
    s->sh_addralign = alignment;
    s->sh_entsize = entry_size;
    if (type == ELF_SHT_SYMTAB) {
        // Symbol 0 is the reserved null entry of ELF, 16 zero bytes, so the first real symbol gets
        // index 1.
        if (write_into(*s, nullptr, 16) < 0) {
            free_section(s);
            return ELF_E_NOMEM;
        }
        if (!g_elf.nonlocal_added) s->sh_info = 1;
    } else if (type == ELF_SHT_STRTAB) {
        // The leading NUL makes offset 0 the empty name.
        if (write_into(*s, "", 1) < 0) {
            free_section(s);
            return ELF_E_NOMEM;
        }
    }
    if (!g_elf.sections.push(s)) {
        free_section(s);
        return ELF_E_NOMEM;
    }
    return static_cast<int>(g_elf.sections.count - 1);
}

long elf_write(int section, const void *bytes, uint32_t count) {
    ElfSection *s = section_at(section);
    if (!s || section == 0) return ELF_E_NO_SECTION;
    return write_into(*s, bytes, count);
}

long elf_write_byte(int section, uint8_t byte) { return elf_write(section, &byte, 1); }

long elf_write_bytes(int section, const void *bytes, uint32_t count) {
    return elf_write(section, bytes, count);
}

// Reads and writes share one position. A read that would pass the end copies nothing and leaves
// the position alone.
long elf_read(int section, void *buffer, uint32_t count) {
    ElfSection *s = section_at(section);
    if (!s) return ELF_E_NO_SECTION;
    if (static_cast<uint64_t>(s->position) + count > s->size) return ELF_E_READ_END;
    long before = s->position;
    copy_out(*s, s->position, static_cast<uint8_t *>(buffer), count);
    s->position += count;
    return before;
}

// Copies up to and including the NUL and returns the string's start offset. The maximum counts the
// NUL, so "text" needs 5. On failure the position stays, though buffer may already hold part of
// the string.
long elf_read_string(int section, char *buffer, uint32_t maximum) {
    ElfSection *s = section_at(section);
    if (!s) return ELF_E_NO_SECTION;
    uint32_t pos = s->position;
    for (uint32_t n = 0;; ++n) {
        if (pos + n >= s->size) return ELF_E_READ_END;
        if (n >= maximum) return ELF_E_READ_LONG;
        uint8_t c;
        copy_out(*s, pos + n, &c, 1);
        buffer[n] = static_cast<char>(c);
        if (c == 0) {
            s->position = pos + n + 1;
            return pos;
        }
    }
}

// The step n counts entries of s->unit bytes, and so does the result: in a symbol table, n = 3
// from the start goes to byte 48 and returns 3. Any whence other than 0 or 1 means from the end.
long elf_seek(int section, long n, int whence) {
    ElfSection *s = section_at(section);
    if (!s) return ELF_E_NO_SECTION;
    long base = whence == 0 ? 0 : whence == 1 ? static_cast<long>(s->position) : static_cast<long>(s->size);
    long target = base + n * static_cast<long>(s->unit);
    if (target < 0) return ELF_E_SEEK;
    if (target > 0xFFFFFFFFL) return ELF_E_NOMEM;
    // Seeking past the end fills the gap with zeros, so the position never lies beyond the
    // contents. If that fails, the old position is put back.
    if (static_cast<uint64_t>(target) > s->size) {
        uint32_t keep = s->position;
        s->position = s->size;
        long r = write_into(*s, nullptr, static_cast<uint32_t>(target - s->size));
        if (r < 0) {
            s->position = keep;
            return r;
        }
    }
    s->position = static_cast<uint32_t>(target);
    return target / static_cast<long>(s->unit);
}

long elf_add_symbol(int symtab, uint32_t name_offset, uint32_t section_index, uint32_t value,
                    uint32_t size, int binding, int type) {
    ElfSection *s = section_at(symtab);
    if (!s || s->sh_type != ELF_SHT_SYMTAB) return ELF_E_SECTION_TYPE;
    if (!(binding >= 0 && binding <= 2) && !(binding >= 13 && binding <= 15)) return ELF_E_BINDING;
    if (!(type >= 0 && type <= 4) && !(type >= 13 && type <= 15)) return ELF_E_SYMBOL_TYPE;
    // ELF wants local symbols first, because sh_info marks a single boundary between them and the
    // rest.
    if (binding == 0 && g_elf.nonlocal_added) return ELF_E_ORDER;
    uint8_t entry[16];
    elf_put_word(entry, name_offset);
    elf_put_word(entry + 4, value);
    elf_put_word(entry + 8, size);
    // Binding goes in the high four bits and type in the low four: binding 1 with type 2 gives
    // 0x12.
    entry[12] = static_cast<uint8_t>(binding * 16 + type);
    entry[13] = 0;
    elf_put_half(entry + 14, static_cast<uint16_t>(section_index));
    s->position = s->size;
    long pos = write_into(*s, entry, 16);
    if (pos < 0) return pos;
    long index = pos / 16;
    if (binding != 0) {
        // sh_info ends up as the index of the first non-local symbol. With one local at index 1 it
        // is 2, and a global then added at index 2 leaves it at 2.
        if (!g_elf.nonlocal_added) s->sh_info = static_cast<uint32_t>(index);
        g_elf.nonlocal_added = true;
    } else {
        s->sh_info = static_cast<uint32_t>(index + 1);
    }
    return index;
}

// Reads the entry at the current position and moves on to the next, so a table can be walked by
// repeated calls; elf_seek picks an entry by its index.
long elf_read_symbol(int symtab, ElfSymbolEntry &out) {
    ElfSection *s = section_at(symtab);
    if (!s || s->sh_type != ELF_SHT_SYMTAB) return ELF_E_SECTION_TYPE;
    uint8_t entry[16];
    long pos = elf_read(symtab, entry, 16);
    if (pos < 0) return pos;
    out.link = s->sh_link;
    out.name = elf_get_word(entry);
    out.value = elf_get_word(entry + 4);
    out.size = elf_get_word(entry + 8);
    out.binding = entry[12] >> 4;
    out.type = entry[12] & 15;
    out.section_index = elf_get_half(entry + 14);
    return pos / 16;
}

long elf_add_string(int strtab, const char *text) {
    ElfSection *s = section_at(strtab);
    if (!s || s->sh_type != ELF_SHT_STRTAB) return ELF_E_SECTION_TYPE;
    size_t length = strlen(text) + 1;
    if (length > ELF_BLOCK_SIZE) return ELF_E_STRING_LONG;
    s->position = s->size;
    // A string never crosses a block: the rest of a block too small for it is zero-filled.
    uint32_t room = s->room();
    // With 10 bytes left in block 0 and a string of 12, ten zeros are written and the string
    // starts at 8,204. The length limit above ensures that it fits an empty block.
    if (room != 0 && room < length) {
        long r = write_into(*s, nullptr, room);
        if (r < 0) return r;
    }
    return write_into(*s, text, static_cast<uint32_t>(length));
}

long elf_add_reloc(int relsec, uint32_t offset, uint32_t symbol, uint32_t type, uint32_t addend) {
    ElfSection *s = section_at(relsec);
    if (!s || (s->sh_type != ELF_SHT_RELA && s->sh_type != ELF_SHT_REL)) return ELF_E_SECTION_TYPE;
    if (!valid_reloc_type(type)) return ELF_E_RELOC_TYPE;
    uint8_t entry[12];
    elf_put_word(entry, offset);
    // The symbol index sits above an 8-bit type: symbol 3 with type 1 gives 0x301.
    elf_put_word(entry + 4, symbol * 256 + (type & 0xFF));
    elf_put_word(entry + 8, addend);
    // The entry is built with its addend, but a REL section takes only the first 8 bytes, so there
    // the addend is not stored.
    uint32_t size = s->sh_type == ELF_SHT_RELA ? 12 : 8;
    s->position = s->size;
    long pos = write_into(*s, entry, size);
    return pos < 0 ? pos : pos / size;
}

long elf_section_type(int section) {
    ElfSection *s = section_at(section);
    return s ? static_cast<long>(s->sh_type) : static_cast<long>(ELF_E_NO_SECTION);
}

void elf_abandon() {
    if (g_elf.begun) release_all();
}

// Lays out the file as header, contents, then section headers, and writes it in one pass. Whether
// it succeeds or fails, the object is released, so a new elf_begin is needed afterwards.
int elf_write_file() {
    if (!g_elf.begun) return ELF_E_NO_SECTION;
    uint32_t n = g_elf.sections.count;
    ElfSection *names = section_at(g_elf.e_shstrndx);
    if (!names || names->sh_type != ELF_SHT_STRTAB) {
        release_all();
        return ELF_E_SECTION_TYPE;
    }
    // Names are added before the layout because they enlarge the name table, whose size moves the
    // offsets of the sections behind it.
    for (uint32_t i = 1; i < n; ++i) {
        ElfSection *s = section_at(static_cast<int>(i));
        long off = elf_add_string(g_elf.e_shstrndx, s->name ? s->name : "");
        if (off < 0) {
            release_all();
            return static_cast<int>(off);
        }
        s->sh_name = static_cast<uint32_t>(off);
    }
    uint64_t offset = 52;
    for (uint32_t i = 1; i < n; ++i) {
        ElfSection *s = section_at(static_cast<int>(i));
        // File padding is capped at 8 bytes while the header keeps the full alignment. An offset
        // of 52 becomes 56 for alignment 8 or 16.
        uint32_t align = s->sh_addralign > 8 ? 8 : s->sh_addralign;
        if (align > 1) offset = (offset + align - 1) / align * align;
        s->sh_offset = static_cast<uint32_t>(offset);
        offset += s->size;
        // A section given a size but no contents turns into NOBITS: it keeps the declared size and
        // takes no room in the file.
        if (s->size == 0 && s->sh_size != 0) {
            s->size_only = true;
            s->sh_type = ELF_SHT_NOBITS;
        } else {
            s->sh_size = s->size;
        }
    }
    offset = (offset + 3) / 4 * 4;
    g_elf.e_shoff = static_cast<uint32_t>(offset);

    FileWriter w{g_elf.file};
    uint8_t h[52] = {0x7F, 'E', 'L', 'F', 1, static_cast<uint8_t>(g_elf.encoding), 1};
    elf_put_half(h + 16, 1);  // ET_REL
    elf_put_half(h + 18, static_cast<uint16_t>(g_elf.machine));
    elf_put_word(h + 20, 1);
    elf_put_word(h + 24, 0);
    elf_put_word(h + 28, 0);
    elf_put_word(h + 32, g_elf.e_shoff);
    elf_put_word(h + 36, g_elf.e_flags);
    elf_put_half(h + 40, 52);
    elf_put_half(h + 42, 0);
    elf_put_half(h + 44, 0);
    elf_put_half(h + 46, 40);
    elf_put_half(h + 48, static_cast<uint16_t>(n));
    elf_put_half(h + 50, g_elf.e_shstrndx);
    w.bytes(h, sizeof h);
    for (uint32_t i = 1; i < n; ++i) {
        ElfSection *s = section_at(static_cast<int>(i));
        w.zeros_to(s->sh_offset);
        uint32_t left = s->size;
        for (uint32_t b = 0; b < s->blocks.count; ++b) {
            uint32_t k = left < ELF_BLOCK_SIZE ? left : ELF_BLOCK_SIZE;
            w.bytes(s->blocks.at(b), k);
            left -= k;
            // Each block returns to the pool as soon as it is written. Clearing the entry and then
            // the count keeps release_all from giving it back twice.
            g_elf.blocks.put(s->blocks.at(b));
            s->blocks.at(b) = nullptr;
        }
        s->blocks.count = 0;
    }
    w.zeros_to(g_elf.e_shoff);
    // Starts at 0, unlike the loops over contents, because the header table must begin with the
    // null section's entry.
    for (uint32_t i = 0; i < n; ++i) {
        ElfSection *s = section_at(static_cast<int>(i));
        uint32_t fields[10] = {s->sh_name, s->sh_type, s->sh_flags, s->sh_addr, s->sh_offset,
                               s->sh_size, s->sh_link, s->sh_info, s->sh_addralign, s->sh_entsize};
        uint8_t entry[40];
        for (int f = 0; f < 10; ++f) elf_put_word(entry + 4 * f, fields[f]);
        w.bytes(entry, sizeof entry);
    }
    // Data may still sit in the stream's buffer, so a write error can first show up at this flush.
    if (!w.failed && fflush(g_elf.file) != 0) w.failed = true;
    release_all();
    return w.failed ? ELF_E_WRITE : 0;
}
