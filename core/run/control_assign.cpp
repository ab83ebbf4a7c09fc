// Control assignments: a small tokenizer whose text tokens depend on where the parser stands
// (a name, a value, a single-name value, the file name after "%file"), a six-state parser
// that stores each finished assignment, and store_ctrl with the groups O and F. Numbers are
// summed in 64 bits with saturation so that a huge value is refused, never wrapped.
#include "core/run/control_assign.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/support/memory.h"
#include "core/run/profile.h"

namespace {

// Optimisation levels of group O, as stored: names and values run together.
const char *const O_Levels[6] = {
    "alias0callmod0constp0copyp0fcm0flow0inllev0mopt0reg0sched0unroll0xopt0zone0",
    "alias1callmod1constp0copyp0fcm0flow0inllev0mopt1reg0sched0unroll0xopt0zone0",
    "alias3callmod1constp2copyp2fcm1flow1inllev0mopt3reg1sched2unroll1xopt2zone1",
    "alias3callmod1constp2copyp2fcm2flow1inllev0mopt4reg1sched2unroll1xopt2zone1",
    "alias4callmod2constp2copyp2fcm2flow1inllev1mopt4reg3sched2unroll1xopt3zone1",
    "alias4callmod2constp2copyp2fcm2flow1inllev3mopt4reg3sched2unroll1xopt5zone1",
};

struct SOURCE_FORM {
    const char *name;
    const char *text;
};

// Source forms of group F, index 0..10.
const SOURCE_FORM F_Forms[] = {
    {"classic", "fcols=72,ftab=0,fblank=1"},  {"svs72", "fcols=72,ftab=0,fblank=0"},
    {"svs120", "fcols=120,ftab=0,fblank=0"},  {"normal", "fcols=72,ftab=1,fblank=0"},
    {"vax72", "fcols=72,ftab=1,fblank=1"},    {"vax132", "fcols=132,ftab=1,fblank=1"},
    {"mips72", "fcols=72,ftab=2,fblank=0"},   {"unix72", "fcols=72,ftab=2,fblank=1"},
    {"unix", "fcols=0,ftab=2,fblank=1"},      {"sun72", "fcols=72,ftab=2,fblank=1"},
    {"sun132", "fcols=132,ftab=2,fblank=1"},
};
// The number serves twice: it is the form taken when F has no value (sun132), and the last index
// that store_group searches. A form added at the end is found only if this number is raised, which
// also makes that form the default.
constexpr int32_t F_Default = 10;

bool is_text(const CTRL_VAL *v, const char *t) { return v->text && strcmp(v->text, t) == 0; }
bool is_bracket(const CTRL_VAL *v) { return is_text(v, "(") || is_text(v, ")"); }
bool negated(const char *q) { return q && strcmp(q, "-") == 0; }
bool is_delim(char c) { return c == '+' || c == '-' || c == '=' || c == ':' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Each limit is tested by subtracting from it, because signed overflow in the addition itself is
// undefined. With a = INT64_MAX - 1 and b = 5, a exceeds INT64_MAX - 5, so the result is
// INT64_MAX.
int64_t sat_add(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

// Reads an optional sign and digits; false when the text is anything else.
bool integral_text(const char *t, int64_t *value) {
    bool neg = false;
    if (*t == '+' || *t == '-') neg = *t++ == '-';
    if (!is_digit(*t)) return false;
    int64_t v = 0;
    // The test keeps v * 10 + 9 within range, and once v is INT64_MAX it stays there however many
    // digits follow. The text "407" runs through 4, 40 and 407.
    for (; is_digit(*t); t++) v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (*t - '0');
    if (*t) return false;
    *value = neg ? -v : v;
    return true;
}

int32_t count_nodes(const CTRL_VAL *v) {
    int32_t n = 0;
    for (; v; v = v->next) n++;
    return n;
}

const char *node_text(std::string s) {
    // The shared pointer is returned for "%all" because store_list recognises it by address, not
    // by spelling. Other text is copied, as the string s is gone after the return.
    if (s == "%all") return Ctrl_All_Text;
    return perm_strdup(s.c_str());
}

bool same_qual(const char *a, const char *b) {
    if (!a || !b) return a == b;
    return strcmp(a, b) == 0;
}

bool holds_node(const CTRL_VAL *list, const CTRL_VAL *v, bool names_only) {
    for (; list; list = list->next)
        if (strcmp(list->text, v->text) == 0 && (names_only || same_qual(list->qual, v->qual))) return true;
    return false;
}

// Lists compared in any order: control c by names only, the others by names and qualifiers
// with equal lengths.
bool same_list(const CTRL_VAL *a, const CTRL_VAL *b, bool names_only) {
    if (!names_only && count_nodes(a) != count_nodes(b)) return false;
    for (const CTRL_VAL *v = a; v; v = v->next)
        if (!holds_node(b, v, names_only)) return false;
    // Both directions are needed: every name of "a+a" is in "a+b", and only this second pass finds
    // that b is absent from the first list.
    for (const CTRL_VAL *v = b; v; v = v->next)
        if (!holds_node(a, v, names_only)) return false;
    return true;
}

// Appends without walking the list: tail points at the link that takes the next node, which is
// first itself while the list is empty. A copied object's tail would still point into the
// original, so copying is deleted.
struct LIST_BUILDER {
    CTRL_VAL *first = nullptr;
    CTRL_VAL **tail = &first;
    CTRL_VAL *last = nullptr;
    LIST_BUILDER() = default;
    LIST_BUILDER(const LIST_BUILDER &) = delete;
    // Drops the nodes without freeing them, since the list just built may by now be a control's
    // current value.
    void clear() {
        first = last = nullptr;
        tail = &first;
    }
    void add(const char *text, const char *qual) {
        last = *tail = New_Ctrl_Val(text, qual);
        tail = &last->next;
    }
};

// Whole lines of a file, line ends removed; false when it cannot be opened.
bool read_name_file(const char *path, LIST_BUILDER *out) {
    FILE *f = fopen(path, "r");
    if (!f) return false;
    out->add("(", nullptr);
    std::string line;
    // The characters are read inside the body, so a last line without a line end is still added
    // before the EOF test stops the loop.
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = fgetc(f)) != EOF && c != '\n') line += char(c);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        out->add(node_text(line), nullptr);
    }
    fclose(f);
    out->add(")", nullptr);
    return true;
}

// Turns a group into a text and runs it through Parse_Control_Assignment, which calls store_ctrl
// for each part. The recursion ends there, because the texts of both tables name no single-capital
// group. The name must be one capital letter, as store_ctrl has checked.
int32_t store_group(const char *name, CTRL_VAL *values, int32_t mode) {
    int32_t count = count_nodes(values);
    if (name[0] == 'O') {
        // O alone means level 3, while given values are summed from 0, so "O=4-1" also gives 3.
        int64_t level = 3;
        if (count) {
            level = 0;
            for (const CTRL_VAL *v = values; v; v = v->next) {
                int64_t n;
                if (!integral_text(v->text, &n)) {
                    Ctrl_Error_Hook("Expecting integral values of group %s", name);
                    return 1;
                }
                level = sat_add(level, negated(v->qual) ? -n : n);
            }
        }
        if (level < 0 || level > 5) {
            Ctrl_Error_Hook("Out of range value (%" PRId64 ") of control-group %s. Must be in %1d .. %1d",
                            level, name, 0, 5);
            return 1;
        }
        return Parse_Control_Assignment(O_Levels[level], mode | CTRL_MODE_GROUP);
    }
    if (name[0] == 'F') {
        if (count > 1) {
            Ctrl_Error_Hook("Multiple values of group %s found", name);
            return 1;
        }
        int32_t form = F_Default;
        if (count) {
            // The value -1 marks no match, so an unknown name is refused instead of falling back
            // to the default form.
            form = -1;
            for (int32_t i = 0; i <= F_Default; i++)
                if (strcmp(F_Forms[i].name, values->text) == 0) form = i;
            if (form < 0) {
                Ctrl_Error_Hook("Illegal value for control-group %s: %s", name, values->text);
                return 1;
            }
        }
        return Parse_Control_Assignment(F_Forms[form].text, mode | CTRL_MODE_GROUP);
    }
    Ctrl_Error_Hook("Unrecognized control-group %s", name);
    return 1;
}

// Returns 0 when the value is stored or was already there, 1 after an error, and -1 when a fixed
// control ignored the change; store_ctrl treats the three differently. Without values the row's
// bare value is used, and it passes through the same range check.
int32_t store_number(CONTROL_ROW *r, CTRL_VAL *values, bool integral, int64_t sum) {
    int64_t v = r->bare;
    if (values) {
        if (!integral) {
            Ctrl_Error_Hook("Control %s takes numeric values", r->name);
            return 1;
        }
        v = sum;
    }
    if (v < int64_t(r->min) || v > int64_t(r->max)) {
        Ctrl_Error_Hook("Value (%" PRId64 ") of control %s out of range. Must be in %1d .. %1d", v,
                        r->name, int32_t(r->min), r->max);
        return 1;
    }
    // This test comes before the one for fixed controls, so repeating a fixed control's present
    // value gives no warning.
    if (v == int64_t(r->current)) return 0;
    if (r->flags & CF_FIXED) {
        Ctrl_Warning_Hook("Attempt to change %c%c value of %s. Ignored.", 'X', 'X', r->name);
        return -1;
    }
    r->current = intptr_t(v);
    return 0;
}

int32_t store_list(CONTROL_ROW *r, CTRL_VAL *values) {
    if ((r->flags & CF_SINGLE) && count_nodes(values) > 1) {
        Ctrl_Error_Hook("Control %s can only take single values", r->name);
        return 1;
    }
    if (!values) values = reinterpret_cast<CTRL_VAL *>(r->bare);
    const CTRL_VAL *allowed = reinterpret_cast<const CTRL_VAL *>(r->min);
    if (allowed && !(r->flags & CF_FREE)) {
        for (const CTRL_VAL *v = values; v; v = v->next) {
            if (v->text == Ctrl_All_Text || is_bracket(v)) continue;
            bool ok = false;
            for (const CTRL_VAL *a = allowed; a && !ok; a = a->next) ok = strcmp(a->text, v->text) == 0;
            if (!ok) {
                Ctrl_Error_Hook("Illegal value for control-variable %s: %s", r->name, v->text);
                return 1;
            }
        }
    }
    CTRL_VAL *old = reinterpret_cast<CTRL_VAL *>(r->current);
    if (same_list(values, old, r->index == CTRL_c)) return 0;
    if (r->flags & CF_FIXED) {
        Ctrl_Warning_Hook("Attempt to change %c%c value of %s. Ignored.", 'X', 'X', r->name);
        return -1;
    }
    // The list is kept by pointer, not copied, so its nodes must stay alive and unchanged after
    // the call.
    r->current = reinterpret_cast<intptr_t>(values);
    return 0;
}

// Tokens of an assignment text.
enum TOKEN_KIND { T_END, T_NUMBER, T_TEXT, T_PUNCT };
enum TEXT_CONTEXT { X_NAME, X_VALUE, X_SINGLE, X_FILE };

struct TOKEN {
    TOKEN_KIND kind;
    char punct;
    std::string text;
};

struct TOKENIZER {
    const char *p;
    TOKEN next(TEXT_CONTEXT ctx) {
        TOKEN t{T_END, 0, {}};
        if (!*p) return t;
        // This test comes before the delimiters because a file name takes the whole rest of the
        // text, commas and signs included; no further assignment can follow it.
        if (ctx == X_FILE) {
            t.kind = T_TEXT;
            t.text = p;
            p += strlen(p);
            return t;
        }
        if (is_delim(*p)) {
            t.kind = T_PUNCT;
            t.punct = *p++;
            return t;
        }
        // Digits form a token of their own, which is how "alias3callmod1" splits into alias, 3,
        // callmod and 1.
        if (is_digit(*p)) {
            t.kind = T_NUMBER;
            while (is_digit(*p)) t.text += *p++;
            return t;
        }
        t.kind = T_TEXT;
        if (ctx == X_NAME) {
            while (is_name_char(*p)) t.text += *p++;
            if (t.text.empty()) {  // no name can start here
                // The character must be consumed even though it starts no name; the parser answers
                // this token with a syntax error.
                t.kind = T_PUNCT;
                t.punct = *p++;
            }
        } else if (ctx == X_SINGLE) {
            while (*p && *p != ',' && *p != ':') t.text += *p++;
        } else {
            while (*p && !is_delim(*p)) {
                // A '%' before a delimiter makes the delimiter ordinary text, so "a%+b" is read as
                // a+b. In "%all" the next character is no delimiter, and the '%' stays.
                if (*p == '%' && p[1] && is_delim(p[1])) p++;
                t.text += *p++;
            }
        }
        return t;
    }
};

bool single_name_control(const std::string &name) {
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return false;
    int32_t row = Find_Control(name.c_str());
    return row && (Control_Table[row].flags & CF_SINGLE);
}

}  // namespace

int32_t Parse_Control_Assignment(const char *text, int32_t mode) {
    if (!*text) {
        Ctrl_Warning_Hook("Empty control-assignment");
        return 0;
    }
    enum { S_START, S_NAME, S_VALUE, S_AFTER_VALUE, S_QUAL, S_AFTER_QUAL } state = S_START;
    TOKENIZER tok{text};
    std::string name;
    LIST_BUILDER values;
    bool minus_next = false, minus_all = false, single = false;
    // The result of store_ctrl is not used, so an assignment that fails does not stop those after
    // it. Clearing the list and both minus flags keeps values and signs from leaking into the next
    // assignment.
    auto store = [&]() {
        store_ctrl(name.c_str(), values.first, mode);
        values.clear();
        minus_next = minus_all = false;
    };
    auto syntax_error = [&]() {
        Ctrl_Error_Hook("Syntax error in control control_assignment %s", text);
        return 1;
    };
    auto ends = [](const TOKEN &t) { return t.kind == T_END || (t.kind == T_PUNCT && t.punct == ','); };
    auto start_name = [&](const std::string &n) {
        name = n;
        single = single_name_control(name);
        state = S_NAME;
    };
    for (;;) {
        // The context must be settled before the token is read, since the same characters split
        // differently: "main=a-b" holds one value, as main takes a single name, but "c=ansi-knr"
        // holds two.
        TEXT_CONTEXT ctx = X_VALUE;
        if (state == S_START || state == S_AFTER_VALUE) ctx = X_NAME;
        else if (state == S_VALUE && single) ctx = X_SINGLE;
        else if (state == S_QUAL && values.last && is_text(values.last, "%file")) ctx = X_FILE;
        TOKEN t = tok.next(ctx);
        switch (state) {
        case S_START:
            if (t.kind != T_TEXT) return syntax_error();
            start_name(t.text);
            break;
        case S_NAME:
            if (ends(t)) {
                store();
                if (t.kind == T_END) return 0;
                state = S_START;
            } else if (t.kind == T_NUMBER) {
                values.add(node_text(t.text), nullptr);
                state = S_AFTER_VALUE;
            } else if (t.kind == T_PUNCT && t.punct == '=') {
                state = S_VALUE;
            } else if (t.kind == T_PUNCT && (t.punct == '+' || t.punct == '-') && *tok.p == '=') {
                // The '=' was only peeked at, so it is skipped here. "alias+=2" becomes the values
                // %alias and 2; Expand_Control_Values puts the present value in place of %alias,
                // so with alias at 1 the sum is 3.
                tok.p++;
                values.add(perm_strdup(("%" + name).c_str()), nullptr);
                // Unlike minus_next, this lasts until the assignment is stored, so "c-=ansi+knr"
                // marks both names with "-".
                minus_all = t.punct == '-';
                state = S_VALUE;
            } else {
                return syntax_error();
            }
            break;
        case S_VALUE:
            if (t.kind != T_NUMBER && t.kind != T_TEXT) return syntax_error();
            values.add(node_text(t.text), minus_next || minus_all ? "-" : nullptr);
            minus_next = false;
            state = S_AFTER_VALUE;
            break;
        case S_AFTER_VALUE:
        case S_AFTER_QUAL:
            if (ends(t)) {
                store();
                if (t.kind == T_END) return 0;
                state = S_START;
            } else if (t.kind == T_PUNCT && (t.punct == '+' || t.punct == '-')) {
                minus_next = t.punct == '-';
                state = S_VALUE;
            } else if (state == S_AFTER_VALUE && t.kind == T_PUNCT && t.punct == ':') {
                state = S_QUAL;
            } else if (state == S_AFTER_VALUE && t.kind == T_TEXT) {
                // A name straight after a value starts the next assignment without a comma. The
                // finished one is stored first, because start_name overwrites the name.
                store();
                start_name(t.text);
            } else {
                return syntax_error();
            }
            break;
        // values.last cannot be null here: this state is entered only from S_AFTER_VALUE, which
        // follows a values.add.
        case S_QUAL:
            if (t.kind != T_NUMBER && t.kind != T_TEXT) return syntax_error();
            if (!values.last->qual) values.last->qual = perm_strdup(t.text.c_str());
            state = S_AFTER_QUAL;
            break;
        }
    }
}

int32_t store_ctrl(const char *name, CTRL_VAL *values, int32_t mode) {
    values = Expand_Control_Values(values);
    bool integral = true;
    int64_t sum = 0;
    // For "unroll=4+2-1" the sum is 5. A value that is no number ends the loop with a partial sum,
    // which store_number does not use because integral is then false.
    for (const CTRL_VAL *v = values; v; v = v->next) {
        int64_t n;
        if (!integral_text(v->text, &n)) {
            integral = false;
            break;
        }
        sum = sat_add(sum, negated(v->qual) ? -n : n);
    }
    // Only a lone capital is a group; a name such as KF goes on to Find_Control.
    if (name[0] >= 'A' && name[0] <= 'Z' && !name[1]) return store_group(name, values, mode);
    int32_t row = Find_Control(name);
    if (!row) {
        Ctrl_Error_Hook("Unrecognized or unimplemented -%c control or group name: %s", 'X', name);
        return 1;
    }
    CONTROL_ROW *r = &Control_Table[row];
    int32_t result = (r->flags & CF_LIST) ? store_list(r, values) : store_number(r, values, integral, sum);
    if (result > 0) return 1;
    // The place of this line matters: a refused value does not fix the control, while a value that
    // was already set does.
    if (mode & CTRL_MODE_FIXED) r->flags |= CF_FIXED;
    if (result < 0) return 0;
    // The hook also runs when the given value equals the present one, since both cases return 0.
    if (r->flags & CF_HOOK) return Control_Value_Changed(row);
    return 0;
}

// Makes new nodes and leaves the input list as it was, though texts may be shared. An item that
// cannot be expanded is reported and then reaches the final add, so it stays in the list as
// written.
CTRL_VAL *Expand_Control_Values(CTRL_VAL *values) {
    LIST_BUILDER out;
    for (const CTRL_VAL *v = values; v; v = v->next) {
        const char *t = v->text;
        if (strcmp(t, "%file") == 0 && v->qual) {
            if (read_name_file(v->qual, &out)) continue;
            Ctrl_Error_Hook("Could not open file '%s'", v->qual);
        } else if (t[0] == '%' && t != Ctrl_All_Text && strcmp(t, "%all") != 0 &&
                   strcmp(t, "%none") != 0 && strncmp(t, "%profile", 8) != 0 &&
                   strcmp(t, "%file") != 0) {
            int32_t row = Find_Control(t + 1);
            if (!row) {
                Ctrl_Error_Hook("Unrecognized control name %s", t + 1);
            } else if (!Ctrl_Is_List(row)) {
                char buf[16];
                // Sign, ten digits and terminator take at most 12 bytes. The item's qualifier is
                // kept below, so a "-" before a reference subtracts the control's value.
                snprintf(buf, sizeof buf, "%1d", Ctrl_Int(row));
                out.add(perm_strdup(buf), v->qual);
                continue;
            } else {
                out.add("(", v->qual);
                // New nodes are made for the control's items, because linking in its own nodes
                // would alter its current list.
                for (const CTRL_VAL *c = Ctrl_List(row); c; c = c->next) out.add(c->text, c->qual);
                out.add(")", nullptr);
                continue;
            }
        }
        out.add(t, v->qual);
    }
    return out.first;
}

void Settle_Controls() {
    if (Ctrl_List(CTRL_pstat)) Read_Profile_Files();
    Check_Profile_Control();
    bool kap = Kap_Z_Flag ? Control_Has_Value("kapc", CTRL_kap) || Control_Has_Value("mpkapc", CTRL_kap)
                          : Control_Has_Value("sp", CTRL_kap) || Control_Has_Value("mp", CTRL_kap);
    if (kap) Set_Control_Value(CTRL_unroll, 0);
    // The hooks are switched last, so a message raised during the steps above still goes to the
    // earlier hooks.
    Ctrl_Error_Hook = Opt_Cur_Line_Error;
    Ctrl_Warning_Hook = Opt_Cur_Line_Warning;
}
