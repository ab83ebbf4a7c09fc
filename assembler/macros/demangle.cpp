// Decoder for the encoded C++ names the front end writes into assembler symbols. Any mismatch
// abandons the attempt and the caller shows the name as written, so plain symbols pass through.
#include "assembler/macros/demangle.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Carries no data: dm_decode catches it and discards the whole Dm, so a parser that gives up at
// any depth need not put pos, end or ts back first.
struct DmFail {};

// Operator codes, tested in this order.
const char *const kOps[][2] = {
        {"apl", "+="}, {"ami", "-="}, {"amu", "*="}, {"adv", "/="}, {"amd", "%="},
        {"aer", "^="}, {"aad", "&="}, {"aor", "|="}, {"ars", ">>="}, {"als", "<<="},
        {"nwa", "new[]"}, {"dla", "delete[]"}, {"nw", "new"}, {"dl", "delete"}, {"pl", "+"},
        {"mi", "-"}, {"ml", "*"}, {"dv", "/"}, {"md", "%"}, {"er", "^"}, {"ad", "&"},
        {"or", "|"}, {"co", "~"}, {"nt", "!"}, {"as", "="}, {"lt", "<"}, {"gt", ">"},
        {"ls", "<<"}, {"rs", ">>"}, {"eq", "=="}, {"ne", "!="}, {"le", "<="}, {"ge", ">="},
        {"aa", "&&"}, {"oo", "||"}, {"pp", "++"}, {"mm", "--"}, {"cm", ","}, {"rm", "->*"},
        {"rf", "->"}, {"cl", "()"}, {"vc", "[]"}, {"qs", "?"}, {"cs", "cast"},
        {"sz", "sizeof("}, {"af", "__alignof__("}, {"uu", "__uuidof("}};


// Being noreturn lets parsers that return a value, such as basic_type and constant, end in this
// call without a dummy return.
[[noreturn]] void dm_fail() { throw DmFail{}; }

// Needed because type leaves a blank after a qualified pointer with nothing inside it: "CPc"
// builds "char *const " and the callers want it without the tail.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A declarator built inside out; ptr says it begins with a pointer operator, so an array or
// function around it needs parentheses.
struct Decl {
    std::string text;
    bool ptr = false;
};

// For Ctor and Dtor the text stays empty, since the shown name is the class's own; shown_name
// fills it in once the class has been decoded.
struct NameInfo {
    enum Kind { Plain, Ctor, Dtor } kind = Plain;
    std::string text;
};

// Template state of the entity being decoded: which argument lists show their arguments and
// which show parameter names, with the bindings for a " [with ...]" clause.
struct TState {
    bool on = false;         // lists of the entity's name or class are being decoded
    bool recording = false;  // scanning for the marker only
    // Position in s just after the last "__ps__" list or "__S" seen while recording; npos means
    // there was none. It is an absolute index, so the second parse of the same text can compare
    // against it.
    std::size_t marker = std::string::npos;
    bool before = false;     // in the class name, before the marker
    // Set on meeting "__pt__" outside recording; from then on the entity's lists show their
    // arguments. pt_met is set with it and suppresses the " [with ...]" clause.
    bool primary = false;
    bool pt_met = false;
    // Number of lists shown with parameter names so far; it selects the letter, so the first such
    // list gives T1 and the second U1.
    unsigned level = 0;
    std::vector<std::string> bindings;
};

// Recursive-descent parser over s between pos and end. Each parser starts at pos and leaves it
// after what it consumed, or throws. Counted pieces narrow end for a while, so whoever narrows it
// must check that the piece was used up and then put end back.
struct Dm {
    std::string s;
    std::size_t pos = 0;
    std::size_t end = 0;
    int depth = 0;
    TState *ts = nullptr;

    explicit Dm(std::string in) : s(std::move(in)), end(s.size()) {}

    // Guards the recursion: each recursive parser holds one for its scope. If the limit is hit the
    // constructor throws and the destructor does not run, leaving depth one too high, which has no
    // effect because the decode is over.
    struct Depth {
        Dm &d;
        explicit Depth(Dm &dm) : d(dm) {
            if (++d.depth > kDmMaxDepth) dm_fail();
        }
        ~Depth() { --d.depth; }
    };

    // Reading at or beyond the current end yields a zero character.
    char peek(std::size_t k = 0) const { return pos + k < end ? s[pos + k] : '\0'; }
    bool at_end() const { return pos >= end; }

    // Compares without moving pos. The literal must lie wholly before end, so a match cannot run
    // out of a counted name into the text behind it.
    bool dm_match(const char *lit) const {
        std::size_t n = std::strlen(lit);
        return pos + n <= end && s.compare(pos, n, lit) == 0;
    }
    // On a mismatch pos is untouched, which lets callers try one prefix after another.
    bool take(const char *lit) {
        if (!dm_match(lit)) return false;
        pos += std::strlen(lit);
        return true;
    }
    void expect(const char *lit) {
        if (!take(lit)) dm_fail();
    }
    void dm_skip_underscore() { expect("_"); }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Needs at least one digit and reads as many as follow. The limit of 4294967295 is checked
    // after every digit, so the 64-bit accumulator cannot overflow however long the run is.
    std::uint32_t dm_number() {
        if (!is_digit(peek())) dm_fail();
        std::uint64_t v = 0;
        while (is_digit(peek())) {
            v = v * 10 + static_cast<unsigned>(peek() - '0');
            if (v > 0xFFFFFFFFull) dm_fail();
            ++pos;
        }
        return static_cast<std::uint32_t>(v);
    }

    // Reads exactly one digit, unlike dm_number: in "T12" the reference is 1 and the 2 starts the
    // next parameter.
    unsigned dm_digit() {
        if (!is_digit(peek())) dm_fail();
        return static_cast<unsigned>(s[pos++] - '0');
    }

    // A count n, then the next n characters; returns the old end for the caller to restore.
    std::size_t dm_counted_name() {
        std::uint32_t n = dm_number();
        // Compared as a subtraction so that a huge n cannot wrap pos + n; it relies on pos not
        // being past end.
        if (n > end - pos) dm_fail();
        std::size_t old = end;
        end = pos + n;
        return old;
    }

    // Levels 1 to 3 get a letter, so level 2, position 1 is "U1" for a type and "O1" for a
    // constant. Other levels are spelled out: level 4, position 1 is "T_4_1".
    static std::string param_name(bool nontype, std::uint64_t level, std::uint64_t p) {
        if (level >= 1 && level <= 3) {
            const char *letters = nontype ? "NOP" : "TUV";
            return std::string(1, letters[level - 1]) + std::to_string(p);
        }
        return std::string(nontype ? "N_" : "T_") + std::to_string(level) + "_" + std::to_string(p);
    }

    // "Z" p ["_" level] ["__tm__" args] "Z"
    std::string template_param(bool nontype) {
        // The level defaults to 1: "Z1Z" gives "T1" and "Z2_2Z" gives "U2".
        Depth g(*this);
        expect("Z");
        std::uint32_t p = dm_number();
        std::uint32_t level = 1;
        // Both a level and an argument list begin with an underscore, so "__tm__" has to be ruled
        // out before the underscore is read as a level.
        if (!dm_match("__tm__") && peek() == '_') {
            ++pos;
            level = dm_number();
        }
        std::string out = param_name(nontype, level, p);
        if (take("__tm__")) out += args(true);
        expect("Z");
        return out;
    }

    // The name's identifier; in a function's name any inner "__" ends it, elsewhere only the
    // template markers do.
    std::string identifier(bool in_function) {
        std::size_t start = pos, i = pos;
        while (i < end) {
            // A leading "__" belongs to the name because i must be past start. In a run of three
            // or more underscores only the last two separate, so "a___b" splits into "a_" and "b".
            if (i > start && s[i] == '_' && i + 1 < end && s[i + 1] == '_' &&
                !(i + 2 < end && s[i + 2] == '_')) {
                if (in_function) break;
                // dm_match looks only at pos, so pos is moved to the candidate for the test and
                // put back.
                std::size_t save = pos;
                pos = i;
                bool marker = dm_match("__tm") || dm_match("__ps") || dm_match("__pt") || dm_match("__S");
                pos = save;
                if (marker) break;
            }
            ++i;
        }
        if (i == start) dm_fail();
        pos = i;
        return s.substr(start, i - start);
    }

    // The place right after a "__ps__" list or "__S": recorded while scanning, and the end of
    // the part of the class name whose lists show their arguments.
    void passed_marker() {
        // args switches on off while it reads its arguments, so markers nested inside an argument
        // list do not count for the entity.
        if (!ts || !ts->on) return;
        // Each later marker overwrites the earlier one, so the last one stands when the scan ends.
        if (ts->recording) ts->marker = pos;
        else if (ts->before && pos == ts->marker) ts->before = false;
    }

    std::string template_parts() {
        std::string out;
        bool partial = false;
        if (take("__ps__")) {
            out += args(true);
            partial = true;
            passed_marker();
        }
        if (take("__S")) passed_marker();
        bool pt = take("__pt__");
        if (pt || take("__tm__")) {
            // Done before the list is read, so that this very list already shows arguments rather
            // than parameter names.
            if (pt && ts && ts->on && !ts->recording) {
                ts->primary = true;
                ts->pt_met = true;
            }
            // Read even when its text is dropped: pos must move past the list, and its bindings
            // may still be wanted for the " [with ...]" clause.
            std::string a = args(false);
            // A partial specialisation's own list already shows the arguments.
            if (!partial) out += a;
        }
        if (take("__S")) passed_marker();
        return out;
    }

    NameInfo name(bool in_function, bool in_counted) {
        Depth g(*this);
        NameInfo nm;
        if (dm_match("__")) {
            std::size_t save = pos;
            pos += 2;
            // A special code counts only if the name stops right after it, at end or at "__";
            // otherwise an ordinary name such as "__address" would be read as operator &.
            auto ends_here = [&](std::size_t len) {
                std::size_t q = pos + len;
                return q == end || (q + 2 <= end && s[q] == '_' && s[q + 1] == '_');
            };
            if (dm_match("ct") && ends_here(2)) {
                pos += 2;
                nm.kind = NameInfo::Ctor;
                return nm;
            }
            if (dm_match("dt") && ends_here(2)) {
                pos += 2;
                nm.kind = NameInfo::Dtor;
                return nm;
            }
            // A conversion operator has its target type directly after the code, so there is no
            // ends_here test: "__opi" gives "operator int".
            if (take("op")) {
                nm.text = "operator " + rtrim(type(Decl{}));
                return nm;
            }

            for (const auto &op : kOps) {
                std::size_t len = std::strlen(op[0]);
                if (dm_match(op[0]) && ends_here(len)) {
                    pos += len;
                    nm.text = std::string("operator ") + op[1];
                    return nm;
                }
            }
            // Only a counted name has a known extent, which is what allows the rest of an unnamed
            // entity's text to be skipped.
            if (in_counted && peek() == 'N') {
                pos = end;
                nm.text = "<unnamed>";
                return nm;
            }
            // No code matched, so the two underscores are given back and become the start of a
            // plain identifier.
            pos = save;
        }
        nm.text = identifier(in_function);
        nm.text += template_parts();
        return nm;
    }

    // last is the class's final component as set by class_name, which is why the class must be
    // decoded before a constructor or destructor name can be shown.
    static std::string shown_name(const NameInfo &nm, const std::string &last) {
        if (nm.kind == NameInfo::Ctor) return last;
        if (nm.kind == NameInfo::Dtor) return "~" + last;
        return nm.text;
    }

    // Q form, counted (possibly local) or template parameter; *last gets the last component.
    std::string class_name(std::string *last) {
        Depth g(*this);
        // Each component overwrites *last, leaving the innermost: "Q2_1A1B" gives "A::B" with last
        // "B".
        if (take("Q")) {
            std::uint32_t n = dm_number();
            dm_skip_underscore();
            if (n == 0) dm_fail();
            std::string out;
            for (std::uint32_t k = 0; k < n; ++k) {
                if (k) out += "::";
                out += class_name(last);
            }
            return out;
        }
        if (peek() == 'Z') {
            std::string t = template_param(false);
            if (last) *last = t;
            return t;
        }
        std::size_t old = dm_counted_name();
        std::size_t n = end - pos;
        // The shortest local form, such as "x__L0__f", has 8 characters. The search starts one
        // past pos so that the local name is not empty; it may hit text beyond end, which the next
        // condition rejects.
        std::size_t local = n >= 8 ? s.find("__L", pos + 1) : std::string::npos;
        std::string out;
        if (local != std::string::npos && local + 3 <= end) {
            std::size_t body_end = end;
            // The local name is parsed with end moved to the "__L", then end is widened again for
            // the enclosing function. The name comes first in the code but is printed last:
            // "10Foo__L2__f" gives "f[block 2]::Foo".
            end = local;
            NameInfo nm = name(false, true);
            if (!at_end()) dm_fail();
            end = body_end;
            pos = local + 3;
            std::uint32_t d = dm_number();
            expect("__");
            std::string f = function();
            out = f + (d ? "[block " + std::to_string(d) + "]" : "") + "::" + nm.text;
            if (last) *last = nm.text;
        } else {
            NameInfo nm = name(false, true);
            out = nm.text;
            if (last) {
                // The argument list is cut off because a constructor repeats only the bare name:
                // "Vec<T1>" leaves "Vec".
                std::size_t lt = out.find('<');
                *last = lt == std::string::npos ? out : out.substr(0, lt);
            }
        }
        // Leftover characters mean the count and the content disagree, so the attempt is dropped
        // rather than shown in part.
        if (!at_end()) dm_fail();
        end = old;
        return out;
    }

    // An optional sign letter, then one type letter: "Uc" gives "unsigned char". Reaching the end
    // or an unknown letter fails, which also guarantees that a loop over types makes progress.
    std::string basic_type() {
        std::string sign;
        if (take("S")) sign = "signed ";
        else if (take("U")) sign = "unsigned ";
        char c = peek();
        if (c == '\0') dm_fail();
        ++pos;
        switch (c) {
        case 'v': return sign + "void";
        case 'c': return sign + "char";
        case 'w': return sign + "wchar_t";
        case 'b': return sign + "bool";
        case 's': return sign + "short";
        case 'i': return sign + "int";
        case 'l': return sign + "long";
        case 'L': return sign + "long long";
        case 'f': return sign + "float";
        case 'd': return sign + "double";
        case 'r': return sign + "long double";
        case 'm': {
            char w = peek();
            ++pos;
            if (w == '1') return sign + "__int8";
            if (w == '2') return sign + "__int16";
            if (w == '4') return sign + "__int32";
            if (w == '8') return sign + "__int64";
            dm_fail();
        }
        default: dm_fail();
        }
    }

    // Suffixes bind tighter than a pointer operator, so a pointer needs parentheses before one is
    // added: "PA3_i" becomes "*", then "(*)[3]", then "int (*)[3]". An empty declarator gets none.
    static std::string wrap(const Decl &inner) {
        if (inner.text.empty()) return "";
        return inner.ptr ? "(" + rtrim(inner.text) + ")" : inner.text;
    }

    // A type printed in declarator order around the declarator built so far.
    std::string type(Decl inner) {
        // Outer operators are read first but lie nearest the name, so each step wraps the text
        // built so far and recurses; the base type comes last and is put in front.
        Depth g(*this);
        bool c = false, v = false;
        while (peek() == 'C' || peek() == 'V') {
            if (peek() == 'C') c = true;
            else v = true;
            ++pos;
        }
        // Qualifiers apply to whatever follows them: "CPc" is "char *const" while "PCc" is "const
        // char *".
        std::string q = std::string(c ? "const " : "") + (v ? "volatile " : "");
        char ch = peek();
        if (ch == 'P' || ch == 'R') {
            ++pos;
            return type(Decl{std::string(1, ch == 'P' ? '*' : '&') + q + inner.text, true});
        }
        // The class comes before the member's type: "M1Ai" gives "int A::*".
        if (ch == 'M') {
            ++pos;
            std::string cls = class_name(nullptr);
            return type(Decl{cls + "::*" + q + inner.text, true});
        }
        // Qualifiers read before "F" belong to the function and go behind its parameters. "K" is
        // accepted but not shown. The return type after "_" is optional; without it the declarator
        // alone is returned.
        if (ch == 'F') {
            ++pos;
            take("K");
            std::string suffix = params();
            if (c) suffix += " const";
            if (v) suffix += " volatile";
            Decl d{wrap(inner) + suffix, false};
            if (take("_")) return type(d);
            return d.text;
        }
        // "A_" introduces a bound written as a constant expression, otherwise a number follows;
        // zero prints as an empty bound, so "A0_i" gives "int[]".
        if (ch == 'A') {
            ++pos;
            std::string bound;
            if (peek() == '_') {
                ++pos;
                bound = constant();
                dm_skip_underscore();
            } else {
                std::uint32_t d = dm_number();
                dm_skip_underscore();
                if (d) bound = std::to_string(d);
            }
            return type(Decl{wrap(inner) + "[" + bound + "]", false});
        }
        std::string base;
        if (is_digit(ch) || ch == 'Q' || ch == 'Z') base = class_name(nullptr);
        else base = basic_type();
        std::string spec = q + base;
        // Array bounds follow the base name directly; pointers and parameter lists get a blank.
        if (inner.text.empty()) return spec;
        return inner.text[0] == '[' ? spec + inner.text : spec + " " + inner.text;
    }

    // "(" parameters ")"; T and N repeat remembered ones.
    std::string params() {
        Depth g(*this);
        // An underscore starts the return type and "e" the ellipsis; neither is consumed here, so
        // the caller can test for what comes next.
        auto list_end = [&] { return at_end() || peek() == '_' || peek() == 'F' || peek() == 'e'; };
        std::vector<std::string> out;
        std::vector<std::string> remembered;  // empty: a repeat, which cannot be referred to
        // A lone "v" is an empty list. If more follows, pos goes back and the "v" is read as an
        // ordinary type.
        if (peek() == 'v') {
            std::size_t save = pos;
            ++pos;
            if (list_end() && peek() != 'e') return "()";
            pos = save;
        }
        while (!list_end()) {
            // References count positions from 1, repeats included: "iPcT2" gives "(int, char *,
            // char *)". The empty entry pushed for the repeat keeps later positions right.
            if (take("T")) {
                unsigned d = dm_digit();
                if (d == 0 || d > remembered.size() || remembered[d - 1].empty()) dm_fail();
                out.push_back(remembered[d - 1]);
                remembered.push_back("");
            } else if (take("N")) {
                unsigned count = dm_digit();
                unsigned d = dm_digit();
                if (d == 0 || d > remembered.size() || remembered[d - 1].empty()) dm_fail();
                for (unsigned k = 0; k < count; ++k) {
                    out.push_back(remembered[d - 1]);
                    remembered.push_back("");
                }
            } else {
                std::string t = rtrim(type(Decl{}));
                out.push_back(t);
                remembered.push_back(t);
            }
        }
        bool ellipsis = take("e");
        std::string r = "(";
        for (std::size_t k = 0; k < out.size(); ++k) r += (k ? ", " : "") + out[k];
        if (ellipsis) r += out.empty() ? "..." : ", ...";
        return r + ")";
    }

    // Template arguments: a count covering "_" and the arguments.
    std::string args(bool partial) {
        Depth g(*this);
        std::size_t old = dm_counted_name();
        dm_skip_underscore();
        // Parameter names appear only in lists of the entity itself, on the real parse, past any
        // specialisation marker and with no "__pt__" met. Elsewhere, as when ts is null, the
        // arguments are printed.
        bool names = ts && ts->on && !ts->recording && !partial && !ts->before && !ts->primary;
        unsigned level = 0;
        // Taken before the arguments are parsed, so the number follows the order in which the
        // lists open.
        if (names) level = ++ts->level;
        bool was_on = ts ? ts->on : false;
        if (ts) ts->on = false;  // lists inside the arguments show their arguments
        std::string r = "<";
        std::vector<std::string> bindings;
        unsigned position = 0;
        while (!at_end()) {
            if (position) r += ", ";
            ++position;
            // "X" marks a constant argument, which also picks the N, O, P letters; the position
            // runs through types and constants alike, giving for example "<T1, N2>".
            bool constant_arg = take("X");
            std::string value = constant_arg ? constant() : rtrim(type(Decl{}));
            if (names) {
                std::string pname = param_name(constant_arg, level, position);
                r += pname;
                bindings.push_back(pname + "=" + value);
            } else {
                r += value;
            }
        }
        if (ts) {
            // on is restored only now that all arguments are read; the bindings are added in list
            // order, so the clause names the class's parameters before the member's.
            ts->on = was_on;
            for (auto &b : bindings) ts->bindings.push_back(b);
        }
        end = old;
        return r + ">";
    }

    // A literal's length: one digit, two digits and "_", or "_" n "_".
    std::uint32_t literal_length() {
        if (take("_")) {
            std::uint32_t n = dm_number();
            dm_skip_underscore();
            return n;
        }
        unsigned a = dm_digit();
        // Two digits are a length only when "_" follows: "12_" is 12, whereas in "15" the length
        // is 1 and the 5 is the literal itself.
        if (is_digit(peek()) && peek(1) == '_') {
            unsigned b = dm_digit();
            dm_skip_underscore();
            return a * 10 + b;
        }
        return a;
    }

    // The first character selects the form: "Z" a parameter, a digit a function's address, "O" an
    // expression, "CM" a pointer to member, other "C" a typed literal.
    std::string constant() {
        Depth g(*this);
        char ch = peek();
        if (ch == 'Z') return template_param(true);
        if (is_digit(ch)) {
            std::size_t old = dm_counted_name();
            std::string f = function();
            if (!at_end()) dm_fail();
            end = old;
            return "&" + f;
        }
        if (ch == 'O') return expression();
        // Has to come before the plain "C" case, which would otherwise take the "M" as the start
        // of the literal's type.
        if (ch == 'C' && peek(1) == 'M') {
            pos += 2;
            std::string cls = class_name(nullptr);
            std::string t = rtrim(type(Decl{}));
            expect("LM");
            // The number must be present but does not appear in the result.
            dm_number();
            expect("_L");
            std::uint32_t len = literal_length();
            if (len > end - pos) dm_fail();
            std::string chars = s.substr(pos, len);
            pos += len;
            // "0" is a null member pointer, a leading "n" introduces a member's name, and anything
            // else is shown as a virtual function number.
            if (chars == "0") return "(" + t + ")0";
            if (!chars.empty() && chars[0] == 'n') return "&" + cls + "::" + chars.substr(1);
            return "&" + cls + "::virtual-function-" + chars;
        }
        if (ch == 'C') {
            ++pos;
            std::size_t tstart = pos;
            std::string t = rtrim(type(Decl{}));
            // Decided from the encoded text, where a plain bool is the single letter "b"; such a
            // literal prints as true if it has any character other than 0.
            bool is_bool = pos - tstart == 1 && s[tstart] == 'b';
            expect("L");
            std::uint32_t len = literal_length();
            if (len > end - pos) dm_fail();
            std::string chars = s.substr(pos, len);
            pos += len;
            if (is_bool) return chars.find_first_not_of('0') != std::string::npos ? "true" : "false";
            std::string out = "(" + t + ")";
            // Letters stand for characters a symbol cannot hold: "CiL2n5" gives "(int)-5".
            for (char c : chars) out += c == 'n' ? '-' : c == 'p' ? '+' : c == 'd' ? '.' : c;
            return out;
        }
        dm_fail();
    }

    // "O" code k operands "O": an expression in a template argument or array bound.
    std::string expression() {
        Depth g(*this);
        expect("O");
        const char *const *op = nullptr;
        // A code is accepted only with its operand count behind it, which separates "nw" from
        // "nwa". As an example, "Opl2Z1ZCiL11O" gives "(N1+(int)1)".
        for (const auto &row : kOps) {
            std::size_t len = std::strlen(row[0]);
            if (dm_match(row[0]) && is_digit(peek(len))) {
                op = row;
                pos += len;
                break;
            }
        }
        if (!op) dm_fail();
        unsigned k = dm_digit();
        std::string code = op[0], text = op[1], out;
        // The table text of these three already ends in "(", so only the closing parenthesis is
        // added. The operand is a type, or "e" for an expression that is not spelled out.
        if (code == "sz" || code == "af" || code == "uu") {
            out = text + (take("e") ? std::string("expr") : rtrim(type(Decl{}))) + ")";
        } else if (code == "cs") {
            std::string t = rtrim(type(Decl{}));
            out = "((" + t + ")" + constant() + ")";
        } else {
            std::vector<std::string> operands;
            // The operands are read before k is checked against the printable forms; zero or more
            // than three fails.
            for (unsigned n = 0; n < k; ++n) operands.push_back(constant());
            if (k == 1) out = "(" + text + operands[0] + ")";
            else if (k == 2 && code == "vc") out = "(" + operands[0] + "[" + operands[1] + "])";
            else if (k == 2) out = "(" + operands[0] + text + operands[1] + ")";
            else if (k == 3) out = "(" + operands[0] + text + operands[1] + ":" + operands[2] + ")";
            else dm_fail();
        }
        expect("O");
        return out;
    }

    // An entity name with its optional class and signature.
    std::string function() {
        // Each function gets its own TState, so one nested in an argument or a local name numbers
        // its parameters and prints its clause without touching the outer one.
        Depth g(*this);
        TState st;
        TState *outer = ts;
        ts = &st;
        std::string result = function_body(st);
        ts = outer;
        return result;
    }

    // The name is parsed twice: first to find where it ends and where the marker lies, then again
    // after the class, when its lists can be numbered. "__ct__12Vec__tm__2_iFv" gives
    // "Vec<T1>::Vec() [with T1=int]".
    std::string function_body(TState &st) {
        // With this prefix the text left after the decoded entity is skipped and not printed,
        // hence the jumps to end below.
        bool stf = take("__STF__");
        std::size_t name_start = pos;
        st.on = true;
        st.recording = true;
        name(true, false);
        std::size_t name_end = pos;
        st.recording = false;
        // Drops everything the scan left behind except the marker, which the real parse needs.
        auto reset = [&] {
            std::size_t m = st.marker;
            st = TState{};
            st.marker = m;
            st.on = true;
        };
        // Parses the saved range again and returns to the current place. It must follow reset, and
        // for members also class_name, because it draws on the same level counter and bindings.
        auto real_name = [&] {
            std::size_t save_pos = pos, save_end = end;
            pos = name_start;
            end = name_end;
            NameInfo nm = name(true, false);
            // Both parses have to agree on the extent, or the class and signature were read from
            // the wrong place.
            if (pos != name_end) dm_fail();
            pos = save_pos;
            end = save_end;
            return nm;
        };
        auto with_clause = [&] {
            if (st.pt_met || st.level == 0 || st.bindings.empty()) return std::string();
            std::string w = " [with ";
            for (std::size_t k = 0; k < st.bindings.size(); ++k) w += (k ? ", " : "") + st.bindings[k];
            return w + "]";
        };
        // Nothing but a name, as for a plain symbol. A constructor or destructor fails here
        // because it has no class to take its name from.
        if (at_end()) {
            reset();
            NameInfo nm = real_name();
            st.on = false;
            if (nm.kind != NameInfo::Plain) dm_fail();
            return nm.text + with_clause();
        }
        expect("__");
        std::string result;
        // An entity local to a function: "x__L0__f" gives "f::x", and a non-zero number adds the
        // block.
        if (take("L")) {
            std::uint32_t d = dm_number();
            expect("__");
            st.on = false;
            std::string f = function();
            reset();
            NameInfo nm = real_name();
            st.on = false;
            if (nm.kind != NameInfo::Plain) dm_fail();
            result = f + (d ? "[block " + std::to_string(d) + "]" : "") + "::" + nm.text + with_clause();
        } else {
            std::string cls, last, over;
            bool member = is_digit(peek()) || peek() == 'Q' || peek() == 'Z';
            if (member) {
                std::size_t class_pos = pos;
                // The class is scanned for a marker only if the name had none. The result is
                // thrown away and pos goes back for the real parse.
                if (st.marker == std::string::npos) {
                    st.recording = true;
                    class_name(nullptr);
                    st.recording = false;
                    pos = class_pos;
                }
                reset();
                // Lists show arguments up to the marker. If the marker was in the entity's own
                // name, the class parse never reaches it, so the whole class shows arguments.
                st.before = st.marker != std::string::npos;
                cls = class_name(&last);
                st.before = false;
            } else {
                reset();
            }
            // Comes after class_name so that the class's list takes level 1 and a member
            // template's list the next one.
            NameInfo nm = real_name();
            st.on = false;
            // No signature follows, so this is a data member: "x__1A" gives "A::x".
            if (member && (at_end() || dm_match("__"))) {
                if (nm.kind != NameInfo::Plain) dm_fail();
                result = cls + "::" + nm.text + with_clause();
                if (stf) pos = end;
                return result;
            }
            if (member) {
                // "S" is accepted and not shown; "O" names the class whose function is overridden,
                // printed between the name and the parameters.
                take("S");
                if (take("O")) over = class_name(nullptr);
            }
            bool c = false, v = false;
            if (member) {
                // The function's own qualifiers stand before "F": "get__1ACFv" gives "A::get()
                // const".
                while (peek() == 'C' || peek() == 'V') {
                    if (peek() == 'C') c = true;
                    else v = true;
                    ++pos;
                }
            }
            // Here an ordinary symbol with an inner "__", such as "foo__bar", fails and so ends up
            // shown as written.
            expect("F");
            take("K");
            std::string p = params();
            std::string ret;
            // The return type is encoded last but printed first.
            if (take("_")) ret = rtrim(type(Decl{})) + " ";
            if (!member && nm.kind != NameInfo::Plain) dm_fail();
            result = ret + (member ? cls + "::" : "") + shown_name(nm, last);
            if (!over.empty()) result += " [overriding function in " + over + "] ";
            result += p;
            if (c) result += " const";
            if (v) result += " volatile";
            result += with_clause();
        }
        if (stf) pos = end;
        return result;
    }

    // A "__vtbl__" name: Q form, or counted text whose "__"-separated parts print joined by " in ".
    std::string vtname() {
        // Counted text is split by hand, not parsed as a class: "4A__B" gives "A in B". A later
        // part made of "A" and digits prints as " (ambiguous)"; as the first part it is taken as a
        // name.
        Depth g(*this);
        if (peek() == 'Q') return class_name(nullptr);
        std::size_t old = dm_counted_name();
        std::string text = s.substr(pos, end - pos);
        pos = end;
        end = old;
        std::string out;
        std::size_t i = 0;
        bool first = true;
        while (true) {
            std::size_t j = text.find("__", i);
            std::string part = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (part.size() > 1 && part[0] == 'A' &&
                part.find_first_not_of("0123456789", 1) == std::string::npos && !first) {
                out += " (ambiguous)";
            } else {
                if (part.empty()) dm_fail();
                out += (first ? "" : " in ") + part;
            }
            first = false;
            if (j == std::string::npos) break;
            i = j + 2;
        }
        return out;
    }

    // Reports where the letter is without moving pos; at least one digit is required before it.
    bool digits_then_letter(std::size_t at, std::size_t *letter) const {
        std::size_t i = at;
        while (i < end && is_digit(s[i])) ++i;
        if (i == at || i >= end) return false;
        char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        *letter = i;
        return true;
    }

    std::string top(bool allow_compressed);
};

// Undoes the repeat compression. n is the exact expanded length, "JJ" stands for one J, and "J3J"
// copies the counted name at offset 3 of the output so far. "__CPR12__f__3FooFJ3J" expands to
// "f__3FooF3Foo", which then decodes as "Foo::f(Foo)".
std::string expand_compressed(Dm &dm) {
    std::uint32_t n = dm.dm_number();
    dm.expect("__");
    // Checked first, because n is the bound on how far the output may grow below.
    if (n > kDmMaxExpansion) dm_fail();
    std::string ex;
    const std::string &s = dm.s;
    std::size_t i = dm.pos;
    while (i < dm.end) {
        char c = s[i];
        if (c == 'J' && i + 1 < dm.end && s[i + 1] == 'J') {
            ex += 'J';
            i += 2;
        } else if (c == 'J') {
            std::size_t j = i + 1;
            std::uint64_t d = 0;
            if (j >= dm.end || !Dm::is_digit(s[j])) dm_fail();
            while (j < dm.end && Dm::is_digit(s[j])) {
                d = d * 10 + static_cast<unsigned>(s[j] - '0');
                // Stopping as soon as d passes n keeps the accumulator from overflowing on a long
                // run of digits.
                if (d > n) dm_fail();
                ++j;
            }
            if (j >= dm.end || s[j] != 'J') dm_fail();
            i = j + 1;
            // The reference must lie in what is already expanded, and so must all it copies.
            if (d >= ex.size()) dm_fail();
            std::size_t k = static_cast<std::size_t>(d);
            std::uint64_t count = 0;
            if (!Dm::is_digit(ex[k])) dm_fail();
            while (k < ex.size() && Dm::is_digit(ex[k])) {
                count = count * 10 + static_cast<unsigned>(ex[k] - '0');
                if (count > ex.size()) dm_fail();
                ++k;
            }
            if (k + count > ex.size()) dm_fail();
            // The copy covers the digits as well as the characters they count, so "3Foo" has
            // length 4.
            std::size_t len = k + static_cast<std::size_t>(count) - static_cast<std::size_t>(d);
            if (ex.size() + len > n) dm_fail();
            ex += ex.substr(static_cast<std::size_t>(d), len);
        } else {
            ex += c;
            ++i;
        }
        if (ex.size() > n) dm_fail();
    }
    // A shorter result is rejected too; the declared length has to be met exactly.
    if (ex.size() != n) dm_fail();
    // Marks the compressed text as consumed, so that the at_end test in dm_decode passes.
    dm.pos = dm.end;
    return ex;
}

// Tries the special prefixes in order and falls through to function. Once a prefix is accepted
// there is no way back: a failure behind it ends the decode and the later forms are not tried.
std::string Dm::top(bool allow_compressed) {
    if (allow_compressed && take("__CPR")) {
        std::string ex = expand_compressed(*this);
        // The expanded text gets a parser of its own, which takes over the current depth and may
        // not expand again, so compression cannot be nested.
        Dm inner(ex);
        inner.depth = depth;
        std::string out = inner.top(false);
        if (!inner.at_end()) dm_fail();
        return out;
    }
    if (take("__vtbl__")) {
        std::string out = "virtual function table for " + vtname();
        while (take("__")) out += " in " + vtname();
        return out;
    }
    if (take("__CBI__")) return "can-be-instantiated flag for " + function();
    if (take("__DNI__")) return "do-not-instantiate flag for " + function();
    if (take("__TIR__")) return "template-instantiation-request flag for " + function();
    if (take("__LSG__")) return "initialization guard variable for " + function();
    if (take("__TID_")) return "type identifier for " + rtrim(type(Decl{}));
    if (take("__T_")) return "typeinfo for " + rtrim(type(Decl{}));
    if (take("__VFE__")) {
        std::string t = rtrim(type(Decl{}));
        expect("__");
        return "surrogate in class " + t + " for " + function();
    }
    if (dm_match("__Q")) {
        // Skips only the underscores; class_name needs to see the "Q".
        pos += 2;
        return class_name(nullptr);
    }
    std::size_t letter = 0;
    // A second "__" behind the letter marks a counted class name with further parts. It must be
    // tested before the simpler digits-and-letter form below, which would accept the same text.
    if (dm_match("__") && digits_then_letter(pos + 2, &letter) &&
        s.find("__", letter) != std::string::npos && s.find("__", letter) < end) {
        pos += 2;
        return class_name(nullptr);
    }
    if (take("__STV__")) {
        // Searching from one past pos keeps the shown text from being empty; the "__" and all
        // behind it are dropped.
        std::size_t j = s.find("__", pos + 1);
        if (j == std::string::npos || j >= end) dm_fail();
        std::string out = s.substr(pos, j - pos);
        pos = end;
        return out;
    }
    if (dm_match("__") && digits_then_letter(pos + 2, &letter)) {
        // The digits are dropped and not checked against the length: "__3abc" gives "abc".
        std::string out = s.substr(letter, end - letter);
        pos = end;
        return out;
    }
    // A number between single underscores is removed: "_12_name" gives "name".
    if (dm_match("_") && Dm::is_digit(peek(1))) {
        std::size_t i = pos + 1;
        while (i < end && Dm::is_digit(s[i])) ++i;
        if (i < end && s[i] == '_') {
            std::string out = s.substr(i + 1, end - i - 1);
            pos = end;
            return out;
        }
    }
    return function();
}

// One buffer for the whole program, growing when needed. A pointer handed out by demangle_name is
// good only until the next call that writes or resizes it.
std::vector<char> &result_buffer() {
    static std::vector<char> buffer(100);
    return buffer;
}

}  // namespace

// Returns true only when the text was written. Otherwise buffer is untouched and one flag tells
// why: error for a name that does not decode, overflow for too small a capacity, with needed then
// counting the closing zero.
bool dm_decode(const char *name, char *buffer, std::size_t capacity, bool *error, bool *overflow,
               std::size_t *needed) {
    *error = false;
    *overflow = false;
    *needed = 0;
    std::string out;
    // A null name is treated as empty, which fails to decode and is reported as an error.
    Dm dm(name ? name : "");
    try {
        out = dm.top(true);
        // Text left over means the name was not fully understood, so a partial result is refused.
        if (!dm.at_end()) dm_fail();
    } catch (const DmFail &) {
        *error = true;
        return false;
    }
    *needed = out.size() + 1;
    if (capacity < *needed) {
        *overflow = true;
        return false;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return true;
}

// Returns either the shared buffer or the argument itself, so the caller must not free the result
// and gets null back for null.
const char *demangle_name(const char *name) {
    std::vector<char> &buffer = result_buffer();
    bool error = false, overflow = false;
    std::size_t needed = 0;
    if (dm_decode(name, buffer.data(), buffer.size(), &error, &overflow, &needed)) return buffer.data();
    if (error || !overflow) return name;
    // The first attempt reported the size, so after growing the buffer one repeat is enough.
    // Resizing may move the storage, hence data() is fetched anew.
    buffer.resize(needed + 1);
    if (dm_decode(name, buffer.data(), buffer.size(), &error, &overflow, &needed)) return buffer.data();
    return name;
}
