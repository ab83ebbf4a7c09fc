// Numbered messages (a table per group, formatted by their argument kinds into a bounded
// buffer), the internal and fatal stops built on them, and the free-text reporters whose
// severities decide the exit status. Every ending of the process goes through Vx_Exit.
#include "core/diag/diag.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/support/memory.h"
#include "core/run/phase.h"
#include "core/diag/trace.h"

// These globals carry a report through to the way the run ends. Report_Msg raises Msg_Error_Count
// and stops the process itself on a fatal record or at the error limit. The free-text reporters
// meet in free_text, which raises Worst_Severity and Error_Count, and Exit_By_Severity later turns
// those two into the exit status. Blow_UP, Internal_Error and Fatal_Error compose a text and hand
// it to Report_Msg under a fatal number, so Err_Src_File and Err_Src_Line must be stored before
// they are called.
FILE *Diag_File = stderr;
int32_t Msg_Error_Count = 0;
int32_t Msg_Print_Threshold = 3;
int32_t Error_Count = 0;
int32_t Worst_Severity = 0;
const char *Err_Src_File = nullptr;
int32_t Err_Src_Line = 0;
int32_t Progress_Bits = 1;
int32_t Opt_Diag_Guard = 0;
// Both lookups may stay null: map_line then keeps the raw IR line with Src_File_Name, and a TN
// argument prints as tn0.
bool (*Diag_Map_Line)(int32_t, const char **, int32_t *) = nullptr;
int32_t (*Diag_TN_Number)(const void *) = nullptr;

namespace {

void default_exit(int status) { exit(status); }
void default_abort() { abort(); }

}  // namespace

void (*Stop_Hook)() = nullptr;
void (*Exit_Hook)(int) = default_exit;
void (*Abort_Hook)() = default_abort;

void Vx_Exit(int status) {
    Exit_Hook(status);
    exit(status);  // a hook must not return; end the process if it does
}

// Used when Blow_UP is entered a second time, where the ordinary path through Report_Msg may
// itself be what failed.
void Vx_Abort() {
    Abort_Hook();
    abort();
}

namespace {

// Argument kinds of the message records.
enum : uint8_t { K_INT = 1, K_UNS = 2, K_FLOAT = 3, K_DOUBLE = 4, K_TEXT = 5, K_QUOTED = 6, K_SYM = 7, K_TN = 8 };
// Record flags.
enum : uint8_t { MF_SELF = 0x20, MF_UNCOUNTED = 0x40, MF_OPTIONS = 0x80 };

// The kinds stand in the order of the format's conversions, since format_by_kinds fetches each
// variadic argument by the kind at the same position. A wrong kind makes it read the argument list
// with the wrong type. Only the low four bits of severity are used.
struct MSG_REC {
    uint16_t code;  // 0xFFFF ends a table
    uint8_t severity;
    uint8_t flags;
    const char *format;
    uint8_t argc;
    uint8_t kinds[7];
};

// A group with a null table has a name but no messages, so a number in it is treated like an
// unknown one.
struct MSG_GROUP {
    int32_t group;  // -2 a gap row, -1 the end row
    const MSG_REC *table;
    const char *name;
};

constexpr uint16_t MSG_END = 0xFFFF;

// Record 1000 must stay first: find_msg returns element 0 for a number it can't find. The integer
// formats can't carry a length modifier such as l, because format_by_kinds passes a plain int for
// them.
const MSG_REC group1_msgs[] = {
    {1000, 4, MF_SELF, "Unknown error code (%d)", 1, {K_INT}},
    {1001, 4, 0, "Undefined error code", 0, {}},
    {1002, 4, 0, "Undefined error code: %d", 1, {K_INT}},
    {1003, 4, 0, "Undefined error code: %d, %s", 2, {K_INT, K_TEXT}},
    {1004, 4, 0, "Undefined error code: %d, %s, %s", 3, {K_INT, K_TEXT, K_TEXT}},
    {1005, 4, 0, "Undefined error code: %d, %s, %s, %s", 4, {K_INT, K_TEXT, K_TEXT, K_TEXT}},
    {1006, 4, 0, "Undefined error code: %d, %s, %s, %s, %s", 5, {K_INT, K_TEXT, K_TEXT, K_TEXT, K_TEXT}},
    {1007, 4, 0, "Undefined error code: %d, %s, %s, %s, %s, %s", 6, {K_INT, K_TEXT, K_TEXT, K_TEXT, K_TEXT, K_TEXT}},
    {1008, 4, 0, "Undefined error code: %d, %d", 2, {K_INT, K_INT}},
    {1009, 4, 0, "Undefined error code: %d, %d", 2, {K_INT, K_UNS}},
    {1010, 4, 0, "Undefined error code: %d, %.6e", 2, {K_INT, K_FLOAT}},
    {1011, 4, 0, "Undefined error code: %d, %.14e", 2, {K_INT, K_DOUBLE}},
    {1012, 4, 0, "Undefined error code (%d): %s", 2, {K_INT, K_TEXT}},
    {1013, 4, 0, "Undefined error code: %d, pointer %8x", 2, {K_INT, K_UNS}},
    {1014, 4, 0, "Undefined error code: %d, string '%s'", 2, {K_INT, K_TEXT}},
    {1015, 4, 0, "Undefined error code: %d, symbol '%s'", 2, {K_INT, K_SYM}},
    {1016, 4, 0, "Undefined error code: %d, %s", 2, {K_INT, K_TN}},
    {1017, 4, 0, "Unimplemented function: %s", 1, {K_TEXT}},
    {1018, 4, 0, "Illegal phase number (%d) passed to error handler", 1, {K_INT}},
    {1019, 6, 0, "Too many errors -- compilation aborting", 0, {}},
    {1020, 7, 0, "Assertion failed in %s:%d : %s", 3, {K_TEXT, K_INT, K_TEXT}},
    {1021, 7, 0, "BAD Assertion failure in %s:%d : %s", 3, {K_TEXT, K_INT, K_TEXT}},
    {1022, 3, MF_OPTIONS, "Illegal trace kind (%d)", 1, {K_INT}},
    {1023, 3, MF_OPTIONS, "Illegal trace pass (%d)", 1, {K_INT}},
    {1024, 3, MF_OPTIONS, "Too many BBs specified for tracing -- extras ignored", 0, {}},
    {1025, 3, MF_OPTIONS, "Unrecognized flag: %s", 1, {K_TEXT}},
    {1026, 3, MF_OPTIONS, "Integer argument expected in flag: %s", 1, {K_TEXT}},
    {1027, 3, MF_OPTIONS, "Flag value (%d) out of range (%d..%d): %d used", 4, {K_INT, K_INT, K_INT, K_INT}},
    {1028, 6, MF_OPTIONS, "Source file (%s) does not exist", 1, {K_TEXT}},
    {1029, 6, 0, "Intermediate representation file (%s) does not exist", 1, {K_TEXT}},
    {1030, 6, MF_OPTIONS, "Can't open temporary file (%s)", 1, {K_TEXT}},
    {1031, 6, MF_OPTIONS, "Command line error: no source name", 0, {}},
    {1032, 6, MF_OPTIONS, "Can't open file (%s)", 1, {K_TEXT}},
    {1033, 6, MF_OPTIONS, "%s is not a .B file", 1, {K_TEXT}},
    {1034, 6, MF_OPTIONS, "Could not write to %s", 1, {K_TEXT}},
    {1035, 3, MF_OPTIONS, "%s", 1, {K_TEXT}},
    {1036, 4, MF_OPTIONS, "%s", 1, {K_TEXT}},
    {1037, 6, 0, "Out of memory in %s", 1, {K_TEXT}},
    {1038, 6, 0, "No hash table in %s", 1, {K_TEXT}},
    {1039, 6, 0, "Invalid base address in %s", 1, {K_TEXT}},
    {1040, 6, 0, "Invalid type size (%d) in %s", 2, {K_INT, K_TEXT}},
    {1041, 6, 0, "Invalid node name (%s) in %s", 2, {K_TEXT, K_TEXT}},
    {1042, 6, 0, "Invalid operator (%s) in %s", 2, {K_TEXT, K_TEXT}},
    {1043, 6, 0, "Missing tree number in %s", 1, {K_TEXT}},
    {1044, 6, 0, "TQIR reader out of sync after %s: %8x", 2, {K_TEXT, K_UNS}},
    {1045, 6, 0, "Illegal basic block ending type (%d)", 1, {K_INT}},
    {1046, 3, MF_OPTIONS, "Old-style naming convention will be used.  Please use new args.", 0, {}},
    {1047, 6, MF_OPTIONS, "Unbalanced arguments.  Must have a complete group of %s args.", 1, {K_TEXT}},
    {1048, 6, MF_OPTIONS, "%s: %s", 2, {K_TEXT, K_TEXT}},
    {1049, 6, 0, "%s", 1, {K_TEXT}},
    {MSG_END, 0, 0, nullptr, 0, {}},
};

// Apart from 7004, which has severity 3 and lets the run go on, these records have severity 6 and
// end the process.
const MSG_REC group7_msgs[] = {
    {7000, 6, 0, "Unexpected operator kind (%d) in BB:%d, op %s (%d) in %s", 5, {K_INT, K_INT, K_TEXT, K_INT, K_TEXT}},
    {7001, 6, 0, "Illegal operator kind (%d) in %s", 2, {K_INT, K_TEXT}},
    {7002, 6, 0, "Illegal operand class (%d) in %s", 2, {K_INT, K_TEXT}},
    {7003, 6, 0, "Illegal operator map literal (#%d): non-unit range %d..%d", 3, {K_INT, K_INT, K_INT}},
    {7004, 3, 0, "Missing (NULL) operand #%d for operator %s", 2, {K_INT, K_TEXT}},
    {7005, 6, 0, "Mismatched operand type for %s: %d should be %d", 3, {K_TN, K_INT, K_INT}},
    {7006, 6, 0, "No satisfied alternative for generic operator %s (%d)", 2, {K_TEXT, K_INT}},
    {7007, 6, 0, "Mismatched arguments for macro operator (%d)", 1, {K_INT}},
    {7008, 6, 0, "Exposed TN (%s) in CG_Expand", 1, {K_TN}},
    {7009, 6, 0, "Illegal opcode (%d) in %s", 2, {K_INT, K_TEXT}},
    {7010, 6, 0, "Illegal dependency arc kind (%d) in %s", 2, {K_INT, K_TEXT}},
    {7011, 6, 0, "Illegal operation cycle kind (%d) in %s", 2, {K_INT, K_TEXT}},
    {7012, 6, 0, "Illegal back arc (%d->%d) in dependency graph", 2, {K_INT, K_INT}},
    {7013, 6, 0, "Inconsistent DDG in BB:%d", 1, {K_INT}},
    {7014, 6, 0, "Illegal copy of %s (class %d from class %d)", 3, {K_TN, K_INT, K_INT}},
    {7015, 6, 0, "Illegal copy source (%s) in %s", 2, {K_TN, K_TEXT}},
    // The temporary name of 7016 is its %s; its first argument is the size.
    {7016, 6, 0, "Illegal copy size (%d) -- %s in %s", 3, {K_INT, K_TN, K_TEXT}},
    {7017, 6, 0, "Unknown special expansion operator (%d) in %s", 2, {K_INT, K_TEXT}},
    {MSG_END, 0, 0, nullptr, 0, {}},
};

const MSG_REC group12_msgs[] = {
    {12000, 6, 0, "Internal screwup: %s", 1, {K_TEXT}},
    {MSG_END, 0, 0, nullptr, 0, {}},
};

// One row per group, in group-number order.
const MSG_GROUP msg_groups[] = {
    {0, nullptr, "Unix"},
    {1, group1_msgs, "Global"},
    {2, nullptr, "TQIR Reader"},
    {3, nullptr, "Global Optimizer"},
    {-2, nullptr, nullptr},
    {5, nullptr, "Global Register Allocator"},
    {-2, nullptr, nullptr},
    {7, group7_msgs, "Code Generator"},
    {-2, nullptr, nullptr},
    {9, nullptr, "Target Code"},
    {10, nullptr, "Driver"},
    {11, nullptr, "Scanner/Parser/Semantics"},
    {12, group12_msgs, "TQIR Builder"},
    {-1, nullptr, nullptr},
};

constexpr size_t MSG_BUF = 4096;      // a formatted report line
constexpr size_t PREFIX_BUF = 1000;   // the position prefix of Fatal_Error and Internal_Error
// The hundredth counted error is still printed, and Report_Msg then issues message 1019, which is
// fatal.
constexpr int32_t ERROR_LIMIT = 100;

// Set on the first entry to Blow_UP and cleared only by Diag_Reset. When an exit hook throws
// instead of ending the process, the flag stays set, so a test has to call Diag_Reset before it
// can provoke another ordinary Blow_UP.
bool in_blow_up = false;

struct NameRec {
    int32_t id;
    NameRec *next;
    const char *text;
};
// Newest name first. Name_To_Id searches the whole list, so its cost grows with the number of
// distinct names.
NameRec *name_list = nullptr;
int32_t name_count = 0;

// The thousands select the group: 7005 / 1000 is 7, and the scan of group7_msgs finds the record.
// For 3001 the group has no table, so the result is record 1000. The result is never null.
const MSG_REC *find_msg(int32_t number) {
    int32_t group = number / 1000;
    for (const MSG_GROUP *g = msg_groups; g->group != -1; g++) {
        if (g->group != group || !g->table) continue;
        for (const MSG_REC *r = g->table; r->code != MSG_END; r++)
            if (r->code == number) return r;
    }
    return &group1_msgs[0];
}

// Appends to a bounded buffer; an over-long text is cut, never written past the end.
struct Buf {
    char *text;
    size_t size;
    size_t len = 0;
    // Needs room for at least one character besides the terminator; a full buffer ignores further
    // text.
    void vadd(const char *format, va_list ap) {
        if (len + 1 >= size) return;
        int n = vsnprintf(text + len, size - len, format, ap);
        // vsnprintf returns the length the whole text would have had, not what it stored, so the
        // advance is clamped. With size 10 and len 6, an 8-character text stores 3 characters and
        // the terminator; len becomes 9, and the next call returns at once.
        if (n > 0) len += size_t(n) < size - len ? size_t(n) : size - len - 1;
    }
    // The attribute's positions are 2 and 3 because the implicit this counts as the first
    // parameter.
    void add(const char *format, ...) VX_PRINTF(2, 3) {
        va_list ap;
        va_start(ap, format);
        vadd(format, ap);
        va_end(ap);
    }
};

// Formats a message record's text, taking each conversion's argument by the record's kinds.
void format_by_kinds(Buf &out, const MSG_REC *rec, va_list ap) {
    const char *f = rec->format;
    int arg = 0;
    while (*f) {
        if (*f != '%') {
            const char *lit = f;
            while (*f && *f != '%') f++;
            // The run of plain text isn't terminated where it ends, so the precision limits how
            // much is copied.
            out.add("%.*s", int(f - lit), lit);
            continue;
        }
        if (f[1] == '%') {
            // A doubled percent sign consumes neither an argument nor a kind.
            out.add("%%");
            f += 2;
            continue;
        }
        // One conversion: flags, width and precision up to its letter.
        char spec[32];
        // The copy loop stops at 29 characters, which leaves room in spec for the conversion
        // letter and the terminator.
        size_t n = 0;
        spec[n++] = *f++;
        while (*f && !strchr("diouxXeEfgGcsp", *f) && n < sizeof spec - 3) spec[n++] = *f++;
        char conv = *f ? *f++ : 's';
        // A conversion beyond argc is fetched as an int. Msg_First_Mismatch finds records whose
        // two counts differ.
        uint8_t kind = arg < rec->argc ? rec->kinds[arg] : uint8_t(K_INT);
        arg++;
        char text_arg[64];
        const char *str = nullptr;
        switch (kind) {
        case K_INT:
        case K_UNS: {
            // The original letter is kept, so %8x still prints hexadecimal digits although the
            // argument is fetched as an int.
            int v = va_arg(ap, int);
            spec[n++] = conv;
            spec[n] = 0;
            out.add(spec, v);  // NOLINT: the table's formats match the kinds
            continue;
        }
        case K_FLOAT:
        case K_DOUBLE: {
            // A float passed through an ellipsis is promoted to double, so both kinds are fetched
            // alike and differ only in the precision their formats give.
            double v = va_arg(ap, double);
            spec[n++] = conv;
            spec[n] = 0;
            out.add(spec, v);
            continue;
        }
        case K_TEXT:
            str = va_arg(ap, const char *);
            break;
        // The quotes are added separately, so a width in the format pads the text inside them.
        case K_QUOTED:
            str = va_arg(ap, const char *);
            out.add("\"");
            spec[n++] = 's';
            spec[n] = 0;
            out.add(spec, str ? str : "(null)");
            out.add("\"");
            continue;
        case K_SYM: {
            const void *sym = va_arg(ap, const void *);
            // Reads the pointer at the very start of the symbol, so the name has to remain the
            // symbol's first field.
            str = sym ? *static_cast<const char *const *>(sym) : nullptr;
            break;
        }
        case K_TN: {
            const void *tn = va_arg(ap, const void *);
            // A null TN, or no number lookup installed, prints as tn0.
            snprintf(text_arg, sizeof text_arg, "tn%d",
                     tn && Diag_TN_Number ? int(Diag_TN_Number(tn)) : 0);
            str = text_arg;
            break;
        }
        }
        if (!str) str = "(null)";
        // Whatever letter the format had, text, symbols and TNs are printed with s, since each of
        // them is a string by now. Flags, width and precision before the letter still apply.
        spec[n++] = 's';
        spec[n] = 0;
        out.add(spec, str);
    }
}

// The module name of Err_Src_File: its part after the last '/'.
const char *module_name(const char *dflt) {
    // Err_Src_File is null when a stop function is called directly, without the macro that stores
    // the position.
    if (!Err_Src_File) return dflt;
    const char *s = strrchr(Err_Src_File, '/');
    return s ? s + 1 : Err_Src_File;
}

// The defaults are set before the lookup because Diag_Map_Line leaves the outputs alone when it
// returns false; that is why its result can be ignored. The file handed back is never null, so
// callers can print it with %s.
void map_line(int32_t ir_line, const char **file, int32_t *line) {
    *file = Src_File_Name;
    *line = ir_line;
    if (Diag_Map_Line) Diag_Map_Line(ir_line, file, line);
    if (!*file) *file = "";
}

// The text is already formatted and may contain percent signs, so it goes out through fputs. The
// flush puts the line out before a stop can end the process.
void write_line(const char *text) {
    fputs(text, Diag_File);
    fputc('\n', Diag_File);
    fflush(Diag_File);
}

// The common body of the free-text reporters; prefix is complete up to the text.
int32_t free_text(int32_t worst, bool counted, const char *prefix, const char *format, va_list ap) {
    char buf[MSG_BUF];
    Buf out{buf, sizeof buf};
    out.add("%s", prefix);
    out.vadd(format, ap);
    // Pushes out pending ordinary output first, so the report follows it when both streams go to
    // the same place.
    fflush(stdout);
    write_line(buf);
    // The severity only rises: a warning after an error leaves it at WORST_ERROR.
    if (Worst_Severity < worst) Worst_Severity = worst;
    if (counted) Error_Count++;
    return 1;
}

void line_prefix(char *prefix, size_t size, const char *tag, int32_t ir_line) {
    const char *file;
    int32_t line;
    map_line(ir_line, &file, &line);
    snprintf(prefix, size, "(%s); \"%s\", line %1d; ", tag, file, int(line));
}

}  // namespace

void Report_Msg(int32_t number, ...) {
    const MSG_REC *rec = find_msg(number);
    int32_t sev = rec->severity & 0xF;
    // Counting comes before the threshold test, so an error that isn't printed still adds to
    // Msg_Error_Count.
    if (sev >= SEV_ERROR && !(rec->flags & MF_UNCOUNTED)) Msg_Error_Count++;
    // This return also skips the fatal stop and the limit check below. At the starting threshold
    // of 3 the records of severity 3 and up get past it.
    if (sev < Msg_Print_Threshold) return;
    char buf[MSG_BUF];
    Buf out{buf, sizeof buf};
    // Prints the number that was passed in, not the record's own code, so an unknown 3001 is
    // reported as 3001. The caller's other arguments are left unread, as their types aren't known.
    if (rec->flags & MF_SELF) {
        out.add(rec->format, int(number));
    } else {
        va_list ap;
        va_start(ap, number);
        format_by_kinds(out, rec, ap);
        va_end(ap);
    }
    fflush(stdout);
    write_line(buf);
    // The line is written before the hook runs, so the message is out even if the hook fails. The
    // message number becomes the exit status; on POSIX systems the parent sees only its low eight
    // bits, so 1020 arrives as 252.
    if (sev >= SEV_FATAL) {
        if (Stop_Hook) Stop_Hook();
        Vx_Exit(number);
    }
    // The nested call can't recurse further: 1019 has severity 6 and leaves through Vx_Exit above.
    if (sev >= SEV_ERROR && Msg_Error_Count >= ERROR_LIMIT) Report_Msg(MSG_TOO_MANY_ERRORS);
}

// Formats the caller's text first, because both the ordinary report and the re-entry branch need
// it.
void Blow_UP(const char *format, ...) {
    fflush(stdout);
    fflush(stderr);
    const char *module = module_name("<unknown file>");
    char text[MSG_BUF];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Reached when something called while reporting, such as Stop_Hook, fails and comes back here.
    // It writes directly and avoids Report_Msg, which could lead into the same failure again.
    if (in_blow_up) {
        fprintf(stderr, "Inf loop in Blow_UP: (%s. %s phase) %s:%d:", Cur_PU_Name ? Cur_PU_Name : "??",
                Cur_Phase_Name, module, int(Err_Src_Line));
        write_line(text);
        if (Stop_Hook) Stop_Hook();
        Vx_Abort();
    }
    in_blow_up = true;
    const char *pu = Cur_PU_Name && strlen(Cur_PU_Name) < 200 ? Cur_PU_Name : "??";
    char context[PREFIX_BUF];
    snprintf(context, sizeof context, "(%s. %s phase) %s", pu, Cur_Phase_Name, module);
    // The context fills the first %s of message 1020, giving for example: Assertion failed in
    // (main. X phase) diag.cpp:12 : text.
    Report_Msg(MSG_ASSERTION, context, int(Err_Src_Line), text);
    Vx_Exit(MSG_ASSERTION);  // not reached: 1020 is fatal
}

void Internal_Error(const char *format, ...) {
    // With this trace on, the error is reported as a Blow_UP that shows the caller's text.
    // Err_Src_File and Err_Src_Line are left as they are, so the report still names the original
    // caller.
    if (Trace_On(TK_WORD4, 4)) {
        char text[MSG_BUF];
        va_list ap;
        va_start(ap, format);
        vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        // The text is already expanded, so it's passed as an argument; a percent sign in it must
        // not be read as a conversion.
        Blow_UP("%s", text);
    }
    char category[PREFIX_BUF];
    const char *c = "<unknown category>";
    if (Err_Src_File) {
        const char *s = strrchr(Err_Src_File, '/');
        // The backslash is tried only when the path has no forward slash.
        if (!s) s = strrchr(Err_Src_File, '\\');
        c = s ? s + 1 : Err_Src_File;
    }
    // Works on a copy because the extension is cut off in place: core/diag/diag.cpp becomes diag.
    snprintf(category, sizeof category, "%s", c);
    if (char *dot = strrchr(category, '.')) *dot = 0;
    char text[MSG_BUF];
    if (Cur_Line) {
        const char *file;
        int32_t line;
        map_line(Cur_Line, &file, &line);
        snprintf(text, sizeof text, "(F); \"%s\", line %d; %s.%d", file, int(line), category, int(Err_Src_Line));
    } else {
        snprintf(text, sizeof text, "(F); \"%s\"; %s.%d", Src_File_Name, category, int(Err_Src_Line));
    }
    Report_Msg(MSG_INTERNAL, text);
    Vx_Exit(MSG_INTERNAL);
}

// The prefix names the compiler's own position when the trace is on, otherwise the source line if
// there is one, otherwise just the source file. Unlike Internal_Error, it prints the caller's text
// in all three cases.
void Fatal_Error(const char *format, ...) {
    char prefix[PREFIX_BUF];
    if (Trace_On(TK_WORD4, 4)) {
        snprintf(prefix, sizeof prefix, "(F); (%s phase) %s, %d; ", Cur_Phase_Name, module_name("<unknown file>"),
                 int(Err_Src_Line));
    } else if (Cur_Line) {
        const char *file;
        int32_t line;
        map_line(Cur_Line, &file, &line);
        snprintf(prefix, sizeof prefix, "(F); \"%s\", line %d; ", file, int(line));
    } else {
        snprintf(prefix, sizeof prefix, "(F); \"%s\"; ", Src_File_Name);
    }
    char text[MSG_BUF];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Report_Msg(MSG_FATAL_TEXT, prefix, text);
    Vx_Exit(MSG_FATAL_TEXT);
}

// A macro because va_start has to run in the variadic function itself and name its last parameter,
// which must therefore be called format. It declares variables and returns, so it has to be the
// last statement of a reporter.
#define FREE_TEXT(worst, counted, prefix)                 \
    va_list ap;                                           \
    va_start(ap, format);                                 \
    int32_t r = free_text(worst, counted, prefix, format, ap); \
    va_end(ap);                                           \
    return r

// Not subject to control diag, so an error on the command line is printed and counted even when
// warnings are turned off.
int32_t Ctrl_Error(const char *format, ...) { FREE_TEXT(WORST_ERROR, true, "(E); <cmd-line>; "); }

// A silenced warning returns before free_text, so it doesn't raise Worst_Severity and can't affect
// the exit status through control quit.
int32_t Ctrl_Warning(const char *format, ...) {
    if (Ctrl_Int(CTRL_diag) == 0) return 0;
    FREE_TEXT(WORST_WARNING, false, "(W); <cmd-line>; ");
}

int32_t Line_Error(int32_t line, const char *format, ...) {
    char prefix[PREFIX_BUF];
    line_prefix(prefix, sizeof prefix, "E", line);
    FREE_TEXT(WORST_ERROR, true, prefix);
}

int32_t Line_Warning(int32_t line, const char *format, ...) {
    if (Ctrl_Int(CTRL_diag) == 0) return 0;
    char prefix[PREFIX_BUF];
    line_prefix(prefix, sizeof prefix, "W", line);
    FREE_TEXT(WORST_WARNING, false, prefix);
}

// Takes the position from Cur_Line at the moment of the call, so Cur_Line must already be set to
// the line being reported.
int32_t Cur_Line_Error(const char *format, ...) {
    char prefix[PREFIX_BUF];
    line_prefix(prefix, sizeof prefix, "E", Cur_Line);
    FREE_TEXT(WORST_ERROR, true, prefix);
}

int32_t Cur_Line_Warning(const char *format, ...) {
    if (Ctrl_Int(CTRL_diag) == 0) return 0;
    char prefix[PREFIX_BUF];
    line_prefix(prefix, sizeof prefix, "W", Cur_Line);
    FREE_TEXT(WORST_WARNING, false, prefix);
}

// Needs control diag at exactly 2; at 1 warnings are printed but these are not.
int32_t Cur_Line_Info(const char *format, ...) {
    if (Ctrl_Int(CTRL_diag) != 2) return 0;
    char prefix[PREFIX_BUF];
    line_prefix(prefix, sizeof prefix, "I", Cur_Line);
    FREE_TEXT(WORST_INFO, false, prefix);
}

// While the guard is 0 the error is dropped entirely: not printed, not counted and without effect
// on the exit status.
int32_t Opt_Cur_Line_Error(const char *format, ...) {
    if (!Opt_Diag_Guard) return 0;
    char prefix[PREFIX_BUF];
    line_prefix(prefix, sizeof prefix, "E", Cur_Line);
    FREE_TEXT(WORST_ERROR, true, prefix);
}

int32_t Opt_Cur_Line_Warning(const char *format, ...) {
    if (!Opt_Diag_Guard || Ctrl_Int(CTRL_diag) == 0) return 0;
    char prefix[PREFIX_BUF];
    line_prefix(prefix, sizeof prefix, "W", Cur_Line);
    FREE_TEXT(WORST_WARNING, false, prefix);
}

// Errors give status 1 regardless of control quit. Warnings as the worst report give 1 from quit 1
// up, and informational ones only at quit 2. With quit at 0, a run that had only warnings ends
// with 0. Msg_Error_Count takes no part.
void Exit_By_Severity() {
    fflush(stdout);
    fflush(stderr);
    int32_t quit = Ctrl_Int(CTRL_quit);
    int status = 0;
    if (Worst_Severity == WORST_ERROR || (Worst_Severity == WORST_WARNING && quit >= 1) ||
        (Worst_Severity == WORST_INFO && quit == 2) || Error_Count != 0)
        status = 1;
    Vx_Exit(status);
}

int32_t Diag_Prefix(int32_t bits) {
    if (!(bits & Progress_Bits)) return 0;
    // Isolates the lowest set bit of the request, whether or not that bit is the one enabled in
    // Progress_Bits. Bits 0x14 with only 0x10 enabled still pass the test above; low is then 0x4
    // and the rank 2.
    int32_t low = bits & -bits;
    int rank = low == 0x1 ? 0 : low == 0x2 ? 1 : low == 0x4 ? 2 : (low == 0x8 || low == 0x10) ? 3
             : (low == 0x20 || low == 0x40) ? 4 : 5;
    const char *name = Program_Name ? Program_Name : "";
    if (const char *s = strrchr(name, '/')) name = s + 1;
    fflush(stdout);
    fflush(stderr);
    // The empty string padded to twice the rank makes the indentation, so rank 2 gives four spaces
    // after the name. No newline is written, so a caller can continue the line when the result is
    // 1.
    printf("%s%s%*s", name, *name ? ":" : "", 2 * rank, "");
    return 1;
}

// Equal texts share one id, and ids count up from 1: x, y, x give 1, 2, 1. The name must not be
// null, as it goes straight to strcmp.
int32_t Name_To_Id(const char *name) {
    for (NameRec *r = name_list; r; r = r->next)
        if (strcmp(r->text, name) == 0) return r->id;
    NameRec *r = static_cast<NameRec *>(perm_alloc(sizeof(NameRec)));
    r->id = ++name_count;
    r->text = perm_strdup(name);
    r->next = name_list;
    name_list = r;
    return r->id;
}

// Counts the records without the end markers; the present tables give 50 + 18 + 1 = 69.
int32_t Msg_Record_Count() {
    int32_t n = 0;
    for (const MSG_GROUP *g = msg_groups; g->group != -1; g++)
        if (g->table)
            for (const MSG_REC *r = g->table; r->code != MSG_END; r++) n++;
    return n;
}

// Also returns a record whose number doesn't belong to its group, since find_msg would never reach
// it there. It compares only the number of conversions with argc, so a kind that doesn't suit its
// conversion goes unnoticed.
int32_t Msg_First_Mismatch() {
    for (const MSG_GROUP *g = msg_groups; g->group != -1; g++) {
        if (!g->table) continue;
        for (const MSG_REC *r = g->table; r->code != MSG_END; r++) {
            int32_t conversions = 0;
            for (const char *f = r->format; *f; f++) {
                if (*f != '%') continue;
                if (f[1] == '%') {
                    f++;
                    continue;
                }
                conversions++;
            }
            if (conversions != r->argc || r->code / 1000 != g->group) return r->code;
        }
    }
    return 0;
}

// Exit_Hook, Abort_Hook, Diag_Map_Line and Diag_TN_Number keep their values, so hooks installed by
// a test survive the reset. The name list is dropped without freeing its records, and ids start
// again at 1, so ids from before the reset must not be mixed with later ones.
void Diag_Reset() {
    Diag_File = stderr;
    Msg_Error_Count = 0;
    Msg_Print_Threshold = 3;
    Error_Count = 0;
    Worst_Severity = 0;
    Err_Src_File = nullptr;
    Err_Src_Line = 0;
    Progress_Bits = 1;
    Opt_Diag_Guard = 0;
    in_blow_up = false;
    Stop_Hook = nullptr;
    name_list = nullptr;
    name_count = 0;
}
