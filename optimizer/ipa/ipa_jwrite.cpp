// The writer of the J data: one stream of words, strings and bytes that carries the solver's
// results to the units, built in a growing memory buffer or written to the J file. The layout is
// the same in both media except for how a string ends (a zero byte in memory, one blank in the
// file), so every item goes through the three put_ functions below and nothing else looks at
// the medium. Words go out byte by byte, least significant first, whatever the host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diag/diag.h"
#include "core/run/controls.h"
#include "optimizer/ipa/ipa_data.h"

namespace ipa_jwrite_impl {

constexpr uint32_t J_MAGIC = 0xACACACACu;

void put_bytes(const void *bytes, size_t count) {
    IPA_RUN &r = Ipa_Run;
    if (r.j_in_memory) {
        ipa_buf_reserve(count);
        if (count) memcpy(r.buf + r.buf_len, bytes, count);
        r.buf_len += count;
    } else if (count) {
        fwrite(bytes, 1, count, r.j_out);
    }
}

void put_word(uint32_t w) {
    uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    put_bytes(b, 4);
}

void put_str(const char *s) {
    IPA_RUN &r = Ipa_Run;
    if (r.j_in_memory)
        put_bytes(s, strlen(s) + 1);
    else
        fprintf(r.j_out, "%s ", s);
}

// An object's first part that stands for the whole of a global and may be reached through a
// pointer elsewhere: the units mark what such an IU names address-taken.
bool exposed_global(const IPA_IU &iu) {
    return (iu.kind & IU_KIND_MASK) == IU_GLOBAL && iu.length < 0 && (iu.flags & IU_EXPOSED);
}

void put_call(const IPA_CALL &call, int32_t n) {
    put_word(0);
    for (int32_t i = 0; i < n; i++) {
        uint8_t b = 0;
        if (call.mod && ipa_bit(call.mod, i)) b |= 1;
        if (call.ref && ipa_bit(call.ref, i)) b |= 2;
        put_bytes(&b, 1);
    }
}

}  // namespace ipa_jwrite_impl

using namespace ipa_jwrite_impl;

void ipa_buf_reserve(size_t bytes) {
    IPA_RUN &r = Ipa_Run;
    if (!r.buf) {
        r.buf = static_cast<uint8_t *>(malloc(IPA_BUF_STEP));
        if (!r.buf) VX_FATAL_ERROR("Compilation aborted -- out of memory");
        r.buf_cap = IPA_BUF_STEP;
        r.buf_len = 0;
    }
    // A write may never fill the buffer to the last byte: the step is taken as soon as the
    // bytes would reach the capacity.
    while (r.buf_len + bytes >= r.buf_cap) {
        uint8_t *grown = static_cast<uint8_t *>(realloc(r.buf, r.buf_cap + IPA_BUF_STEP));
        if (!grown) VX_INTERNAL_ERROR("Out of memory");
        r.buf = grown;
        r.buf_cap += IPA_BUF_STEP;
    }
}

void write_proc_call_vectors(IPA_PROC *proc) {
    if (!(proc->flags & (PROC_STATIC | PROC_CALLED_OUTSIDE)))
        Cur_Line_Info("Proc %s defined in %s can be made static", proc->name,
                      proc->file && proc->file->i_name ? proc->file->i_name : "");
    if (proc->alias_of || (proc->flags & PROC_IS_ALIAS)) return;
    const int32_t n = proc->iu_count > 0 ? proc->iu_count : 0;
    const int32_t c = proc->call_count > 0 ? proc->call_count : 0;
    int32_t k = 0;
    for (int32_t i = 0; i < n; i++)
        if (exposed_global(proc->ius[i])) k++;
    put_str("M;1");
    put_str(proc->name);
    put_word(proc->location);
    put_word(uint32_t(c));
    put_word(uint32_t(n));
    put_word(0);
    put_word(uint32_t(k));
    put_word(0);
    for (int32_t i = 0; i < n; i++)
        if (exposed_global(proc->ius[i])) put_word(uint32_t(i));
    put_str("M;2");
    for (int32_t i = 0; i < c; i++) put_call(proc->calls[i], n);
    put_str("M;3");
}

void write_call_vectors() {
    IPA_RUN &r = Ipa_Run;
    IPA_FILE *file = r.file;
    const char *j_name = file && file->j_name ? file->j_name : "";
    if (!r.j_in_memory) {
        r.j_out = fopen(j_name, "wb");
        if (!r.j_out) {
            perror("ipa-J");
            VX_FATAL_ERROR("Could not create IPA output file %s", j_name);
        }
    }
    put_word(J_MAGIC);
    put_word(file ? file->ident1 : 0);
    put_word(file ? file->ident2 : 0);
    put_word((uint32_t(Ctrl_Int(CTRL_whole)) << 16) | (uint32_t(Ctrl_Int(CTRL_flex)) & 0xFFFFu));
    if (file)
        for (IPA_PROC *p = file->procs; p; p = p->file_next)
            if (p->name && *p->name) write_proc_call_vectors(p);
    put_str("M;4");
    if (!r.j_in_memory) {
        // The error indicator alone misses what fails only when the buffered rest goes out.
        bool bad = ferror(r.j_out) != 0;
        bad = fflush(r.j_out) != 0 || bad;
        bad = fclose(r.j_out) != 0 || bad;
        r.j_out = nullptr;
        if (bad) VX_FATAL_ERROR("Errors writing file %s", j_name);
    }
}
