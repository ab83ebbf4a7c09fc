// Profile feedback: reading profile result files into the 101-bucket table of routine
// records, the "%profile<n>" expansion of control inline, and the name heuristic of routines
// unlikely to be called. Lines are read whole; a line longer than a profile line may be is
// unreadable rather than split.
#include "core/run/profile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"
#include "core/support/text_helpers.h"

// Collects routine records from profile result files and hands them to two consumers: the inline
// control and the estimates on routine symbols. Interpret_Profile_File adds calls and time per
// name into Prof_Table, then works out the shares of all records again. Read_Profile_Files has to
// run before Check_Profile_Control and Attach_Profile_Data, since both look names up in the table
// without filling it. Names from the files pass through Prof_Line_Name first, so that they can
// equal the symbols' names.
PROF_REC *Prof_Table[PROF_BUCKETS];
// Attach_Profile_Data recognises these two by address, not by value, so a copy would count as a
// symbol's own estimate.
const PROF_EST Prof_Unlikely = {0.0f, 1, 0};
const PROF_EST Prof_Normal = {0.2f, 10, 0};

namespace {

constexpr size_t PROF_LINE_MAX = 199;  // characters of a profile line

// One whole line without its line end; false at end of file.
bool read_line(FILE *f, std::string *line) {
    line->clear();
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') *line += char(c);
    // A last line without a newline still counts as a line; an empty line in the middle gives true
    // with an empty string.
    if (c == EOF && line->empty()) return false;
    while (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// Runs of blanks and tabs separate fields, so no field is empty: "a  b" gives "a" and "b".
std::vector<std::string> fields_of(const std::string &line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Digits, a point and exactly `decimals` digits.
bool decimal_form(const std::string &s, size_t decimals, double *value) {
    size_t dot = s.find('.');
    // For two decimals "12.34" passes (5 - 2 - 1 = 2), while ".50" fails for having no digit
    // before the point.
    if (dot == std::string::npos || dot == 0 || s.size() - dot - 1 != decimals) return false;
    // Rejects signs, exponents and a second point, so strtod below consumes the whole string.
    for (size_t i = 0; i < s.size(); i++)
        if (i != dot && !isdigit(static_cast<unsigned char>(s[i]))) return false;
    *value = strtod(s.c_str(), nullptr);
    return true;
}

struct PROF_LINE {
    const char *name;
    double cumulative;
    int32_t calls;
};

// Needs five fields or more: name, a number with one decimal, two with two decimals, and the
// calls. "f 12.5 0.30 1.50 42" gives cumulative 1.50 and 42 calls; further fields are ignored.
bool parse_line(const std::string &line, PROF_LINE *out) {
    if (line.size() > PROF_LINE_MAX) return false;
    std::vector<std::string> f = fields_of(line);
    if (f.size() < 5) return false;
    double ignored;
    if (!decimal_form(f[1], 1, &ignored) || !decimal_form(f[2], 2, &ignored) ||
        !decimal_form(f[3], 2, &out->cumulative))
        return false;
    char *end = nullptr;
    double calls = strtod(f[4].c_str(), &end);
    // strtod also accepts "inf" and "nan", which the isfinite test turns away; *end catches
    // trailing text as in "12x".
    if (end == f[4].c_str() || *end || !std::isfinite(calls)) return false;
    calls = std::round(calls);
    // Clamped before the cast, because converting a double outside the int32_t range is undefined.
    out->calls = calls > 2147483647.0 ? 2147483647 : calls < -2147483647.0 ? -2147483647 : int32_t(calls);
    out->name = Prof_Line_Name(f[0].c_str());
    return out->name != nullptr;
}

// Control lists hold their brackets as entries of their own, which must not be opened as files.
bool is_bracket(const CTRL_VAL *v) { return !strcmp(v->text, "(") || !strcmp(v->text, ")"); }

// The first file name of control pstat.
const char *first_pstat() {
    for (const CTRL_VAL *v = Ctrl_List(CTRL_pstat); v; v = v->next)
        if (!is_bracket(v)) return v->text;
    return nullptr;
}

}  // namespace

// Adds the characters into three byte lanes in turn, each modulo 256. "abcd" gives 97 + 100 = 197,
// 98 and 99, so the word is 6513349 and the bucket 61.
int32_t Prof_Hash(const char *name) {
    uint32_t word = 0;
    for (size_t i = 0; name[i]; i++) {
        uint32_t shift = uint32_t(i % 3) * 8;
        uint32_t byte = ((word >> shift) + uint8_t(name[i])) & 0xFFu;
        word = (word & ~(0xFFu << shift)) | byte << shift;
    }
    return int32_t((word & 0x7FFFFFFFu) % PROF_BUCKETS);
}

// An explicit Sym_Pattern wins over the defaults by language and object format. OFORM_XML gets
// "%s" except in language 1, where it falls to ".%s".
const char *Prof_Symbol_Pattern() {
    if (Sym_Pattern) return Sym_Pattern;
    int32_t f = Object_Format;
    if (IR_Language == 1) {
        if (f == OFORM_QXV || f == OFORM_EABI) return "%s_";
        if (f == OFORM_WINNT || f == OFORM_WINCE) return "%s";
        return ".%s";
    }
    if (f == OFORM_WINNT || f == OFORM_QXV || f == OFORM_EABI || f == OFORM_WINCE || f == OFORM_XML) return "%s";
    return ".%s";
}

const char *Prof_Line_Name(const char *field) {
    const char *pattern = Prof_Symbol_Pattern();
    const char *p = field;
    // With the pattern ".%s", ".12.3..foo" is cut to ".foo", which must still match the pattern
    // below. A field that ends inside the prefix gives null.
    if (p[0] && p[0] == pattern[0] && isdigit(static_cast<unsigned char>(p[1]))) {
        // A numbered prefix: its character, digits, one character, digits, one character.
        p++;
        while (isdigit(static_cast<unsigned char>(*p))) p++;
        if (!*p++) return nullptr;
        while (isdigit(static_cast<unsigned char>(*p))) p++;
        if (!*p++) return nullptr;
        if (!*p) return nullptr;
    }
    const char *middle = Wildcard_Match(p, pattern);
    if (!middle) return nullptr;
    return save_str(Strip_SF_Prefix(middle));
}

// Adds a record only when create is exactly 1. Interpret_Profile_File adds to calls and time
// without setting them first, so it counts on perm_alloc returning zeroed memory.
PROF_REC *Prof_Lookup_Name(const char *name, int32_t create) {
    int32_t h = Prof_Hash(name);
    for (PROF_REC *r = Prof_Table[h]; r; r = r->next)
        if (strcmp(r->name, name) == 0) return r;
    if (create != 1) return nullptr;
    PROF_REC *r = static_cast<PROF_REC *>(perm_alloc(sizeof(PROF_REC)));
    r->name = save_str(name);
    r->next = Prof_Table[h];
    Prof_Table[h] = r;
    return r;
}

// On 0 the outputs are left untouched, so callers must test the result before reading them.
int32_t Prof_Get(const char *name, double *share, int32_t *calls) {
    PROF_REC *r = Prof_Lookup_Name(name, 0);
    if (!r) return 0;
    *share = r->share;
    *calls = r->calls;
    return 1;
}

void Interpret_Profile_File(const char *file) {
    FILE *f = fopen(file, "r");
    if (!f) {
        Cur_Line_Warning("Profile result file %s could not be opened", file);
        return;
    }
    std::string line;
    read_line(f, &line);  // the header
    double previous = 0.0;
    int32_t budget = 10, number = 1;
    while (read_line(f, &line)) {
        number++;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        PROF_LINE p{};
        if (!parse_line(line, &p)) {
            if (budget > 0) {
                Cur_Line_Warning("Profiling result file %s, line %1d, could not be interpreted", file, number);
                budget--;
            }
            continue;
        }
        PROF_REC *r = Prof_Lookup_Name(p.name, 1);
        // Added as unsigned, since signed overflow would be undefined when counts from many lines
        // pile up.
        r->calls = int32_t(uint32_t(r->calls) + uint32_t(p.calls));
        // The file gives running totals, so own time is the difference: 1.50 then 1.80 yields 1.50
        // and 0.30. The time of an unreadable line goes to the next readable one.
        r->time += p.cumulative - previous;
        previous = p.cumulative;
    }
    fclose(f);
    // Totals cover the records of every file read so far, so earlier shares are rescaled too:
    // times 3 and 1 give 0.75 and 0.25. A zero total leaves shares alone.
    double total = 0.0;
    for (PROF_REC *b : Prof_Table)
        for (PROF_REC *r = b; r; r = r->next) total += r->time;
    if (total > 0.0)
        for (PROF_REC *b : Prof_Table)
            for (PROF_REC *r = b; r; r = r->next) r->share = r->time / total;
}

void Read_Profile_Files() {
    for (const CTRL_VAL *v = Ctrl_List(CTRL_pstat); v; v = v->next)
        if (!is_bracket(v)) Interpret_Profile_File(v->text);
}

CTRL_VAL *Read_Profile_Results() {
    const CTRL_VAL *first = Ctrl_List(CTRL_inline);
    if (!first) return nullptr;
    // Skips the eight characters of "%profile"; Check_Profile_Control has checked that prefix
    // before calling.
    const char *digits = first->text + 8;
    if (!isdigit(static_cast<unsigned char>(*digits))) return nullptr;
    uint64_t n = 0;
    // Further digits are dropped once n reaches 2^40, which keeps the multiplication within 64
    // bits.
    for (; isdigit(static_cast<unsigned char>(*digits)); digits++) n = n < (1ull << 40) ? n * 10 + uint64_t(*digits - '0') : n;
    const char *file = first_pstat();
    if (!file) {
        Cur_Line_Warning("No value of CONTROL_PSTAT");
        return nullptr;
    }
    FILE *f = fopen(file, "r");
    if (!f) {
        Cur_Line_Warning("Profile result file %s could not be opened", file);
        return nullptr;
    }
    CTRL_VAL *result = nullptr;
    std::string line;
    if (read_line(f, &line)) {
        // n counts lines after the header, not names, so blank or unmatched lines make the result
        // shorter than n.
        for (uint64_t i = 0; i < n && read_line(f, &line); i++) {
            std::vector<std::string> fields = fields_of(line);
            if (line.size() > PROF_LINE_MAX || fields.empty()) continue;
            const char *name = Prof_Line_Name(fields[0].c_str());
            if (!name) continue;
            double share;
            int32_t calls;
            const char *qual = nullptr;
            // The qualifier is the call count summed over all files, at least 1; a name without a
            // record gets none.
            if (Prof_Get(name, &share, &calls)) qual = perm_sprintf("%1d", calls < 1 ? 1 : calls);
            result = New_Ctrl_Val(name, qual, result);
        }
    }
    fclose(f);
    return result;
}

void Check_Profile_Control() {
    CTRL_VAL *old = Ctrl_List(CTRL_inline);
    if (!old || strncmp(old->text, "%profile", 8) != 0) return;
    CTRL_VAL *result = Read_Profile_Results();
    // Starts behind the "%profile" entry, which is therefore dropped even when no names were
    // found; the other entries are kept.
    for (const CTRL_VAL *v = old->next; v; v = v->next) result = New_Ctrl_Val(v->text, v->qual, result);
    Set_Control_Value(CTRL_inline, reinterpret_cast<intptr_t>(result));
}

// Returns 0 for names that suggest error, exit or set-up code. The first piece in list order that
// occurs in the name decides, ignoring case.
int32_t Likely_Called(const char *name) {
    size_t len = strlen(name);
    if (len >= 200) return 1;
    std::string low(name);
    for (char &c : low) c = char(tolower(static_cast<unsigned char>(c)));
    static const char *const pieces[] = {"stop", "exit", "abort", "err", "fatal", "blow", "fail", "alloc", "init."};
    for (const char *piece : pieces) {
        size_t at = low.find(piece);
        if (at == std::string::npos) continue;
        if (strcmp(piece, "err") != 0) return 0;
        // "err" alone is too common: it counts at the start, as "Err", after an underscore or
        // before "or". So "my_err" gives 0 and "ferry" gives 1.
        if (at == 0 || strncmp(name + at, "Err", 3) == 0 || name[at - 1] == '_' ||
            low.compare(at + 3, 2, "or") == 0)
            return 0;
        return 1;
    }
    if (IR_Language != 1) return 1;
    // Language 1 only: "_d_wl" (five characters) and "_s_wsl" (six) give 0. The length is tested
    // before each later character is read.
    if (len < 4 || name[0] != '_' || name[2] != '_' || (name[3] != 'w' && name[3] != 'r')) return 1;
    auto lfnu = [](char c) { return c == 'l' || c == 'f' || c == 'n' || c == 'u'; };
    if (name[1] == 'd' && len == 5 && lfnu(name[4])) return 0;
    if ((name[1] == 's' || name[1] == 'e') && len == 6 && lfnu(name[5]) &&
        (name[4] == 'i' || name[4] == 's' || name[4] == 'd'))
        return 0;
    return 1;
}

void Attach_Profile_Data(int32_t global) {
    if (Ctrl_Int(CTRL_reg) == 0) return;
    bool profiled = first_pstat() != nullptr;
    // Global symbols have negative indexes and local ones positive; 0 belongs to neither range.
    int32_t first = global ? -N_Global_Syms : 1, last = global ? -1 : N_Local_Syms;
    for (int32_t i = first; i <= last; i++) {
        ST *s = ST_From_Index(i);
        if (!s || ST_Class(s) != CLASS_FUNC || !s->ST_name) continue;
        // Decided by whether pstat names a file, not by whether it could be read. With a profile,
        // a routine missing from it gets no estimate from the heuristic.
        if (!profiled) {
            if (!s->STF_prof_est)
                s->STF_prof_est = const_cast<PROF_EST *>(Likely_Called(s->ST_name) ? &Prof_Normal : &Prof_Unlikely);
            continue;
        }
        PROF_REC *r = Prof_Lookup_Name(s->ST_name, 0);
        if (!r) continue;
        // The shared estimates are never written; a symbol holding one gets its own.
        PROF_EST *e = static_cast<PROF_EST *>(s->STF_prof_est);
        if (!e || e == &Prof_Normal || e == &Prof_Unlikely) {
            e = static_cast<PROF_EST *>(perm_alloc(sizeof(PROF_EST)));
            s->STF_prof_est = e;
        }
        e->share = float(r->share);
        e->calls = r->calls;
        e->unused = 0;
    }
}

// Only empties the buckets; the records came from perm_alloc and are not freed here.
void Profile_Reset() {
    for (PROF_REC *&b : Prof_Table) b = nullptr;
}
