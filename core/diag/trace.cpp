// Developer switches of vxcgen. "-t" options are parsed here into TRACE_STATE, TM_TABLE and the
// "-tp" source-range list; Trace_On answers for the current unit and block. Every table index
// is range-checked: a bad kind, phase or switch number gives message 1022 or 1023 and changes
// nothing.
#include "core/diag/trace.h"

#include <cctype>
#include <cstring>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/ir/symtab.h"
#include "core/run/phase.h"

// Turns the text after "-t" into global tables and answers queries against them while units are
// compiled. Parse_Trace_Flag walks one argument letter by letter and hands its numbers to
// Set_Trace, Clear_Trace, parse_tm or parse_tp, which store into the globals below. Trace_On,
// Source_Point_Selected and Post_Phase_Dumps then only read those globals, so options have to be
// parsed before the stages that ask. Nothing here takes a lock around the shared state.
TRACE_STATE Trace_State;
TM_ENTRY TM_TABLE[TM_COUNT];
SRC_RANGE *Src_Ranges = nullptr;
int32_t Src_Range_Selected = 0;
FILE *Trace_File = stdout;
// While this is null the block filter has no effect, even when block numbers were stored.
int32_t (*Trace_BB_Number)(const BB *) = nullptr;

namespace {

// True when the unit filter lets the current unit through.
bool unit_admitted() {
    // With no current unit there is no name to compare, so the filter lets everything through.
    if (!Cur_PU_Name || Trace_State.unit_count == 0) return true;
    for (int32_t i = 0; i < Trace_State.unit_count; i++)
        if (strcmp(Trace_State.units[i], Cur_PU_Name) == 0) return true;
    return false;
}

// True when the block filter (empty: every block) lets the block through.
bool block_admitted(const BB *bb) {
    if (Trace_State.block_count == 0 || !Trace_BB_Number) return true;
    int32_t num = Trace_BB_Number(bb);
    for (int32_t i = 0; i < Trace_State.block_count; i++)
        if (Trace_State.blocks[i] == num) return true;
    return false;
}

// The result -1 marks a character that is no hex digit, which is what ends the loop in
// read_one_number.
int32_t hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One unsigned number: hexadecimal after 0x, octal after a leading 0, else decimal. Wraps on
// overflow rather than stepping into undefined arithmetic.
uint32_t read_one_number(const char **pos) {
    const char *p = *pos;
    uint32_t v = 0;
    // The prefix decides the base: "0x1F" gives 31, "010" gives 8 and "10" gives 10. An "0x"
    // without digits after it is consumed and gives 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (int32_t d; (d = hex_digit(*p)) >= 0; p++) v = v * 16 + uint32_t(d);
    } else if (p[0] == '0') {
        // A digit 8 or 9 ends the octal loop and stays unread, so "18" is one number but "08"
        // yields 0 and leaves "8" to the caller.
        for (; *p >= '0' && *p <= '7'; p++) v = v * 8 + uint32_t(*p - '0');
    } else {
        for (; isdigit(static_cast<unsigned char>(*p)); p++) v = v * 10 + uint32_t(*p - '0');
    }
    *pos = p;
    return v;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a list "n {, n}" to its end, calling apply for each number; stops before any other
// character.
template <typename F>
void read_list(const char **pos, F apply) {
    const char *p = *pos;
    while (*p) {
        // Commas are skipped wherever they stand, so empty items such as "1,,2" and a trailing
        // comma are accepted.
        if (*p == ',') {
            p++;
            continue;
        }
        // The check guarantees that Parse_Trace_Number consumes at least one digit, so the loop
        // advances and its missing-number message cannot come from here.
        if (!is_digit(*p)) break;
        apply(Parse_Trace_Number(&p));
    }
    *pos = p;
}

// "-tm" n op expression.
void parse_tm(const char *arg, const char **pos) {
    const char *p = *pos;
    if (!is_digit(*p)) {
        Parse_Trace_Number(&p);  // reports the missing number
        *pos = p;
        return;
    }
    int32_t n = Parse_Trace_Number(&p);
    // The index is checked before anything is parsed further. Moving to the end of the text makes
    // Parse_Trace_Flag stop instead of reading the rest as more options.
    if (n < 0 || n >= TM_COUNT) {
        Ctrl_Error("too large value of compiler parameter:%1d", int(n));
        *pos = p + strlen(p);
        return;
    }
    char op = '=';
    // "-tm5=3" and "-tm5,3" both assign, while "-tm5+=3" adds 3 to the stored value. In the last
    // form the number reader leaves the "+" alone because no digit follows it.
    if (*p == ',' || *p == '=') {
        p++;
    } else if (*p && strchr("+-|&~", *p) && p[1] == '=') {
        op = *p;
        p += 2;
    } else {
        Report_Msg(MSG_UNRECOGNIZED_FLAG, arg);
        *pos = p + strlen(p);
        return;
    }
    bool negate = false;
    if (*p == '-') {
        negate = true;
        p++;
    }
    // Arithmetic is done in uint32_t so that it wraps; signed overflow would be undefined. For
    // "=-1" the 1 becomes 0xFFFFFFFF, stored as -1.
    uint32_t v = uint32_t(Parse_Trace_Number(&p));
    if (negate) v = 0u - v;
    // Each operand is read by Parse_Trace_Number, which takes following + and - terms with it.
    // "1|1+1" is therefore 1|2 = 3, not (1|1)+1 = 2.
    while (*p && strchr("+-|&~", *p) && is_digit(p[1])) {
        char o = *p++;
        uint32_t w = uint32_t(Parse_Trace_Number(&p));
        switch (o) {
        case '+': v += w; break;
        case '-': v -= w; break;
        case '|': v |= w; break;
        case '&': v &= w; break;
        case '~': v &= ~w; break;
        }
    }
    uint32_t cur = uint32_t(TM_TABLE[n].value);
    switch (op) {
    case '=': cur = v; break;
    case '+': cur += v; break;
    case '-': cur -= v; break;
    case '|': cur |= v; break;
    case '&': cur &= v; break;
    case '~': cur &= ~v; break;
    }
    TM_TABLE[n].value = int32_t(cur);
    // The separate mark lets a parameter set to 0 be told from one never set, for which TM_Value
    // returns the caller's default.
    TM_TABLE[n].set = 1;
    *pos = p;
}

// Reads decimal digits into a line number, holding it within 0..32767.
int32_t read_line_number(const char **pos) {
    const char *p = *pos;
    int32_t v = 0;
    // 32768 is a sticky "too large" mark. Since v is at most 32767 when multiplied, the product
    // stays far below the int32_t limit however many digits follow.
    for (; is_digit(*p); p++) v = v > 32767 ? 32768 : v * 10 + (*p - '0');
    *pos = p;
    return v > 32767 ? 32767 : v;
}

// "-tp" [level] prefix [first [- last]]; the rest of the argument.
void parse_tp(const char *arg, const char *p) {
    int32_t level = 0;
    if (is_digit(*p)) level = read_line_number(&p);
    if (*p == '-') {
        Ctrl_Error("invalid -tp option: %s", arg);
        return;
    }
    if (*p == ',') p++;
    const char *start = p;
    while (*p && !is_digit(*p) && *p != '-') p++;
    size_t len = size_t(p - start);
    // Drops the comma that separates prefix and line, so "fold,10" and "fold10" select the same.
    if (len && start[len - 1] == ',') len--;
    // Without line numbers the range is -1..32767. "fold10" narrows both ends to 10, "fold10-20"
    // then moves the end, and "fold-20" keeps the open start.
    int32_t first = -1, last = 32767;
    if (is_digit(*p)) {
        first = last = read_line_number(&p);
    }
    if (*p == '-') {
        p++;
        if (!is_digit(*p)) {
            Ctrl_Error("invalid -tp option: %s", arg);
            return;
        }
        last = read_line_number(&p);
    }
    // The range is built only after the whole text has been accepted, so a malformed option leaves
    // the list as it was.
    if (*p) {
        Ctrl_Error("invalid -tp option: %s", arg);
        return;
    }
    SRC_RANGE *r = static_cast<SRC_RANGE *>(perm_alloc(sizeof(SRC_RANGE)));
    char *prefix = static_cast<char *>(perm_alloc(len + 1));
    memcpy(prefix, start, len);
    r->prefix = prefix;
    // The length and both line numbers are held to 32767 because the SRC_RANGE fields are int16_t.
    r->prefix_len = int16_t(len > 32767 ? 32767 : len);
    r->level = int16_t(level);
    r->first_line = int16_t(first);
    r->last_line = int16_t(last);
    r->next = Src_Ranges;
    Src_Ranges = r;
    Src_Range_Selected = 1;
}

}  // namespace

// Reads a number with any + and - terms after it, left to right: "0x10+2-1" gives 17. A sign is
// taken only when a digit follows, which leaves operators such as "+=" to parse_tm. On a missing
// number it reports, moves to the end of the text and returns 0.
int32_t Parse_Trace_Number(const char **pos) {
    const char *p = *pos;
    if (!is_digit(*p)) {
        Ctrl_Error("expected a number in -t* flag instead of '%s'", p);
        *pos = p + strlen(p);
        return 0;
    }
    uint32_t v = read_one_number(&p);
    while ((*p == '+' || *p == '-') && is_digit(p[1])) {
        char op = *p++;
        uint32_t w = read_one_number(&p);
        v = op == '+' ? v + w : v - w;
    }
    *pos = p;
    return int32_t(v);
}

// Expects arg to start with the two characters "-t". Options can be chained with a further "t":
// "-tr5ts6" marks phase 5 for -tr and phase 6 for -ts. Options ahead of an unrecognized one have
// already taken effect when the message comes.
void Parse_Trace_Flag(const char *arg) {
    const char *p = arg + 2;
    for (;;) {
        char letter = *p ? *p++ : 0;
        switch (letter) {
        case 't': {
            int32_t kind = Parse_Trace_Number(&p);
            if (*p != ',') {
                Report_Msg(MSG_UNRECOGNIZED_FLAG, arg);
                return;
            }
            // Values are ORed into the kind's bit set: "-tt4,0x40" sets the bit that
            // Init_Fold_Traces asks for with Trace_On(4, 0x40).
            read_list(&p, [&](int32_t v) { Set_Trace(kind, v); });
            break;
        }
        case 'r': read_list(&p, [](int32_t v) { Set_Trace(TK_DUMP_BBS, v); }); break;
        case 's': read_list(&p, [](int32_t v) { Set_Trace(TK_DUMP_SYMS, v); }); break;
        case 'd': read_list(&p, [](int32_t v) { Set_Trace(TK_WORD3, v); }); break;
        case 'i': read_list(&p, [](int32_t v) { Set_Trace(TK_WORD4, v); }); break;
        case 'b': read_list(&p, [](int32_t v) { Set_Trace(TK_BLOCKS, v); }); break;
        case 'c':
            read_list(&p, [](int32_t v) {
                // A list item cannot begin with "-", so a negative value comes from a subtraction:
                // "-tc0-5" yields -5 and clears switch 5. The unsigned negation is defined for
                // INT32_MIN too.
                if (v >= 0) Set_Trace(TK_SWITCH, v);
                else Clear_Trace(TK_SWITCH, int32_t(0u - uint32_t(v)));
            });
            break;
        case 'C': read_list(&p, [](int32_t v) { Clear_Trace(TK_SWITCH, v); }); break;
        case 'f':
            // The unit name takes the rest of the argument, commas and "t" included, so nothing
            // can be chained after it.
            if (*p) Set_Trace(TK_UNITS, p);
            return;
        case 'g': break;
        case 'l': Parse_Trace_Number(&p); break;
        case 'm': parse_tm(arg, &p); break;
        case 'p': parse_tp(arg, p); return;
        default: Report_Msg(MSG_UNRECOGNIZED_FLAG, arg); return;
        }
        if (!*p) return;
        if (*p != 't') {
            Report_Msg(MSG_UNRECOGNIZED_FLAG, arg);
            return;
        }
        p++;
    }
}

// The outer bounds are tested first, so that the branch for kind >= 0 can index kind[] directly.
// Bits and marks accumulate over repeated calls.
void Set_Trace(int32_t kind, int32_t value) {
    if (kind < TK_UNITS) {
        Report_Msg(MSG_ILLEGAL_TRACE_KIND, int(kind));
    } else if (kind >= TRACE_KIND_COUNT) {
        Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(kind));
    } else if (kind >= 0) {
        Trace_State.kind[kind] |= uint32_t(value);
    } else if (kind == TK_DUMP_BBS || kind == TK_DUMP_SYMS) {
        if (value < 0 || value >= TRACE_PHASE_COUNT) {
            Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(value));
            return;
        }
        (kind == TK_DUMP_BBS ? Trace_State.dump_bbs : Trace_State.dump_syms)[value] = 1;
    } else if (kind == TK_WORD3) {
        Trace_State.word3 |= uint32_t(value);
    } else if (kind == TK_WORD4) {
        Trace_State.word4 |= uint32_t(value);
    } else if (kind == TK_BLOCKS) {
        if (Trace_State.block_count >= TRACE_FILTER_MAX) {
            Report_Msg(MSG_TOO_MANY_BBS);
            return;
        }
        // Duplicates are stored again and each uses one of the TRACE_FILTER_MAX slots.
        Trace_State.blocks[Trace_State.block_count++] = value;
    } else if (kind == TK_SWITCH) {
        if (value < 0 || value >= TRACE_SWITCH_COUNT) {
            Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(value));
            return;
        }
        Trace_State.switches[value] = 1;
    } else {
        Report_Msg(MSG_ILLEGAL_TRACE_KIND, int(kind));  // the unit filter takes names
    }
}

void Set_Trace(int32_t kind, const char *unit_name) {
    if (kind != TK_UNITS) {
        Report_Msg(MSG_ILLEGAL_TRACE_KIND, int(kind));
        return;
    }
    if (Trace_State.unit_count >= TRACE_FILTER_MAX) {
        Report_Msg(MSG_TOO_MANY_BBS);
        return;
    }
    // The name is duplicated so that the filter does not depend on the lifetime of the argument
    // text.
    Trace_State.units[Trace_State.unit_count++] = perm_strdup(unit_name);
}

// Undoes Set_Trace for the bit sets and the numbered switches. The kinds from TK_BLOCKS to
// TK_DUMP_BBS are refused with a message.
void Clear_Trace(int32_t kind, int32_t value) {
    if (kind >= 0 && kind < TRACE_KIND_COUNT) {
        Trace_State.kind[kind] &= ~uint32_t(value);
    } else if (kind == TK_SWITCH) {
        if (value < 0 || value >= TRACE_SWITCH_COUNT) {
            Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(value));
            return;
        }
        Trace_State.switches[value] = 0;
    } else if (kind >= TK_BLOCKS && kind <= TK_DUMP_BBS) {
        Report_Msg(MSG_ILLEGAL_TRACE_KIND, int(kind));
    }
}

// Returns the matching bits, not just 1: with 0x41 stored, asking for 0x40 returns 0x40. The two
// extra words and the switches skip the unit filter, so they hold for every unit.
int32_t Trace_On(int32_t kind, int32_t value, const BB *bb) {
    if (kind != TK_WORD3 && kind != TK_WORD4 && kind != TK_SWITCH && !unit_admitted()) return 0;
    if (kind < TK_UNITS) {
        Report_Msg(MSG_ILLEGAL_TRACE_KIND, int(kind));
        return 0;
    }
    if (kind >= TRACE_KIND_COUNT) {
        Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(kind));
        return 0;
    }
    int32_t r = 0;
    switch (kind) {
    case TK_SWITCH:
        if (value < 0 || value >= TRACE_SWITCH_COUNT) {
            Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(value));
            return 0;
        }
        r = Trace_State.switches[value];
        break;
    case TK_WORD4: r = int32_t(Trace_State.word4 & uint32_t(value)); break;
    case TK_WORD3: r = int32_t(Trace_State.word3 & uint32_t(value)); break;
    case TK_DUMP_BBS:
    case TK_DUMP_SYMS:
        if (value < 0 || value >= TRACE_PHASE_COUNT) {
            Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(value));
            return 0;
        }
        r = (kind == TK_DUMP_BBS ? Trace_State.dump_bbs : Trace_State.dump_syms)[value];
        break;
    case TK_BLOCKS:
    case TK_UNITS: return 0;
    default: r = int32_t(Trace_State.kind[kind] & uint32_t(value)); break;
    }
    // The block filter can only turn a positive answer into 0, and applies only when the caller
    // passes a block.
    if (r && bb && Trace_BB_Number && Trace_State.block_count > 0) {
        int32_t num = Trace_BB_Number(bb);
        for (int32_t i = 0; i < Trace_State.block_count; i++)
            if (Trace_State.blocks[i] == num) return r;
        return 0;
    }
    return r;
}

int32_t Source_Point_Selected(const char *file, int32_t line, int32_t level) {
    // Only the last path component is compared, so a prefix containing a directory cannot match.
    if (const char *s = strrchr(file, '/')) file = s + 1;
    // An empty prefix has length 0 and matches every file. A selection of level 0 also answers
    // queries at higher levels, while one of level 2 stays silent for a query at level 1, such as
    // the one in Make_Folded_Node.
    for (const SRC_RANGE *r = Src_Ranges; r; r = r->next)
        if (r->level <= level && r->first_line <= line && line <= r->last_line &&
            strncmp(file, r->prefix, size_t(r->prefix_len)) == 0)
            return 1;
    return 0;
}

// The two dumps obey the unit filter, but the copy-size check at the end does not, and a mismatch
// there ends in VX_INTERNAL_ERROR.
void Post_Phase_Dumps(const char *phase_name, int32_t n) {
    if (unit_admitted()) {
        if (n < 0 || n >= TRACE_PHASE_COUNT) {
            Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(n));
        } else if (Trace_State.dump_syms[n]) {
            fprintf(Trace_File, "\n-ts%d dump, Stab & Types after %s\n", int(n), phase_name);
            Dump_Symtab(3);
            Dump_Types(3);
        }
    }
    if (unit_admitted()) {
        if (n < 0 || n >= TRACE_PHASE_COUNT) {
            Report_Msg(MSG_ILLEGAL_TRACE_PASS, int(n));
        } else if (Trace_State.dump_bbs[n]) {
            fprintf(Trace_File, "\n-tr%d dump, BB's after %s\n", int(n), phase_name);
            for (BB *bb = First_BB; bb; bb = bb->BB_next) {
                if (!block_admitted(bb)) continue;
                Print_BB(bb);
                Print_INSCH_List(bb->BB_firstINSCH);
                fputc('\n', Trace_File);
            }
            // Runs once per block dump, even when the block filter rejected every block.
            Dump_Symtab_Tail();
        }
    }
    // Copies must move values of one size: checked on request, and always once registers are
    // allocated, when a literal source may stand for a value of any size.
    if (Size_Check_Flag || n == 14)
        for (BB *bb = First_BB; bb; bb = bb->BB_next)
            if (!Check_Copy_Sizes(bb, 1, n == 14))
                VX_INTERNAL_ERROR("Inconsistent TN Sizes in instructions of BB:%d", int(bb->BB_id));
}

// Zeroing the counts is enough to empty both filters. Trace_BB_Number is left in place, and the
// values cached by Init_Fold_Traces stay as they are until it runs again.
void Trace_Reset() {
    Trace_State = TRACE_STATE{};
    for (TM_ENTRY &t : TM_TABLE) t = TM_ENTRY{};
    Src_Ranges = nullptr;
    Src_Range_Selected = 0;
    Trace_File = stdout;
}
