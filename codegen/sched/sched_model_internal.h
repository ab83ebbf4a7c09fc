// What the two pipeline models share: the reservation ring with its current and last trial
// cycles, the issue cycles of the block, the model traces, and the trial and issue steps that
// differ between the models only in the latency query and the resource vector.
#pragma once
#include <cstdint>

struct CGINS;
struct DEPLST;
struct OPDT;

constexpr int32_t MD_RING_WORDS = 256;
// The longest resource vector (the integer divide's 36 cycles fit with room to spare).
constexpr int32_t MD_VECTOR_MAX = 64;
// Cycles are held below this, so that a latency from a tuning parameter cannot overflow them.
constexpr int64_t MD_CYCLE_LIMIT = 0x3FFFFFFF;

struct MD_STATE {
    uint32_t resv[MD_RING_WORDS];  // resource bits busy in cycle k, at k modulo 256
    int32_t cc;                    // current cycle: the cycles before it are retired
    int32_t ltc;                   // cycle of the last trial
    CGINS *last_tried;
    int32_t *issue_cycle;          // by CGINS_num; null once the pass arena is released
    int32_t issue_count;
    int32_t pass;
    int32_t trace_issue;           // ENTER, EXIT and ISSUE lines
    int32_t trace_delay;           // "delayed to" lines
};
extern MD_STATE Md_State;

struct MD_MODEL {
    int32_t number;
    int32_t (*latency)(CGINS *s, CGINS *t, DEPLST *edge);
    // The resource masks of c's cycles into v (at most MD_VECTOR_MAX); the number of cycles.
    int32_t (*vector)(CGINS *c, uint32_t *v);
};
extern const MD_MODEL Md_Power_Model;
extern const MD_MODEL Md_Ppc_Model;

int32_t Md_Trial(CGINS *c, const MD_MODEL *model);
void Md_Issue(CGINS *c, const MD_MODEL *model);

// The instruction's row whatever the processor model, or null.
const OPDT *Md_Row(const CGINS *c);
// The row's flag and property words, reduced to the bits a placeholder row knows.
uint32_t Md_Row_Flags(const OPDT *row);
uint32_t Md_Row_Props(const OPDT *row);
// The register bound to c's result (k = -1) or operand k: the instruction's binding, else the
// TN's dedicated register; 0 when none.
int32_t Md_Bound_Reg(const CGINS *c, int32_t k);
// The hardware number of that register when it is a condition field, else field 0.
int32_t Md_CR_Field(const CGINS *c, int32_t k);
// 1 when t's operand 0 is s's result, by TN or by bound register.
int32_t Md_Opnd0_Is_Result_Of(const CGINS *t, const CGINS *s);
// The immediate of a MOP_muli: its size class 0 (-128..128), 1 (16 bits) or 2 (other).
int32_t Md_Muli_Size(const CGINS *c);

// Model 1's condition-register latencies and whether its condition-register rule is on.
extern int32_t CR_Fx_Use, CR_Fx_Same, CR_Fp_Use, CR_Fp_Same;
extern int32_t Md_CR_Rule;
void Power_Model_Reset();

int32_t Power_Latency(CGINS *s, CGINS *t, DEPLST *edge);
int32_t Power_Trial_Issue(CGINS *c);
void Power_Issue(CGINS *c);
int32_t Ppc_Latency(CGINS *s, CGINS *t, DEPLST *edge);
int32_t Ppc_Trial_Issue(CGINS *c);
void Ppc_Issue(CGINS *c);
