// The symbol table of the assembly: every name of a run (labels, equates, .SET symbols,
// external and common symbols, section names, macros, register symbols) in 2,003 hash buckets
// whose chains stay sorted by name. Every lookup passes a class predicate, and only a
// same-named symbol the predicate accepts answers; that is how a macro, a section and a label
// of one name live side by side. Numeric local labels ("1:", "1b", "1f") live in a table of
// their own; deferred equates are finished between the passes; the listing sorts the table
// once at the end, after which it answers no lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct expr_item;
struct XrefOccurrence;

// Kinds of a symbol; 1..200 are sections (the symbol is a location in that section).
enum : uint8_t {
    SYM_ABSOLUTE = 0,
    SYM_ALIAS = 205,     // stands for the symbol in aux
    SYM_REGISTER = 206,  // value: register type code << 24 | register number
    SYM_SECTION = 208,   // a section name; value: the section number
    SYM_MACRO = 211,
    SYM_PURGED_MACRO = 212,
};

// Flag bits of a symbol.
enum : uint32_t {
    SF_SET = 0x1,           // made by .SET; with aux non-null the value is a text
    SF_SORT = 0x2,          // working bit of the listing sort
    SF_DEFINED = 0x4,
    SF_GLOBAL = 0x20,
    SF_EXTERNAL = 0x40,
    SF_TYPE_MASK = 0xE00,   // data type of the labelled statement (SYM_TYPE_*)
    SF_PROVISIONAL = 0x2000,  // a label waiting for the next statement's location
    SF_DEFERRED = 0x4000,   // aux holds the item list of the defining expression
    SF_SIZEOF = 0x10000,    // "<section>.sizeof"
    SF_SECTION_OP = 0x20000,  // named by a section operator before it was defined
    SF_STARTOF = 0x40000,   // "<section>.startof"
    SF_BINDING_MASK = 0x380000,
    SF_COMMON = 0x200000,   // binding 4: .COMM
    SF_REAL = 0x400000,     // with SF_SET: the aux text is a real constant
    SF_HIDDEN = 0x800000,   // not in the listed symbol table
};
constexpr int SF_TYPE_SHIFT = 9;
enum { SYM_TYPE_NONE, SYM_TYPE_BYTE, SYM_TYPE_HALF, SYM_TYPE_WORD, SYM_TYPE_CODE, SYM_TYPE_SINGLE,
       SYM_TYPE_DOUBLE };

struct XrefList {
    XrefOccurrence *first;
    XrefOccurrence *last;
};

// One allocation per symbol: this record, then the NUL-terminated name.
struct asm_symbol {
    asm_symbol *next;     // hash chain; after sorting, the sorted list
    uint32_t value;       // by kind (see SYM_*); for a common symbol its size
    XrefList *xref;       // cross-reference occurrences, null until the first one
    uint32_t size;        // element size of what the symbol labels
    uint8_t kind;
    uint8_t busy;         // its stored expression is being evaluated (cycle check)
    uint8_t failed;       // its evaluation was refused (cycle or too deep): message 649
    uint32_t flags;
    uint32_t object_index;  // index in the object's symbol table
    char *external_name;  // the name written to the object (.RENAME), or null
    uintptr_t aux;        // item list, aliased symbol, text or common alignment (see flags)
    asm_symbol *next_live;  // next symbol of the same name that a lookup may answer with
    char *name;           // points just behind the record
};

constexpr int SYM_BUCKETS = 2003;

using SymPredicate = int (*)(const asm_symbol *);
int is_defined_macro(const asm_symbol *s);
int is_section_name(const asm_symbol *s);
int in_symbol_class(const asm_symbol *s);
int in_reference_class(const asm_symbol *s);
int accept_none(const asm_symbol *s);
int accept_any(const asm_symbol *s);
int excluded_from_listing(const asm_symbol *s);

// Every allocation of the assembler: a null result for a non-zero size is fatal 646.
void *asm_malloc(size_t size);
void *asm_realloc(void *block, size_t size);
char *asm_strdup(const char *text);

int sym_hash(const char *name);
void sym_clear();
asm_symbol *sym_lookup(const char *name, SymPredicate accept);
asm_symbol *sym_find_or_enter(const char *name, SymPredicate accept);
asm_symbol *sym_enter_new(const char *name, SymPredicate accept);
asm_symbol *sym_next(asm_symbol *s);
asm_symbol *sym_sorted_list(SymPredicate exclude);
asm_symbol *sym_current();
// Makes a macro a purged one (kind SYM_PURGED_MACRO). It stays in its chain for the listing
// and the cross reference, but no lookup except one with accept_any walks over it again.
void sym_purge_macro(asm_symbol *s);
bool sym_frozen();
int sym_data_type(const asm_symbol *s);

// Numeric local labels.
void local_label_define(int digit);
// At the cursor (a digit followed by 'b' or 'f' and no name character): true when it is such a
// reference; the scanner's token is then left in the scanner state.
bool local_label_ref();
// Pass 2: a "nf" placeholder item becomes the nearest later definition; false when none.
bool local_label_forward(expr_item &item, const char *name);

void resolve_equates();

// Predefined "!NAME" symbols: true when the name is one, with the value or the text.
bool predefined_symbol(const std::string &name, bool &is_string, uint32_t &value,
                       std::string &text);
extern uint32_t predef_macro_count;        // MCOUNT
extern uint32_t predef_macro_invocation;   // BCOUNT
extern uint32_t predef_macro_arguments;    // MLIST

// Registers of the installed variant, by name (any case): the number 0..1023 and its type code,
// or -1. register_value: (type << 24) | number, or 4095 for no register (names switched off
// with flag R, or a symbol of that name in the ordinary class).
int register_number(const std::string &name, int &type_code);
uint32_t register_value(const std::string &name);
constexpr uint32_t NO_REGISTER = 4095;

// Labels of statements.
int define_label(const std::string &name, bool alone_on_line);  // 0 or message code 53
void bind_pending_labels();
void set_statement_label(asm_symbol *s, uint32_t size, uint32_t value);
void statement_label_reset();

// The listing's name width (at least 6), grown as names are defined or met.
extern unsigned list_name_width;
void grow_name_width(size_t length);

// Storage that lives as long as the symbols (texts, item lists), freed with the run.
void *sym_alloc(size_t size);
// Bytes the symbol table holds: the symbols, what they own and the index of their names.
size_t sym_bytes_used();

// Defines the -D symbols of the command line (before pass 1).
void define_command_line_symbols();

void symbols_reset();
// The ordinary symbol of that name (labels, equates, set and common symbols), or null.
asm_symbol *find_symbol(const std::string &name);
// ._PPC_EMB_procflags: false when a symbol of that name exists already.
bool define_procflags_symbol(uint32_t value);
void set_procflags_value(uint32_t value);
