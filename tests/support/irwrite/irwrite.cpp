// The fixture writer. A fixture is read line by line into a model of the file (header values,
// symbols, types, members, typedefs, chunks, maps, macro text, damage); the model is then laid
// out as a list of named fields in file order, the damage is applied to that list, and the list
// is serialized with the global part's offset back-patched. Names in the fixture are resolved
// to the signed indexes the file uses: the k-th symbol, type or member is index -k.
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/irwrite/irwrite_text.h"

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace irw {

namespace text {

// Counts from 1 while build walks the fixture, and is reset before each of its two passes. fail
// and make_ref read it, so the parsing helpers need no line argument.
int cur_line = 0;  // also the unit part's line
[[noreturn]] void fail(const std::string &m) { throw Error(cur_line, m); }

// ---- Tokens: words, key=value pairs, quoted strings with C escapes, "text"*N repeats ----
static std::string read_quoted(const std::string &s, size_t &i) {
    // Expects i on the opening quote and leaves it just past the closing quote, or past the repeat
    // count, so that tokenize can go on from there.
    std::string r;
    i++;  // the opening quote
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c != '\\') {
            r += c;
            continue;
        }
        if (i >= s.size()) fail("unfinished escape");
        char e = s[i++];
        switch (e) {
        case 'n': r += '\n'; break;
        case 't': r += '\t'; break;
        case 'r': r += '\r'; break;
        case '0': r += '\0'; break;
        case 'x': {
            // Takes exactly two characters after the x, so "\x414" is the byte 0x41 followed by
            // the digit 4.
            if (i + 2 > s.size()) fail("bad \\x escape");
            r += char(std::stoi(s.substr(i, 2), nullptr, 16));
            i += 2;
            break;
        }
        // Any other escaped character stands for itself, which is how a quote or a backslash gets
        // into the text.
        default: r += e; break;
        }
    }
    if (i >= s.size()) fail("unterminated string");
    i++;
    // The star must touch the closing quote: "ab"*3 gives ababab, and a count of 0 gives an empty
    // string that is still not null.
    if (i < s.size() && s[i] == '*') {
        size_t j = ++i;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
        if (j == i) fail("repeat count expected after *");
        int n = std::stoi(s.substr(j, i - j));
        std::string rep;
        for (int k = 0; k < n; k++) rep += r;
        r = rep;
    }
    return r;
}

std::vector<Token> tokenize(const std::string &s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        if (isspace(static_cast<unsigned char>(s[i]))) {
            i++;
            continue;
        }
        // A # starts a comment only where a token would begin. Inside a word or a quoted string it
        // is kept, which the "name#2" form of the damage lines relies on.
        if (s[i] == '#') break;
        Token t;
        if (s[i] == '"') {
            t.value = read_quoted(s, i);
            t.quoted = true;
            out.push_back(t);
            continue;
        }
        size_t j = i;
        while (i < s.size() && !isspace(static_cast<unsigned char>(s[i])) && s[i] != '=') i++;
        std::string word = s.substr(j, i - j);
        if (i < s.size() && s[i] == '=') {
            i++;
            // Only the first '=' splits: a=b=c has key a and value b=c, because the value runs on
            // to the next blank. A token without '=' keeps an empty key, which the parsers test to
            // tell plain words from attributes.
            t.key = word;
            if (i < s.size() && s[i] == '"') {
                t.value = read_quoted(s, i);
                t.quoted = true;
            } else {
                j = i;
                while (i < s.size() && !isspace(static_cast<unsigned char>(s[i]))) i++;
                t.value = s.substr(j, i - j);
            }
        } else {
            t.value = word;
        }
        out.push_back(t);
    }
    return out;
}

int64_t number(const std::string &v) {
    if (v.empty()) fail("number expected");
    try {
        size_t used = 0;
        // Base 0 lets the text choose: 16, 0x10 and 020 are the same number. The used count
        // rejects trailing text such as 12ab, and both exceptions stoll throws, for no digits and
        // for overflow, derive from logic_error and end as a fixture error.
        long long n = std::stoll(v, &used, 0);
        if (used != v.size()) fail("bad number '" + v + "'");
        return n;
    } catch (const std::logic_error &) {
        fail("bad number '" + v + "'");
    }
}

std::vector<uint8_t> hex_bytes(const std::string &v) {
    std::vector<uint8_t> r;
    if (v.size() % 2) fail("hex bytes need an even number of digits");
    for (size_t i = 0; i < v.size(); i += 2) {
        // Both digits are checked first because stoi would accept "1g" as 1 and "+1" as a number.
        if (!isxdigit(static_cast<unsigned char>(v[i])) || !isxdigit(static_cast<unsigned char>(v[i + 1]))) fail("bad hex '" + v + "'");
        r.push_back(uint8_t(std::stoi(v.substr(i, 2), nullptr, 16)));
    }
    return r;
}

}  // namespace text

namespace {

using namespace text;

// ---- The writer's own transcription of the layout's constants ----
constexpr uint32_t MAGIC = 0xAAAAAAB0u;
// The default of the CONTROL_MAX_CONTROL word; "controls max=N" replaces it.
constexpr int32_t CONTROL_COUNT_PLUS_ONE = 153;
// Words that layout writes straight after the symbol, type, chunk and map tables. The last two
// appear only with the file flag of their table.
constexpr int32_t MARK_SYMS = -65, MARK_TYPES = -66, MARK_CHUNKS = -67, MARK_MAPS = -69;

// The position is the type code. tcon_image tests these codes, and the size and front-end code
// tables in build are indexed the same way, so the orders must stay in step.
const char *const machine_types[12] = {"BAD", "I1", "I2", "I4", "I8", "U1", "U2", "U4", "U8", "R4", "R8", "R16"};
// The order is shared with sec_sym and sec_size in layout and dialect_names in build. build forms
// the default symbol's name by adding "_Sym", and layout looks it up under the name in sec_sym, so
// the spellings must agree too.
const char *const section_names[8] = {"Rdata", "Data", "Near_Data", "Near_Data2", "Bss", "String", "Const", "Literal"};

struct Flag {
    const char *name;
    uint32_t bit;
};
// Some of these bits change the layout: asm, chunks and maps add whole tables, tylines adds a line
// word to types, members and typedefs, and stlines adds one to variables and functions. A reader
// and this writer must therefore agree on the flags word.
const Flag file_flags[] = {{"asm", 0x01}, {"weak", 0x02}, {"chunks", 0x08}, {"maps", 0x10}, {"tylines", 0x40}, {"stlines", 0x80}};

// In this and the following name tables the index is the number that goes into the file. Code
// below tests the numbers directly, such as class 3 for var, 4 for func and 5 for const, so
// entries can't be reordered.
const char *const class_names[] = {"0", "new", "unk", "var", "func", "const", "label"};
const char *const sclass_names[] = {"bad", "local", "formal", "saved", "common", "extern", "static", "defined"};
const char *const form_names[] = {"mem", "cform", "reg", "radical"};
const char *const base_names[] = {"keep", "self", "none", "data", "rdata", "stack", "frame", "formal", "bour", "sym"};
const char *const kind_names[] = {"", "scalar", "array", "struct", "pointer", "function", "tmplparam"};
const char *const fld_kind_names[] = {"field", "bitfield", "base", "memfunc", "datamem", "nestedclass", "nestedtpdef", "nestedenum", "linenum", "vtbl"};
// One string per member kind, in the order of fld_kind_names, giving the fields that Writer::field
// emits after the kind word: n name, o offset, p ptrofst, q type, m member. A base has "qop":
// type, offset, ptrofst. The letter l emits nothing in that switch.
const char *const fld_letters[] = {"noq", "noql", "qop", "mon", "mn", "q", "nq", "q", "op", "noq"};
const char *const param_kinds[] = {"0", "paraminfo", "tmplinfo", "tmplparam", "parent"};

template <size_t N>
int lookup(const char *const (&names)[N], const std::string &v, const char *what) {
    // Names are tried before numbers. A number is returned without a range check, so a fixture can
    // write a code that the table does not have, such as kind=99.
    for (size_t i = 0; i < N; i++)
        if (v == names[i]) return int(i);
    if (!v.empty() && (isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-')) return int(number(v));
    fail(std::string("unknown ") + what + " '" + v + "'");
}

// ---- The model ----
constexpr int64_t UNSET = INT64_MIN;  // a count or length the writer computes
// A reference to a symbol, type or member: by name, or a raw index for bad files.
struct Ref {
    std::string name;
    int64_t raw = 0;
    bool is_raw = true;  // raw 0 = none
    // Kept because names are resolved after the whole text is read, when cur_line no longer points
    // at the line that used the name.
    int line = 0;
};

Ref make_ref(const std::string &v) {
    Ref r;
    r.line = cur_line;
    if (v.empty() || v == "0" || v == "none") return r;
    // A leading digit or minus makes the reference raw: -3 is written as it stands and means the
    // third entry. A fixture name that starts with a digit can therefore not be referred to by
    // name.
    if (isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-') {
        r.raw = number(v);
        return r;
    }
    r.is_raw = false;
    r.name = v;
    return r;
}

struct StrVal {
    // Null and empty differ in the file: serialize writes a null string as one zero byte, but an
    // empty one as the length 1.
    bool null = true;
    std::string text;
};

StrVal make_str(const Token &t) {
    StrVal s;
    // Only the bare word none means null; "none" in quotes is an ordinary text of four letters.
    if (!t.quoted && t.value == "none") return s;
    s.null = false;
    s.text = t.value;
    return s;
}

struct Param {
    int kind = 1;
    uint32_t extra_flags = 0;
    StrVal name;
    Ref type, sym;  // sym: template or cval
    // word holds either start= or typeparam=, and the kind decides under which name params writes
    // it.
    int64_t word = 0, end_line = 0;
};

struct Sym {
    std::string name;
    int decl = 0;  // fixture line
    int cls = 3, sclass = 0, form = 0, base = 0, ofst = 0;
    uint32_t flags = 0, more = 0, evenmore = 0, qxv = 0;
    int64_t scope = 0, id = 0, line = 0, ofst_value = 0;
    Ref type, base_sym, cform, func_type;
    StrVal stname, user;
    std::vector<Param> params;
    // Constants.
    std::vector<uint8_t> value;
    // When the fixture leaves these unset, parse_sym computes them from the value bytes; giving
    // them lets a fixture state a bucket or a size that does not fit the value.
    int64_t bucket = UNSET, csz = UNSET;
    // Forces the five-byte form of the size even where one byte would do.
    bool wide_size = false;
};

// Members of every type lie in one list, Model::flds, in fixture order. A type holds just the row
// numbers, and the file's index of a member comes from its row.
struct Fld {
    std::string id;
    int decl = 0;
    int kind = 0;
    uint32_t kindword = 0;
    StrVal user, name;
    int64_t ofst = 0, ptrofst = 0, line = 0;
    Ref type, member, usertype;
    int64_t num = 0;  // assigned index, or overridden
    bool num_set = false;
};

struct Enum {
    StrVal name;
    int64_t value = 0;
};

struct Dim {
    Ref lo, hi, stride;
};

struct Type {
    std::string id;
    int decl = 0;
    int kind = 1;
    int fetype = 0, btype = 0;
    uint32_t kindflags = 0;  // bits 16-20 of the kind word
    int64_t size = 0, align = 0, scope = 0, line = 0, tag = 0;
    // Tells a given tag=0 from no tag, since without one the tag is derived from the type's row.
    bool tag_set = false;
    StrVal name, user;
    // Qualified variant.
    bool qual = false;
    uint32_t qual_bits = 0;
    Ref unq;
    std::vector<Enum> enums;
    bool pmem = false;
    Ref pmem_type, pmem_class;
    Ref etype, zofst, pointed, ret, tmpl;
    std::vector<Dim> dims;
    std::vector<int> fields;  // member rows
    Ref share;                // num fld -1: a struct whose list it shares, or a member
    bool shared = false;
    std::vector<Param> params;
    StrVal ctor;
    bool builtin = false;  // one of the default basic types
};

struct Tpdef {
    StrVal name;
    Ref type;
    int64_t nested = 0, scope = 0, line = 0;
};

struct Chunk {
    // share is the filename index to write instead of a file name; while it is UNSET the chunk
    // writes its own name.
    int64_t first = 0, last = 0, line = 0, share = UNSET;
    StrVal file;
};

// A control the block marks present: a word, or a list of item and qualifier strings.
struct Control {
    bool list = false;
    int64_t value = 0;
    std::vector<std::pair<StrVal, StrVal>> items;
};

struct Damage {
    std::string op;  // set, setlen, wide, before, after, drop
    std::string field;
    // Counts from 1 among the fields of that name over the whole file, since the list is flat.
    int occurrence = 1;
    Field item;
    int64_t value = 0;
    int line = 0;
};

// The initial values already describe a whole file, so a fixture needs to state only what differs.
// The _set members tell a given value from a default where the value alone can't show it.
struct Model {
    // Goes into the low four bits of the magic word, so 3 gives 0xAAAAAAB3. The Language word of
    // the header is the separate lang member.
    int language = 3;
    uint32_t flags = 0;
    int64_t control_max = CONTROL_COUNT_PLUS_ONE;
    int64_t changed[5] = {0, 0, 0, 0, 0};
    std::map<int64_t, Control> controls;  // present rows by number, written in row order
    bool glob_set = false;
    int64_t pid = 1, time = 1, units = 0, glob = 0, debug = 0, elm = 0, suppress = 1, align = 4, lang = 3;
    StrVal version{false, ""}, options, file{false, "t.c"};
    bool default_sections = true, default_betypes = true, default_compres = true, default_fetypes = true;
    Ref section_syms[8];
    int64_t section_sizes[8] = {};
    bool section_set[8] = {};
    Ref betypes[12];
    bool betype_set[12] = {};
    Ref compres;
    bool compres_set = false;
    std::map<int, Ref> fe_types;
    // Bits for front-end codes outside 12..57, which are marked in the set words but get no
    // Fe_Type word.
    uint32_t fe_set_extra[2] = {0, 0};
    std::vector<StrVal> asm_strings;
    int64_t asm_stmts = 0;
    std::vector<Sym> syms;
    std::vector<Type> types;
    std::vector<Fld> flds;
    std::vector<Tpdef> tpdefs;
    std::vector<Chunk> chunks;
    std::vector<std::pair<int64_t, int64_t>> maps;
    std::vector<std::string> macros;
    std::vector<Damage> damage;
    // The file length to cut down to; negative means no cut.
    int64_t cut = -1;
    std::map<std::string, int64_t> count_overrides;
    bool units_set = false;
    UnitPartPtr unit_part = new_unit_part();
};

// ---- Index resolution ----
struct Names {
    std::map<std::string, int> syms, types, flds;
};

int64_t resolve(const Ref &r, const std::map<std::string, int> &table, const char *what) {
    if (r.is_raw) return r.raw;
    auto it = table.find(r.name);
    if (it == table.end()) throw Error(r.line, std::string("unknown ") + what + " '" + r.name + "'");
    // Row 0 becomes -1 and row 4 becomes -5. Zero stays free to mean no reference.
    return -int64_t(it->second) - 1;
}

// ---- The TCON image: type word, a reserved word, four value words ----
std::vector<uint8_t> tcon_image(int type, const std::string &v) {
    // The result is 24 bytes for every type, with the unused words left zero.
    uint32_t w[6] = {uint32_t(type), 0, 0, 0, 0, 0};
    if (type >= 1 && type <= 8) {
        int64_t n = number(v);
        w[2] = uint32_t(uint64_t(n));
        // Only I8 and U8 fill the high word. The value -1 as I4 sets just the first value word to
        // 0xFFFFFFFF, while as I8 it sets both.
        if (type == 4 || type == 8) w[3] = uint32_t(uint64_t(n) >> 32);
    } else if (type == 9) {
        float f = std::stof(v);
        memcpy(&w[2], &f, 4);
    } else if (type == 10) {
        double d = std::stod(v);
        uint64_t b;
        memcpy(&b, &d, 8);
        // Low word first: 1.0 as R8 gives 0 and then 0x3FF00000.
        w[2] = uint32_t(b);
        w[3] = uint32_t(b >> 32);
    } else {
        // BAD and R16 end here. A constant of another shape can be given through bytes=.
        fail("a constant value needs a type from I1 to R8");
    }
    std::vector<uint8_t> r;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++) r.push_back(uint8_t(x >> (8 * i)));
    return r;
}

int machine_type(const std::string &v) { return lookup(machine_types, v, "machine type"); }

// ---- Parsing ----
struct Parser {
    Model m;
    // Says whether the newest symbol or the newest type owns the param, enum, pmem, dim and field
    // lines that follow. It must be checked before sym() or type() is called, since back() on an
    // empty list is undefined.
    enum { NONE, SYM, TYPE } ctx = NONE;

    Sym &sym() { return m.syms.back(); }
    Type &type() { return m.types.back(); }

    Param parse_param(const std::vector<Token> &t) {
        Param p;
        // Token 0 is the directive itself. Attributes that share a member, such as template= and
        // cval=, overwrite one another, so the later one counts.
        for (size_t i = 1; i < t.size(); i++) {
            const Token &k = t[i];
            if (k.key == "kind") p.kind = lookup(param_kinds, k.value, "PARAM kind");
            else if (k.key == "name") p.name = make_str(k);
            else if (k.key == "type") p.type = make_ref(k.value);
            else if (k.key == "template" || k.key == "cval") p.sym = make_ref(k.value);
            else if (k.key == "start" || k.key == "typeparam") p.word = number(k.value);
            else if (k.key == "end") p.end_line = number(k.value);
            else if (k.key == "flags") p.extra_flags = uint32_t(number(k.value));
            else fail("unknown param attribute '" + k.key + k.value + "'");
        }
        return p;
    }

    void parse_sym(const std::vector<Token> &t, bool is_const) {
        if (t.size() < 2 || !t[1].key.empty()) fail("symbol name expected");
        Sym s;
        s.name = t[1].value;
        s.decl = cur_line;
        // Set before the attributes are read, so class= or sclass= on the line can still replace
        // these values.
        if (is_const) {
            s.cls = 5;
            s.sclass = 6;
        }
        // Held back until the whole line is read, because type= may come after value= and the
        // image needs both.
        std::string ctype, cvalue;
        for (size_t i = 2; i < t.size(); i++) {
            const Token &k = t[i];
            const std::string &v = k.value;
            if (k.key == "class") s.cls = lookup(class_names, v, "class");
            else if (k.key == "sclass") s.sclass = lookup(sclass_names, v, "storage class");
            else if (k.key == "form") s.form = lookup(form_names, v, "form");
            else if (k.key == "flags") s.flags = uint32_t(number(v));
            else if (k.key == "more") s.more = uint32_t(number(v));
            else if (k.key == "evenmore") s.evenmore = uint32_t(number(v));
            else if (k.key == "qxv") s.qxv = uint32_t(number(v));
            else if (k.key == "scope") s.scope = number(v);
            else if (k.key == "id") s.id = number(v);
            else if (k.key == "line") s.line = number(v);
            else if (k.key == "type" && !is_const) s.type = make_ref(v);
            else if (k.key == "type") ctype = v;
            else if (k.key == "symtype") s.type = make_ref(v);
            else if (k.key == "value") cvalue = v;
            else if (k.key == "bytes") s.value = hex_bytes(v);
            else if (k.key == "bucket") s.bucket = number(v);
            else if (k.key == "csz") s.csz = number(v);
            else if (k.key.empty() && v == "wide") s.wide_size = true;
            else if (k.key == "base") {
                // base=sym:NAME splits at the colon: the selector becomes 9 and the name goes to
                // base_sym. Without a colon the whole text is the selector.
                size_t colon = v.find(':');
                s.base = lookup(base_names, v.substr(0, colon), "base selector");
                if (colon != std::string::npos) s.base_sym = make_ref(v.substr(colon + 1));
            } else if (k.key == "ofst") {
                // The four forms set the selector to 0, 1, 2 or 3. In the file only 2, a plain
                // number, and 3, a cform symbol, are followed by a word of their own.
                if (v == "keep") s.ofst = 0;
                else if (v == "unassigned") s.ofst = 1;
                else if (v.compare(0, 6, "cform:") == 0) {
                    s.ofst = 3;
                    s.cform = make_ref(v.substr(6));
                } else {
                    s.ofst = 2;
                    s.ofst_value = number(v);
                }
            } else if (k.key == "name") s.stname = make_str(k);
            else if (k.key == "user") s.user = make_str(k);
            else if (k.key == "functype") s.func_type = make_ref(v);
            else fail("unknown symbol attribute '" + k.key + (k.key.empty() ? v : "") + "'");
        }
        if (s.cls == 3 || s.cls == 4) {
            // A variable or function with a null name takes the fixture's name for it, so most
            // lines need no name=.
            if (s.stname.null && !is_const) s.stname = StrVal{false, s.name};
        }
        if (is_const) {
            if (!cvalue.empty()) {
                if (ctype.empty()) fail("a constant value needs type=");
                // A typed value replaces what bytes= gave. It must be built before the next two
                // steps, which take the bucket and the size from these bytes.
                s.value = tcon_image(machine_type(ctype), cvalue);
            }
            if (s.bucket == UNSET) s.bucket = literal_bucket(s.value);
            if (s.csz == UNSET) s.csz = int64_t(s.value.size());
        }
        // The row it lands in fixes its index, so symbols must be appended in fixture order and
        // not be moved later.
        m.syms.push_back(s);
        ctx = SYM;
    }

    void parse_type(const std::vector<Token> &t, bool qual) {
        if (t.size() < 2 || !t[1].key.empty()) fail("type name expected");
        Type y;
        y.id = t[1].value;
        y.decl = cur_line;
        y.qual = qual;
        for (size_t i = 2; i < t.size(); i++) {
            const Token &k = t[i];
            const std::string &v = k.value;
            if (k.key == "kind") y.kind = lookup(kind_names, v, "type kind");
            else if (k.key == "fetype") y.fetype = int(number(v));
            else if (k.key == "btype") y.btype = machine_type(v);
            else if (k.key == "size") y.size = number(v);
            else if (k.key == "align") y.align = number(v);
            else if (k.key == "scope") y.scope = number(v);
            else if (k.key == "line") y.line = number(v);
            else if (k.key == "tag") {
                y.tag = number(v);
                y.tag_set = true;
            } else if (k.key == "name") y.name = make_str(k);
            else if (k.key == "user") y.user = make_str(k);
            else if (k.key == "of" && qual) y.unq = make_ref(v);
            else if (k.key == "of") y.etype = make_ref(v);
            else if (k.key == "to") y.pointed = make_ref(v);
            else if (k.key == "ret") y.ret = make_ref(v);
            else if (k.key == "zofst") y.zofst = make_ref(v);
            else if (k.key == "tmpl") y.tmpl = make_ref(v);
            else if (k.key == "share") {
                y.share = make_ref(v);
                y.shared = true;
            } else if (k.key == "ctor") y.ctor = make_str(k);
            else if (k.key == "kindflags") y.kindflags = uint32_t(number(v));
            else if (k.key.empty()) {
                // Plain words on a type line set bits in the kind word. The two lists differ for
                // the same word: needed is 0x40000 on a type but 0x2000 on a qualified variant.
                static const Flag kf[] = {{"S", 0x10000}, {"X", 0x80000}, {"star", 0x100000}, {"enum", 0x20000}, {"needed", 0x40000}};
                static const Flag qf[] = {{"volatile", 0x100}, {"const", 0x200}, {"u", 0x400}, {"q2", 0x40000},
                                          {"q3", 0x80000},     {"q4", 0x100000}, {"needed", 0x2000}};
                bool found = false;
                const Flag *list = qual ? qf : kf;
                size_t count = qual ? sizeof qf / sizeof qf[0] : sizeof kf / sizeof kf[0];
                for (size_t n = 0; n < count; n++) {
                    const Flag &f = list[n];
                    if (v != f.name) continue;
                    (qual ? y.qual_bits : y.kindflags) |= f.bit;
                    found = true;
                }
                if (!found) fail("unknown type word '" + v + "'");
            } else {
                fail("unknown type attribute '" + k.key + "'");
            }
        }
        // The fixture's name doubles as the type's name unless it starts with an underscore: "type
        // _p kind=pointer" can be referred to as _p but is written without a name.
        if (y.name.null && !t[1].value.empty() && t[1].value[0] != '_') y.name = StrVal{false, t[1].value};
        m.types.push_back(y);
        ctx = TYPE;
    }

    void parse_field(const std::vector<Token> &t) {
        if (ctx != TYPE) fail("field outside a type");
        Fld f;
        f.decl = cur_line;
        if (t.size() < 2 || !t[1].key.empty()) fail("field kind expected");
        f.kind = lookup(fld_kind_names, t[1].value, "field kind");
        uint32_t width = 0, pos = 0, extra = 0;
        for (size_t i = 2; i < t.size(); i++) {
            const Token &k = t[i];
            const std::string &v = k.value;
            if (k.key == "id") f.id = v;
            else if (k.key == "user") f.user = make_str(k);
            else if (k.key == "name") f.name = make_str(k);
            else if (k.key == "ofst") f.ofst = number(v);
            else if (k.key == "ptrofst") f.ptrofst = number(v);
            else if (k.key == "line") f.line = number(v);
            else if (k.key == "type") f.type = make_ref(v);
            else if (k.key == "member") f.member = make_ref(v);
            else if (k.key == "usertype") f.usertype = make_ref(v);
            else if (k.key == "width") width = uint32_t(number(v));
            else if (k.key == "pos") pos = uint32_t(number(v));
            else if (k.key == "bits") extra = uint32_t(number(v));
            else if (k.key == "num") {
                f.num = number(v);
                f.num_set = true;
            } else fail("unknown field attribute '" + k.key + v + "'");
        }
        // Packs the kind in the low byte, the width from bit 8 and the position from bit 16. A
        // bitfield with width=5 pos=3 gives 1 | 0x500 | 0x30000 = 0x30501; bits= adds further bits
        // as given.
        f.kindword = uint32_t(f.kind) | width << 8 | pos << 16 | extra;
        // The size before the push is the row the member is about to get, so this line must stay
        // ahead of push_back.
        type().fields.push_back(int(m.flds.size()));
        m.flds.push_back(f);
    }

    // Field names may hold blanks ("file name", "num fld"): the name is every word between the
    // directive and its values, with "#k" at its end for the k-th field of that name.
    void damage(const std::vector<Token> &t, const std::string &op) {
        // The number of tokens at the end that do not belong to the field name: one number for set
        // and setlen, a kind and a value for before and after, none for wide and drop.
        size_t values = op == "set" || op == "setlen" ? 1 : op == "before" || op == "after" ? 2 : 0;
        if (t.size() < 2 + values) fail(op + " needs a field name" + (values ? " and its value" : ""));
        Damage d;
        d.op = op;
        d.line = cur_line;
        std::string f;
        // Joins the name's words with single blanks: "set file name#2 5" gives "file name#2",
        // which is split below into the name "file name" and occurrence 2.
        for (size_t i = 1; i + values < t.size(); i++) f += (i > 1 ? " " : "") + t[i].value;
        size_t hash = f.rfind('#');
        // A # without a digit after it stays part of the name, and the occurrence is then 1.
        if (hash != std::string::npos && hash + 1 < f.size() && isdigit(static_cast<unsigned char>(f[hash + 1]))) {
            d.occurrence = int(number(f.substr(hash + 1)));
            f = f.substr(0, hash);
        }
        d.field = f;
        if (values == 1) {
            d.value = number(t.back().value);
        } else if (values == 2) {
            const std::string &kind = t[t.size() - 2].value;
            const Token &v = t.back();
            Field &it = d.item;
            // Inserted fields are named "raw", so a later damage line can address them by that
            // name.
            it.name = "raw";
            if (kind == "word" || kind == "marker") {
                it.kind = 'w';
                it.value = number(v.value);
            } else if (kind == "byte") {
                it.kind = 'b';
                it.value = number(v.value);
            } else if (kind == "string") {
                it.kind = 's';
                it.text = v.value;
                it.null = !v.quoted && v.value == "none";
            } else if (kind == "bytes") {
                it.kind = 'r';
                it.bytes = hex_bytes(v.value);
            } else {
                fail("unknown raw kind '" + kind + "'");
            }
        }
        m.damage.push_back(d);
    }

    void line(const std::string &text) {
        std::vector<Token> t = tokenize(text);
        if (t.empty()) return;
        const std::string &w = t[0].value;
        // From the first unit on, every line but damage belongs to the units.
        bool damage_line = w == "set" || w == "setlen" || w == "wide" || w == "before" || w == "after" || w == "drop" || w == "cut";
        // The unit line itself is passed on too, since it is what opens a unit. The text goes over
        // untokenized. Blank and comment lines have already returned above, so the unit part does
        // not see them.
        if (!damage_line && (w == "unit" || unit_count(*m.unit_part) > 0)) {
            unit_line(*m.unit_part, text);
            return;
        }
        // Checks for exactly n tokens after the directive.
        auto one = [&](size_t n) {
            if (t.size() != n + 1) fail("'" + w + "' takes " + std::to_string(n) + " value(s)");
        };
        if (w == "language") {
            one(1);
            m.language = int(number(t[1].value));
        } else if (w == "flags") {
            for (size_t i = 1; i < t.size(); i++) {
                bool found = false;
                for (const Flag &f : file_flags)
                    if (t[i].value == f.name) {
                        m.flags |= f.bit;
                        found = true;
                    }
                // A word that is not in the table must be a number, which allows bits that have no
                // name here; number fails on anything else.
                if (!found) m.flags |= uint32_t(number(t[i].value));
            }
        } else if (w == "control") {  // control ROW VALUE: a numeric control present
            if (t.size() != 3) fail("control needs a row and a value");
            Control c;
            c.value = number(t[2].value);
            // A second line for the same row replaces the first, whether that was a number or a
            // list.
            m.controls[number(t[1].value)] = c;
        } else if (w == "clist") {  // clist ROW [ITEM QUALIFIER]...: a list control present
            // The directive, the row and whole pairs make an even token count: "clist 5 a b" has
            // four. With just a row the list is present but empty.
            if (t.size() < 2 || t.size() % 2 != 0) fail("clist needs a row and item-qualifier pairs");
            Control c;
            c.list = true;
            for (size_t i = 2; i + 1 < t.size(); i += 2) c.items.push_back({make_str(t[i]), make_str(t[i + 1])});
            m.controls[number(t[1].value)] = c;
        } else if (w == "controls") {
            for (size_t i = 1; i < t.size(); i++) {
                if (t[i].key == "max") m.control_max = number(t[i].value);
                else if (t[i].key.compare(0, 7, "changed") == 0 && t[i].key.size() == 8) m.changed[t[i].key[7] - '0'] = number(t[i].value);
                else if (t[i].value != "empty") fail("unknown controls attribute");
            }
        } else if (w == "pid" || w == "time" || w == "units" || w == "glob" || w == "debug" || w == "elm" ||
                   w == "suppress" || w == "align" || w == "lang") {
            one(1);
            int64_t v = number(t[1].value);
            // Remembers that the offset was given, so that build leaves it alone instead of
            // patching in the real one.
            if (w == "glob") m.glob_set = true;
            // Makes layout write the given count in place of the number of units in the fixture.
            if (w == "units") m.units_set = true;
            (w == "pid" ? m.pid : w == "time" ? m.time : w == "units" ? m.units : w == "glob" ? m.glob
             : w == "debug" ? m.debug : w == "elm" ? m.elm : w == "suppress" ? m.suppress : w == "align" ? m.align : m.lang) = v;
        } else if (w == "version" || w == "options" || w == "file") {
            one(1);
            (w == "version" ? m.version : w == "options" ? m.options : m.file) = make_str(t[1]);
        } else if (w == "nodefault") {
            for (size_t i = 1; i < t.size(); i++) {
                // These switches must be off before build creates the default symbols and types,
                // which is why build runs the nodefault lines in a pass of their own.
                if (t[i].value == "sections") m.default_sections = false;
                else if (t[i].value == "betypes") m.default_betypes = false;
                else if (t[i].value == "compres") m.default_compres = false;
                else if (t[i].value == "fetypes") m.default_fetypes = false;
                else fail("unknown default '" + t[i].value + "'");
            }
        } else if (w == "section") {
            if (t.size() < 3) fail("section NAME SYMBOL [size=N]");
            int k = lookup(section_names, t[1].value, "section");
            // Marks the section as given, so even the symbol none is kept and not replaced by the
            // default one.
            m.section_set[k] = true;
            m.section_syms[k] = make_ref(t[2].value);
            for (size_t i = 3; i < t.size(); i++) m.section_sizes[k] = number(t[i].value);
        } else if (w == "betype") {
            one(2);
            int k = int(number(t[1].value));
            if (k < 0 || k > 11) fail("betype code outside 0..11");
            m.betypes[k] = make_ref(t[2].value);
            m.betype_set[k] = true;
        } else if (w == "compres") {
            one(1);
            m.compres = make_ref(t[1].value);
            m.compres_set = true;
        } else if (w == "fetype") {
            one(2);
            int c = int(number(t[1].value));
            if (c < 0 || c > 63) fail("fetype code outside 0..63");
            // One fetype line turns the whole default table off; from then on the fixture lists
            // every code it wants.
            m.default_fetypes = false;
            // Codes 12 to 57 get a type reference. Any other code only marks its bit: 60 is bit 28
            // of the second set word.
            if (c >= 12 && c <= 57) m.fe_types[c] = make_ref(t[2].value);
            else m.fe_set_extra[c / 32] |= 1u << (c % 32);
        } else if (w == "asm") {
            one(1);
            m.asm_strings.push_back(make_str(t[1]));
        } else if (w == "asmstmts") {
            one(1);
            m.asm_stmts = number(t[1].value);
        } else if (w == "sym") {
            parse_sym(t, false);
        } else if (w == "const") {
            parse_sym(t, true);
        } else if (w == "param") {
            Param p = parse_param(t);
            if (ctx == SYM) sym().params.push_back(p);
            else if (ctx == TYPE) type().params.push_back(p);
            else fail("param outside a symbol or type");
        } else if (w == "type") {
            parse_type(t, false);
        } else if (w == "qual") {
            parse_type(t, true);
        } else if (w == "enum") {
            if (ctx != TYPE || t.size() != 3) fail("enum NAME VALUE inside a type");
            type().enums.push_back(Enum{make_str(t[1]), number(t[2].value)});
        } else if (w == "pmem") {
            if (ctx != TYPE) fail("pmem inside a type");
            type().pmem = true;
            for (size_t i = 1; i < t.size(); i++) {
                if (t[i].key == "type") type().pmem_type = make_ref(t[i].value);
                else if (t[i].key == "class") type().pmem_class = make_ref(t[i].value);
                else fail("pmem type= class=");
            }
        } else if (w == "dim") {
            if (ctx != TYPE) fail("dim inside a type");
            Dim d;
            for (size_t i = 1; i < t.size(); i++) {
                if (t[i].key == "lo") d.lo = make_ref(t[i].value);
                else if (t[i].key == "hi") d.hi = make_ref(t[i].value);
                else if (t[i].key == "stride") d.stride = make_ref(t[i].value);
                else fail("dim lo= hi= stride=");
            }
            type().dims.push_back(d);
        } else if (w == "field") {
            parse_field(t);
        } else if (w == "typedef") {
            Tpdef d;
            if (t.size() < 2) fail("typedef NAME ...");
            d.name = make_str(t[1]);
            for (size_t i = 2; i < t.size(); i++) {
                if (t[i].key == "type") d.type = make_ref(t[i].value);
                else if (t[i].key == "nested") d.nested = number(t[i].value);
                else if (t[i].key == "scope") d.scope = number(t[i].value);
                else if (t[i].key == "line") d.line = number(t[i].value);
                else fail("unknown typedef attribute");
            }
            m.tpdefs.push_back(d);
            // A typedef closes the open symbol or type, so a field or param line after it is an
            // error rather than landing in the wrong place.
            ctx = NONE;
        } else if (w == "chunk") {
            Chunk c;
            for (size_t i = 1; i < t.size(); i++) {
                if (t[i].key == "first") c.first = number(t[i].value);
                else if (t[i].key == "last") c.last = number(t[i].value);
                else if (t[i].key == "line") c.line = number(t[i].value);
                else if (t[i].key == "file") c.file = make_str(t[i]);
                else if (t[i].key == "share") c.share = number(t[i].value);
                else fail("unknown chunk attribute");
            }
            m.chunks.push_back(c);
        } else if (w == "map") {
            if (t.size() != 3) fail("map seq=N col=N");
            // The two numbers are taken by position, the sequence number first, whatever their
            // keys say.
            m.maps.push_back({number(t[1].value), number(t[2].value)});
        } else if (w == "macro") {
            one(1);
            m.macros.push_back(t[1].value);
        } else if (w == "set" || w == "setlen" || w == "wide" || w == "before" || w == "after" || w == "drop") {
            damage(t, w);
        } else if (w == "cut") {
            one(1);
            m.cut = number(t[1].value);
        } else {
            fail("unknown directive '" + w + "'");
        }
    }
};

// ---- Layout ----
struct Writer {
    // A reference, not a copy: the model must outlive the writer and keep its rows unchanged while
    // the writer works.
    const Model &m;
    // Filled by build_names, which must run before layout; with empty tables every reference by
    // name would fail.
    Names names;
    // The file as a flat list of fields. build edits this list for the damage and then serializes
    // it.
    std::vector<Field> out;
    std::vector<UnitNames> unit_names;

    explicit Writer(const Model &model) : m(model) {}

    void word(const char *name, int64_t v) {
        Field f;
        f.name = name;
        f.value = v;
        out.push_back(f);
    }
    void byte(const char *name, int64_t v) {
        Field f;
        f.name = name;
        f.kind = 'b';
        f.value = v;
        out.push_back(f);
    }
    void str(const char *name, const StrVal &s) {
        Field f;
        f.name = name;
        f.kind = 's';
        f.null = s.null;
        f.text = s.text;
        out.push_back(f);
    }
    void bytes(const char *name, const std::vector<uint8_t> &b) {
        Field f;
        f.name = name;
        // Written as bare bytes with no length of their own, so the caller has to write the length
        // first, as symbol does for a constant.
        f.kind = 'n';
        f.bytes = b;
        out.push_back(f);
    }

    int64_t sym(const Ref &r) { return resolve(r, names.syms, "symbol"); }
    int64_t ty(const Ref &r) { return resolve(r, names.types, "type"); }

    void params(const std::vector<Param> &ps) {
        word("ST_n_params", int64_t(ps.size()));
        for (const Param &p : ps) {
            str("PARAM_name", p.name);
            // The kind sits in the low bits of the flags word and decides which words follow the
            // type: none for kinds 1 and 4, two for kind 3, three for the others.
            word("PARAM_flags", int64_t(uint32_t(p.kind) | p.extra_flags));
            word("type", ty(p.type));
            if (p.kind == 1) continue;  // the global form carries no symbols
            if (p.kind == 3) {
                word("is_typeparam", p.word);
                word("cval", sym(p.sym));
            } else if (p.kind != 4) {
                word("start_linenum", p.word);
                word("end_linenum", p.end_line);
                word("template", sym(p.sym));
            }
        }
    }

    void symbol(const Sym &s) {
        // Storage class from bit 4, form from bit 8, base selector from bit 20, offset selector
        // from bit 24. A static symbol based on itself, such as a default section symbol, gives
        // 0x60 | 0x100000 = 0x100060.
        uint32_t flags = s.flags | uint32_t(s.sclass) << 4 | uint32_t(s.form) << 8 | uint32_t(s.base) << 20 | uint32_t(s.ofst) << 24;
        word("ST_flags---", int64_t(flags));
        word("ST_scope", s.scope);
        word("ST_id_num", s.id);
        word("ST_qxvflags", s.qxv);
        // The class is stored in the low bits of this word, beside the flags from more=.
        word("ST_moreflags", int64_t(s.more | uint32_t(s.cls)));
        word("ST_evenmoreflags", s.evenmore);
        word("ST_type", ty(s.type));
        // The selectors packed into the flags word announce these optional words, so each must be
        // written exactly when its selector asks for it, and in this order.
        if (s.base == 9) word("ST_base", sym(s.base_sym));
        if (s.ofst == 2) word("ST_ofst", s.ofst_value);
        if (s.ofst == 3) word("ST_cform", sym(s.cform));
        if (s.cls == 3 || s.cls == 4) {
            str("ST_name", s.stname);
            str("ST_username", s.user);
            if (m.flags & 0x80) word("ST_linenum", s.line);
            if (s.cls == 4) {
                params(s.params);
                word("ST_func_type", ty(s.func_type));
            }
        } else if (s.cls == 5) {
            word("const tab index", s.bucket);
            // A byte of 0xFF announces a full word. Size 300 becomes FF 2C 01 00 00, while 254 is
            // the single byte FE. Both parts have the same name, so damage lines count them as two
            // occurrences.
            if (s.csz >= 255 || s.csz < 0 || s.wide_size) {
                byte("STC_csz", 0xFF);
                word("STC_csz", s.csz);
            } else {
                byte("STC_csz", s.csz);
            }
            bytes("ST_name", s.value);
        }
    }

    void field(const Fld &f, int row) {
        // Without num= the index follows from the row, row 0 being -1, which agrees with what
        // resolve gives for a reference to it.
        word("FLD_num", f.num_set ? f.num : -int64_t(row) - 1);
        str("FLD_username", f.user);
        word("FLD_kind,...", f.kindword);
        // A kind outside the table writes nothing after its kind word, and the check keeps the
        // index inside the array.
        const char *letters = f.kind >= 0 && f.kind < 10 ? fld_letters[f.kind] : "";
        for (const char *l = letters; *l; l++) {
            switch (*l) {
            case 'm': word("FLD_member", sym(f.member)); break;
            case 'n': str("FLD_name", f.name); break;
            case 'o': word("FLD_ofst", f.ofst); break;
            case 'p': word("FLD_ptrofst", f.ptrofst); break;
            case 'q': word("FLD_type", ty(f.type)); break;
            default: break;
            }
        }
        if (m.flags & 0x40) word("FLD_linenum", f.line);
        // Only a bitfield has this word, and it comes after the optional line number. With no
        // usertype= it repeats the member's type.
        if (f.kind == 1) word("FLD_usertype", ty(f.usertype.is_raw && f.usertype.raw == 0 ? f.type : f.usertype));
    }

    // The front end's basic type of each front-end code, for the stabs, AIX and own-format
    // writers: the first scalar of that code the fixture declares (not an enumeration, a
    // qualified variant or a pointer to member), else the default basic type of that code.
    std::map<int, Ref> basic_types() const {
        std::map<int, Ref> basic;
        // Two rounds, the fixture's types first and the defaults second. Since a code already
        // present is skipped, a default fills only the codes that the fixture left open.
        for (bool builtin : {false, true})
            for (const Type &y : m.types) {
                bool plain = y.kind == 1 && !y.qual && y.fetype != 46 && y.fetype != 47 && !(y.kindflags & 0x20000);
                if (y.builtin == builtin && plain && y.fetype >= 12 && y.fetype <= 57 && !basic.count(y.fetype))
                    basic[y.fetype] = make_ref(y.id);
            }
        return basic;
    }

    void type(const Type &y, int row) {
        // The default tag is the type's own index, the same number that a reference to the type
        // resolves to.
        word("TY_tag---", y.tag_set ? y.tag : -int64_t(row) - 1);
        word("TY_size", y.size);
        word("TY_align", y.align);
        word("TY_scope", y.scope);
        str("TY_name", y.name);
        str("TY_username", y.user);
        if (m.flags & 0x40) word("TY_linenum", y.line);
        // A qualified variant ends here with a kind word and the index of the unqualified type. A
        // const variant has the kind word 0x80 | 0x200 = 0x280; its kind and fetype are not
        // written.
        if (y.qual) {
            word("TY_kind|btype|nested", int64_t(0x80u | y.qual_bits));
            word("TY unq num", ty(y.unq));
            return;
        }
        // The kind lies in the low byte and the front-end code above it: the default I4 is 1 | 20
        // << 8 = 0x1401.
        uint32_t kind = uint32_t(y.kind) | uint32_t(y.fetype) << 8 | y.kindflags;
        word("TY_kind|btype|nested", kind);
        // The front-end code decides whether the pointer-to-member words are written; a pmem line
        // only supplies their values.
        bool pmem = y.fetype == 46 || y.fetype == 47;
        switch (y.kind) {
        case 1:
            word("TY_btype", y.btype);
            if (pmem) {
                word("TY_pmem_type", ty(y.pmem_type));
                word("TY_pmem_class", ty(y.pmem_class));
            } else {
                // Written for every other scalar too, as 0 when there are no enum lines.
                word("num_enum_consts", int64_t(y.enums.size()));
                for (const Enum &e : y.enums) {
                    str("ENUM_CONST_name", e.name);
                    word("ENUM_CONST_val", e.value);
                }
            }
            break;
        case 2:
            word("TY_AR_etype", ty(y.etype));
            word("TY_AR_ndims", int64_t(y.dims.size()));
            word("TY_zofst", sym(y.zofst));
            for (const Dim &d : y.dims) {
                word("f_bnd", sym(d.lo));
                word("t_bnd", sym(d.hi));
                word("stride", sym(d.stride));
            }
            break;
        case 3:
            if (y.shared) {
                // The count -1 announces that an index into an existing member list follows
                // instead of the members.
                word("num fld", -1);
                // A struct's name shares that struct's list; any other name is a member id.
                int64_t first = 0;
                // A raw index is written unchecked, so a fixture can point it anywhere.
                if (y.share.is_raw) first = y.share.raw;
                else {
                    // Member ids are tried before type names, so an id wins where both exist.
                    auto ft = names.flds.find(y.share.name);
                    if (ft != names.flds.end()) first = -int64_t(ft->second) - 1;
                    else {
                        const Type *other = nullptr;
                        for (const Type &o : m.types)
                            if (o.id == y.share.name) other = &o;
                        // The other struct must have members of its own; one that shares a list
                        // itself without fields can't be named here.
                        if (!other || other->fields.empty()) throw Error(y.share.line, "share names no field list: " + y.share.name);
                        first = -int64_t(other->fields[0]) - 1;
                    }
                }
                word("first-fld", first);
            } else {
                word("num fld", int64_t(y.fields.size()));
                // The row goes along with the member, because its index is derived from its place
                // in the file-wide list and not from its place in this type.
                for (int r : y.fields) field(m.flds[size_t(r)], r);
            }
            if (pmem) {
                word("TY_pmem_type", ty(y.pmem_type));
                word("TY_pmem_class", ty(y.pmem_class));
            }
            // Only structs with front-end codes 48 to 51 carry a template reference and
            // parameters; for other structs these settings are not written.
            if (y.fetype >= 48 && y.fetype <= 51) {
                word("TY_to_tmpl", ty(y.tmpl));
                params(y.params);
            }
            str("TY_def_ctor_name", y.ctor);
            break;
        case 4: word("TY_pointed", ty(y.pointed)); break;
        case 5:
            word("TY_ret_type", ty(y.ret));
            params(y.params);
            break;
        default: break;
        }
    }

    // Emits the fields in file order: head, controls, header, units, global part. Names are
    // resolved on the way, but offsets can't be known yet, since they depend on the string lengths
    // and the damage; build fills them in after serializing.
    void layout() {
        // Head.
        word("magic", int64_t(MAGIC | uint32_t(m.language & 0xF)));
        word("flags", m.flags);
        word("CONTROL_MAX_CONTROL", m.control_max);
        int64_t changed[5];
        for (int i = 0; i < 5; i++) changed[i] = m.changed[i];
        // Each control present sets its bit in five words of 32: row 33 is bit 1 of the second
        // word. Bits given through changedN stay set as well. A row outside 0 to 159 has no bit,
        // yet its value is still written below.
        for (const auto &c : m.controls)
            if (c.first >= 0 && c.first < 160) changed[c.first / 32] |= int64_t(1) << (c.first % 32);
        for (int64_t c : changed) word("changed_control", int64_t(int32_t(uint32_t(c))));
        // The map yields ascending row numbers, so the values follow the order of the bits above.
        for (const auto &c : m.controls) {
            if (!c.second.list) {
                word("ICTRL", c.second.value);
                continue;
            }
            word("NCTRL", int64_t(c.second.items.size()));
            for (const auto &it : c.second.items) {
                str("nlist ctrl item", it.first);
                str("nlist ctrl val", it.second);
            }
        }
        // Header.
        word("pid", m.pid);
        word("time", m.time);
        str("front end version number", m.version);
        word("num_pu_cnt", m.units_set ? m.units : int64_t(unit_count(*m.unit_part)));
        // A placeholder unless the fixture gives it; build overwrites the bytes with the offset of
        // the N_Global_Syms field.
        word("glob_stab_location", m.glob);
        word("Max_Symbolic_Debug_Mode", m.debug);
        word("elm_count", m.elm);
        word("Suppress_Debug", m.suppress);
        word("Alignof_Function_Body", m.align);
        str("Cmd_Line_Options_String", m.options);
        str("file name", m.file);
        word("Language", m.lang);
        // Lets the unit part look up symbols, types and members without knowing the model. The
        // functions capture this writer, so they must not be called after it is gone.
        GlobalNames g;
        g.sym = [this](const std::string &n) { return sym(make_ref(n)); };
        g.is_var = [this](const std::string &n) {
            for (const Sym &y : m.syms)
                if (y.name == n) return y.cls == 3;
            return false;
        };
        g.sclass = [this](const std::string &n) {
            for (const Sym &y : m.syms)
                if (y.name == n) return y.sclass;
            // No symbol of that name. The value can't be mistaken for a storage class from the
            // name table, which starts at 0.
            return -1;
        };
        g.type = [this](const std::string &n) { return ty(make_ref(n)); };
        g.fld = [this](const std::string &n) {
            auto it = names.flds.find(n);
            if (it == names.flds.end()) fail("unknown member '" + n + "'");
            return -int64_t(it->second) - 1;
        };
        g.file_flags = m.flags;
        g.language = m.lang;
        // Appends the units' fields to out, between the header and the global part, and fills
        // unit_names for the caller.
        layout_units(*m.unit_part, g, out, &unit_names);
        // Global part.
        size_t start = out.size();
        word("N_Global_Syms", -int64_t(m.syms.size()));
        // Marks the field by position after it was added. build takes the byte offset of this
        // field as the start of the global part.
        out[start].global_start = true;
        word("N_Global_Types", -int64_t(m.types.size()));
        word("N_Global_Flds", -int64_t(m.flds.size()));
        static const char *const sec_sym[8] = {"Rdata_Sym", "Data_Sym", "Near_Data_Sym", "Near_Data2_Sym", "Bss_Sym", "String_Sym", "Const_Sym", "Literal_Sym"};
        static const char *const sec_size[8] = {"Rdata_Size", "Data_Size", "Near_Data_Size", "Near_Data2_Size", "Bss_Size", "String_Size", "Const_Size", "Literal_Size"};
        for (int k = 0; k < 8; k++) {
            Ref r = m.section_syms[k];
            // The default applies only to a section that the fixture did not mention; an explicit
            // none stays 0.
            if (!m.section_set[k] && m.default_sections) r = make_ref(sec_sym[k]);
            word(sec_sym[k], sym(r));
            word(sec_size[k], m.section_sizes[k]);
        }
        for (const Sym &s : m.syms) symbol(s);
        word("marker", MARK_SYMS);
        for (size_t i = 0; i < m.types.size(); i++) type(m.types[i], int(i));
        word("marker", MARK_TYPES);
        for (int k = 0; k < 12; k++) {
            Ref r = m.betypes[k];
            // Slot 0, the BAD type, has no default and stays 0 unless a betype line sets it.
            if (!m.betype_set[k] && m.default_betypes && k > 0) r = make_ref(machine_types[k]);
            word("Be_Type_Tbl", ty(r));
        }
        std::map<int, Ref> fe_types = m.default_fetypes ? basic_types() : m.fe_types;
        uint32_t set[2] = {m.fe_set_extra[0], m.fe_set_extra[1]};
        // The code picks word and bit: 20 is bit 20 of the first word, 52 is bit 20 of the second.
        for (auto &e : fe_types) set[e.first / 32] |= 1u << (e.first % 32);
        word("fetype_set", set[0]);
        word("fetype_set", set[1]);
        // Ascending codes, as the map gives them, so the references line up with the set bits for
        // codes 12 to 57.
        for (auto &e : fe_types) word("Fe_Type", ty(e.second));
        Ref cr = m.compres;
        // Needs a type called I4. A fixture that turns the basic types off must declare one, give
        // a compres line or turn this default off as well.
        if (!m.compres_set && m.default_compres) cr = make_ref("I4");
        word("Comp.Res.Type", ty(cr));
        if (m.flags & 0x01) {
            word("ASM_str_count", int64_t(m.asm_strings.size()));
            for (const StrVal &a : m.asm_strings) str("ASM_string", a);
        }
        word("TPDEF count", int64_t(m.tpdefs.size()));
        for (const Tpdef &d : m.tpdefs) {
            str("TPDEF_name---", d.name);
            word("TPDEF_type", ty(d.type));
            word("TPDEF_is_nested..", d.nested);
            word("TPDEF_scope", d.scope);
            if (m.flags & 0x40) word("TPDEF_linenum", d.line);
        }
        word("File_Has_Asm_Stmts", m.asm_stmts);
        if (m.flags & 0x08) {
            word("N_Source_Chunks", int64_t(m.chunks.size()));
            for (const Chunk &c : m.chunks) {
                word("first_tqir_line", c.first);
                word("last_tqir_line", c.last);
                if (c.share != UNSET) {
                    word("first_file_line", int64_t(uint32_t(c.line) | 0x80000000u));
                    word("filename_idx", c.share);
                } else {
                    word("first_file_line", c.line);
                    str("chunk->filename", c.file);
                }
            }
            word("marker", MARK_CHUNKS);
        }
        if (m.flags & 0x10) {
            word("N_Location_Maps", int64_t(m.maps.size()));
            for (auto &p : m.maps) word("Location_Mapped_Seq_Num", p.first);
            // Two columns share a word, the earlier one in the high half: columns 3 and 7 give
            // 0x00030007. With an odd count the last low half stays 0.
            for (size_t k = 0; k < m.maps.size(); k += 2) {
                uint32_t w = uint32_t(m.maps[k].second) << 16;
                if (k + 1 < m.maps.size()) w |= uint32_t(m.maps[k + 1].second) & 0xFFFF;
                word("Location_Mapped_Column_Num", w);
            }
            word("marker", MARK_MAPS);
        }
        for (const std::string &t : m.macros) {
            // The macro text has no count and no length in front; each line is written as plain
            // bytes with a newline at the end of the file.
            Field f;
            f.name = "macro";
            f.kind = 'r';
            f.bytes.assign(t.begin(), t.end());
            f.bytes.push_back('\n');
            out.push_back(f);
        }
    }

    // The row in each list becomes the number behind the name. The defaults lie first in their
    // lists, so a fixture that declares its own I4 without "nodefault betypes" gets an error at
    // its own line. Members without an id are left out and can be reached by raw index only.
    void build_names() {
        for (size_t i = 0; i < m.syms.size(); i++)
            if (!names.syms.emplace(m.syms[i].name, int(i)).second)
                throw Error(m.syms[i].decl, "symbol '" + m.syms[i].name + "' named twice");
        for (size_t i = 0; i < m.types.size(); i++)
            if (!names.types.emplace(m.types[i].id, int(i)).second)
                throw Error(m.types[i].decl, "type '" + m.types[i].id + "' named twice");
        for (size_t i = 0; i < m.flds.size(); i++)
            if (!m.flds[i].id.empty() && !names.flds.emplace(m.flds[i].id, int(i)).second)
                throw Error(m.flds[i].decl, "field '" + m.flds[i].id + "' named twice");
    }
};

void put_word(std::vector<uint8_t> &b, int64_t v) {
    // Keeps the low 32 bits and writes them low byte first, so -1 and 0xFFFFFFFF both give FF FF
    // FF FF.
    uint32_t w = uint32_t(v);
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(w >> (8 * i)));
}

void serialize(const Field &f, std::vector<uint8_t> &b) {
    switch (f.kind) {
    case 'w': put_word(b, f.value); break;
    case 'b': b.push_back(uint8_t(f.value)); break;
    case 's': {
        // A length set by damage overrides this short form: the null string then gets that length
        // with no text behind it.
        if (f.null && f.length == UNSET) {
            b.push_back(0);
            break;
        }
        // The length counts one more than the text, though no terminator is written: "abc" becomes
        // 04 61 62 63. A length from setlen changes the number alone; the text is still written
        // whole.
        int64_t l = f.length != UNSET ? f.length : int64_t(f.text.size()) + 1;
        // 253 characters are the most that fit the one-byte form. With 254 the length is 255,
        // which would look like the marker byte, so the marker and a full word are used.
        if (l >= 255 || l < 0 || f.wide) {
            b.push_back(0xFF);
            put_word(b, l);
        } else {
            b.push_back(uint8_t(l));
        }
        b.insert(b.end(), f.text.begin(), f.text.end());
        break;
    }
    default: b.insert(b.end(), f.bytes.begin(), f.bytes.end()); break;
    }
}

// The position in out of the occurrence-th field of that name.
size_t find_field(const std::vector<Field> &out, const Damage &d) {
    // Searches the list as earlier damage lines have left it, so an inserted or dropped field
    // shifts the occurrence numbers of that name.
    int seen = 0;
    for (size_t i = 0; i < out.size(); i++)
        if (out[i].name == d.field && ++seen == d.occurrence) return i;
    throw Error(d.line, "no field '" + d.field + "' #" + std::to_string(d.occurrence));
}

}  // namespace

// Sums the bytes and maps the sum to 1..1013. No bytes give bucket 1; the image of the value 1 as
// I4 sums to 3 + 1 = 4 and gives bucket 5.
int32_t literal_bucket(const std::vector<uint8_t> &bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return int32_t(sum % 1013u) + 1;
}

// The lines of a fixture text, each without its "\n" or "\r\n"; the text after the last
// newline is a line too.
std::vector<std::string> irw::text::split_lines(const std::string &text) {
    // There is always at least one line: an empty text gives one empty line, and a text ending in
    // a newline gives an empty last line.
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t nl = text.find('\n', pos);
        std::string l = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        if (nl == std::string::npos) return lines;
        pos = nl + 1;
    }
}

// Runs parsing, layout, damage, serialization, patching of offsets and the cut, in that order. An
// Error from any of these steps ends the build, and its line and message go into the result.
Output build(const std::string &text) {
    Output o;
    Parser p;
    try {
        const std::vector<std::string> lines = irw::text::split_lines(text);
        cur_line = 0;
        // The basic types and section symbols come first, so fixtures may name them; a
        // "nodefault" line anywhere is seen before they are made.
        for (const std::string &l : lines) {
            cur_line++;
            std::vector<Token> t = tokenize(l);
            if (!t.empty() && t[0].value == "nodefault") p.line(l);
        }
        cur_line = 0;
        if (p.m.default_sections) {
            // Named as the sections the default dialect writes their data in, as a front end
            // names them: code addresses read-only constants from their section's symbol, and
            // the assembler and linker know a section's name without a label of its own. The
            // read-only data goes to the data section in that dialect; the literal data has no
            // segment of its own and is named as the constant section.
            static const char *const dialect_names[8] = {".data", ".data", ".sdata", ".sdata2",
                                                         ".bss", ".rodata1", ".rodata", ".rodata"};
            // With the defaults on, these eight symbols take the indexes -1 to -8, and the
            // fixture's first symbol is -9.
            for (int k = 0; k < 8; k++) {
                Sym y;
                y.name = std::string(section_names[k]) + "_Sym";
                y.cls = 3;
                y.sclass = 6;
                y.base = 1;
                y.stname = StrVal{false, dialect_names[k]};
                p.m.syms.push_back(y);
            }
        }
        if (p.m.default_betypes) {
            static const int sizes[12] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 16};
            static const int fetypes[12] = {0, 18, 19, 20, 21, 30, 31, 32, 52, 22, 23, 24};
            // Starts at 1, so BAD gets no type. The eleven basic types take the indexes -1 to -11,
            // and the fixture's first type is then -12.
            for (int k = 1; k < 12; k++) {
                Type y;
                y.id = machine_types[k];
                y.kind = 1;
                y.btype = k;
                y.fetype = fetypes[k];
                y.size = sizes[k];
                // The alignment equals the size but stops at 8, which matters only for R16 with
                // its 16 bytes.
                y.align = sizes[k] > 8 ? 8 : sizes[k];
                // Unnamed, as a front end writes its basic types: the debug writers name them
                // by their type codes.
                y.builtin = true;
                p.m.types.push_back(y);
            }
        }
        for (const std::string &l : lines) {
            cur_line++;
            std::vector<Token> t = tokenize(l);
            // The nodefault lines took effect in the first pass and are skipped here.
            if (t.empty() || t[0].value != "nodefault") p.line(l);
        }
        Writer w(p.m);
        w.build_names();
        w.layout();
        // Damage works on the finished layout, so counts and indexes computed before stay as they
        // were: dropping a field does not adjust the count that covers it. The lines apply in
        // fixture order, each to the result of the one before.
        for (const Damage &d : p.m.damage) {
            size_t i = find_field(w.out, d);
            Field &f = w.out[i];
            if (d.op == "set") f.value = d.value;
            else if (d.op == "setlen") f.length = d.value;
            else if (d.op == "wide") f.wide = true;
            else if (d.op == "before") w.out.insert(w.out.begin() + long(i), d.item);
            else if (d.op == "after") w.out.insert(w.out.begin() + long(i) + 1, d.item);
            else if (d.op == "drop") w.out.erase(w.out.begin() + long(i));
            // The order of the test matters: after insert or erase the reference f may no longer
            // be valid, and it is read here only when the operation was set. The fixed mark keeps
            // the chosen value from being patched over below.
            if (d.op == "set" && (f.name == "glob_stab_location" || f.name == "next_pu_loc")) f.fixed = true;
        }
        // Serialize, noting the global part's offset and the header field to back-patch.
        std::vector<uint8_t> &b = o.bytes;
        // SIZE_MAX stands for a header field that was not found, as when damage dropped it; there
        // is then nothing to patch.
        size_t glob_at = SIZE_MAX;
        int64_t glob_offset = -1;
        bool glob_fixed = p.m.glob_set;
        std::vector<size_t> unit_at;  // where each unit's next_pu_loc lies, unless fixed
        std::vector<int64_t> unit_offsets;
        for (Field &f : w.out) {
            if (f.unit_start) {
                // The offset is recorded even where the unit's own link is fixed, because the unit
                // before it and the result's unit list need it.
                unit_offsets.push_back(int64_t(b.size()));
                unit_at.push_back(f.fixed ? SIZE_MAX : b.size());
            }
            // If damage drops the field with this mark, the offset stays -1 and the header word is
            // left unpatched.
            if (f.global_start) glob_offset = int64_t(b.size());
            if (f.name == "glob_stab_location" && glob_at == SIZE_MAX) {
                glob_at = b.size();
                if (f.fixed) glob_fixed = true;
            }
            serialize(f, b);
        }
        // The real offset is known only now that every string before the global part has its final
        // length. The four bytes are replaced in place, low byte first as in put_word, so nothing
        // moves.
        if (!glob_fixed && glob_at != SIZE_MAX && glob_offset >= 0)
            for (int i = 0; i < 4; i++) b[glob_at + size_t(i)] = uint8_t(uint32_t(glob_offset) >> (8 * i));
        // Each unit names the next one's offset; the last one names the global part.
        for (size_t k = 0; k < unit_at.size(); k++) {
            if (unit_at[k] == SIZE_MAX) continue;
            // With two units, the first gets the offset of the second and the second that of the
            // global part.
            int64_t next = k + 1 < unit_offsets.size() ? unit_offsets[k + 1] : glob_offset;
            for (int i = 0; i < 4; i++) b[unit_at[k] + size_t(i)] = uint8_t(uint32_t(next) >> (8 * i));
        }
        // The cut comes after the patching, so the offsets still describe the whole file and may
        // point past the new end. A cut at or beyond the end changes nothing.
        if (p.m.cut >= 0 && size_t(p.m.cut) < b.size()) b.resize(size_t(p.m.cut));
        o.fields = w.out;
        o.units = w.unit_names;
        for (size_t k = 0; k < o.units.size() && k < unit_offsets.size(); k++) o.units[k].offset = unit_offsets[k];
        // The identity and language as written, damage included: what a reader of the file sees.
        o.pid = p.m.pid;
        o.time = p.m.time;
        o.language = p.m.lang;
        // Walks backwards, so the first field of each name in the file is assigned last and wins.
        // The values from the model stand where damage dropped the field.
        for (auto it = w.out.rbegin(); it != w.out.rend(); ++it) {
            if (it->name == "pid") o.pid = it->value;
            else if (it->name == "time") o.time = it->value;
            else if (it->name == "Language") o.language = it->value;
        }
        o.ok = true;
    } catch (const Error &e) {
        // For an unresolved name this is the line that used it, not the last line read.
        o.line = e.line;
        o.message = e.what();
    }
    return o;
}

}  // namespace irw
