// The solver's J data against a second solver written here from the definitions of the results
// alone, by other means than the solver's: which globals a procedure and everything it calls may
// modify or reference is found by plain reachability over the call graph (no components), the
// effects of formals passed down chains of calls by iterating over the pass-on edges until nothing
// changes, and every question of overlap by a direct test on the two byte ranges. The reference
// writes the J bytes itself from its own transcription of the layout. Each program of the table
// is written as a unit-file fixture, solved in this process (J data in memory), and the bytes
// must be equal; a difference is shown decoded, per procedure, call and IU. The same programs,
// made odd or with damaged bytes, show that the solver never crashes on what it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/ir/ir_file.h"
#include "core/run/controls.h"
#include "optimizer/ipa/ipa.h"
#include "optimizer/ipa/ipa_data.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/test_support.h"

namespace ipa_reference_test_impl {

// ---------------------------------------------------------------------------------------------
// A program as the front end would describe it: per procedure its objects (IUs, an object's
// parts on consecutive lines under one name), its calls with their actuals, the procedures it
// names and its formals.

struct RIu {
    std::string name;
    std::string cls;  // local formal saved common extern defined static
    bool mod = false, ref = false, exposed = false;
    int32_t off = 0, len = -1;
};

struct RActual {
    int32_t iu = -1;  // -1: an actual without an IU
    int32_t off = 0, len = -1;
};

struct RCall {
    std::string cls;  // "formal": through a pointer
    std::string callee;
    std::vector<RActual> actuals;
};

struct RProc {
    std::string name;
    bool is_static = false;
    std::string stands = "-";
    uint32_t loc = 0;
    std::vector<RIu> ius;
    std::vector<RCall> calls;
    std::vector<std::pair<std::string, std::string>> named;  // class, name
    std::vector<int32_t> formals;
};

struct RProgram {
    std::string label;
    int32_t language = 3;
    int32_t whole = 0;
    uint32_t time = 0x5F5E1234, pid = 0x4321;
    std::vector<RProc> procs;
};

// ---------------------------------------------------------------------------------------------
// The fixture text of a program (tests/support/ipawrite/README.md).

std::string fixture_text(const RProgram &p) {
    std::ostringstream o;
    o << "magic 0xABABABAB\nident " << p.time << ' ' << p.pid << "\nlanguage " << p.language
      << "\ndescription \"" << p.label << "\"\n";
    for (const RProc &pr : p.procs) {
        o << "proc " << pr.name << (pr.is_static ? " static" : "") << " loc=" << pr.loc
          << " stands=" << pr.stands << '\n';
        for (const RIu &u : pr.ius)
            o << "iu " << u.name << ' ' << u.cls << (u.mod ? " mod" : "") << (u.ref ? " ref" : "")
              << (u.exposed ? " exposed" : "") << " off=" << u.off << " len=" << u.len << '\n';
        for (const RCall &c : pr.calls) {
            o << "call " << c.cls << ' ' << (c.cls == "formal" ? std::string("-") : c.callee) << '\n';
            for (const RActual &a : c.actuals) {
                if (a.iu < 0)
                    o << "actual none\n";
                else
                    o << "actual " << a.iu << " off=" << a.off << " len=" << a.len << '\n';
            }
        }
        for (const auto &n : pr.named) o << "named " << n.first << ' ' << n.second << '\n';
        for (int32_t f : pr.formals) o << "formal " << f << '\n';
    }
    return o.str();
}

// ---------------------------------------------------------------------------------------------
// The reference solver.

char kind_of(const std::string &cls) {
    if (cls == "local") return 'L';
    if (cls == "formal") return 'F';
    if (cls == "saved") return 'V';
    if (cls == "static") return 'S';
    return 'G';  // common, extern, defined
}

bool is_global_kind(char k) { return k == 'G' || k == 'S' || k == 'V'; }

bool ranges_meet(int64_t off1, int64_t len1, int64_t off2, int64_t len2) {
    return off1 < off2 + len2 && off2 < off1 + len1;
}

// A negative length is an object's first part standing for the whole object (-1 when its size
// is unknown): it meets every part of that object. Read as an empty range, a first part of
// length -4 would not even meet its own range, and a callee's write to the whole object would
// be lost to its callers.
bool parts_meet(int64_t off1, int64_t len1, int64_t off2, int64_t len2) {
    return len1 < 0 || len2 < 0 || ranges_meet(off1, len1, off2, len2);
}

const char *const kPointerGlobal = ".DUMMY%PTR_ST.";

// One procedure of the run: a record of the file, or a name only called or named.
struct RNode {
    int32_t record = -1;  // index into the program's procedures, -1 none
    bool named = false;
    bool through_pointer = false;
};

// A global object's byte range as the global sets count it: one per distinct name, offset and
// length, in order of first appearance.
struct RRange {
    std::string name;
    int32_t off, len;
};

using Set = std::vector<char>;  // one flag per range

struct Reference {
    const RProgram &prog;
    std::vector<RNode> nodes;
    std::map<std::string, int32_t> by_key;  // "s:name" static, "g:name" otherwise
    std::vector<std::vector<int32_t>> callee;  // per record, per call: its node
    std::vector<std::vector<uint16_t>> flags;  // per record, per IU
    std::vector<RRange> ranges;
    std::vector<std::vector<int32_t>> range_of;  // per record, per IU: its range, -1 none
    int32_t pointer_range = -1;
    std::vector<Set> gmod, gref;  // per node
    explicit Reference(const RProgram &p) : prog(p) {}

    int32_t node(const std::string &key) {
        auto it = by_key.find(key);
        if (it != by_key.end()) return it->second;
        nodes.push_back(RNode());
        return by_key[key] = int32_t(nodes.size()) - 1;
    }
    static std::string key(const std::string &cls, const std::string &name) {
        return (cls == "static" ? "s:" : "g:") + name;
    }
    bool defined(int32_t n) const { return nodes[n].record >= 0; }
    const RProc &rec(int32_t n) const { return prog.procs[nodes[n].record]; }

    // The IUs of the object whose first part is IU first.
    std::vector<int32_t> parts(const RProc &p, int32_t first) const {
        std::vector<int32_t> out{first};
        for (int32_t i = first + 1; i < int32_t(p.ius.size()) && p.ius[i].name == p.ius[first].name; i++)
            out.push_back(i);
        return out;
    }

    void read() {
        for (size_t r = 0; r < prog.procs.size(); r++) {
            const RProc &p = prog.procs[r];
            nodes[node(key(p.is_static ? "static" : "defined", p.name))].record = int32_t(r);
        }
        int32_t pointer_calls = 0;
        callee.resize(prog.procs.size());
        flags.resize(prog.procs.size());
        for (size_t r = 0; r < prog.procs.size(); r++) {
            const RProc &p = prog.procs[r];
            for (const RCall &c : p.calls) {
                int32_t n;
                if (c.cls == "formal") {
                    n = node("unk:" + std::to_string(pointer_calls++));
                    nodes[n].through_pointer = true;
                } else {
                    n = node(key(c.cls, c.callee));
                }
                callee[r].push_back(n);
            }
            for (const auto &nm : p.named) nodes[node(key(nm.first, nm.second))].named = true;
            // Modified is 0x1 for calls and 0x4 for the global sets, referenced 0x2 and 0x8,
            // exposed 0x40: the bits the results are defined with, as the flags of formals'
            // parts move up by four places when parts may meet (0x4 up is exposed).
            for (const RIu &u : p.ius)
                flags[r].push_back(uint16_t((u.mod ? 0x5 : 0) | (u.ref ? 0xA : 0) | (u.exposed ? 0x40 : 0)));
        }
    }

    int32_t find_range(const std::string &name, int32_t off, int32_t len) const {
        for (size_t i = 0; i < ranges.size(); i++)
            if (ranges[i].name == name && ranges[i].off == off && ranges[i].len == len) return int32_t(i);
        return -1;
    }
    int32_t first_range_of(const std::string &name) const {
        for (size_t i = 0; i < ranges.size(); i++)
            if (ranges[i].name == name) return int32_t(i);
        return -1;
    }

    // Ranges of the global objects; a new range of a name already seen takes the exposure of
    // the IU that brought the name's first range.
    void number_ranges() {
        std::vector<uint16_t> first_flags;  // per range: the flags of the IU that made it
        range_of.resize(prog.procs.size());
        for (size_t r = 0; r < prog.procs.size(); r++) {
            const RProc &p = prog.procs[r];
            range_of[r].assign(p.ius.size(), -1);
            for (size_t i = 0; i < p.ius.size(); i++) {
                const RIu &u = p.ius[i];
                if (!is_global_kind(kind_of(u.cls))) continue;
                int32_t g = find_range(u.name, u.off, u.len);
                if (g < 0) {
                    int32_t first = first_range_of(u.name);
                    if (first >= 0) flags[r][i] |= first_flags[first] & 0x40;
                    ranges.push_back({u.name, u.off, u.len});
                    first_flags.push_back(flags[r][i]);
                    g = int32_t(ranges.size()) - 1;
                }
                range_of[r][i] = g;
            }
        }
        pointer_range = find_range(kPointerGlobal, 0, -1);
        if (pointer_range < 0) {
            ranges.push_back({kPointerGlobal, 0, -1});
            pointer_range = int32_t(ranges.size()) - 1;
        }
    }

    // The part of the actual's object that covers the callee's formal part fp, the actual's
    // offset word moving the formal's range into the object.
    int32_t covering(const RProc &caller, const RActual &a, const RProc &callee_rec, int32_t fp) const {
        if (a.len < 0) return a.iu;
        const RIu &f = callee_rec.ius[fp];
        int64_t lo = int64_t(f.off) + a.off, hi = lo + f.len;
        int32_t best = -1;
        std::vector<int32_t> ps = parts(caller, a.iu);
        for (size_t j = 1; j < ps.size(); j++) {
            const RIu &c = caller.ius[ps[j]];
            if (c.off <= lo && hi <= int64_t(c.off) + c.len && (best < 0 || c.len < caller.ius[best].len))
                best = ps[j];
        }
        return best < 0 ? a.iu : best;
    }

    // Formals passed on: a formal part has every flag of the callee formal parts it reaches.
    void formal_effects() {
        struct Edge {
            int32_t from_rec, from_iu, to_rec, to_iu;
        };
        std::vector<Edge> edges;
        for (size_t r = 0; r < prog.procs.size(); r++) {
            const RProc &p = prog.procs[r];
            for (size_t ci = 0; ci < p.calls.size(); ci++) {
                const RCall &c = p.calls[ci];
                int32_t n = callee[r][ci];
                if (!defined(n)) {
                    // A callee without a record may do anything to what it is given. Under the
                    // whole control a call through a pointer counts, for the global sets, only
                    // what the named procedures do to globals themselves, so what it is handed
                    // must enter the caller's global sets here, or the caller's callers would
                    // not learn of a global passed by address.
                    uint16_t effect = nodes[n].through_pointer && prog.whole ? 0xF : 0x3;
                    for (const RActual &a : c.actuals)
                        if (a.iu >= 0) flags[r][a.iu] |= effect;
                    continue;
                }
                const RProc &q = rec(n);
                int32_t qr = nodes[n].record;
                size_t both = std::min(c.actuals.size(), q.formals.size());
                for (size_t k = 0; k < both; k++) {
                    const RActual &a = c.actuals[k];
                    if (a.iu < 0 || kind_of(p.ius[a.iu].cls) != 'F') continue;
                    std::vector<int32_t> fparts = parts(q, q.formals[k]);
                    for (int32_t ap : parts(p, a.iu)) edges.push_back({int32_t(r), ap, qr, fparts[0]});
                    for (size_t j = 1; j < fparts.size(); j++)
                        edges.push_back({int32_t(r), covering(p, a, q, fparts[j]), qr, fparts[j]});
                }
            }
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (const Edge &e : edges) {
                uint16_t add = flags[e.to_rec][e.to_iu] & ~flags[e.from_rec][e.from_iu];
                if (add) {
                    flags[e.from_rec][e.from_iu] |= add;
                    changed = true;
                }
            }
        }
    }

    // Parts of one formal that may be the same memory: each part gains, four places up, the
    // flags of the parts it may meet (the first part stands for all of them).
    void formals_among_themselves() {
        for (size_t r = 0; r < prog.procs.size(); r++) {
            const RProc &p = prog.procs[r];
            for (int32_t f : p.formals) {
                std::vector<int32_t> ps = parts(p, f);
                std::vector<uint16_t> add(ps.size(), 0);
                uint16_t all = 0;
                for (int32_t i : ps) all |= flags[r][i];
                add[0] = uint16_t(all << 4);
                for (size_t j = 1; j < ps.size(); j++) {
                    const RIu &pj = p.ius[ps[j]];
                    uint16_t s = flags[r][ps[0]];
                    for (size_t k = 1; k < ps.size(); k++) {
                        if (k == j) continue;
                        const RIu &pk = p.ius[ps[k]];
                        if (parts_meet(pk.off, pk.len, pj.off, pj.len))
                            s |= flags[r][ps[k]];
                    }
                    add[j] = uint16_t(s << 4);
                }
                for (size_t j = 0; j < ps.size(); j++) flags[r][ps[j]] |= add[j];
            }
        }
    }

    // What a callee does to its formals, given to the caller's objects passed to them; one
    // pass in file and call order.
    void formals_to_actuals() {
        for (size_t r = 0; r < prog.procs.size(); r++) {
            const RProc &p = prog.procs[r];
            for (size_t ci = 0; ci < p.calls.size(); ci++) {
                int32_t n = callee[r][ci];
                if (!defined(n)) continue;
                const RCall &c = p.calls[ci];
                const RProc &q = rec(n);
                int32_t qr = nodes[n].record;
                size_t both = std::min(c.actuals.size(), q.formals.size());
                for (size_t k = 0; k < both; k++) {
                    if (c.actuals[k].iu < 0) continue;
                    for (int32_t a : parts(p, c.actuals[k].iu)) {
                        const RIu &ua = p.ius[a];
                        uint16_t add = 0;
                        for (int32_t f : parts(q, q.formals[k])) {
                            const RIu &uf = q.ius[f];
                            if (parts_meet(ua.off, ua.len, uf.off, uf.len))
                                add |= flags[qr][f];
                        }
                        flags[r][a] |= add;
                    }
                }
            }
        }
    }

    // Global sets: a procedure's own ranges, and everything a procedure it may reach does; a
    // callee without a record may do anything, except that a call through a pointer under the
    // whole control reaches only the named procedures.
    void global_sets() {
        size_t nr = ranges.size();
        Set all(nr, 1);
        gmod.assign(nodes.size(), Set(nr, 0));
        gref.assign(nodes.size(), Set(nr, 0));
        for (size_t n = 0; n < nodes.size(); n++) {
            if (!defined(int32_t(n))) {
                if (!(nodes[n].through_pointer && prog.whole)) gmod[n] = gref[n] = all;
                continue;
            }
            int32_t r = nodes[n].record;
            for (size_t i = 0; i < prog.procs[r].ius.size(); i++) {
                int32_t g = range_of[r][i];
                if (g < 0) continue;
                if (flags[r][i] & 0x4) gmod[n][g] = 1;
                if (flags[r][i] & 0x8) gref[n][g] = 1;
            }
        }
        auto join = [](Set &to, const Set &from) {
            bool changed = false;
            for (size_t i = 0; i < to.size(); i++)
                if (from[i] && !to[i]) to[i] = changed = true;
            return changed;
        };
        for (bool changed = true; changed;) {
            changed = false;
            Set umod(nr, 0), uref(nr, 0);
            for (size_t n = 0; n < nodes.size(); n++)
                if (nodes[n].named) {
                    join(umod, gmod[n]);
                    join(uref, gref[n]);
                }
            for (size_t n = 0; n < nodes.size(); n++) {
                if (defined(int32_t(n))) {
                    for (int32_t c : callee[nodes[n].record]) {
                        changed |= join(gmod[n], gmod[c]);
                        changed |= join(gref[n], gref[c]);
                    }
                } else if (nodes[n].through_pointer && prog.whole) {
                    changed |= join(gmod[n], umod);
                    changed |= join(gref[n], uref);
                }
            }
        }
    }

    // The byte of IU i of record r for its call ci: bit 0 may modify, bit 1 may reference.
    uint8_t call_byte(int32_t r, int32_t ci, int32_t i) const {
        const RProc &p = prog.procs[r];
        const RIu &u = p.ius[i];
        char k = kind_of(u.cls);
        if (u.name.compare(0, 4, "ACT%") == 0 || k == 'F') return 3;
        const RCall &c = p.calls[ci];
        int32_t n = callee[r][ci];
        uint8_t b = 0;
        if (!defined(n)) {
            if ((flags[r][i] & 0x40) || is_global_kind(k)) return 3;
            for (const RActual &a : c.actuals)
                if (a.iu >= 0)
                    for (int32_t ap : parts(p, a.iu))
                        if (ap == i) return 3;
            return 0;
        }
        if (flags[r][i] & 0x40) {
            if (gmod[n][pointer_range]) b |= 1;
            if (gref[n][pointer_range]) b |= 2;
        }
        if (is_global_kind(k)) {
            for (size_t g = 0; g < ranges.size(); g++) {
                const RRange &e = ranges[g];
                if (e.name != u.name) continue;
                if (!parts_meet(e.off, e.len, u.off, u.len)) continue;
                if (gmod[n][g]) b |= 1;
                if (gref[n][g]) b |= 2;
            }
        }
        const RProc &q = rec(n);
        int32_t qr = nodes[n].record;
        size_t both = std::min(c.actuals.size(), q.formals.size());
        for (size_t k2 = 0; k2 < both; k2++) {
            const RActual &a = c.actuals[k2];
            if (a.iu < 0) continue;
            std::vector<int32_t> aps = parts(p, a.iu);
            bool mine = false;
            for (int32_t ap : aps) mine |= ap == i;
            if (!mine) continue;
            if (prog.language != 1) return 3;
            for (int32_t f : parts(q, q.formals[k2])) {
                const RIu &uf = q.ius[f];
                bool meet = a.len < 0 || parts_meet(int64_t(a.off) + uf.off, uf.len, u.off, u.len);
                if (!meet) continue;
                if (flags[qr][f] & 0x1) b |= 1;
                if (flags[qr][f] & 0x2) b |= 2;
            }
        }
        return b;
    }

    std::vector<uint8_t> bytes;
    void word(uint32_t w) {
        for (int s = 0; s < 32; s += 8) bytes.push_back(uint8_t(w >> s));
    }
    void text(const std::string &s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }

    std::vector<uint8_t> j_data(int32_t flex) {
        read();
        number_ranges();
        formal_effects();
        formals_among_themselves();
        formals_to_actuals();
        global_sets();
        word(0xACACACACu);
        word(prog.time);
        word(prog.pid);
        word(uint32_t(prog.whole) << 16 | (uint32_t(flex) & 0xFFFF));
        for (size_t r = 0; r < prog.procs.size(); r++) {
            const RProc &p = prog.procs[r];
            if (p.stands != "-") continue;
            std::vector<int32_t> exposed;
            for (size_t i = 0; i < p.ius.size(); i++)
                if (kind_of(p.ius[i].cls) == 'G' && p.ius[i].len < 0 && (flags[r][i] & 0x40))
                    exposed.push_back(int32_t(i));
            text("M;1");
            text(p.name);
            word(p.loc);
            word(uint32_t(p.calls.size()));
            word(uint32_t(p.ius.size()));
            word(0);
            word(uint32_t(exposed.size()));
            word(0);
            for (int32_t i : exposed) word(uint32_t(i));
            text("M;2");
            for (size_t ci = 0; ci < p.calls.size(); ci++) {
                word(0);
                for (size_t i = 0; i < p.ius.size(); i++) bytes.push_back(call_byte(int32_t(r), int32_t(ci), int32_t(i)));
            }
            text("M;3");
        }
        text("M;4");
        return bytes;
    }
};

// ---------------------------------------------------------------------------------------------
// Reading J bytes back, to show a difference in terms of procedures, calls and IUs.

struct JView {
    std::string error;
    uint32_t head[4] = {};
    struct Proc {
        std::string name;
        uint32_t loc = 0, calls = 0, ius = 0;
        std::vector<uint32_t> exposed;
        std::vector<std::vector<uint8_t>> call_bytes;
    };
    std::vector<Proc> procs;
};

JView read_j(const std::vector<uint8_t> &b) {
    JView v;
    size_t at = 0;
    auto word = [&](uint32_t *w) {
        if (at + 4 > b.size()) return false;
        *w = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
        at += 4;
        return true;
    };
    auto str = [&](std::string *s) {
        s->clear();
        while (at < b.size() && b[at]) s->push_back(char(b[at++]));
        if (at >= b.size()) return false;
        at++;
        return true;
    };
    for (uint32_t &w : v.head)
        if (!word(&w)) return v.error = "short header", v;
    std::string m;
    for (;;) {
        if (!str(&m)) return v.error = "no end mark", v;
        if (m == "M;4") break;
        if (m != "M;1") return v.error = "bad mark " + m, v;
        JView::Proc p;
        uint32_t reserved, k;
        if (!str(&p.name) || !word(&p.loc) || !word(&p.calls) || !word(&p.ius) || !word(&reserved) || !word(&k) ||
            !word(&reserved) || k > b.size())
            return v.error = "short record", v;
        for (uint32_t i = 0; i < k; i++) {
            uint32_t w;
            if (!word(&w)) return v.error = "short exposed list", v;
            p.exposed.push_back(w);
        }
        if (!str(&m) || m != "M;2") return v.error = "no M;2 in " + p.name, v;
        for (uint32_t c = 0; c < p.calls; c++) {
            if (!word(&reserved) || at + p.ius > b.size()) return v.error = "short call record", v;
            p.call_bytes.emplace_back(b.begin() + long(at), b.begin() + long(at + p.ius));
            at += p.ius;
        }
        if (!str(&m) || m != "M;3") return v.error = "no M;3 in " + p.name, v;
        v.procs.push_back(p);
    }
    if (at != b.size()) v.error = "bytes after the end mark";
    return v;
}

std::string describe_difference(const RProgram &prog, const std::vector<uint8_t> &want,
                                const std::vector<uint8_t> &got) {
    JView w = read_j(want), g = read_j(got);
    std::ostringstream o;
    if (!g.error.empty()) o << "solver's J data: " << g.error << '\n';
    for (int i = 0; i < 4; i++)
        if (w.head[i] != g.head[i]) o << "header word " << i << ": " << w.head[i] << " vs " << g.head[i] << '\n';
    if (w.procs.size() != g.procs.size()) o << "records: " << w.procs.size() << " vs " << g.procs.size() << '\n';
    for (size_t p = 0; p < std::min(w.procs.size(), g.procs.size()); p++) {
        const JView::Proc &a = w.procs[p], &b = g.procs[p];
        if (a.name != b.name || a.loc != b.loc || a.calls != b.calls || a.ius != b.ius)
            o << "record " << p << ": " << a.name << " loc " << a.loc << " c " << a.calls << " n " << a.ius << " vs "
              << b.name << " loc " << b.loc << " c " << b.calls << " n " << b.ius << '\n';
        if (a.exposed != b.exposed) {
            o << a.name << " exposed:";
            for (uint32_t x : a.exposed) o << ' ' << x;
            o << " vs";
            for (uint32_t x : b.exposed) o << ' ' << x;
            o << '\n';
        }
        const RProc *rp = nullptr;
        for (const RProc &q : prog.procs)
            if (q.name == a.name && q.stands == "-") rp = &q;
        for (size_t c = 0; c < std::min(a.call_bytes.size(), b.call_bytes.size()); c++)
            for (size_t i = 0; i < std::min(a.call_bytes[c].size(), b.call_bytes[c].size()); i++)
                if (a.call_bytes[c][i] != b.call_bytes[c][i])
                    o << a.name << " call " << c << " (" << (rp ? rp->calls[c].cls + " " + rp->calls[c].callee : "?")
                      << ") IU " << i << " (" << (rp ? rp->ius[i].name : "?") << "): reference "
                      << int(a.call_bytes[c][i]) << ", solver " << int(b.call_bytes[c][i]) << '\n';
    }
    return o.str();
}

// ---------------------------------------------------------------------------------------------
// The programs.

RIu iu(const std::string &name, const std::string &cls, const std::string &how = "", int32_t off = 0, int32_t len = -1) {
    RIu u;
    u.name = name;
    u.cls = cls;
    u.mod = how.find('m') != std::string::npos;
    u.ref = how.find('r') != std::string::npos;
    u.exposed = how.find('x') != std::string::npos;
    u.off = off;
    u.len = len;
    return u;
}

RCall call(const std::string &cls, const std::string &name, std::vector<RActual> actuals = {}) {
    return RCall{cls, name, std::move(actuals)};
}

RProc proc(const std::string &name, std::vector<RIu> ius, std::vector<RCall> calls = {},
           std::vector<int32_t> formals = {}) {
    RProc p;
    p.name = name;
    p.ius = std::move(ius);
    p.calls = std::move(calls);
    p.formals = std::move(formals);
    return p;
}

void number_locations(RProgram &p) {
    for (size_t i = 0; i < p.procs.size(); i++) p.procs[i].loc = uint32_t(64 + 1000 * i);
}

// A global written three calls down, one read two calls down, and beside the chain a procedure
// whose outside callee may do anything.
RProgram chain_three_deep() {
    RProgram p;
    p.label = "chain";
    p.procs = {proc("main", {iu("g", "extern", "r"), iu("h", "defined"), iu("x", "local", "mr")},
                    {call("defined", "a"), call("defined", "e")}),
               proc("a", {iu("h", "defined", "r")}, {call("defined", "b")}),
               proc("b", {}, {call("defined", "c")}),
               proc("c", {iu("g", "extern", "m")}),
               proc("e", {}, {call("extern", "puts")})};
    return p;
}

// Procedures calling each other share their effects; a third procedure called from the cycle
// adds its own.
RProgram mutual_recursion() {
    RProgram p;
    p.label = "mutual";
    p.procs = {proc("main", {iu("g1", "extern"), iu("g2", "extern"), iu("g3", "common"), iu("s", "static")},
                    {call("defined", "a"), call("defined", "d")}),
               proc("a", {iu("g1", "extern", "m")}, {call("defined", "b")}),
               proc("b", {iu("g2", "extern", "r")}, {call("defined", "a"), call("defined", "c")}),
               proc("c", {iu("s", "static", "m", 0, 4)}),
               proc("d", {iu("g3", "common", "mr")}, {call("defined", "d")})};
    return p;
}

// Calls through pointers: everything, or under the whole control what the named procedures do,
// including what the procedures they call do.
RProgram pointer_calls() {
    RProgram p;
    p.label = "pointers";
    p.procs = {proc("main", {iu("g1", "extern"), iu("g2", "extern"), iu("g3", "extern"), iu("l", "local", "x")},
                    {call("formal", "-"), call("defined", "s")}),
               proc("p", {iu("g1", "extern", "m")}),
               proc("q", {}, {call("defined", "r")}),
               proc("r", {iu("g2", "extern", "r")}),
               proc("s", {}, {call("formal", "-")}),
               proc("t", {iu("g3", "extern", "m"), iu(kPointerGlobal, "extern", "m")})};
    p.procs[0].named = {{"defined", "p"}, {"defined", "q"}};
    p.procs[4].calls.push_back(call("defined", "t"));
    return p;
}

// One global in byte ranges: only the ranges that meet the callee's are touched.
RProgram byte_ranges() {
    RProgram p;
    p.label = "ranges";
    p.procs = {proc("main",
                    {iu("g", "extern", "r"), iu("g", "extern", "", 0, 4), iu("g", "extern", "", 4, 4),
                     iu("g", "extern", "", 8, 4), iu("v", "saved", "", 0, 8), iu("v", "saved", "", 8, 8)},
                    {call("defined", "a"), call("defined", "b")}),
               proc("a", {iu("g", "extern"), iu("g", "extern", "m", 4, 4)}),
               proc("b", {iu("g", "extern"), iu("g", "extern", "r", 2, 4), iu("v", "saved", "m", 8, 8)})};
    return p;
}

// Formals passed on through two levels: what the last callee does to its formal reaches the
// objects that the first caller passed, whole or at an offset into a part.
RProgram formals_two_levels() {
    RProgram p;
    p.label = "formals";
    p.procs = {
        proc("main",
             {iu("g", "extern"), iu("y", "extern"), iu("y", "extern", "", 0, 4), iu("y", "extern", "", 4, 4),
              iu("z", "local"), iu("ACT%1", "local")},
             {call("defined", "a", {{0, 0, -1}, {1, 0, 8}, {4, 4, 4}}), call("defined", "b", {{5, 0, 4}})}),
        proc("a",
             {iu("f1", "formal"), iu("f2", "formal"), iu("f2", "formal", "", 4, 4), iu("f3", "formal", "r")},
             {call("defined", "b", {{0, 0, -1}}), call("defined", "b", {{1, 4, 4}})}, {0, 1, 3}),
        proc("b", {iu("h", "formal"), iu("h", "formal", "m", 0, 4), iu("w", "local", "mr")},
             {call("defined", "c", {{0, 0, -1}})}, {0}),
        proc("c", {iu("k", "formal", "r")}, {}, {0})};
    return p;
}

// Static procedures and a DEFINED one of the same name, an alias record, a callee with fewer
// formals than actuals and an outside callee given an actual.
RProgram names_and_aliases() {
    RProgram p;
    p.label = "names";
    RProc st = proc("h", {iu("g2", "extern", "m")});
    st.is_static = true;
    RProc al = proc("h_alias", {iu("g1", "extern", "m")});
    al.stands = "h";
    p.procs = {proc("main", {iu("g1", "extern"), iu("g2", "extern"), iu("o", "local")},
                    {call("static", "h"), call("defined", "h"), call("defined", "k", {{2, 0, -1}, {0, 0, -1}}),
                     call("extern", "ext", {{2, 0, -1}})}),
               st, proc("h", {iu("g1", "extern", "r")}), al, proc("k", {iu("f", "formal", "m")}, {}, {0})};
    return p;
}

// ---------------------------------------------------------------------------------------------
// Random programs from a fixed seed.

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
    bool chance(int32_t percent) { return below(100) < percent; }
};

// An object of one or more parts.
void add_object(Rng &rng, RProc &p, const std::string &name, const std::string &cls) {
    std::string how = std::string(rng.chance(40) ? "m" : "") + (rng.chance(40) ? "r" : "") +
                      (rng.chance(cls == "local" ? 15 : 25) ? "x" : "");
    // A first part stands for the whole object: unbounded, or with the object's size negated.
    static const int32_t first_lengths[] = {-1, -1, -1, -4, -8};
    p.ius.push_back(iu(name, cls, how, 0, first_lengths[rng.below(5)]));
    int32_t more = rng.below(3);
    for (int32_t i = 0; i < more; i++) {
        std::string h = std::string(rng.chance(40) ? "m" : "") + (rng.chance(40) ? "r" : "");
        p.ius.push_back(iu(name, cls, h, 2 * rng.below(5), 2 + 2 * rng.below(4)));
    }
}

RProgram random_program(uint64_t seed) {
    Rng rng(seed);
    RProgram p;
    p.label = "random" + std::to_string(seed);
    p.language = rng.chance(50) ? 1 : 3;
    p.whole = rng.chance(50) ? 1 : 0;
    int32_t nprocs = 3 + rng.below(5);
    static const char *const globals[] = {"g0", "g1", "g2", "g3", kPointerGlobal};
    static const char *const gclasses[] = {"extern", "common", "defined"};
    for (int32_t i = 0; i < nprocs; i++) {
        RProc pr;
        pr.name = "p" + std::to_string(i);
        pr.is_static = i > 0 && rng.chance(15);
        int32_t nf = rng.below(3);
        for (int32_t f = 0; f < nf; f++) {
            pr.formals.push_back(int32_t(pr.ius.size()));
            add_object(rng, pr, "f" + std::to_string(f), "formal");
        }
        for (int32_t g = 0; g < 5; g++)
            if (rng.chance(45)) add_object(rng, pr, globals[g], g == 4 ? "extern" : gclasses[rng.below(3)]);
        if (rng.chance(30)) add_object(rng, pr, "st" + std::to_string(rng.below(2)), rng.chance(50) ? "static" : "saved");
        if (rng.chance(50)) add_object(rng, pr, "loc", "local");
        if (rng.chance(30)) pr.ius.push_back(iu("ACT%" + std::to_string(i), "local", "mr", 0, -1));
        p.procs.push_back(pr);
    }
    for (RProc &pr : p.procs) {
        std::vector<int32_t> firsts;  // IUs that may be passed: first parts
        for (size_t i = 0; i < pr.ius.size(); i++)
            if (pr.ius[i].len < 0) firsts.push_back(int32_t(i));
        int32_t ncalls = rng.below(4);
        for (int32_t c = 0; c < ncalls; c++) {
            RCall cl;
            int32_t pick = rng.below(10);
            if (pick < 6) {
                const RProc &q = p.procs[size_t(rng.below(nprocs))];
                // Now and then a static procedure is called by a non-static class: that is
                // another procedure of the same name, with no record.
                cl.cls = q.is_static && rng.chance(85) ? "static" : (rng.chance(50) ? "defined" : "extern");
                cl.callee = q.name;
            } else if (pick < 8) {
                cl.cls = "formal";
                cl.callee = "-";
            } else {
                cl.cls = "extern";
                cl.callee = "ext" + std::to_string(rng.below(2));
            }
            int32_t na = rng.below(4);
            for (int32_t a = 0; a < na; a++) {
                RActual ac;
                if (!firsts.empty() && rng.chance(80)) {
                    ac.iu = firsts[size_t(rng.below(int32_t(firsts.size())))];
                    ac.off = rng.chance(60) ? 0 : 2 * rng.below(4);
                    ac.len = rng.chance(50) ? -1 : 2 + 2 * rng.below(4);
                }
                cl.actuals.push_back(ac);
            }
            pr.calls.push_back(cl);
        }
        int32_t nnamed = rng.below(3);
        for (int32_t k = 0; k < nnamed; k++) {
            if (rng.chance(10)) {
                pr.named.push_back({"extern", "ext" + std::to_string(rng.below(2))});
                continue;
            }
            const RProc &q = p.procs[size_t(rng.below(nprocs))];
            pr.named.push_back({q.is_static ? "static" : "defined", q.name});
        }
    }
    // An alias record: its own procedure for the solver, no record in the J data.
    if (rng.chance(20)) {
        RProc &al = p.procs[size_t(1 + rng.below(nprocs - 1))];
        const RProc &to = p.procs[size_t(rng.below(nprocs))];
        if (&al != &to && !to.is_static) al.stands = to.name;
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// Solving a program in this process.

// Solves a unit file; *status is the exit status the solver stopped with, or -1 when it
// finished, and *log what it printed.
std::vector<uint8_t> solve_file(const std::vector<uint8_t> &unit_file, int32_t language, int32_t whole,
                                int *status, std::string *log) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("prog.I"), std::string(unit_file.begin(), unit_file.end()));
    InProcess in;
    IR_Language = language;
    Control_Table[CTRL_whole].current = whole;
    Control_Table[CTRL_flex].current = 0;
    std::string ir = dir.file("prog.B");
    std::vector<uint8_t> out;
    *status = -1;
    {
        CaptureFd out_fd(1), err_fd(2);
        try {
            Ipa_Solve(ir.c_str());
            out.assign(Ipa_Run.buf, Ipa_Run.buf + Ipa_Run.buf_len);
            if (!Ipa_Run.j_in_memory) *status = -2;
        } catch (const VxExit &e) {
            *status = e.status;
        }
        *log = "stdout: " + out_fd.text() + "\nstderr: " + err_fd.text();
    }
    Ipa_Reset();
    return out;
}

std::vector<uint8_t> solve(const RProgram &prog, std::string *failure) {
    ipw::Output fx = ipw::build(fixture_text(prog));
    if (!fx.ok) {
        *failure = "fixture line " + std::to_string(fx.line) + ": " + fx.message + "\n" + fixture_text(prog);
        return {};
    }
    int status;
    std::string log;
    std::vector<uint8_t> out = solve_file(fx.bytes, prog.language, prog.whole, &status, &log);
    if (status == -2) *failure = "the J data did not stay in memory\n" + log;
    else if (status >= 0) *failure = "the solver stopped with status " + std::to_string(status) + "\n" + log;
    return out;
}

struct Row {
    std::string name;
    RProgram prog;
};

std::vector<Row> table() {
    std::vector<Row> rows;
    RProgram (*const shapes[])() = {chain_three_deep, mutual_recursion, pointer_calls, byte_ranges,
                                    formals_two_levels, names_and_aliases};
    for (auto make : shapes)
        for (int32_t language : {1, 3})
            for (int32_t whole : {0, 1}) {
                RProgram p = make();
                p.language = language;
                p.whole = whole;
                number_locations(p);
                rows.push_back({p.label + " language " + std::to_string(language) + " whole " + std::to_string(whole), p});
            }
    for (uint64_t seed = 1; seed <= 60; seed++) {
        RProgram p = random_program(seed * 0x9E3779B97F4A7C15ull);
        number_locations(p);
        rows.push_back({p.label, p});
    }
    return rows;
}

TEST(IpaReference, SolverJDataEqualsTheReferenceOnEveryProgram) {
    for (const Row &row : table()) {
        SCOPED_TRACE(row.name);
        std::string failure;
        std::vector<uint8_t> got = solve(row.prog, &failure);
        ASSERT_TRUE(failure.empty()) << failure;
        std::vector<uint8_t> want = Reference(row.prog).j_data(0);
        EXPECT_TRUE(got == want) << describe_difference(row.prog, want, got) << "fixture:\n" << fixture_text(row.prog);
    }
}

// The reference itself, on one program worked out by hand: a callee's write three calls down
// and a global of two ranges of which the callee writes one.
TEST(IpaReference, ReferenceAnswersAHandWorkedProgram) {
    RProgram p;
    p.label = "hand";
    p.procs = {proc("main", {iu("g", "extern"), iu("g", "extern", "", 0, 4), iu("g", "extern", "", 4, 4), iu("l", "local")},
                    {call("defined", "a")}),
               proc("a", {}, {call("defined", "b")}), proc("b", {}, {call("defined", "c")}),
               proc("c", {iu("g", "extern"), iu("g", "extern", "m", 4, 4)})};
    number_locations(p);
    JView v = read_j(Reference(p).j_data(0));
    ASSERT_EQ(v.error, "");
    ASSERT_EQ(v.procs.size(), 4u);
    EXPECT_EQ(v.procs[0].call_bytes[0], (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(v.procs[2].call_bytes[0], (std::vector<uint8_t>{}));
}

// Programs no front end would describe, and unit files with damaged bytes: the solver either
// finishes or stops after counting what is wrong (status 1); it never crashes, reads outside its
// records or stops on an internal error.
RProgram odd_program(uint64_t seed) {
    RProgram p = random_program(seed);
    Rng rng(seed + 1);
    for (RProc &pr : p.procs) {
        std::vector<int32_t> firsts;
        for (size_t i = 0; i < pr.ius.size(); i++)
            if (pr.ius[i].len < 0) firsts.push_back(int32_t(i));
        if (!firsts.empty() && rng.chance(50)) pr.formals.push_back(firsts[size_t(rng.below(int32_t(firsts.size())))]);
        if (rng.chance(15)) pr.stands = pr.name;
        if (rng.chance(20)) pr.named.push_back({"static", "nosuch"});
        if (rng.chance(20)) pr.named.push_back({"extern", ".unk.func.0"});
        if (rng.chance(20)) pr.calls.push_back(call("defined", ".unk.func.1", {{-1, 0, -1}}));
        if (rng.chance(10)) pr.calls.push_back(call("local", pr.name));
    }
    if (rng.chance(30)) p.procs.push_back(proc(".unk.func.0", {iu("u", "formal", "m")}, {call("formal", "-")}, {0}));
    if (rng.chance(30)) {
        RProc twin = p.procs.back();
        twin.is_static = !twin.is_static;
        p.procs.push_back(twin);
    }
    return p;
}

TEST(IpaReference, OddProgramsAndDamagedFilesEndCleanly) {
    std::ostringstream faults;
    for (uint64_t seed = 1; seed <= 40; seed++) {
        RProgram p = odd_program(seed * 0xD1B54A32D192ED03ull);
        number_locations(p);
        ipw::Output fx = ipw::build(fixture_text(p));
        ASSERT_TRUE(fx.ok) << fx.message << "\n" << fixture_text(p);
        Rng rng(seed);
        for (int32_t m = 0; m < 16; m++) {
            std::vector<uint8_t> bytes = fx.bytes;
            std::ostringstream what;
            if (m > 0) {
                for (int32_t k = 1 + rng.below(3); k > 0; k--) {
                    size_t at = size_t(rng.below(int32_t(bytes.size())));
                    uint8_t v = uint8_t(rng.chance(30) ? 0xFF : rng.chance(30) ? 0 : rng.below(256));
                    what << " byte " << at << " = " << int(v);
                    bytes[at] = v;
                }
            }
            int status;
            std::string log;
            solve_file(bytes, p.language, p.whole, &status, &log);
            if (status != -1 && status != 1)
                faults << p.label << (m ? " damaged:" + what.str() : std::string(" as written")) << ": status "
                       << status << "\n" << log << "\n";
        }
    }
    EXPECT_EQ(faults.str(), "");
}

}  // namespace ipa_reference_test_impl
