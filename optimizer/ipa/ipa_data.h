// The interprocedural solver's records: the unit file as read (procedures, their IUs, calls and
// formals), the global numbering of objects, the vectors the solver derives, and the J data that
// carries the per-call results to the units. Everything the solver allocates comes from
// ipa_alloc and is released in one go at the end of the solve.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct IPA_PROC;
struct IPA_IU;

// IU kinds (low 3 bits of IPA_IU::kind); bit 7 marks an IU visited by the formal traversal.
enum : uint16_t { IU_GLOBAL = 1, IU_STATIC = 2, IU_SAVED = 3, IU_LOCAL = 4, IU_FORMAL = 5 };
constexpr uint16_t IU_KIND_MASK = 0x7;
constexpr uint16_t IU_VISITED = 0x80;

// IU flag word.
constexpr uint16_t IU_MOD = 0x1;       // modified
constexpr uint16_t IU_REF = 0x2;       // referenced
constexpr uint16_t IU_GMOD = 0x4;      // modified, for the global vectors
constexpr uint16_t IU_GREF = 0x8;      // referenced, for the global vectors
constexpr uint16_t IU_EXPOSED = 0x40;  // may be reached through a pointer

// Procedure flags.
constexpr uint32_t PROC_DEFINED = 0x1;
constexpr uint32_t PROC_GVECS_DONE = 0x2;
constexpr uint32_t PROC_STATIC = 0x4;
constexpr uint32_t PROC_CALLED_OUTSIDE = 0x100;  // called from another unit file
constexpr uint32_t PROC_NAMED = 0x200;           // named by another unit
constexpr uint32_t PROC_ENTRY = 0x800;           // the record's flag bit 0
constexpr uint32_t PROC_STOOD_FOR = 0x1000;      // another procedure is an alias of it
constexpr uint32_t PROC_IS_ALIAS = 0x2000;

// Storage classes of the unit file's flag words (bits 4-6).
enum : uint32_t {
    IPA_SC_LOCAL = 1,
    IPA_SC_FORMAL = 2,
    IPA_SC_SAVED = 3,
    IPA_SC_COMMON = 4,
    IPA_SC_EXTERN = 5,
    IPA_SC_STATIC = 6,
    IPA_SC_DEFINED = 7
};

// One successor of a formal in the beta graph: the formal part of a callee it is passed to.
struct IPA_BETA {
    IPA_IU *to;
    IPA_BETA *next;
};

// One entry of a name group of the GBIT table.
struct IPA_GBIT_ENTRY {
    IPA_IU *iu;
    IPA_GBIT_ENTRY *next;
    IPA_GBIT_ENTRY *next_group;  // on a group's first entry: the bucket's next name group
};

struct IPA_IU {
    const char *name;      // interned
    int32_t offset;
    int32_t length;        // negative on an object's first part that stands for the whole; -1 unbounded
    uint16_t kind;         // IU_GLOBAL.. in the low 3 bits, IU_VISITED
    uint16_t flags;        // IU_MOD.. ; alias_among_formals ORs flags shifted left by 4
    int32_t global_num;    // run-wide counter from 0
    IPA_IU *next_part;     // the next part of the same object
    int32_t gbit;          // G, S and V IUs: number in the global vectors (from 1)
    IPA_BETA *beta;        // formals: the formal parts it is passed to
    int32_t dfs;           // depth-first number of the formal traversal
    int32_t low;           // low link of the formal traversal
    IPA_IU *stack_next;    // the traversal's component stack
    bool on_stack;
    IPA_PROC *proc;        // the procedure whose record holds the IU
};

struct IPA_ACTUAL {
    IPA_IU *iu;  // none for an actual without an IU
    int32_t offset;
    int32_t length;
};

struct IPA_CALL {
    IPA_PROC *callee;
    int32_t actual_count;
    IPA_ACTUAL *actuals;
    uint32_t site;       // call-site word (not used)
    uint32_t *mod;       // one bit per IU of the caller, bit i in word i / 32 under 1 << (i % 32)
    uint32_t *ref;
};

struct IPA_FILE;

struct IPA_PROC {
    const char *name;  // interned
    IPA_FILE *file;    // the file of its definition, none until defined or named with a file
    uint32_t flags;
    IPA_IU *ius;
    int32_t iu_count;
    IPA_CALL *calls;
    int32_t call_count;
    int32_t named_count;
    IPA_IU **formals;
    int32_t formal_count;
    uint32_t location;  // the unit's IR file position
    int32_t tn_count;   // TN count less 20, at least 1
    int32_t ins_count;  // at least 1
    IPA_PROC *alias_of;  // the procedure this one stands for
    IPA_PROC *file_next;  // the file's procedure list, in file order
    IPA_PROC *hash_next;
    uint32_t *gmod;  // one bit per GBIT, bit g in word g / 32 under 1 << (g % 32)
    uint32_t *gref;
    int32_t dfs;  // compute_glob_vectors' depth-first number, from 1
    int32_t low;
    IPA_PROC *stack_next;
    bool on_stack;
};

struct IPA_FILE {
    const char *i_name;  // the unit file
    const char *j_name;  // the J file
    char *description;
    uint32_t ident1;  // the IR file's "time" word
    uint32_t ident2;  // the IR file's "pid" word
    int32_t index;
    IPA_PROC *procs;  // in file order
    IPA_PROC *procs_tail;
    int32_t proc_count;
};

// The state of one solve and of the J data it leaves for the units; Ipa_Reset clears it.
struct IPA_RUN {
    // Storage and names.
    void *chunks;  // chain of ipa_alloc chunks, link word first
    char *chunk_next;
    size_t chunk_left;
    const char **name_buckets;  // 1,137 buckets of interned names (allocated on first use)
    IPA_PROC **proc_buckets;    // 1,139 buckets of procedure entries
    // Reading.
    IPA_FILE *file;
    FILE *in;
    int32_t language;  // the language known so far, -1 none
    int32_t unk_count;  // ".unk.func.%1d" counter
    int32_t global_iu_count;
    char *word;  // ipa_read_word's buffer and its size
    size_t word_size;
    // GBITs and vectors.
    IPA_GBIT_ENTRY **gbit_buckets;  // 10,009 buckets of name groups (allocated on first use)
    int32_t gbit_count;             // highest GBIT given
    IPA_IU *ptr_pseudo;             // ".DUMMY%PTR_ST."
    uint32_t *all_globals;
    uint32_t *union_gmod;
    uint32_t *union_gref;
    int32_t dfs_counter;
    // J data: the medium, the memory buffer, the file.
    bool j_in_memory;
    uint8_t *buf;
    size_t buf_cap;
    size_t buf_len;
    size_t buf_read;
    FILE *j_out;
    FILE *j_in;
    bool j_end;
    char expected_name[5000];
    int32_t flex_version[3];  // "-F%d.%d.%d"
    // Per-unit reuse of empty call vectors.
    void *spare_vec[2];
};

extern IPA_RUN Ipa_Run;

// Ipa_Reset (ipa.h) closes the streams and frees the storage and the buffer.

// Storage and names.
void *ipa_alloc(size_t bytes);
void ipa_free_all();
uint32_t ipa_name_hash(const char *name);
const char *ipa_intern_name(const char *name);
IPA_PROC *ipa_enter_proc(const char *name, IPA_FILE *file, int32_t kind, bool is_static);
// The entry ipa_enter_proc would find, without making or changing one; none when there is none.
IPA_PROC *ipa_find_proc(const char *name, const IPA_FILE *file, bool is_static);

// The unit file.
void Ipa_Reader(IPA_FILE *file);
char *Find_I_Marker();
char *ipa_read_word();
IPA_PROC *Read_I_File(IPA_FILE *file);

// Ends the run with status 1 after a counted error or a failed read, leaving no output of the
// run behind (an empty assembly file would pass for a result).
[[noreturn]] void Ipa_Stop();

// The solver's steps, in the order Ipa_Solve runs them.
void Ipa_Solve(const char *ir_name);
void mark_calls_from_outside();
void make_com_units();
void assign_gbit(IPA_IU *iu);
IPA_GBIT_ENTRY *ipa_gbit_group(const char *name);  // the name's group (one entry per range), or none
void make_beta();
IPA_IU *Covering_Part(IPA_IU *actual_first, const IPA_ACTUAL *actual, IPA_IU *formal_part);
void traverse_beta();
void alias_among_formals();
void copy_to_globals();
void make_glob_vectors();
void compute_glob_vectors();
void make_call_vectors();

// Vectors of the solver: words of 32 bits, bit i in word i / 32 under 1 << (i % 32).
inline int32_t ipa_vec_words(int32_t bits) { return bits / 32 + 1; }
inline bool ipa_bit(const uint32_t *v, int32_t i) { return (v[i / 32] >> (i % 32)) & 1u; }
inline void ipa_set_bit(uint32_t *v, int32_t i) { v[i / 32] |= 1u << (i % 32); }

// Byte ranges [off, off + len) of one object; a negative length stands for the whole object and
// meets every range.
inline bool ipa_ranges_overlap(int64_t off1, int32_t len1, int64_t off2, int32_t len2) {
    if (len1 < 0 || len2 < 0) return true;
    return off1 < off2 + len2 && off2 < off1 + len1;
}

// The J data.
constexpr size_t IPA_BUF_STEP = 524288;
void write_call_vectors();
void write_proc_call_vectors(IPA_PROC *proc);
void ipa_buf_reserve(size_t bytes);
uint32_t get_j_word();
void get_str(char *buffer, size_t size);
// The reads below never leave the data; get_j_bytes stops as get_j_word does at its end.
bool get_j_word_or_end(uint32_t *word);  // false when no whole word is left
void get_j_bytes(uint8_t *out, size_t count);
uint64_t ipa_j_left();  // bytes left to read in the J data
