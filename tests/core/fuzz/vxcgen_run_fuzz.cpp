// The whole of vxcgen under libFuzzer: every input is one run, in process, from the flags to the
// end of emission. Byte 0 of the input picks the controls of the run (default, -Xreg=1, -XO2 or
// -Xsfpe=1); the rest is the IR file, written to a scratch directory with the run's outputs.
// A stop with its message (fatal, internal, too many errors) is an accepted outcome: the
// process-ending calls throw back to the fuzzer and the run-wide state is reset between inputs.
// A crash, a sanitizer report, a hang or runaway memory is a finding.
//
// Byte mutations alone would hardly ever get past the reader, which checks every count, index
// and marker. So the custom mutator first lets the reader walk the input and notes the place of
// every field by its trace name, then changes the unit's meaning rather than its layout: an
// operand or result TN, an opcode, an operand count, a block's exits or its whole ending, a
// literal value, flag bits, the instructions placed in blocks, a source tree. Where a change
// adds or removes words, the offset of the global part is moved with it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/ir/ir_fields.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcodes.h"
#include "core/run/control_assign.h"
#include "core/run/run.h"
#include "core/support/memory.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

// vxcgen installs its own handlers for the fault signals; under the fuzzer the sanitizer keeps
// them, so that a fault is reported with its stack and its input is kept.
extern "C" const char *__asan_default_options() { return "handle_segv=2:handle_sigill=2:handle_sigfpe=2:handle_sigbus=2"; }

namespace {

struct Stop {
    int status;
};
void stop_exit(int status) { throw Stop{status}; }
void stop_abort() { throw Stop{-1}; }

// VXCGEN_RUN_FUZZ_SHOW=1 in the environment keeps vxcgen's reports and prints each run's
// status, for replaying one input by hand.
bool show = false;

// The control settings that byte 0 chooses from.
const char *const Settings[] = {nullptr, "-Xreg=1", "-XO2", "-Xsfpe=1"};

char scratch[64];
FILE *null_stream = nullptr;

// The scratch directory and whatever the runs left in it go when the fuzzer ends; its name is
// relative to the directory above it, or absolute.
void remove_scratch() {
    if (chdir("..") != 0) return;
    if (DIR *d = opendir(scratch)) {
        std::string dir = scratch;
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(scratch);
}

// The run's reports, traces and progress lines go nowhere: vxcgen writes them through the
// standard streams, which are swapped for the run. Sanitizer reports and the fuzzer's own lines
// write to the descriptors and are not affected.
struct QuietStreams {
    FILE *out, *err;
    explicit QuietStreams(bool quiet) : out(stdout), err(stderr) {
        fflush(stdout);
        fflush(stderr);
        if (quiet) stdout = stderr = null_stream;
    }
    ~QuietStreams() {
        fflush(null_stream);
        stdout = out;
        stderr = err;
    }
};

void reset_all() {
    pu_release();
    Vxcgen_Reset();
    IR_Unit_Reset();
    TN_Reset();
    INS_Reset();
    BB_Reset();
    Diag_File = stderr;
    Trace_File = stdout;
}

void write_file(const char *name, const uint8_t *data, size_t size) {
    FILE *f = fopen(name, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// ---- The layout of an input, as the reader walks it ----

struct Field {
    std::string name;
    int64_t off, len;
    int32_t unit;  // -1 in the head and the global part
};

struct UnitInfo {
    int32_t bbs = 0, tns = 0, lits = 0, ins = 0, nodes = 0;
};

struct Layout {
    std::vector<Field> fields;
    std::vector<UnitInfo> units;
    int64_t glob_field = -1;  // offset of the word "glob_stab_location"
    const std::vector<uint8_t> *bytes = nullptr;
};

Layout *walking = nullptr;

int32_t word_at(const std::vector<uint8_t> &b, int64_t off) {
    if (off < 0 || size_t(off) + 4 > b.size()) return 0;
    return int32_t(uint32_t(b[size_t(off)]) | uint32_t(b[size_t(off) + 1]) << 8 | uint32_t(b[size_t(off) + 2]) << 16 |
                   uint32_t(b[size_t(off) + 3]) << 24);
}

void put_word(std::vector<uint8_t> &b, int64_t off, int32_t v) {
    if (off < 0 || size_t(off) + 4 > b.size()) return;
    for (int i = 0; i < 4; i++) b[size_t(off) + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

void note_field(const char *name, int64_t off, int64_t len) {
    Layout &l = *walking;
    if (strcmp(name, "next_pu_loc") == 0) l.units.emplace_back();
    int32_t unit = l.units.empty() ? -1 : int32_t(l.units.size()) - 1;
    if (strcmp(name, "glob_stab_location") == 0) {
        l.glob_field = off;
        unit = -1;
    }
    l.fields.push_back({name, off, len, unit});
    if (unit < 0 || len != 4) return;
    int32_t v = word_at(*l.bytes, off);
    UnitInfo &u = l.units.back();
    if (strcmp(name, "BB_Count") == 0) u.bbs = v;
    else if (strcmp(name, "Current_TN") == 0) u.tns = v;
    else if (strcmp(name, "Current_Literal_TN") == 0) u.lits = v;
    else if (strcmp(name, "numast") == 0) u.nodes = v;
    // The two counts of a damaged file can be anything: their sum saturates.
    else if (strcmp(name, "num_ins") == 0 || strcmp(name, "num_unique_ins") == 0)
        u.ins = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, int64_t(u.ins) + v)));
}

// Reads the file as main does (head, header and global part, the units in order) and records
// every field; a file the reader refuses is recorded up to the failure.
Layout walk(const std::vector<uint8_t> &ir) {
    Layout l;
    l.bytes = &ir;
    if (ir.size() < 8) return l;
    QuietStreams quiet(true);
    reset_all();
    void (*saved_exit)(int) = Exit_Hook;
    void (*saved_abort)() = Abort_Hook;
    Exit_Hook = stop_exit;
    Abort_Hook = stop_abort;
    walking = &l;
    IR_Field_Hook = note_field;
    FILE *f = fmemopen(const_cast<uint8_t *>(ir.data()), ir.size(), "rb");
    if (f) {
        try {
            Open_IR_Stream(f, "walk.B");
            Read_IR_Controls(0);
            int32_t units = Read_IR_Header("walk.B");
            for (int32_t i = 0; i < units && i < 8; i++) {
                pu_release();
                Read_PU(0);
            }
        } catch (const Stop &) {
        }
    }
    IR_Field_Hook = nullptr;
    walking = nullptr;
    reset_all();  // closes the stream
    Exit_Hook = saved_exit;
    Abort_Hook = saved_abort;
    return l;
}

// ---- Structural mutations ----

const int32_t Interesting[] = {0,      1,      -1,      2,      3,          4,          7,          8,
                               15,     16,     31,      32,     33,         63,         64,         127,
                               128,    255,    256,     0x7FFF, 0x8000,     -0x8000,    -0x8001,    0xFFFF,
                               0x10000, 0x7FFFFFFF, INT32_MIN, INT32_MIN + 1, 0x7FFFFFFE, 0x40000000, -2, 0x0FFFFFFF};

const char *const TN_Fields[] = {"INS_opnd",     "INS_TN",       "BB_condval1",  "BB_condval2",     "BB_return_tn",
                                 "BB_return_tn2", "BB_return_addr", "BB_vargoto", "BB_doivar_tn",    "XTN_match",
                                 "Zero_TN",      "Zero_I8_TN",   "Zero_R4_TN",   "Zero_R8_TN",      "FP_tn",
                                 "Ep_TN",        "Sp_TN",        "Arg_TN",       "Rp_TN",           "Rp_Actual_TN",
                                 "Data_TN",      "Near_Data_TN", "Near_Data2_TN", "Rdata_TN",       "Ctr_TN",
                                 "PIC_Base_TN",  "PIC_Base_Text_TN"};
const char *const Block_Fields[] = {"BB_goto", "BB_branch(,0)", "BB_branch(,1)", "BB_dotail", "BB_vargoto_branch"};

bool in_list(const std::string &name, const char *const *list, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (name == list[i]) return true;
    return false;
}

std::vector<int32_t> ir_opcodes() {
    std::vector<int32_t> ops;
    for (int32_t i = 0; i < OP_NAME_SLOTS; i++)
        if (Op_Name_Table[i] && strncmp(Op_Name_Table[i], "OP_", 3) == 0) ops.push_back(i);
    return ops;
}

struct Mutator {
    std::vector<uint8_t> &ir;
    Layout &l;
    std::minstd_rand rng;

    Mutator(std::vector<uint8_t> &b, Layout &layout, unsigned seed) : ir(b), l(layout), rng(seed) {}

    uint32_t below(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }
    bool one_in(uint32_t n) { return below(n) == 0; }
    int32_t interesting() { return Interesting[below(sizeof Interesting / sizeof Interesting[0])]; }

    // A random field index whose name passes the test, or -1.
    template <typename P>
    int64_t pick(P pass) {
        std::vector<int64_t> hits;
        for (size_t i = 0; i < l.fields.size(); i++)
            if (l.fields[i].len == 4 && pass(l.fields[i])) hits.push_back(int64_t(i));
        return hits.empty() ? -1 : hits[below(uint32_t(hits.size()))];
    }

    const UnitInfo *unit_of(const Field &f) { return f.unit >= 0 ? &l.units[size_t(f.unit)] : nullptr; }

    int32_t some_tn(const UnitInfo &u) {
        if (one_in(10)) return 0;
        if (one_in(20)) return interesting();
        // Counts read from a damaged file: the range is worked out in 64 bits.
        int64_t lo = 1 - int64_t(u.lits), hi = int64_t(u.tns) - 1;
        if (hi < lo) return 0;
        int32_t v = int32_t(lo + int64_t(below(uint32_t(std::min<int64_t>(hi - lo + 1, UINT32_MAX)))));
        return v == 0 || v == 1 ? 2 : v;
    }

    int32_t some_block(const UnitInfo &u) {
        if (one_in(8)) return -1;
        if (one_in(30)) return interesting();
        return u.bbs > 1 ? 1 + int32_t(below(uint32_t(u.bbs - 1))) : 1;
    }

    // Inserting or removing bytes inside the units moves the global part behind them.
    void moved(int64_t at, int64_t delta) {
        if (l.glob_field < 0) return;
        int32_t glob = word_at(ir, l.glob_field);
        if (at < glob) put_word(ir, l.glob_field, glob + int32_t(delta));
    }
    void insert_words(int64_t at, const std::vector<int32_t> &words) {
        std::vector<uint8_t> b(words.size() * 4);
        for (size_t i = 0; i < words.size(); i++)
            for (int k = 0; k < 4; k++) b[i * 4 + size_t(k)] = uint8_t(uint32_t(words[i]) >> (8 * k));
        ir.insert(ir.begin() + at, b.begin(), b.end());
        moved(at, int64_t(b.size()));
    }
    void erase_bytes(int64_t at, int64_t n) {
        ir.erase(ir.begin() + at, ir.begin() + at + n);
        moved(at, -n);
    }

    bool tn_ref() {
        int64_t i = pick([&](const Field &f) { return f.unit >= 0 && in_list(f.name, TN_Fields, sizeof TN_Fields / sizeof *TN_Fields); });
        if (i < 0) return false;
        put_word(ir, l.fields[size_t(i)].off, some_tn(*unit_of(l.fields[size_t(i)])));
        return true;
    }

    bool opcode() {
        static const std::vector<int32_t> ops = ir_opcodes();
        int64_t i = pick([](const Field &f) { return f.name == "INS_opnds"; });
        if (i < 0) return false;
        const Field &f = l.fields[size_t(i)];
        uint32_t w = uint32_t(word_at(ir, f.off));
        int32_t op;
        if (one_in(3)) {
            // An opcode that the file already uses elsewhere.
            int64_t j = pick([](const Field &g) { return g.name == "INS_opnds"; });
            op = word_at(ir, l.fields[size_t(j)].off) & 0xFFFF;
        } else if (one_in(10)) {
            op = int32_t(below(MD_LAST_OPCODE + 2));
        } else {
            op = ops[below(uint32_t(ops.size()))];
        }
        put_word(ir, f.off, int32_t((w & 0xFFFF0000u) | uint32_t(op & 0xFFFF)));
        return true;
    }

    // One operand more or less: the operand words end where the result TN begins.
    bool operand_count() {
        int64_t i = pick([](const Field &f) { return f.name == "INS_opnds"; });
        if (i < 0) return false;
        size_t k = size_t(i) + 1;
        while (k < l.fields.size() && l.fields[k].name != "INS_TN" && l.fields[k].name != "INS_opnds") k++;
        if (k >= l.fields.size() || l.fields[k].name != "INS_TN") return false;
        const Field &f = l.fields[size_t(i)];
        uint32_t w = uint32_t(word_at(ir, f.off));
        uint32_t count = w >> 16;
        bool fewer = count > 0 && one_in(2);
        put_word(ir, f.off, int32_t(((fewer ? count - 1 : count + 1) << 16) | (w & 0xFFFF)));
        if (fewer) erase_bytes(l.fields[k - 1].off, 4);
        else insert_words(l.fields[k].off, {some_tn(*unit_of(f))});
        return true;
    }

    bool exit_target() {
        int64_t i = pick([](const Field &f) { return f.unit >= 0 && in_list(f.name, Block_Fields, 5); });
        if (i < 0) return false;
        put_word(ir, l.fields[size_t(i)].off, some_block(*unit_of(l.fields[size_t(i)])));
        return true;
    }

    bool condition() {
        int64_t i = pick([](const Field &f) { return f.name == "BB_condition"; });
        if (i < 0) return false;
        put_word(ir, l.fields[size_t(i)].off, one_in(10) ? interesting() : int32_t(below(59)));
        return true;
    }

    // A block gets another ending: the ending type and every exit word after the instruction
    // count are replaced by those of the new kind.
    bool ending() {
        int64_t e = pick([](const Field &f) { return f.name == "BB_ending_type"; });
        if (e < 0) return false;
        size_t k = size_t(e) + 1;
        while (k < l.fields.size() && l.fields[k].name != "BB_firstINSCH") k++;
        size_t end = k + 1;
        while (end < l.fields.size() && l.fields[end].name != "BB_flag" && l.fields[end].name != "marker") end++;
        if (end >= l.fields.size()) return false;
        const UnitInfo &u = *unit_of(l.fields[size_t(e)]);
        int32_t type = 1 + int32_t(below(6));
        std::vector<int32_t> exits;
        switch (type) {
        case 1: exits = {some_block(u)}; break;
        case 2: exits = {some_block(u), some_block(u), int32_t(below(59)), some_tn(u), some_tn(u)}; break;
        case 3: {
            int32_t n = int32_t(below(4));
            exits = {some_tn(u), 0, n};
            for (int32_t t = 0; t < n; t++) exits.push_back(some_block(u));
            break;
        }
        case 4: exits = {one_in(3) ? 0 : some_tn(u), one_in(2) ? 0 : some_tn(u), 0}; break;
        case 5: exits = {some_block(u), some_block(u)}; break;
        default: exits = {one_in(3) ? -1 : some_tn(u), some_block(u)}; break;
        }
        int64_t from = l.fields[k].off + 4, to = l.fields[end].off;
        put_word(ir, l.fields[size_t(e)].off, type);
        erase_bytes(from, to - from);
        insert_words(from, exits);
        return true;
    }

    bool literal() {
        int64_t i = pick([](const Field &f) { return f.name == "TN_litvalue"; });
        if (i < 0) return false;
        int64_t off = l.fields[size_t(i)].off;
        int32_t v = word_at(ir, off);
        switch (below(4)) {
        case 0: v = int32_t(uint32_t(v) + 1); break;
        case 1: v = int32_t(uint32_t(v) - 1); break;
        case 2: v = int32_t(rng()); break;
        default: v = interesting(); break;
        }
        put_word(ir, off, v);
        return true;
    }

    // Flag bits that change no layout: a TN's flags without the literal, value, register, XTN
    // and definition bits (its size bits included); a block's flags without the entry bit; the
    // unit's flag word; symbol flags without the class, base and offset selectors.
    bool flags() {
        int64_t i = pick([](const Field &f) {
            return f.unit >= 0 && ((f.name.compare(0, 2, "TN") == 0 && f.name.size() > 6 &&
                                    f.name.compare(f.name.size() - 6, 6, "_flags") == 0) ||
                                   f.name == "BB_flag" || f.name == "BB_moreflag" || f.name == "new XTN" ||
                                   f.name.compare(0, 10, "PU_Is_Sync") == 0 || f.name == "ST_flags|class" ||
                                   f.name == "ST_qxvflags" || f.name == "ST_evenmoreflags" || f.name == "ST_moreflags" ||
                                   f.name == "STL_flags");
        });
        if (i < 0) return false;
        const Field &f = l.fields[size_t(i)];
        uint32_t keep;
        if (f.name.compare(0, 2, "TN") == 0) keep = 0x1u | 0x2u | 0x800u | 0x70000u;
        else if (f.name == "BB_flag") keep = 0x1u;
        else if (f.name == "ST_flags|class") keep = 0x0FF00000u;
        else if (f.name == "ST_moreflags") keep = 0xFu;
        else keep = 0;
        uint32_t w = uint32_t(word_at(ir, f.off));
        if (f.name.compare(0, 2, "TN") == 0 && one_in(3)) {
            w = (w & ~0x380000u) | (below(8) << 19);  // another size
        } else {
            for (int tries = 0; tries < 8; tries++) {
                uint32_t bit = 1u << below(32);
                if (!(bit & keep)) {
                    w ^= bit;
                    break;
                }
            }
        }
        put_word(ir, f.off, int32_t(w));
        return true;
    }

    // The entries of the block contents: (instruction number, line and zone) pairs, each with
    // its block's count field.
    struct Entry {
        int64_t off;
        int64_t count_field;
        int32_t unit;
    };
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        std::vector<int64_t> counts;  // count fields of the current unit, in block order
        int32_t unit = -2;
        size_t block = 0;
        int32_t left = 0;
        for (const Field &f : l.fields) {
            if (f.unit != unit) {
                unit = f.unit;
                counts.clear();
                block = 0;
                left = -1;
            }
            if (f.name == "BB_firstINSCH") counts.push_back(f.off);
            if (f.name != "ins in BB") continue;
            while (left <= 0 && block < counts.size()) left = word_at(ir, counts[block++]);
            if (left <= 0) continue;
            out.push_back({f.off, counts[block - 1], unit});
            left--;
        }
        return out;
    }

    bool contents() {
        std::vector<Entry> all = entries();
        if (all.empty()) return false;
        const Entry a = all[below(uint32_t(all.size()))];
        std::vector<Entry> same;
        for (const Entry &x : all)
            if (x.unit == a.unit) same.push_back(x);
        const Entry b = same[below(uint32_t(same.size()))];
        const UnitInfo &u = l.units[size_t(a.unit)];
        switch (below(4)) {
        case 0:  // another instruction in this place
            put_word(ir, a.off, one_in(10) ? interesting() : 1 + int32_t(below(uint32_t(u.ins > 0 ? u.ins : 1))));
            break;
        case 1: {  // two places exchange their instructions
            int32_t x = word_at(ir, a.off), y = word_at(ir, b.off);
            put_word(ir, a.off, y);
            put_word(ir, b.off, x);
            break;
        }
        case 2: {  // an instruction placed once more, after another entry
            int32_t ins = word_at(ir, a.off), line = word_at(ir, a.off + 4);
            put_word(ir, b.count_field, word_at(ir, b.count_field) + 1);
            insert_words(b.off + 8, {ins, line});
            break;
        }
        default:  // an entry removed
            put_word(ir, a.count_field, word_at(ir, a.count_field) - 1);
            erase_bytes(a.off, 8);
            break;
        }
        return true;
    }

    bool source_tree() {
        int64_t i = pick([](const Field &f) { return f.name == "INS_AST" || f.name == "INS_st"; });
        if (i < 0) return false;
        const Field &f = l.fields[size_t(i)];
        int32_t v;
        if (f.name == "INS_AST") v = one_in(6) ? -1 : 1 + int32_t(below(uint32_t(unit_of(f)->nodes > 0 ? unit_of(f)->nodes : 1)));
        else v = one_in(3) ? 0 : word_at(ir, l.fields[size_t(pick([](const Field &g) { return g.name == "INS_st"; }))].off);
        put_word(ir, f.off, v);
        return true;
    }

    bool line_zone() {
        int64_t i = pick([](const Field &f) { return f.name == "insch's linenum,zone" || f.name == "BB line numbers"; });
        if (i < 0) return false;
        int64_t off = l.fields[size_t(i)].off;
        uint32_t w = uint32_t(word_at(ir, off));
        w = one_in(2) ? (w & 0xFFFF0000u) | below(8) : (w & 0xFFFFu) | (below(64) << 16);
        put_word(ir, off, int32_t(w));
        return true;
    }

    // Any word the reader took, given a value that often sits on a boundary.
    bool any_word() {
        int64_t i = pick([](const Field &) { return true; });
        if (i < 0) return false;
        int64_t off = l.fields[size_t(i)].off;
        put_word(ir, off, one_in(2) ? interesting() : int32_t(uint32_t(word_at(ir, off)) + below(5) - 2));
        return true;
    }

    bool once() {
        switch (below(14)) {
        case 0: case 1: return tn_ref();
        case 2: case 3: return opcode();
        case 4: return operand_count();
        case 5: return exit_target();
        case 6: return condition();
        case 7: return ending();
        case 8: return literal();
        case 9: return flags();
        case 10: case 11: return contents();
        case 12: return one_in(2) ? source_tree() : line_zone();
        default: return any_word();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A directory of this process's own beside where the fuzzer runs (fork jobs share that).
    snprintf(scratch, sizeof scratch, "vxcgen-run-fuzz-XXXXXX");
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        snprintf(scratch, sizeof scratch, "/tmp/vxcgen-run-fuzz-XXXXXX");
        if (!mkdtemp(scratch) || chdir(scratch) != 0) abort();
    }
    atexit(remove_scratch);
    null_stream = fopen("/dev/null", "w");
    if (!null_stream) abort();
    const char *s = getenv("VXCGEN_RUN_FUZZ_SHOW");
    show = s && *s && strcmp(s, "0") != 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    write_file("in.B", data + 1, size - 1);
    unlink("out.s");
    unlink("out.D");
    std::vector<std::string> words = {"vxcgen", "-b", "in.B", "-s", "out.s", "-d", "out.D"};
    if (const char *setting = Settings[data[0] % 4]) words.push_back(setting);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    {
        QuietStreams quiet(!show);
        reset_all();
        Exit_Hook = stop_exit;
        Abort_Hook = stop_abort;
        int status = -2;
        try {
            Vxcgen_Main(int(words.size()), argv.data());
        } catch (const Stop &s) {
            status = s.status;
        }
        if (show) fprintf(stderr, "vxcgen %s: status %d\n", Settings[data[0] % 4] ? Settings[data[0] % 4] : "(default)", status);
        reset_all();
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned int seed) {
    std::minstd_rand rng(seed);
    if (size < 9 || max_size < 2 || rng() % 6 == 0) return LLVMFuzzerMutate(data, size, max_size);
    if (rng() % 12 == 0) {
        data[0] = uint8_t(rng());
        return size;
    }
    std::vector<uint8_t> ir(data + 1, data + size);
    Layout l = walk(ir);
    Mutator m(ir, l, unsigned(rng()));
    bool done = false;
    for (int tries = 0; tries < 4 && !done; tries++) done = m.once();
    if (!done || ir.size() + 1 > max_size) return LLVMFuzzerMutate(data, size, max_size);
    memcpy(data + 1, ir.data(), ir.size());
    return ir.size() + 1;
}
