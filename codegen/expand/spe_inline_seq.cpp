// The SPE op sequence and its text. Entries name registers by number as a big-endian target
// keeps a double: the high word in the first register of a pair. On a little-endian target the
// pair holds the low word first, so the writer renumbers the merges, the operation before a
// split and the stores of its result while writing, and the builders stay byte-order blind.
#include "codegen/expand/spe_inline_seq.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codegen/emit/emit_counts.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/run/outputs.h"
#include "core/tcon/tcon_settings.h"
#include "core/diag/trace.h"

// Collects a short machine sequence in one growable array and prints it as assembler lines.
// Entries are appended with Op_Seq_Add, may be dropped again with Op_Seq_Delete or Op_Seq_Cut, and
// Emit_Op_Seq_To writes what is left and empties the sequence for the next one. The table drives
// both halves: it is indexed directly by an entry's code, so row n must stay the row with code n,
// and its format and operand kinds decide the printed text as well as which registers Op_Seq_Reads
// and Op_Seq_Writes report.
const SPE_ROW SPE_Rows[SPE_ROW_COUNT] = {
    { 0, "bc",          2, {SPK_NONE, SPK_NONE, SPK_NONE}},
    { 1, "addis",       4, {SPK_R32, SPK_R32, SPK_NONE}},
    { 2, "addic",       5, {SPK_R32, SPK_R32, SPK_NONE}},
    { 3, "lwz",         3, {SPK_R32, SPK_R32, SPK_NONE}},
    { 4, "ori",         6, {SPK_R32, SPK_R32, SPK_NONE}},
    { 5, "efdadd",      1, {SPK_R64, SPK_R64, SPK_R64}},
    { 6, "efdsub",      1, {SPK_R64, SPK_R64, SPK_R64}},
    { 7, "efdmul",      1, {SPK_R64, SPK_R64, SPK_R64}},
    { 8, "efddiv",      1, {SPK_R64, SPK_R64, SPK_R64}},
    { 9, "efdneg",      0, {SPK_R64, SPK_R64, SPK_NONE}},
    {10, "efdcfsi",     0, {SPK_R64, SPK_R32, SPK_NONE}},
    {11, "efdctsiz",    0, {SPK_R32, SPK_R64, SPK_NONE}},
    {12, "efdcfui",     0, {SPK_R64, SPK_R32, SPK_NONE}},
    {13, "efdctuiz",    0, {SPK_R32, SPK_R64, SPK_NONE}},
    {14, "efdcfs",      0, {SPK_R64, SPK_R32, SPK_NONE}},
    {15, "efscfd",      0, {SPK_R32, SPK_R64, SPK_NONE}},
    {16, "efdtsteq",    1, {SPK_NONE, SPK_R64, SPK_R64}},
    {17, "efdtstgt",    1, {SPK_NONE, SPK_R64, SPK_R64}},
    {18, "efdtstlt",    1, {SPK_NONE, SPK_R64, SPK_R64}},
    {19, "evmergelohi", 1, {SPK_R64, SPK_R64, SPK_R64}},
    {20, "evmergelo",   1, {SPK_R64, SPK_R32, SPK_R32}},
    {21, "evldd",       3, {SPK_R64, SPK_R32, SPK_NONE}},
    {22, "evstdd",      3, {SPK_NONE, SPK_R64, SPK_R32}},
    {23, "efsadd",      1, {SPK_R32, SPK_R32, SPK_R32}},
    {24, "efssub",      1, {SPK_R32, SPK_R32, SPK_R32}},
    {25, "efsmul",      1, {SPK_R32, SPK_R32, SPK_R32}},
    {26, "efsdiv",      1, {SPK_R32, SPK_R32, SPK_R32}},
    {27, "efsneg",      0, {SPK_R32, SPK_R32, SPK_NONE}},
    {28, "efscfsi",     0, {SPK_R32, SPK_R32, SPK_NONE}},
    {29, "efsctsiz",    0, {SPK_R32, SPK_R32, SPK_NONE}},
    {30, "efscfui",     0, {SPK_R32, SPK_R32, SPK_NONE}},
    {31, "efsctuiz",    0, {SPK_R32, SPK_R32, SPK_NONE}},
    {32, "efststeq",    1, {SPK_NONE, SPK_R32, SPK_R32}},
    {33, "efststgt",    1, {SPK_NONE, SPK_R32, SPK_R32}},
    {34, "efststlt",    1, {SPK_NONE, SPK_R32, SPK_R32}},
};

// Only the first Op_Seq_Count entries are live. Emitting or cutting lowers the count but keeps the
// memory for reuse.
SPE_OP *Op_Seq = nullptr;
int32_t Op_Seq_Count = 0;
int32_t Op_Seq_Capacity = 0;

namespace {

constexpr int32_t OP_SEQ_STEP = 100;

// Depends on the row order: codes 5 to 18 are the efd rows and efscfd, so a row inserted between
// them would count as an operation too.
bool is_operation(int32_t code) { return code >= SPE_EFDADD && code <= SPE_EFDTSTLT; }

// Registers an entry reads, as its format places them.
int32_t read_regs(const SPE_OP &e, int32_t out[2]) {
    const SPE_ROW &row = SPE_Rows[e.code];
    switch (row.format) {
    case 0: case 4: case 5: case 6: out[0] = e.r2; return 1;
    case 1: out[0] = e.r2; out[1] = e.r3; return 2;
    case 3:
        // A store has no result, so its value (r2) and base (r3) are both read; a load reads only
        // its base, which sits in r2.
        if (row.kind[0] == SPK_NONE) {
            out[0] = e.r2;
            out[1] = e.r3;
            return 2;
        }
        out[0] = e.r2;
        return 1;
    default: return 0;
    }
}

// A result of kind none is a condition field (compares) or nothing (stores, the branch).
bool writes_register(const SPE_OP &e) { return SPE_Rows[e.code].kind[0] != SPK_NONE; }

// The displacement as the assembler reads it: hexadecimal when not negative, else decimal.
void put_displacement(FILE *f, int32_t d) {
    if (d < 0)
        fprintf(f, "%d", int(d));
    else
        fprintf(f, "0x%x", unsigned(d));
}

// The registers are passed separately because the little-endian writer renumbers them; text,
// immediate and condition still come from the entry.
void write_entry(FILE *f, const SPE_OP &e, int32_t r1, int32_t r2, int32_t r3) {
    const SPE_ROW &row = SPE_Rows[e.code];
    const char *text = e.text ? e.text : "";
    switch (row.format) {
    case 0: fprintf(f, "\t%s\t%d,%d\n", row.mnemonic, int(r1), int(r2)); break;
    case 1: fprintf(f, "\t%s\t%d,%d,%d\n", row.mnemonic, int(r1), int(r2), int(r3)); break;
    // The fixed 0x1 selects condition register bit 1, which lies in field 0, so the compare
    // feeding this branch has to name field 0 as its r1.
    case 2: fprintf(f, "\t%s\t0x%x,0x1,%s\n", row.mnemonic, unsigned(e.cond), text); break;
    case 3:
        // A store with r2 = 3, r3 = 1 and imm = 8 prints the operands 3,0x8(1); r1 is not used.
        if (row.kind[0] == SPK_NONE) {
            fprintf(f, "\t%s\t%d,", row.mnemonic, int(r2));
            put_displacement(f, e.imm);
            fprintf(f, "(%d)\n", int(r3));
        } else {
            fprintf(f, "\t%s\t%d,", row.mnemonic, int(r1));
            put_displacement(f, e.imm);
            fprintf(f, "(%d)\n", int(r2));
        }
        break;
    case 4: case 5:
        // The address halves as every line of the dialect writes them.
        if (Object_Format == OFORM_EABI)
            fprintf(f, "\t%s\t%d,%d,%s@%s\n", row.mnemonic, int(r1), int(r2), text, row.format == 4 ? "ha" : "l");
        else
            fprintf(f, "\t%s\t%d,%d,%s(%s)\n", row.mnemonic, int(r1), int(r2), row.format == 4 ? "ha" : "lo", text);
        break;
    case 6: fprintf(f, "\t%s\t%d,%d,%d\n", row.mnemonic, int(r1), int(r2), int(e.imm)); break;
    default: break;
    }
}

// Little-endian renumbering state of one sequence.
struct LE_STATE {
    // Set for register n when the 64-bit value the entries call n was really built in n - 1, so
    // later 64-bit reads of n must be lowered by one.
    bool mark[32];
    // Set when an operation's result was moved one register down for the split after it; the next
    // evstdd must follow it there.
    bool pending_store;
};

// Register 0 stays 0, so no negative number is ever printed.
int32_t dec(int32_t r) { return r > 0 ? r - 1 : r; }

void write_entry_le(FILE *f, LE_STATE &s, int32_t k) {
    const SPE_OP &e = Op_Seq[k];
    int32_t r1 = e.r1, r2 = e.r2, r3 = e.r3;
    const SPE_ROW &row = SPE_Rows[e.code];
    if (e.code == SPE_EVMERGELO) {
        // Merging the pair 3,4 into 4 (entry 4,3,4) is written as 3,4,3: the high word now comes
        // from register 4, and the mark on 4 sends later readers to 3.
        if (r1 == r3) {
            s.mark[r1 & 31] = true;
            r1 = dec(r1);
        }
        write_entry(f, e, r1, r3, r2);
        return;
    }
    if (e.code == SPE_EVMERGELOHI) {
        // Entry 3,4,4 becomes 4,3,3: the operation before it left its result in 3, whose low half
        // is already in place, so only the high word has to be copied, into 4.
        write_entry(f, e, r1 + 1, dec(r3), dec(r2));
        return;
    }
    if (is_operation(e.code)) s.pending_store = false;
    if (row.format == 0 || row.format == 1) {
        // Sources are renumbered before the result clears its mark, since an entry such as efdadd
        // 4,4,6 reads the old value of the register it overwrites.
        if (row.format == 1 && row.kind[2] == SPK_R64 && s.mark[r3 & 31]) r3 = dec(r3);
        if (row.kind[1] == SPK_R64 && s.mark[r2 & 31]) r2 = dec(r2);
        if (row.kind[0] == SPK_R64) s.mark[r1 & 31] = false;
    } else if (row.format == 3) {
        if (e.code == SPE_EVSTDD && s.mark[r2 & 31]) r2 = dec(r2);
        if (e.code == SPE_EVLDD) s.mark[r1 & 31] = false;
    }
    // Only the immediately following entry is looked at, so a split must stay directly behind its
    // operation; anything placed between them leaves the result register unchanged.
    if (is_operation(e.code) && k + 1 < Op_Seq_Count && Op_Seq[k + 1].code == SPE_EVMERGELOHI) {
        r1 = dec(r1);
        s.pending_store = true;
    }
    if (e.code == SPE_EVSTDD && s.pending_store) {
        r2 = dec(r2);
        s.pending_store = false;
    }
    write_entry(f, e, r1, r2, r3);
}

}  // namespace

int32_t Op_Seq_Add(int32_t code, int32_t r1, int32_t r2, int32_t r3, const char *text, int32_t imm,
                   int32_t cond) {
    if (Op_Seq_Count == Op_Seq_Capacity) {
        int32_t cap = Op_Seq_Capacity + OP_SEQ_STEP;
        // Growth may move the array, so a pointer or reference to an entry must not be kept across
        // an append. The first call passes null, which realloc treats as a plain allocation.
        void *grown = realloc(Op_Seq, sizeof(SPE_OP) * size_t(cap));
        if (!grown) Report_Msg(MSG_OUT_OF_MEMORY, "Op_Seq_Add");
        Op_Seq = static_cast<SPE_OP *>(grown);
        Op_Seq_Capacity = cap;
    }
    SPE_OP &e = Op_Seq[Op_Seq_Count];
    e.code = code;
    e.r1 = uint8_t(r1);
    e.r2 = uint8_t(r2);
    e.r3 = uint8_t(r3);
    e.cond = uint8_t(cond);
    // Only the pointer is stored, so the string must stay alive and unchanged until the sequence
    // is written.
    e.text = text;
    e.imm = int16_t(imm);
    return Op_Seq_Count++;
}

void Op_Seq_Delete(int32_t k) {
    if (k < 0 || k >= Op_Seq_Count) return;
    // The ranges overlap, hence memmove; removing the last entry moves zero bytes. Indexes
    // returned earlier for later entries drop by one.
    memmove(&Op_Seq[k], &Op_Seq[k + 1], sizeof(SPE_OP) * size_t(Op_Seq_Count - k - 1));
    Op_Seq_Count--;
}

void Op_Seq_Cut(int32_t n) {
    // Can only shorten: a negative n, or one at or above the count, changes nothing.
    if (n >= 0 && n < Op_Seq_Count) Op_Seq_Count = n;
}

// Compares the numbers as stored, before any little-endian renumbering, and a 64-bit operand
// matches only the register it names.
bool Op_Seq_Reads(const SPE_OP &e, int32_t r) {
    int32_t regs[2];
    int32_t n = read_regs(e, regs);
    for (int32_t j = 0; j < n; j++)
        if (regs[j] == r) return true;
    return false;
}

bool Op_Seq_Writes(const SPE_OP &e, int32_t r) { return writes_register(e) && e.r1 == r; }

void Emit_Op_Seq_To(int32_t to_trace) {
    FILE *f = to_trace ? Trace_File : Asm_Out_File;
    if (f) {
        // Starts cleared for each sequence, so marks never carry over from one to the next.
        LE_STATE s{};
        for (int32_t k = 0; k < Op_Seq_Count; k++) {
            const SPE_OP &e = Op_Seq[k];
            if (Tcon_Settings.big_endian)
                write_entry(f, e, e.r1, e.r2, e.r3);
            else
                write_entry_le(f, s, k);
        }
    }
    if (!to_trace) Count_Emitted_Insts(Op_Seq_Count);
    // Runs for the trace too, and even when there is no open file, so a traced sequence is no
    // longer there to be written to the assembly output.
    Op_Seq_Count = 0;
}

void Emit_Op_Seq() { Emit_Op_Seq_To(0); }

void SPE_Inline_Reset() {
    free(Op_Seq);
    // Pointer, count and capacity are cleared together so that the next append allocates afresh.
    Op_Seq = nullptr;
    Op_Seq_Count = 0;
    Op_Seq_Capacity = 0;
}
