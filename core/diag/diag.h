// Numbered diagnostics and free-text reports of vxcgen. Every report goes to Diag_File; fatal
// messages end the process with their message number as the status, and the free-text
// reporters decide the ordinary exit status at the end of the run (Exit_By_Severity).
// All process endings go through Vx_Exit, whose hook tests replace to stay in-process.
#pragma once
#include <cstdint>
#include <cstdio>

// Message numbers of the message tables (group = number / 1000).
enum : int32_t {
    MSG_UNKNOWN_CODE = 1000,       // "Unknown error code (%d)"
    MSG_UNDEFINED_CODE = 1001,     // 1001..1016: the "Undefined error code" family
    MSG_UNIMPLEMENTED = 1017,      // "Unimplemented function: %s"
    MSG_ILLEGAL_PHASE = 1018,      // "Illegal phase number (%d) passed to error handler"
    MSG_TOO_MANY_ERRORS = 1019,    // "Too many errors -- compilation aborting"
    MSG_ASSERTION = 1020,          // "Assertion failed in %s:%d : %s"
    MSG_BAD_ASSERTION = 1021,      // "BAD Assertion failure in %s:%d : %s"
    MSG_ILLEGAL_TRACE_KIND = 1022, // "Illegal trace kind (%d)"
    MSG_ILLEGAL_TRACE_PASS = 1023, // "Illegal trace pass (%d)"
    MSG_TOO_MANY_BBS = 1024,       // "Too many BBs specified for tracing -- extras ignored"
    MSG_UNRECOGNIZED_FLAG = 1025,  // "Unrecognized flag: %s"
    MSG_INT_EXPECTED = 1026,       // "Integer argument expected in flag: %s"
    MSG_FLAG_RANGE = 1027,         // "Flag value (%d) out of range (%d..%d): %d used"
    MSG_NO_SOURCE_FILE = 1028,     // "Source file (%s) does not exist"
    MSG_NO_IR_FILE = 1029,         // "Intermediate representation file (%s) does not exist"
    MSG_CANT_OPEN_TEMP = 1030,     // "Can't open temporary file (%s)"
    MSG_NO_SOURCE_NAME = 1031,     // "Command line error: no source name"
    MSG_CANT_OPEN_FILE = 1032,     // "Can't open file (%s)"
    MSG_NOT_B_FILE = 1033,         // "%s is not a .B file"
    MSG_CANT_WRITE = 1034,         // "Could not write to %s"
    MSG_TEXT = 1035,               // "%s"
    MSG_TEXT_ERROR = 1036,         // "%s" (counted error)
    MSG_OUT_OF_MEMORY = 1037,      // "Out of memory in %s"
    MSG_NO_HASH_TABLE = 1038,      // "No hash table in %s"
    MSG_BAD_BASE_ADDRESS = 1039,   // "Invalid base address in %s"
    MSG_BAD_TYPE_SIZE = 1040,      // "Invalid type size (%d) in %s"
    MSG_BAD_NODE_NAME = 1041,      // "Invalid node name (%s) in %s"
    MSG_BAD_OPERATOR = 1042,       // "Invalid operator (%s) in %s"
    MSG_MISSING_TREE = 1043,       // "Missing tree number in %s"
    MSG_IR_OUT_OF_SYNC = 1044,     // "TQIR reader out of sync after %s: %8x"
    MSG_BAD_BB_ENDING = 1045,      // "Illegal basic block ending type (%d)"
    MSG_OLD_NAMING = 1046,         // "Old-style naming convention will be used.  Please use new args."
    MSG_UNBALANCED_ARGS = 1047,    // "Unbalanced arguments.  Must have a complete group of %s args."
    MSG_FATAL_TEXT = 1048,         // "%s: %s"
    MSG_INTERNAL = 1049,           // "%s"
    MSG_CG_OPERATOR_KIND = 7000,   // group 7: the code generator's checks, 7000..7017
    MSG_IRB_SCREWUP = 12000,       // "Internal screwup: %s"
};

// Severity scale of the numbered messages.
enum : int32_t { SEV_PRINTED = 3, SEV_ERROR = 4, SEV_FATAL = 6 };

// Free-text worst severities.
enum : int32_t { WORST_INFO = 1, WORST_WARNING = 2, WORST_ERROR = 3 };

extern FILE *Diag_File;           // reports; standard error unless control redir moves it
extern int32_t Msg_Error_Count;   // counted numbered errors
extern int32_t Msg_Print_Threshold;
extern int32_t Error_Count;       // free-text errors
extern int32_t Worst_Severity;    // highest free-text severity so far
extern const char *Err_Src_File;  // module of the caller of Blow_UP / Internal_Error / Fatal_Error
extern int32_t Err_Src_Line;
extern int32_t Progress_Bits;

// Maps an IR line to its file and line; filled by the source-line map when it exists. Returns
// false (and leaves the outputs alone) when the line maps to no file.
extern bool (*Diag_Map_Line)(int32_t ir_line, const char **file, int32_t *line);
// Number of a temporary name for argument kind 8; filled by the TN dictionary.
extern int32_t (*Diag_TN_Number)(const void *tn);

// Numbered message with its arguments by the record's argument kinds: int for kinds 1-2, double
// for 3-4, const char * for 5-6, a symbol pointer (first field its name) for 7, a TN for 8.
void Report_Msg(int32_t number, ...);

#define VX_PRINTF(f, a) __attribute__((format(printf, f, a)))
[[noreturn]] void Blow_UP(const char *format, ...) VX_PRINTF(1, 2);
[[noreturn]] void Internal_Error(const char *format, ...) VX_PRINTF(1, 2);
[[noreturn]] void Fatal_Error(const char *format, ...) VX_PRINTF(1, 2);

// Free-text reporters: 1 when printed, 0 when silent.
int32_t Ctrl_Error(const char *format, ...) VX_PRINTF(1, 2);
int32_t Ctrl_Warning(const char *format, ...) VX_PRINTF(1, 2);
int32_t Line_Error(int32_t line, const char *format, ...) VX_PRINTF(2, 3);
int32_t Line_Warning(int32_t line, const char *format, ...) VX_PRINTF(2, 3);
int32_t Cur_Line_Error(const char *format, ...) VX_PRINTF(1, 2);
int32_t Cur_Line_Warning(const char *format, ...) VX_PRINTF(1, 2);
int32_t Cur_Line_Info(const char *format, ...) VX_PRINTF(1, 2);
// These two report only while Opt_Diag_Guard is set (nothing sets it yet).
int32_t Opt_Cur_Line_Error(const char *format, ...) VX_PRINTF(1, 2);
int32_t Opt_Cur_Line_Warning(const char *format, ...) VX_PRINTF(1, 2);
extern int32_t Opt_Diag_Guard;

[[noreturn]] void Exit_By_Severity();
int32_t Diag_Prefix(int32_t bits);
int32_t Name_To_Id(const char *name);

// Called by every fatal stop after its message is written and before the process ends (fatal
// numbered messages, and so Blow_UP, Internal_Error and Fatal_Error); none when not set.
extern void (*Stop_Hook)();

// Ends the process with status; tests install a hook that throws instead (it must not return).
extern void (*Exit_Hook)(int status);
[[noreturn]] void Vx_Exit(int status);
// Ends the process abnormally (a failure inside Blow_UP's own report); tests replace it too.
extern void (*Abort_Hook)();
[[noreturn]] void Vx_Abort();

// Self-check of the message tables: the number of records, and the first record whose format's
// conversions disagree with its argument count (0 when all agree).
int32_t Msg_Record_Count();
int32_t Msg_First_Mismatch();

// Back to the start values of the counters (tests run many compilations in one process).
void Diag_Reset();

// Store the caller's module and line, then stop. Use these rather than the bare functions.
#define VX_HERE() (Err_Src_File = __FILE__, Err_Src_Line = __LINE__)
#define VX_BLOW_UP(...) (VX_HERE(), Blow_UP(__VA_ARGS__))
#define VX_INTERNAL_ERROR(...) (VX_HERE(), Internal_Error(__VA_ARGS__))
#define VX_FATAL_ERROR(...) (VX_HERE(), Fatal_Error(__VA_ARGS__))
#define VX_ASSERT(cond, ...) ((cond) ? (void)0 : VX_BLOW_UP(__VA_ARGS__))
