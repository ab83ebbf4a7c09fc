// Text of machine instructions: the assembly line of a CGINS (output mode) and its trace forms
// with temporaries by number (trace mode) and with their registers (trace mode with
// registers), the trace printers of instructions and blocks, and two text helpers.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;

enum : int32_t { CGT_OUTPUT0 = 0, CGT_TRACE = 1, CGT_OUTPUT = 2, CGT_TRACE_REGS = 3 };

// Set by local register allocation when its spill-code trace is on: spill code then carries a
// remark in traces and output.
extern int32_t Spill_Code_Trace;

// The instruction text; valid until the next call. Modes other than 0 count a real
// instruction as emitted.
const char *sPrint_CGINS(CGINS *cg, int32_t mode);
int32_t CGINS_Is_Real_Insn(const CGINS *cg);
const char *Sprint_Operand(int32_t mode, CGINS *cg, int32_t k);
const char *Sprint_TN_Text(int32_t mode, CGINS *cg);
void Print_CGINS(CGINS *cg, int32_t mode, int32_t with_tree);
void Print_BB_CGINS(BB *bb, int32_t machine, int32_t mode, int32_t with_tree);
int32_t find_reg_named(const char *name);
int32_t Str_Case_Cmp(const char *a, const char *b);
