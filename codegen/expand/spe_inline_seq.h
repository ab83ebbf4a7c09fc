// The SPE op sequence: a growable array of small entries that SPE inlining fills and Emit_Op_Seq
// writes as text, the table of the 35 instructions an entry can stand for with their line
// formats and operand kinds, and the routine lists whose calls are inlined. The pieces of the
// inliner are declared here too, so that tests can drive each on a hand-made instruction list.
#pragma once
#include <cstdint>

struct CGINS;

// Row numbers of the SPE instruction table.
enum : int32_t {
    SPE_BC = 0, SPE_ADDIS = 1, SPE_ADDIC = 2, SPE_LWZ = 3, SPE_ORI = 4,
    SPE_EFDADD = 5, SPE_EFDSUB = 6, SPE_EFDMUL = 7, SPE_EFDDIV = 8, SPE_EFDNEG = 9,
    SPE_EFDCFSI = 10, SPE_EFDCTSIZ = 11, SPE_EFDCFUI = 12, SPE_EFDCTUIZ = 13, SPE_EFDCFS = 14,
    SPE_EFSCFD = 15, SPE_EFDTSTEQ = 16, SPE_EFDTSTGT = 17, SPE_EFDTSTLT = 18,
    SPE_EVMERGELOHI = 19, SPE_EVMERGELO = 20, SPE_EVLDD = 21, SPE_EVSTDD = 22,
    SPE_EFSADD = 23, SPE_EFSSUB = 24, SPE_EFSMUL = 25, SPE_EFSDIV = 26, SPE_EFSNEG = 27,
    SPE_EFSCFSI = 28, SPE_EFSCTSIZ = 29, SPE_EFSCFUI = 30, SPE_EFSCTUIZ = 31,
    SPE_EFSTSTEQ = 32, SPE_EFSTSTGT = 33, SPE_EFSTSTLT = 34,
    SPE_ROW_COUNT = 35,
};

// Operand kinds of a row: none, a 32-bit register, a 64-bit register.
enum : uint8_t { SPK_NONE = 0, SPK_R32 = 1, SPK_R64 = 2 };

struct SPE_ROW {
    int32_t code;
    const char *mnemonic;
    int32_t format;    // line format 0..6
    uint8_t kind[3];   // result, first and second operand
};
extern const SPE_ROW SPE_Rows[SPE_ROW_COUNT];

// One entry of the sequence.
struct SPE_OP {
    int32_t code;       // row of SPE_Rows
    uint8_t r1, r2, r3; // register numbers as written
    uint8_t cond;       // BO of a branch
    const char *text;   // label of a branch, symbol of a half-address operand
    int16_t imm;        // displacement or immediate
};

// The sequence being built: Op_Seq[0 .. Op_Seq_Count - 1].
extern SPE_OP *Op_Seq;
extern int32_t Op_Seq_Count;
extern int32_t Op_Seq_Capacity;

// Appends an entry (growing the array by 100 entries when it is full) and returns its index.
int32_t Op_Seq_Add(int32_t code, int32_t r1, int32_t r2, int32_t r3, const char *text = nullptr,
                   int32_t imm = 0, int32_t cond = 0);
// Removes entry k, moving the later ones up.
void Op_Seq_Delete(int32_t k);
// Cuts the sequence back to n entries.
void Op_Seq_Cut(int32_t n);
// Writes the sequence to the trace stream (to_trace) or to the assembly output, where the
// routine's instruction count grows by the number of entries; then empties it.
void Emit_Op_Seq_To(int32_t to_trace);
// Forgets the sequence and frees the array (tests; run-wide state otherwise).
void SPE_Inline_Reset();

// Whether an entry reads or writes general register r.
bool Op_Seq_Reads(const SPE_OP &e, int32_t r);
bool Op_Seq_Writes(const SPE_OP &e, int32_t r);

// The routine lists: the 1-based position of name in the single list (*is_double 0) or, at
// SPE level 2, in the double list (*is_double 1); 0 when not listed or never inlined.
int32_t SPE_Routine_Index(const char *name, int32_t *is_double);

// The pieces of the inliner; each returns the number of instructions consumed from i (0: none,
// and the sequence is as it was before the call).
int32_t Inline_SPE_Float_Call(CGINS *i, const int32_t a[4]);
int32_t Inline_SPE_Call_After_Moves(CGINS *i);
int32_t Inline_SPE_Load_Double_Args(CGINS *i);
int32_t Inline_SPE_Call_Other(CGINS *i);
int32_t Inline_SPE_Fold_Result(CGINS *after);
int32_t Fold_SPE_Result_Moves(CGINS *after);
int32_t Op_Seq_Copy_Plain_Insts(CGINS *from);
