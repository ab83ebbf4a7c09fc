// The unit-file writer: the fixture's lines, the model they make, and the layout of the file.
#include "tests/support/ipawrite/ipawrite.h"

#include <climits>
#include <map>

#include "tests/support/irwrite/irwrite_text.h"

namespace ipawrite_impl {

using irw::text::Error;
using irw::text::fail;
using irw::text::number;
using irw::text::Token;

// ---- The writer's own transcription of the layout's constants ----
constexpr uint32_t MAGIC = 0xABABABABu;
// Written as a name at the head of each procedure, so one blank follows it.
constexpr const char *MARKER = "M:A:R:K:E:R:1";
// These are plain class numbers; each is shifted left by 4 before it is stored in a flags or class
// word, so CLASS_DEFINED 7 becomes 0x70. The IU and procedure bits on the next line fit in the
// four bits below.
constexpr int64_t CLASS_FORMAL = 2, CLASS_STATIC = 6, CLASS_DEFINED = 7, CLASS_EXTERN = 5;
constexpr int64_t IU_MOD = 0x2, IU_REF = 0x4, IU_EXPOSED = 0x8, PROC_ENTRY = 0x1;
// Stands for a value the fixture did not give. It is far outside the range word() accepts, so no
// value that can be written is mistaken for it.
constexpr int64_t UNSET = INT64_MIN;

// The position in the array is the class number, so the order must agree with the CLASS_
// constants: "extern" is entry 5, "static" entry 6.
const char *const class_names[] = {"bad", "local", "formal", "saved", "common", "extern", "static", "defined"};

// A storage class by name, or a number that is one; written shifted into bits 4-6 and up.
int64_t storage_class(const std::string &v) {
    for (int k = 0; k < 8; k++)
        if (v == class_names[k]) return int64_t(k) << 4;
    // A leading '-' is let through so that a negative number gets the range message and not the
    // one for an unknown name.
    if (!v.empty() && (isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-')) {
        int64_t n = number(v);
        // The largest number allowed, 0xFFFFFFF, becomes 0xFFFFFFF0, which still fits in 32 bits.
        if (n < 0 || n > 0xFFFFFFF) fail("storage class " + v + " does not fit a word once shifted");
        return n << 4;
    }
    fail("unknown storage class '" + v + "'");
}

// Only the first character is looked at, so an IU whose name starts with a digit or '-' can be
// referred to by index but not by name.
bool is_number(const std::string &v) {
    return !v.empty() && (isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-');
}

// ---- The model ----
struct Actual {
    // Layout runs after all lines are read, so the line is kept here to let a late error, such as
    // an unknown IU name, point at its source.
    int line = 0;
    std::string iu;  // an index, an IU's name, or "none"
    int64_t off = 0, len = -1;
};

// cls holds the class already shifted. m stays UNSET unless the fixture gives it, and then
// replaces the number of actuals in the written count.
struct Call {
    int line = 0;
    int64_t cls = 0;
    std::string name;
    int64_t site = 0, m = UNSET;
    std::vector<Actual> actuals;
};

struct Iu {
    std::string name;
    int64_t flags = 0, off = 0, len = -1;
};

struct Proc {
    int line = 0;
    std::string name, stands = "-";
    int64_t flags = CLASS_DEFINED << 4, loc = 0, tns = 21, ins = 1;
    // loc_set keeps a location given by the fixture from being replaced by the IR unit's offset;
    // unchecked turns off the comparison of call counts with the IR unit.
    bool loc_set = false, unchecked = false;
    // Counts to write in place of the real numbers of IUs, calls, named entries and formals. The
    // entries themselves are still all written, so a fixture can make a count disagree with what
    // follows it.
    int64_t n = UNSET, c = UNSET, e = UNSET, f = UNSET;
    std::vector<Iu> ius;
    std::vector<Call> calls;
    std::vector<std::pair<int64_t, std::string>> named;
    std::vector<std::pair<int, std::string>> formals;  // line, IU
    std::string sep_calls = "-", sep_named = "-", sep_formals = "-";
};

// One change to a field that has already been laid out. Nothing else is recomputed, so counts and
// other fields keep their values.
struct Damage {
    int line = 0;
    std::string field;
    int occurrence = 1;
    std::string value;
    bool quoted = false;
};

struct Model {
    int64_t magic = MAGIC, time = 1, pid = 1, language = 3;
    // Record that the fixture gave these values, since the defaults above cannot be told from
    // given ones; apply_ir fills in only what was not given.
    bool ident_set = false, language_set = false;
    std::string description;
    std::vector<Proc> procs;
    std::vector<Damage> damage;
    // Number of bytes to keep of the finished file; -1 keeps all of it.
    int64_t cut = -1;
};

// ---- The fixture's lines ----
struct Parser {
    Model m;

    // Directives belong to the procedure opened last. The reference is good only until the next
    // "proc" line, which may move the vector's elements.
    Proc &proc(const std::string &w) {
        if (m.procs.empty()) fail("'" + w + "' outside a procedure");
        return m.procs.back();
    }

    // The bounds count the values after the directive word, which is itself t[0], hence the added
    // 1.
    static void count(const std::vector<Token> &t, size_t lo, size_t hi) {
        if (t.size() < lo + 1 || t.size() > hi + 1) fail("'" + t[0].value + "': wrong number of values");
    }

    void line(const std::string &text) {
        std::vector<Token> t = irw::text::tokenize(text);
        if (t.empty()) return;
        const std::string &w = t[0].value;
        if (w == "magic") {
            count(t, 1, 1);
            m.magic = number(t[1].value);
        } else if (w == "ident") {
            count(t, 2, 2);
            m.time = number(t[1].value);
            m.pid = number(t[2].value);
            m.ident_set = true;
        } else if (w == "language") {
            count(t, 1, 1);
            m.language = number(t[1].value);
            m.language_set = true;
        } else if (w == "description") {
            count(t, 1, 1);
            // Repeated lines are joined with nothing between them.
            m.description += t[1].value;
        } else if (w == "proc") {
            proc_line(t);
        } else if (w == "iu") {
            iu_line(proc(w), t);
        } else if (w == "call") {
            call_line(proc(w), t);
        } else if (w == "actual") {
            Proc &p = proc(w);
            if (p.calls.empty()) fail("'actual' before any call of the procedure");
            Actual a;
            a.line = irw::text::cur_line;
            if (t.size() < 2 || !t[1].key.empty()) fail("actual IU [off=N] [len=N]");
            a.iu = t[1].value;
            for (size_t k = 2; k < t.size(); k++) {
                if (t[k].key == "off") a.off = number(t[k].value);
                else if (t[k].key == "len") a.len = number(t[k].value);
                else fail("unknown actual attribute '" + t[k].key + t[k].value + "'");
            }
            p.calls.back().actuals.push_back(a);
        } else if (w == "named") {
            count(t, 2, 2);
            proc(w).named.push_back({storage_class(t[1].value), t[2].value});
        } else if (w == "formal") {
            count(t, 1, 1);
            proc(w).formals.push_back({irw::text::cur_line, t[1].value});
        } else if (w == "sep") {
            count(t, 2, 2);
            Proc &p = proc(w);
            if (t[1].value == "calls") p.sep_calls = t[2].value;
            else if (t[1].value == "named") p.sep_named = t[2].value;
            else if (t[1].value == "formals") p.sep_formals = t[2].value;
            else fail("sep calls|named|formals WORD");
        } else if (w == "set") {
            count(t, 2, 2);
            Damage d;
            d.line = irw::text::cur_line;
            d.field = t[1].value;
            // "iu_off#2" means the second iu_off field of the whole file, counted across
            // procedures; without a '#' the first one is meant.
            size_t hash = d.field.rfind('#');
            if (hash != std::string::npos) {
                d.occurrence = int(number(d.field.substr(hash + 1)));
                d.field.erase(hash);
                if (d.occurrence < 1) fail("field occurrences count from 1");
            }
            d.value = t[2].value;
            // Remembered because a quoted value is refused for a word field, even if it looks like
            // a number.
            d.quoted = t[2].quoted;
            m.damage.push_back(d);
        } else if (w == "cut") {
            count(t, 1, 1);
            m.cut = number(t[1].value);
            if (m.cut < 0) fail("cut N: N is a byte count");
        } else {
            fail("unknown directive '" + w + "'");
        }
    }

    void proc_line(const std::vector<Token> &t) {
        if (t.size() < 2 || !t[1].key.empty()) fail("proc NAME [static] [entry] [flags=N] ...");
        Proc p;
        p.line = irw::text::cur_line;
        p.name = t[1].value;
        bool is_static = false, entry = false;
        // Held back until all attributes are read, so that flags=N wins wherever it stands on the
        // line.
        int64_t raw_flags = UNSET;
        for (size_t k = 2; k < t.size(); k++) {
            const std::string &key = t[k].key, &v = t[k].value;
            if (key.empty() && v == "static") is_static = true;
            else if (key.empty() && v == "entry") entry = true;
            else if (key.empty() && v == "unchecked") p.unchecked = true;
            else if (key == "flags") raw_flags = number(v);
            else if (key == "stands") p.stands = v;
            else if (key == "loc") p.loc = number(v), p.loc_set = true;
            else if (key == "tns") p.tns = number(v);
            else if (key == "ins") p.ins = number(v);
            else if (key == "n") p.n = number(v);
            else if (key == "c") p.c = number(v);
            else if (key == "e") p.e = number(v);
            else if (key == "f") p.f = number(v);
            else fail("unknown proc attribute '" + key + (key.empty() ? "" : "=") + v + "'");
        }
        // A given value replaces the class and the entry bit together. Otherwise "static entry"
        // makes 6 << 4 | 1 = 0x61, and a plain procedure gets 0x70.
        if (raw_flags != UNSET) p.flags = raw_flags;
        else p.flags = (is_static ? CLASS_STATIC : CLASS_DEFINED) << 4 | (entry ? PROC_ENTRY : 0);
        m.procs.push_back(p);
    }

    static void iu_line(Proc &p, const std::vector<Token> &t) {
        if (t.size() < 3 || !t[1].key.empty() || !t[2].key.empty()) fail("iu NAME CLASS [mod] [ref] [exposed] ...");
        Iu u;
        u.name = t[1].value;
        // The shifted class comes first and the access bits are added to it: "extern mod ref"
        // makes 0x50 | 0x2 | 0x4 = 0x56. A flags=N attribute replaces the whole word, class
        // included.
        u.flags = storage_class(t[2].value);
        int64_t raw_flags = UNSET;
        for (size_t k = 3; k < t.size(); k++) {
            const std::string &key = t[k].key, &v = t[k].value;
            if (key.empty() && v == "mod") u.flags |= IU_MOD;
            else if (key.empty() && v == "ref") u.flags |= IU_REF;
            else if (key.empty() && v == "exposed") u.flags |= IU_EXPOSED;
            else if (key == "off") u.off = number(v);
            else if (key == "len") u.len = number(v);
            else if (key == "flags") raw_flags = number(v);
            else fail("unknown iu attribute '" + key + (key.empty() ? "" : "=") + v + "'");
        }
        if (raw_flags != UNSET) u.flags = raw_flags;
        p.ius.push_back(u);
    }

    static void call_line(Proc &p, const std::vector<Token> &t) {
        if (t.size() < 2 || !t[1].key.empty()) fail("call CLASS NAME [site=N] [m=N]");
        Call c;
        c.line = irw::text::cur_line;
        c.cls = storage_class(t[1].value);
        size_t k = 2;
        // The name may be left out only for class formal, where "-" is written in its place. A
        // token with a key is never taken as the name, so "call formal site=3" works.
        if (k < t.size() && t[k].key.empty()) c.name = t[k++].value;
        else if (c.cls == CLASS_FORMAL << 4) c.name = "-";
        else fail("call CLASS NAME: the callee's name is missing");
        for (; k < t.size(); k++) {
            if (t[k].key == "site") c.site = number(t[k].value);
            else if (t[k].key == "m") c.m = number(t[k].value);
            else fail("unknown call attribute '" + t[k].key + t[k].value + "'");
        }
        p.calls.push_back(c);
    }
};

// ---- Layout ----
struct Field {
    std::string name;
    char kind = 'w';  // 'w' word, 'n' name (its characters and one blank), 't' text (the description)
    int64_t value = 0;
    std::string text;
};

// Builds the file as a flat list of named fields first and turns it into bytes last. That lets
// damage() find a field by name and change its length without any offsets to correct.
struct Writer {
    std::vector<Field> out;

    void word(const char *name, int64_t v) {
        // Signed and unsigned values are both accepted, so -1 and 0xFFFFFFFF come out as the same
        // four bytes.
        if (v < INT32_MIN || v > int64_t(UINT32_MAX)) fail(std::string(name) + ": " + std::to_string(v) + " is not a word");
        Field f;
        f.name = name;
        f.value = v;
        out.push_back(f);
    }
    void name(const char *field, const std::string &text) {
        Field f;
        f.name = field;
        f.kind = 'n';
        f.text = text;
        out.push_back(f);
    }

    // An IU named by index (written as it is), by the name of one of the procedure's IUs (the
    // first with that name: an object's first part), or "none" (-1).
    static int64_t iu_index(const Proc &p, const std::string &v) {
        if (v == "none") return -1;
        if (is_number(v)) return number(v);
        for (size_t i = 0; i < p.ius.size(); i++)
            if (p.ius[i].name == v) return int64_t(i);
        fail("procedure " + p.name + " has no IU '" + v + "'");
    }

    // A given 0 counts as given and is written, even when there are entries.
    static int64_t or_count(int64_t given, size_t lines) { return given == UNSET ? int64_t(lines) : given; }

    void layout(const Model &m) {
        irw::text::cur_line = 0;
        word("magic", m.magic);
        word("ident1", m.time);
        word("ident2", m.pid);
        word("language", m.language);
        Field d;
        d.name = "description";
        d.kind = 't';
        d.text = m.description;
        out.push_back(d);
        for (const Proc &p : m.procs) {
            irw::text::cur_line = p.line;
            name("marker", MARKER);
            name("proc_name", p.name);
            word("n", or_count(p.n, p.ius.size()));
            word("c", or_count(p.c, p.calls.size()));
            word("e", or_count(p.e, p.named.size()));
            word("tns", p.tns);
            word("ins", p.ins);
            word("loc", p.loc);
            word("flags", p.flags);
            name("stands", p.stands);
            for (const Iu &u : p.ius) {
                word("iu_flags", u.flags);
                word("iu_off", u.off);
                word("iu_len", u.len);
                name("iu_name", u.name);
            }
            name("sep_calls", p.sep_calls);
            // Each call and actual sets the current line to its own, so a value that does not fit
            // a word is reported where it was written.
            for (const Call &c : p.calls) {
                irw::text::cur_line = c.line;
                word("call_class", c.cls);
                name("callee", c.name);
                word("site", c.site);
                word("m", or_count(c.m, c.actuals.size()));
                for (const Actual &a : c.actuals) {
                    irw::text::cur_line = a.line;
                    int64_t i = iu_index(p, a.iu);
                    word("actual_iu", i);
                    // An actual without an IU is one word long: offset and length are left out,
                    // whether it was given as "none" or as the number -1.
                    if (i == -1) continue;
                    word("actual_off", a.off);
                    word("actual_len", a.len);
                }
            }
            // The loop above left the line of the last call or actual; what follows belongs to the
            // procedure again.
            irw::text::cur_line = p.line;
            name("sep_named", p.sep_named);
            for (const auto &e : p.named) {
                word("named_class", e.first);
                name("named_name", e.second);
            }
            name("sep_formals", p.sep_formals);
            // Unlike the counts n, c and e at the head of the procedure, this one stands directly
            // before its entries, after the separator.
            word("f", or_count(p.f, p.formals.size()));
            for (const auto &f : p.formals) {
                irw::text::cur_line = f.first;
                word("formal", iu_index(p, f.second));
            }
        }
    }

    void damage(const Damage &d) {
        irw::text::cur_line = d.line;
        int seen = 0;
        for (Field &f : out) {
            // The counter goes up only when the name matches, because || skips its right side
            // otherwise. For occurrence 2 the first match gives 1 and is passed over, the second
            // gives 2 and is changed.
            if (f.name != d.field || ++seen != d.occurrence) continue;
            if (f.kind == 'w') {
                if (d.quoted || !is_number(d.value)) fail("set " + d.field + ": a word needs a number");
                int64_t v = number(d.value);
                if (v < INT32_MIN || v > int64_t(UINT32_MAX)) fail("set " + d.field + ": " + d.value + " is not a word");
                f.value = v;
            } else {
                // Names and the description take any text, quoted or not; a name still gets its
                // closing blank from bytes().
                f.text = d.value;
            }
            return;
        }
        fail("no field '" + d.field + "' #" + std::to_string(d.occurrence));
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b;
        for (const Field &f : out) {
            if (f.kind == 'w') {
                // Lowest byte first: 0x61 becomes 61 00 00 00. The conversion to uint32_t wraps
                // negative values, so -1 becomes four FF bytes.
                for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(f.value) >> (8 * i)));
                continue;
            }
            b.insert(b.end(), f.text.begin(), f.text.end());
            // The description gets neither a blank nor a length, so the first marker follows its
            // last character directly.
            if (f.kind == 'n') b.push_back(' ');
        }
        return b;
    }
};

// What the IR file decides: identity, language, and each procedure's unit and its calls.
void apply_ir(Model &m, const irw::Output &ir) {
    // What the fixture states goes before what the IR says, here and for the language and the
    // location below.
    if (!m.ident_set) m.time = ir.time, m.pid = ir.pid;
    if (!m.language_set) m.language = ir.language;
    for (Proc &p : m.procs) {
        irw::text::cur_line = p.line;
        const irw::UnitNames *unit = nullptr;
        for (const irw::UnitNames &u : ir.units)
            if (u.name == p.name) unit = &u;
        if (!unit) {
            // A procedure with its own location may be absent from the IR, and then its calls are
            // not compared with anything.
            if (p.loc_set) continue;
            fail("proc " + p.name + " names no unit of the IR fixture");
        }
        if (!p.loc_set) p.loc = unit->offset;
        // The count that will be written is compared, so a given c=N is checked in place of the
        // number of call lines.
        int64_t calls = p.c == UNSET ? int64_t(p.calls.size()) : p.c;
        if (!p.unchecked && calls != int64_t(unit->calls.size()))
            fail("proc " + p.name + " has " + std::to_string(calls) + " calls, its unit " +
                 std::to_string(unit->calls.size()) + " (OP_INITCALL TNs)");
    }
}

// Damage is applied in fixture order once all fields exist, so it can reach any of them. The cut
// comes last and counts bytes of the damaged file; a cut at or beyond its end changes nothing.
ipw::Output finish(Model &m) {
    ipw::Output o;
    Writer w;
    w.layout(m);
    for (const Damage &d : m.damage) w.damage(d);
    o.bytes = w.bytes();
    if (m.cut >= 0 && size_t(m.cut) < o.bytes.size()) o.bytes.resize(size_t(m.cut));
    o.ok = true;
    return o;
}

}  // namespace ipawrite_impl

namespace ipw {

using namespace ipawrite_impl;

// Reads the fixture line by line, then lets the IR fill the gaps, then lays out the file. Without
// an IR the model's defaults stay: time and pid 1, language 3 and location 0. Errors thrown in
// these steps are caught here and returned as a line and a message.
Output build(const std::string &fixture, const irw::Output *ir) {
    Output o;
    try {
        Parser p;
        std::vector<std::string> lines = irw::text::split_lines(fixture);
        for (size_t i = 0; i < lines.size(); i++) {
            // Lines count from 1, which leaves 0 free for errors that belong to no line.
            irw::text::cur_line = int(i) + 1;
            p.line(lines[i]);
        }
        if (ir) {
            if (!ir->ok) fail("the IR fixture was not built: " + ir->message);
            apply_ir(p.m, *ir);
        }
        o = finish(p.m);
    } catch (const Error &e) {
        o = Output{};
        o.line = e.line;
        o.message = e.what();
    }
    return o;
}

// Makes a file from the IR alone: each unit becomes a procedure with its calls, but without IUs,
// actuals, named entries or formals, so those counts are 0. An empty order takes the units as the
// IR has them; otherwise only the named ones are written, in the order given, and a repeated name
// is written again.
Output build_minimal(const irw::Output &ir, const std::vector<std::string> &order) {
    Output o;
    try {
        // The current line is shared with the fixture parser and may still hold a number from an
        // earlier build.
        irw::text::cur_line = 0;
        if (!ir.ok) fail("the IR fixture was not built: " + ir.message);
        std::vector<const irw::UnitNames *> units;
        if (order.empty()) {
            for (const irw::UnitNames &u : ir.units) units.push_back(&u);
        } else {
            for (const std::string &n : order) {
                const irw::UnitNames *found = nullptr;
                for (const irw::UnitNames &u : ir.units)
                    if (u.name == n) found = &u;
                if (!found) fail("--order names no unit '" + n + "'");
                units.push_back(found);
            }
        }
        Model m;
        m.time = ir.time;
        m.pid = ir.pid;
        m.language = ir.language;
        for (const irw::UnitNames *u : units) {
            Proc p;
            p.name = u->name;
            p.flags = (u->is_static ? CLASS_STATIC : CLASS_DEFINED) << 4;
            p.loc = u->offset;
            for (const irw::UnitCall &uc : u->calls) {
                Call c;
                if (uc.through_pointer) {
                    // A call through a pointer has no callee to name, so it gets the same form as
                    // a "call formal" line without a name: class word 0x20 and "-".
                    c.cls = CLASS_FORMAL << 4;
                    c.name = "-";
                } else {
                    c.cls = (uc.is_static ? CLASS_STATIC : CLASS_EXTERN) << 4;
                    c.name = uc.callee;
                }
                p.calls.push_back(c);
            }
            m.procs.push_back(p);
        }
        o = finish(m);
    } catch (const Error &e) {
        o = Output{};
        o.line = e.line;
        o.message = e.what();
    }
    return o;
}

}  // namespace ipw
