// A small self-contained writer of ELF32 relocatable files: a table of sections with their
// header fields and growable contents, checked appends of symbols, strings and relocation
// entries, values stored in the object's byte order, and one final write that lays the file
// out. It knows nothing of the assembler; every operation returns a non-negative result or one
// of the negative codes below, and never prints.
#pragma once

#include <cstdint>
#include <cstdio>

enum {
    ELF_E_CLASS = -1,
    ELF_E_MACHINE = -2,
    ELF_E_SECTION_TYPE = -3,
    ELF_E_FLAGS = -4,
    ELF_E_ALIGN = -5,
    ELF_E_ADDRESS = -6,
    ELF_E_LINK = -7,
    ELF_E_INFO = -8,
    ELF_E_RELOC_NAME = -9,
    ELF_E_ENTSIZE = -10,
    ELF_E_BINDING = -11,
    ELF_E_SYMBOL_TYPE = -12,
    ELF_E_ORDER = -13,
    ELF_E_RELOC_TYPE = -14,
    ELF_E_NO_SECTION = -15,
    ELF_E_EXISTS = -16,
    ELF_E_STRING_LONG = -17,
    ELF_E_READ_LONG = -18,
    ELF_E_READ_END = -19,
    ELF_E_SEEK = -20,
    ELF_E_NO_CONTENTS = -21,
    ELF_E_WRITE = -22,
    ELF_E_NOMEM = -23,
    ELF_E_BEGUN = -24,
};

// Section types and flags used by the writer's checks.
enum : uint32_t {
    ELF_SHT_NULL = 0, ELF_SHT_PROGBITS = 1, ELF_SHT_SYMTAB = 2, ELF_SHT_STRTAB = 3,
    ELF_SHT_RELA = 4, ELF_SHT_HASH = 5, ELF_SHT_DYNAMIC = 6, ELF_SHT_NOBITS = 8, ELF_SHT_REL = 9,
    ELF_SHT_DYNSYM = 11, ELF_SHT_LOPROC = 0x70000000u,
};
enum : uint32_t { ELF_SHF_WRITE = 1, ELF_SHF_ALLOC = 2, ELF_SHF_EXECINSTR = 4 };

constexpr uint32_t ELF_BLOCK_SIZE = 8204;    // bytes per contents block
constexpr uint32_t ELF_CHUNK_POINTERS = 2051;  // pointers per chunk of a block or section table

// Returns the index of the section-name string table (1), or a negative code. `encoding` is 1
// for little-endian, 2 for big-endian data; a null name means ".strtab".
int elf_begin(FILE *file, int elf_class, int machine, const char *shstrtab_name, int encoding);
int elf_new_section(const char *name, uint32_t type, uint32_t flags, uint32_t address,
                    uint32_t size, uint32_t alignment, uint32_t link, uint32_t info,
                    uint32_t entry_size);

// Contents: each returns the byte position before the operation, or a negative code.
// With null bytes, elf_write writes zeros.
long elf_write(int section, const void *bytes, uint32_t count);
long elf_write_byte(int section, uint8_t byte);
long elf_write_bytes(int section, const void *bytes, uint32_t count);
long elf_read(int section, void *buffer, uint32_t count);
// Reads a NUL-terminated string of at most `maximum` bytes with its terminator.
long elf_read_string(int section, char *buffer, uint32_t maximum);
// whence 0 from the start, 1 from the position, 2 from the end; n in units of the entry size.
long elf_seek(int section, long n, int whence);

long elf_add_symbol(int symtab, uint32_t name_offset, uint32_t section_index, uint32_t value,
                    uint32_t size, int binding, int type);
struct ElfSymbolEntry {
    uint32_t link = 0;  // the string table of the symbol table
    uint32_t name = 0;
    uint32_t section_index = 0;
    uint32_t value = 0;
    uint32_t size = 0;
    int binding = 0;
    int type = 0;
};
// Reads the entry at the table's position (the position advances); result its index.
long elf_read_symbol(int symtab, ElfSymbolEntry &out);
long elf_add_string(int strtab, const char *text);
long elf_add_reloc(int relsec, uint32_t offset, uint32_t symbol, uint32_t type, uint32_t addend);

// 16- and 32-bit values in the object's byte order.
void elf_put_half(uint8_t *to, uint16_t value);
void elf_put_word(uint8_t *to, uint32_t value);
uint16_t elf_get_half(const uint8_t *from);
uint32_t elf_get_word(const uint8_t *from);

long elf_section_type(int section);
bool elf_begun();

// Lays the file out, writes it and releases everything: 0 or a negative code.
int elf_write_file();
// Releases everything without writing (a run that ends early).
void elf_abandon();
