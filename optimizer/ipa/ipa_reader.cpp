// The unit file reader: header, description text and procedure records, with every check of the
// layout counted as an error at the current line.
//
// The front end writes the file; this reader trusts none of it. Every check is counted and reading
// goes on, so one run shows all faults of a record; the solver stops after the reading step. What
// cannot be read on from - a record cut short by the end of the file, a count that the rest of the
// file cannot hold - ends the procedure records after its error. No index from the file reaches an
// array unchecked.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ipa_reader_impl {

constexpr char MARKER[] = "M:A:R:K:E:R:1";
constexpr size_t MARKER_LEN = sizeof MARKER - 1;
constexpr size_t WORD_STEP = 1024;

// Set by any read that met the end of the file before its item was complete.
bool short_read;
// Whether the last ipa_read_word stopped at the end of the file rather than at a blank.
bool word_at_eof;

uint32_t read_u32() {
    uint8_t b[4] = {0, 0, 0, 0};
    if (!Ipa_Run.in || fread(b, 1, 4, Ipa_Run.in) != 4) {
        short_read = true;
        return 0;
    }
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int32_t read_i32() { return static_cast<int32_t>(read_u32()); }

// A name: the word up to its blank; a name that the end of the file cuts is a short read.
const char *read_name() {
    const char *word = ipa_read_word();
    if (word_at_eof) short_read = true;
    return ipa_intern_name(word);
}

// Bytes from the stream's position to the end of the file.
long bytes_left() {
    FILE *in = Ipa_Run.in;
    long here = ftell(in);
    if (here < 0 || fseek(in, 0, SEEK_END) != 0) return 0;
    long end = ftell(in);
    fseek(in, here, SEEK_SET);
    return end > here ? end - here : 0;
}

const char *file_name(const IPA_FILE *file) { return file && file->i_name ? file->i_name : "?"; }

// A count from the file: never negative, and never more items than the rest of the file has
// bytes (every item takes at least one), so a damaged count cannot ask for gigabytes.
bool count_ok(int32_t count, const char *what, const char *proc, const IPA_FILE *file) {
    if (count >= 0 && count <= bytes_left()) return true;
    Cur_Line_Error("Bad %s count %d of %s in ipa file %s", what, count, proc, file_name(file));
    return false;
}

bool ends_short(const IPA_FILE *file) {
    if (!short_read) return false;
    Cur_Line_Error("Unexpected end of ipa file %s", file_name(file));
    return true;
}

// IU kind by the storage class of its flag word; 0 for a class that names no kind.
uint16_t iu_kind(uint32_t storage_class) {
    switch (storage_class) {
    case IPA_SC_LOCAL: return IU_LOCAL;
    case IPA_SC_FORMAL: return IU_FORMAL;
    case IPA_SC_SAVED: return IU_SAVED;
    case IPA_SC_COMMON:
    case IPA_SC_EXTERN:
    case IPA_SC_DEFINED: return IU_GLOBAL;
    case IPA_SC_STATIC: return IU_STATIC;
    default: return 0;
    }
}

uint32_t storage_class(uint32_t flags) { return (flags >> 4) & 7; }

bool read_ius(IPA_PROC *proc, int32_t n) {
    proc->ius = static_cast<IPA_IU *>(ipa_alloc(sizeof(IPA_IU) * size_t(n)));
    for (int32_t i = 0; i < n; ++i) {
        uint32_t flags = read_u32();
        int32_t offset = read_i32();
        int32_t length = read_i32();
        const char *name = read_name();
        if (short_read) return false;
        IPA_IU *iu = &proc->ius[i];
        proc->iu_count = i + 1;
        iu->name = name;
        iu->offset = offset;
        iu->length = length;
        iu->proc = proc;
        iu->global_num = Ipa_Run.global_iu_count++;
        iu->kind = iu_kind(storage_class(flags));
        if (iu->kind == 0) Cur_Line_Error("Bad kind name");
        if (flags & 0x2) iu->flags |= IU_MOD | IU_GMOD;
        if (flags & 0x4) iu->flags |= IU_REF | IU_GREF;
        if (flags & 0x8) iu->flags |= IU_EXPOSED;
        if (length == 0) Cur_Line_Error("Unexpected zero length of IU");
        IPA_IU *previous = i > 0 ? &proc->ius[i - 1] : nullptr;
        if (previous && previous->name == name) {
            previous->next_part = iu;
            if (length < 0) Cur_Line_Error("Unexpected negative length of not-first IU");
        } else if ((iu->kind == IU_GLOBAL || iu->kind == IU_FORMAL) && length > 0) {
            Cur_Line_Error("Unexpected positive length of first IU");
        }
    }
    return true;
}

bool read_calls(IPA_PROC *proc, int32_t c, IPA_FILE *file) {
    proc->calls = static_cast<IPA_CALL *>(ipa_alloc(sizeof(IPA_CALL) * size_t(c)));
    for (int32_t i = 0; i < c; ++i) {
        uint32_t cls = storage_class(read_u32());
        const char *callee = read_name();
        uint32_t site = read_u32();
        int32_t m = read_i32();
        if (short_read) return false;
        IPA_CALL *call = &proc->calls[i];
        proc->call_count = i + 1;
        if (cls == IPA_SC_FORMAL) {
            // A call through a pointer: a callee of its own that nothing defines.
            char unknown[32];
            snprintf(unknown, sizeof unknown, ".unk.func.%1d", int(Ipa_Run.unk_count++));
            call->callee = ipa_enter_proc(unknown, nullptr, 0, false);
        } else {
            bool is_static = cls == IPA_SC_STATIC;
            call->callee = ipa_enter_proc(callee, is_static ? file : nullptr, 0, is_static);
        }
        call->site = site;
        if (!count_ok(m, "actual", proc->name, file)) return false;
        call->actuals = static_cast<IPA_ACTUAL *>(ipa_alloc(sizeof(IPA_ACTUAL) * size_t(m)));
        for (int32_t a = 0; a < m; ++a) {
            int32_t index = read_i32();
            int32_t offset = index == -1 ? 0 : read_i32();
            int32_t length = index == -1 ? 0 : read_i32();
            if (short_read) return false;
            call->actual_count = a + 1;
            IPA_ACTUAL *actual = &call->actuals[a];
            actual->offset = offset;
            actual->length = length;
            if (index == -1) continue;
            // Any other negative index would reach before the IU array as surely as a large one
            // reaches past it.
            if (index < 0 || index >= proc->iu_count) {
                Cur_Line_Error("Too large actual iu num %d", index);
                continue;
            }
            actual->iu = &proc->ius[index];
            if (actual->iu->length > 0) Cur_Line_Error("Unexpected positive len of actual IU");
        }
    }
    return true;
}

bool read_named(IPA_PROC *proc, int32_t e, IPA_FILE *file) {
    for (int32_t i = 0; i < e; ++i) {
        uint32_t cls = storage_class(read_u32());
        const char *name = read_name();
        if (short_read) return false;
        bool is_static = cls == IPA_SC_STATIC;
        ipa_enter_proc(name, is_static ? file : nullptr, 0, is_static)->flags |= PROC_NAMED;
        proc->named_count = i + 1;
    }
    return true;
}

bool read_formals(IPA_PROC *proc, IPA_FILE *file) {
    int32_t f = read_i32();
    if (short_read) return false;
    if (!count_ok(f, "formal", proc->name, file)) return false;
    proc->formals = static_cast<IPA_IU **>(ipa_alloc(sizeof(IPA_IU *) * size_t(f)));
    for (int32_t i = 0; i < f; ++i) {
        int32_t index = read_i32();
        if (short_read) return false;
        if (index < 0 || index >= proc->iu_count) {
            Cur_Line_Error("Too large formal iu num %d", index);
            continue;
        }
        IPA_IU *iu = &proc->ius[index];
        if (iu->length > 0) Cur_Line_Error("Unexpected positive length of formal");
        proc->formals[proc->formal_count++] = iu;
    }
    return true;
}

}  // namespace ipa_reader_impl

void Ipa_Reader(IPA_FILE *file) {
    using namespace ipa_reader_impl;
    const char *name = file_name(file);
    FILE *in = fopen(name, "rb");
    if (!in) {
        int cause = errno;  // the first line must not change what perror reports
        fprintf(stderr, "Error: Ipa can not open %s\n", name);
        errno = cause;
        perror("ipa-I");
        Ipa_Stop();
    }
    Ipa_Run.in = in;
    Ipa_Run.file = file;
    long length = fseek(in, 0, SEEK_END) == 0 ? ftell(in) : -1;
    rewind(in);
    // Below 10,000 KiB of unit file the J data is kept in memory.
    Ipa_Run.j_in_memory = length >= 0 && (length >> 10) < 10000;
    short_read = false;
    uint32_t magic = read_u32();
    bool header_ok = !short_read;
    if (magic != 0xABABABABu) Cur_Line_Error("Bad ipa file");
    if (header_ok) {
        file->ident1 = read_u32();
        file->ident2 = read_u32();
        int32_t language = read_i32();
        if (ends_short(file)) {
            header_ok = false;
        } else if (Ipa_Run.language == -1) {
            Ipa_Run.language = language;
        } else if (language != Ipa_Run.language) {
            Cur_Line_Error("Language mismatch in %s", name);
        }
    }
    if (header_ok) {
        file->description = Find_I_Marker();
        while (IPA_PROC *proc = Read_I_File(file)) {
            if (file->procs_tail)
                file->procs_tail->file_next = proc;
            else
                file->procs = proc;
            file->procs_tail = proc;
            ++file->proc_count;
        }
    }
    fclose(in);
    Ipa_Run.in = nullptr;
}

char *Find_I_Marker() {
    using namespace ipa_reader_impl;
    // The text grows as it comes; the marker may stand at any offset, the very first included, so
    // a file without description text still shows its first record.
    size_t size = 1024;
    size_t used = 0;
    char *text = static_cast<char *>(malloc(size));
    if (!text) VX_FATAL_ERROR("Out of memory in %s", "Find_I_Marker");
    bool found = false;
    for (int ch; Ipa_Run.in && (ch = fgetc(Ipa_Run.in)) != EOF;) {
        if (used + 1 >= size) {
            char *grown = static_cast<char *>(realloc(text, size * 2));
            if (!grown) {
                free(text);
                VX_FATAL_ERROR("Out of memory in %s", "Find_I_Marker");
            }
            text = grown;
            size *= 2;
        }
        text[used++] = char(ch);
        if (used >= MARKER_LEN && memcmp(text + used - MARKER_LEN, MARKER, MARKER_LEN) == 0) {
            found = true;
            break;
        }
    }
    if (found) {
        // Leave the stream at the marker, for the first record to read it.
        used -= MARKER_LEN;
        fseek(Ipa_Run.in, -long(MARKER_LEN), SEEK_CUR);
    }
    char *description = static_cast<char *>(ipa_alloc(used + 1));
    memcpy(description, text, used);
    description[used] = 0;
    free(text);
    return description;
}

char *ipa_read_word() {
    using namespace ipa_reader_impl;
    if (!Ipa_Run.word) {
        Ipa_Run.word = static_cast<char *>(malloc(WORD_STEP));
        if (!Ipa_Run.word) VX_FATAL_ERROR("Out of memory in %s", "ipa_read_word");
        Ipa_Run.word_size = WORD_STEP;
    }
    size_t used = 0;
    word_at_eof = true;
    for (int ch; Ipa_Run.in && (ch = fgetc(Ipa_Run.in)) != EOF;) {
        if (ch == ' ') {
            word_at_eof = false;
            break;
        }
        if (used + 1 >= Ipa_Run.word_size) {
            char *grown = static_cast<char *>(realloc(Ipa_Run.word, Ipa_Run.word_size + WORD_STEP));
            if (!grown) VX_FATAL_ERROR("Out of memory in %s", "ipa_read_word");
            Ipa_Run.word = grown;
            Ipa_Run.word_size += WORD_STEP;
        }
        Ipa_Run.word[used++] = char(ch);
    }
    Ipa_Run.word[used] = 0;
    return Ipa_Run.word;
}

IPA_PROC *Read_I_File(IPA_FILE *file) {
    using namespace ipa_reader_impl;
    short_read = false;
    if (strcmp(ipa_read_word(), MARKER) != 0) return nullptr;
    const char *name = read_name();
    int32_t n = read_i32();
    int32_t c = read_i32();
    int32_t e = read_i32();
    int32_t tns = read_i32();
    int32_t ins = read_i32();
    uint32_t location = read_u32();
    uint32_t flags = read_u32();
    if (ends_short(file)) return nullptr;
    uint32_t cls = storage_class(flags);
    if (cls != IPA_SC_STATIC && cls != IPA_SC_DEFINED) Cur_Line_Error("bad storage class of %s: %x", name, flags);
    bool is_static = cls == IPA_SC_STATIC;
    // A second definition is read into an entry of its own, outside the table: the first keeps its
    // records and the file's list never holds one entry twice. The error stops the run after reading.
    IPA_PROC *known = ipa_find_proc(name, file, is_static);
    bool duplicate = known && (known->flags & PROC_DEFINED);
    IPA_PROC *proc = ipa_enter_proc(name, file, 2, is_static);
    if (duplicate) {
        proc = static_cast<IPA_PROC *>(ipa_alloc(sizeof(IPA_PROC)));
        proc->name = name;
        proc->file = file;
        proc->flags = PROC_DEFINED | (is_static ? PROC_STATIC : 0);
    }
    if (flags & 1) proc->flags |= PROC_ENTRY;
    proc->location = location;
    int64_t tn_less = int64_t(tns) - 20;
    proc->tn_count = tn_less < 1 ? 1 : int32_t(tn_less);
    proc->ins_count = ins < 1 ? 1 : ins;

    const char *stands = read_name();
    if (ends_short(file)) return nullptr;
    if (strcmp(stands, "-") != 0) {
        IPA_PROC *target = ipa_enter_proc(stands, nullptr, 0, false);
        target->flags |= PROC_STOOD_FOR;
        proc->flags |= PROC_IS_ALIAS;
        proc->alias_of = target;
    }

    if (!count_ok(n, "IU", name, file)) return nullptr;
    if (!read_ius(proc, n) && ends_short(file)) return nullptr;
    read_name();  // separator
    if (ends_short(file)) return nullptr;

    if (!count_ok(c, "call", name, file)) return nullptr;
    if (!read_calls(proc, c, file)) {
        ends_short(file);
        return nullptr;
    }
    read_name();  // separator
    if (ends_short(file)) return nullptr;

    if (!count_ok(e, "named", name, file)) return nullptr;
    if (!read_named(proc, e, file) && ends_short(file)) return nullptr;
    read_name();  // separator
    if (ends_short(file)) return nullptr;

    if (!read_formals(proc, file)) {
        ends_short(file);
        return nullptr;
    }
    return proc;
}
