// Developer switches (stub until the -t parser lands).
#include "core/trace.h"

// Holds the trace globals behind stub calls: parsing, setting and clearing switches do nothing, so
// a switch is on only where Trace_State.word4 was written directly.
TRACE_STATE Trace_State;
TM_ENTRY TM_TABLE[TM_COUNT];
SRC_RANGE *Src_Ranges = nullptr;
int32_t Src_Range_Selected = 0;
FILE *Trace_File = stdout;
int32_t (*Trace_BB_Number)(const BB *) = nullptr;

void Parse_Trace_Flag(const char *) {}
int32_t Parse_Trace_Number(const char **) { return 0; }
void Set_Trace(int32_t, int32_t) {}
void Set_Trace(int32_t, const char *) {}
void Clear_Trace(int32_t, int32_t) {}
int32_t Trace_On(int32_t kind, int32_t value, const BB *) {
    // Returns the matching bits themselves, not 1; other kinds are off.
    if (kind == TK_WORD4) return int32_t(Trace_State.word4 & uint32_t(value));
    return 0;
}
int32_t Source_Point_Selected(const char *, int32_t, int32_t) { return 0; }
void Post_Phase_Dumps(const char *, int32_t) {}
void Trace_Reset() { Trace_State = TRACE_STATE{}; }
