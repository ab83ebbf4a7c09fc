// The solver's storage and names: chunks that live until the solve ends, interned names compared by
// address, and the procedure table.
//
// Every record of a solve comes from ipa_alloc, a bump allocator over zeroed chunks chained through
// a link word at their start; nothing is freed piecewise, ipa_free_all drops the whole chain. The
// name and procedure tables live in the chunks too, so freeing the chain only forgets them.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

#include <cstdlib>
#include <cstring>

namespace ipa_store_impl {

constexpr size_t CHUNK_BYTES = 8192;
constexpr uint32_t NAME_BUCKETS = 1137;
constexpr uint32_t PROC_BUCKETS = 1139;

// Requests are rounded to 4 bytes on the target's hosts; the records here hold host pointers, so
// the rounding keeps 8-byte alignment, which is also a multiple of 4.
constexpr size_t ALIGN = 8;
static_assert(alignof(IPA_PROC) <= ALIGN && alignof(IPA_IU) <= ALIGN && alignof(IPA_CALL) <= ALIGN &&
                  alignof(IPA_FILE) <= ALIGN && alignof(IPA_ACTUAL) <= ALIGN && alignof(IPA_BETA) <= ALIGN,
              "ipa_alloc's alignment must serve every record");

// Chunk: the link word (the previous chunk), then the data.
struct Chunk {
    Chunk *link;
    alignas(ALIGN) unsigned char data[1];
};
constexpr size_t DATA_OFFSET = offsetof(Chunk, data);

// An interned name is stored after the link to the next name of its bucket.
struct NameNode {
    NameNode *next;
    char text[1];
};
constexpr size_t TEXT_OFFSET = offsetof(NameNode, text);

NameNode *node_of(const char *name) {
    return reinterpret_cast<NameNode *>(const_cast<char *>(name) - TEXT_OFFSET);
}

const char *file_name(const IPA_FILE *file) {
    return file && file->i_name ? file->i_name : "?";
}

}  // namespace ipa_store_impl

void *ipa_alloc(size_t bytes) {
    using namespace ipa_store_impl;
    if (bytes > SIZE_MAX / 2) VX_FATAL_ERROR("Out of memory in %s", "ipa_alloc");
    size_t size = (bytes + ALIGN - 1) & ~(ALIGN - 1);
    if (size == 0) size = ALIGN;
    if (!Ipa_Run.chunks || size > Ipa_Run.chunk_left) {
        size_t data = size > CHUNK_BYTES ? size : CHUNK_BYTES;
        Chunk *chunk = static_cast<Chunk *>(calloc(1, DATA_OFFSET + data));
        if (!chunk) VX_FATAL_ERROR("Out of memory in %s", "ipa_alloc");
        chunk->link = static_cast<Chunk *>(Ipa_Run.chunks);
        Ipa_Run.chunks = chunk;
        Ipa_Run.chunk_next = reinterpret_cast<char *>(chunk) + DATA_OFFSET;
        Ipa_Run.chunk_left = data;
    }
    void *result = Ipa_Run.chunk_next;
    Ipa_Run.chunk_next += size;
    Ipa_Run.chunk_left -= size;
    return result;
}

void ipa_free_all() {
    using namespace ipa_store_impl;
    Chunk *chunk = static_cast<Chunk *>(Ipa_Run.chunks);
    while (chunk) {
        Chunk *link = chunk->link;
        free(chunk);
        chunk = link;
    }
    Ipa_Run.chunks = nullptr;
    Ipa_Run.chunk_next = nullptr;
    Ipa_Run.chunk_left = 0;
    // Everything below lived in the chunks.
    Ipa_Run.name_buckets = nullptr;
    Ipa_Run.proc_buckets = nullptr;
    Ipa_Run.gbit_buckets = nullptr;
    Ipa_Run.file = nullptr;
    Ipa_Run.ptr_pseudo = nullptr;
    Ipa_Run.all_globals = nullptr;
    Ipa_Run.union_gmod = nullptr;
    Ipa_Run.union_gref = nullptr;
}

uint32_t ipa_name_hash(const char *name) {
    uint32_t sum = 0;
    uint32_t power = 1;
    for (const char *c = name; *c; ++c) {
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c))) * power;
        power *= 3;
    }
    return (sum & 0x7FFFFFFFu) % ipa_store_impl::NAME_BUCKETS;
}

const char *ipa_intern_name(const char *name) {
    using namespace ipa_store_impl;
    if (!Ipa_Run.name_buckets)
        Ipa_Run.name_buckets = static_cast<const char **>(ipa_alloc(NAME_BUCKETS * sizeof(const char *)));
    uint32_t bucket = ipa_name_hash(name);
    const char *head = Ipa_Run.name_buckets[bucket];
    for (NameNode *node = head ? node_of(head) : nullptr; node; node = node->next)
        if (strcmp(node->text, name) == 0) return node->text;
    size_t length = strlen(name);
    NameNode *node = static_cast<NameNode *>(ipa_alloc(TEXT_OFFSET + length + 1));
    memcpy(node->text, name, length + 1);
    node->next = head ? node_of(head) : nullptr;
    Ipa_Run.name_buckets[bucket] = node->text;
    return node->text;
}

IPA_PROC *ipa_find_proc(const char *name, const IPA_FILE *file, bool is_static) {
    using namespace ipa_store_impl;
    if (!Ipa_Run.proc_buckets) return nullptr;
    // Entries are keyed by the interned copy's address; a caller's own copy is interned first.
    name = ipa_intern_name(name);
    uint32_t bucket = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name) % PROC_BUCKETS);
    for (IPA_PROC *proc = Ipa_Run.proc_buckets[bucket]; proc; proc = proc->hash_next) {
        if (proc->name != name) continue;
        bool entry_static = (proc->flags & PROC_STATIC) != 0;
        if (entry_static != is_static) continue;
        // A static procedure is known only inside its own file.
        if (is_static && proc->file != file) continue;
        return proc;
    }
    return nullptr;
}

IPA_PROC *ipa_enter_proc(const char *name, IPA_FILE *file, int32_t kind, bool is_static) {
    using namespace ipa_store_impl;
    name = ipa_intern_name(name);
    if (!Ipa_Run.proc_buckets)
        Ipa_Run.proc_buckets = static_cast<IPA_PROC **>(ipa_alloc(PROC_BUCKETS * sizeof(IPA_PROC *)));
    IPA_PROC *proc = ipa_find_proc(name, file, is_static);
    if (!proc) {
        uint32_t bucket = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name) % PROC_BUCKETS);
        proc = static_cast<IPA_PROC *>(ipa_alloc(sizeof(IPA_PROC)));
        proc->name = name;
        proc->file = file;
        if (is_static) proc->flags |= PROC_STATIC;
        proc->hash_next = Ipa_Run.proc_buckets[bucket];
        Ipa_Run.proc_buckets[bucket] = proc;
    } else if (kind == 2 && (proc->flags & PROC_DEFINED)) {
        if (proc->file && file && proc->file != file)
            Cur_Line_Error("Duplicate def of func %s in file %s and %s", name, file_name(proc->file),
                           file_name(file));
        else
            Cur_Line_Error("Duplicate def of func %s in file %s", name, file_name(file ? file : proc->file));
    }
    if (file) proc->file = file;
    if (kind == 2) proc->flags |= PROC_DEFINED;
    return proc;
}
