// Profile feedback: profile result files named by control pstat are read into a table of
// routine records (share of the run time, calls); control inline can ask for the hottest
// routines ("%profile<n>"), and routine symbols get a small estimate {share, calls}, from the
// profile or, without one, from a name heuristic for routines unlikely to be called.
#pragma once
#include <cstdint>

struct CTRL_VAL;

struct PROF_REC {
    double share;  // 0.0..1.0, set after all files are read
    double time;   // own time summed over all lines and files
    int32_t calls;
    const char *name;
    PROF_REC *next;  // next record of the same bucket
};

// The estimate attached to a routine symbol: {share, calls, 0}.
struct PROF_EST {
    float share;
    int32_t calls;
    int32_t unused;
};

constexpr int32_t PROF_BUCKETS = 101;
extern PROF_REC *Prof_Table[PROF_BUCKETS];
extern const PROF_EST Prof_Unlikely;  // {0.0, 1}
extern const PROF_EST Prof_Normal;    // {0.2, 10}

int32_t Prof_Hash(const char *name);
// The pattern that turns a routine name as written in the assembly into a profile name.
const char *Prof_Symbol_Pattern();
// The routine name of a profile line's name field, or null (the line then gives no name).
const char *Prof_Line_Name(const char *field);

void Read_Profile_Files();
void Interpret_Profile_File(const char *file);
PROF_REC *Prof_Lookup_Name(const char *name, int32_t create);
int32_t Prof_Get(const char *name, double *share, int32_t *calls);
void Check_Profile_Control();
CTRL_VAL *Read_Profile_Results();
void Attach_Profile_Data(int32_t global);
int32_t Likely_Called(const char *name);

void Profile_Reset();
