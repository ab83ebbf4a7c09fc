// What the block-emission files share while one routine is written: the per-routine modes and
// pending lines that its entry block opens and its last block closes, and the small queries
// about blocks and symbols that several of them ask.
#pragma once
#include <cstddef>
#include <cstdint>

struct BB;
struct CGINS;
struct ST;
struct TN;

struct BB_EMIT_STATE {
    const char *pending_end_label;  // formats 2 and 6: the routine whose "%s.e" label is due
    int32_t comdat_open;            // formats 2 and 6: a comdat section group is open
    int32_t merge_comdat_open;      // format 3: ".merge_start ...,G,N" or a STATIC comdat group
    int32_t merge_other_open;       // format 3: the ufr 1 group of a non-comdat routine
    int32_t vfe_mode;               // "__VFE_" routine until its first call
    int32_t last_block_epilogue;    // the last block's epilogue is being written
    int32_t divide_warned;          // the POWER divide warning was given for this routine
    size_t line_len;                // characters of the conditional branch's last line so far
    int32_t twist_pending;          // the number n of a twisted loop whose "CLZ.n" label is due
};
extern BB_EMIT_STATE Bb_Emit;

// ST_moreflags bits read by block emission.
enum : uint32_t {
    STM_KEEPS_PIC = 1u << 4,
    STM_ASM_TEXT = 1u << 5,    // an assembly-text routine: its calls are written as its text
    STM_TOC_RELOAD = 1u << 6,  // label of a block entered from outside (TOC reload)
    STM_VFE = 1u << 7,
    STM_COMDAT = 1u << 16,
    STM_EXPORTED = 1u << 18,
};
constexpr uint32_t BB_MORE_RESTORE_FP = 1u << 7;  // BB_moreflag: return through the frame pointer
constexpr uint32_t BB_ENTRY_DEBUG_LATE = 1u << 4;  // BB_flag: the entry hook after the block

// The block is the unit's last one (pseudo-blocks never are).
int32_t BB_Is_Last(const BB *bb);
// The routine's name ("" outside units).
const char *Routine_Name();
// The label number a label symbol holds.
int32_t Label_Number(const ST *label);
// The symbol a call instruction's tree calls by name, or null.
ST *Call_Callee_Symbol(const CGINS *cg);
// TOC addressing is in force for the object format.
int32_t Emit_TOC_Addressing();
// Operand k, a numeric local label, becomes its text "CL.t.n".
void Use_Numeric_Label_Text(CGINS *cg, int32_t k);
// The text of a label operand ("" for anything else).
const char *Label_Text(const TN *t);
// TEXT is the block's own "L..%d" label.
int32_t Label_Names_Block(const char *text, const BB *target);
// The estimated offset where the block ends: the start of the block after it (needs BB_Offsets).
int32_t BB_End_Offset(const BB *bb);

// Steps of Emit_BB kept in their own files.
void Emit_Entry_Lines(BB *bb);          // the section, symbol and entry lines of an entry block
void Emit_Block_Labels(BB *bb);         // the label lines before a block's instructions
void Emit_Block_Insns(BB *bb);          // the block's machine instructions
void Emit_Routine_End_Lines();          // the lines that close a routine at its last block
void Emit_Loop_Twist(BB *bb);           // under switch 44: a self-looping block's test first
void Emit_Loop_Twist_End();             // the exit label of a twist begun for this block
