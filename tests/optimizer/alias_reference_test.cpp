// The alias queries against a byte-range reference. Every fixture of the optimizer's run table
// (and of the alias dumps' case table) is compiled in this process at every alias level and in
// the quick and mode-1 paths; right after alias analysis, an evaluator of this test computes the
// bytes each load and store may touch from the unit's symbols, types and source trees alone:
// constant member offsets and subscripts give an exact range, a variable subscript the whole
// array, and an access through a pointer (or with no tree this evaluator understands) may reach
// any object whose address is taken or that lives outside the unit's frame. Soundness: whenever
// two ranges may meet, may_alias_load (store, load) and may_alias_mem (store, store) answer
// nonzero, and a call's MOD answer (Call_Mods_TN, of its OP_INITCALL and of its OP_CALL) is 1 for
// every load its callee may write: what a pointer may reach and the objects whose addresses it is
// given, only the latter for a callee that promises so (ST_flags bit 11). Precision: at alias level 2 and above, the listed pairs of disjoint ranges on objects
// whose address is not taken answer 0.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/run/phase.h"
#include "core/run/unit_loop.h"
#include "core/tcon/tcon.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/alias/alias_queries.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace alias_reference_test {

// Where an access may land: an exact byte range or a range of possible bytes (a variable
// position) of one object, or anywhere a pointer may point.
struct Place {
    enum Kind { EXACT, RANGE, ANYWHERE } kind = ANYWHERE;
    const ST *object = nullptr;  // locals of the stack and frame segments: the segment
    bool reachable = true;       // a pointer may reach the object (address taken, or not the unit's own)
    int64_t lo = 0, hi = 0;      // EXACT: the start (hi set by the access size); RANGE: [lo, hi)
    TY *type = nullptr;          // the type the reference reaches
    int64_t size = -1;           // bytes of a bit-field's storage, else -1: the access's own width
};

constexpr int64_t WHOLE = int64_t(1) << 40;

bool int_const(const ND *n, int64_t *v) {
    TCON c;
    int32_t t = Is_Const_Node(n, &c);
    if (!t || t == BETYPE_R4 || t == BETYPE_R8 || t == BETYPE_R16) return false;
    *v = (t == BETYPE_I8 || t == BETYPE_U8) ? int64_t(Tcon_Int64(c)) : int64_t(Tcon_Int32(c));
    return true;
}

int64_t type_size(const TY *t) { return t && t->TY_size > 0 ? t->TY_size : 0; }

// The object a variable lives in, and its start there.
Place variable(const ST *s) {
    Place p;
    p.kind = Place::EXACT;
    p.type = s->ST_type;
    int32_t sc = ST_Sclass(s);
    p.reachable = (s->ST_flags & 0x80) || (sc != SC_LOCAL && sc != SC_FORMAL);
    const ST *base = s->ST_base;
    if (base && base != s && (base == Stack_Sym || base == Frame_Sym) && s->ST_ofst != ST_OFST_UNASSIGNED) {
        p.object = base;
        p.lo = s->ST_ofst;
    } else {
        p.object = s;
    }
    return p;
}

Place anywhere() { return Place(); }

// The whole extent of the reference p, as a range (an array reached at a variable position).
Place widen(Place p) {
    if (p.kind != Place::EXACT) return p;
    int64_t n = type_size(p.type);
    p.kind = Place::RANGE;
    p.hi = n ? p.lo + n : WHOLE;
    if (!n) p.lo = 0;
    return p;
}

Place memory(const ND *n);

// The place an address expression points at.
Place pointee(const ND *n) {
    int64_t k;
    switch (n->ND_op) {
    case TO_ADDR: return ND_Kid_Count(n) == 1 ? memory(ND_Kid(n, 0)) : anywhere();
    case TO_TAS: return ND_Kid_Count(n) == 2 ? pointee(ND_Kid(n, 1)) : anywhere();
    case OP_IADD: case OP_UADD: case OP_ISUB: case OP_USUB: {
        if (ND_Kid_Count(n) != 2) return anywhere();
        bool sub = n->ND_op == OP_ISUB || n->ND_op == OP_USUB;
        for (int32_t i = 0; i < 2; i++) {
            if (sub && i == 1) break;
            Place p = pointee(ND_Kid(n, i));
            if (p.kind == Place::ANYWHERE) continue;
            if (p.kind == Place::EXACT && int_const(ND_Kid(n, 1 - i), &k)) {
                p.lo += sub ? -k : k;
                p.type = nullptr;
                return p;
            }
            p = widen(p);
            p.lo = 0;
            p.hi = WHOLE;  // an address moved by an unknown amount: anywhere in its object
            return p;
        }
        return anywhere();
    }
    default: return anywhere();
    }
}

// The place of a memory reference (the tree of a load, or the target of a store).
Place memory(const ND *n) {
    int64_t k;
    switch (n->ND_op) {
    case TK_ID: {
        const ST *s = static_cast<const ST *>(n->ND_val);
        if (!s || (ST_Class(s) != CLASS_VAR && ST_Class(s) != CLASS_CONST)) return anywhere();
        return variable(s);
    }
    case TO_MOS: {
        if (ND_Kid_Count(n) != 2 || ND_Kid(n, 1)->ND_op != TO_FLD || !ND_Kid(n, 1)->ND_val) return anywhere();
        Place p = memory(ND_Kid(n, 0));
        const FLD *f = static_cast<const FLD *>(ND_Kid(n, 1)->ND_val);
        if (p.kind == Place::EXACT) {
            p.lo += f->FLD_ofst;
            if (FLD_Kind(f) == FLD_BITFIELD) {
                // The bytes that hold the bits, counted from the storage unit's low bit on this
                // big-endian target.
                int64_t unit = type_size(f->FLD_type) ? type_size(f->FLD_type) : 4;
                int64_t pos = FLD_Bitpos(f), width = FLD_Width(f) ? FLD_Width(f) : 1;
                int64_t first = unit - 1 - (pos + width - 1) / 8, last = unit - 1 - pos / 8;
                p.lo += first;
                p.size = last - first + 1;
            }
        }
        p.type = f->FLD_type;
        return p;
    }
    case TO_ARRAYELT: {
        if (ND_Kid_Count(n) < 1) return anywhere();
        Place p = memory(ND_Kid(n, 0));
        TY *t = p.type;
        if (p.kind == Place::ANYWHERE) return p;
        if (!t || t->TY_kind != KIND_ARRAY) {
            p = widen(p);
            p.lo = 0;
            p.hi = WHOLE;
            p.type = nullptr;
            return p;
        }
        TY *arr = t;
        bool exact = p.kind == Place::EXACT && ND_Kid_Count(n) - 1 <= TY_AR_ndims(arr);
        int64_t off = 0;
        for (int32_t d = 0; exact && d < ND_Kid_Count(n) - 1; d++) {
            int64_t sub, stride;
            if (!int_const(ND_Kid(n, 1 + d), &sub) || !TY_AR_bound(arr, d, 2) || !int_const(TY_AR_bound(arr, d, 2), &stride))
                exact = false;
            else
                off += sub * stride;
        }
        if (exact && TY_AR_zofst(arr)) {
            if (int_const(TY_AR_zofst(arr), &k)) off += k;
            else exact = false;
        }
        if (exact) p.lo += off;
        else p = widen(p);
        p.type = TY_AR_etype(arr);
        p.size = -1;
        return p;
    }
    case TO_DEREF: {
        if (ND_Kid_Count(n) < 1) return anywhere();
        Place p = pointee(ND_Kid(n, ND_Kid_Count(n) - 1));
        p.type = nullptr;
        return p;
    }
    case TO_BYTE1: case TO_BYTE2: case TO_BYTE4: case TO_BYTE4F: case TO_BYTE8: case TO_BYTE8F: {
        if (ND_Kid_Count(n) < 1) return anywhere();
        Place p = memory(ND_Kid(n, 0));
        if (p.kind == Place::EXACT && ND_Kid_Count(n) >= 2 && int_const(ND_Kid(n, 1), &k)) {
            p.lo += k;
            p.type = nullptr;
            return p;
        }
        p = widen(p);
        p.type = nullptr;
        return p;
    }
    case TO_TAS:
        return ND_Kid_Count(n) == 2 ? memory(ND_Kid(n, 1)) : anywhere();
    case TO_TAS_CHAR1: case TO_TAS_I1: case OP_SEXT12: case OP_SEXT14: case OP_SEXT24: case OP_SEXT18:
    case OP_SEXT28: case OP_SEXT48: case OP_ZEXT12: case OP_ZEXT14: case OP_ZEXT24: case OP_ZEXT18: case OP_ZEXT28:
    case OP_ZEXT48:
        return ND_Kid_Count(n) >= 1 ? memory(ND_Kid(n, 0)) : anywhere();
    case TO_SUBSTR: {
        if (ND_Kid_Count(n) < 1) return anywhere();
        Place p = widen(memory(ND_Kid(n, 0)));
        p.type = nullptr;
        return p;
    }
    default: return anywhere();
    }
}

// Bytes a load or store moves, by its opcode; 0 for an instruction that is neither.
int64_t load_width(int32_t op) {
    switch (op) {
    case OP_LOADBYTE: case OP_LOADUBYTE: case OP_LOADBYTE_UPDATE: case OP_LOADUBYTE_UPDATE: return 1;
    case OP_LOADHALF: case OP_LOADUHALF: case OP_LOADHALF_UPDATE: case OP_LOADUHALF_UPDATE: return 2;
    case OP_LOAD: case OP_LOAD_UPDATE: case OP_LOADSDOUBLE: case OP_LOADSDOUBLE_UPDATE: return 4;
    case OP_LOADDOUBLE: case OP_LOADDOUBLE_UPDATE: return 8;
    case OP_LOADQUAD: return 16;
    default: return 0;
    }
}

int64_t store_width(int32_t op) {
    switch (op) {
    case OP_STOREBYTE: case OP_STOREUBYTE: case OP_STOREBYTE_UPDATE: case OP_STOREUBYTE_UPDATE: return 1;
    case OP_STOREHALF: case OP_STOREUHALF: case OP_STOREHALF_UPDATE: case OP_STOREUHALF_UPDATE: return 2;
    case OP_STORE: case OP_STORE_UPDATE: case OP_STORESDOUBLE: case OP_STORESDOUBLE_UPDATE: return 4;
    case OP_STOREDOUBLE: case OP_STOREDOUBLE_UPDATE: return 8;
    case OP_STOREQUAD: return 16;
    default: return 0;
    }
}

struct Access {
    TN *tn;
    bool store;
    Place place;  // EXACT places carry their end in hi
};

bool meet(const Place &a, const Place &b) {
    if (a.kind == Place::ANYWHERE && b.kind == Place::ANYWHERE) return true;
    if (a.kind == Place::ANYWHERE) return b.reachable;
    if (b.kind == Place::ANYWHERE) return a.reachable;
    return a.object == b.object && a.lo < b.hi && b.lo < a.hi;
}

// The variable at the root of a reference tree, as a whole (what a callee given its address
// may reach by C's rules); anywhere when the root is no variable.
Place root_object(const ND *n) {
    for (;;) {
        int32_t op = n->ND_op, kids = ND_Kid_Count(n);
        if (op == TK_ID) {
            const ST *s = static_cast<const ST *>(n->ND_val);
            if (!s || ST_Class(s) != CLASS_VAR) return anywhere();
            return widen(variable(s));
        }
        if (op == TO_TAS && kids == 2) n = ND_Kid(n, 1);
        else if ((op == TO_MOS || op == TO_ARRAYELT || op == TO_SUBSTR || op == TO_BYTE1 || op == TO_BYTE2 ||
                  op == TO_BYTE4 || op == TO_BYTE4F || op == TO_BYTE8 || op == TO_BYTE8F) && kids >= 1)
            n = ND_Kid(n, 0);
        else return anywhere();
    }
}

// A call of the unit: its OP_INITCALL and OP_CALL or OP_VCALL results, whether the callee (as the
// OP_INITCALL's tree names it) promises to touch nothing of the caller but what it is given
// (ST_flags bit 11), and the objects of its address arguments.
struct Call {
    TN *init = nullptr, *call = nullptr;
    bool given_only = false;
    std::vector<Place> given;
};

std::vector<Call> unit_calls() {
    std::vector<Call> out;
    Call cur;
    bool open = false;
    for (BB *b = First_BB; b; b = b->BB_next)
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins) continue;
            if (ins->INS_opcode == OP_INITCALL) {
                cur = Call();
                open = true;
                cur.init = ins->INS_TN;
                const ND *t = ins->INS_AST;
                if (t && t->ND_op == TO_CALL && ND_Kid_Count(t) >= 1 && ND_Kid(t, 0)->ND_op == TK_ID) {
                    const ST *callee = static_cast<const ST *>(ND_Kid(t, 0)->ND_val);
                    cur.given_only = callee && (callee->ST_flags & (1u << 11));
                }
            } else if (open && ins->INS_opcode == OP_PUSHARG) {
                if (ins->INS_TN && (ins->INS_TN->TN_flags & TN_ARG) && ins->INS_AST && ins->INS_AST->ND_op == TO_ADDR &&
                    ND_Kid_Count(ins->INS_AST) == 1)
                    cur.given.push_back(root_object(ND_Kid(ins->INS_AST, 0)));
                else if (ins->INS_TN && (ins->INS_TN->TN_flags & TN_ARG))
                    cur.given.push_back(anywhere());
            } else if (open && (ins->INS_opcode == OP_CALL || ins->INS_opcode == OP_VCALL)) {
                cur.call = ins->INS_TN;
                out.push_back(cur);
                open = false;
            }
        }
    return out;
}

// Whether the call may write the bytes of place p.
bool call_reaches(const Call &c, const Place &p) {
    for (const Place &g : c.given)
        if (meet(g, p)) return true;
    if (c.given_only) return false;
    return p.kind == Place::ANYWHERE || p.reachable;
}

std::vector<Access> unit_accesses() {
    std::vector<Access> out;
    std::set<const INS *> seen;
    for (BB *b = First_BB; b; b = b->BB_next)
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || !ins->INS_TN || !seen.insert(ins).second) continue;
            int64_t lw = load_width(ins->INS_opcode), sw = store_width(ins->INS_opcode);
            TN *t = ins->INS_TN;
            bool load = lw && (t->TN_flags & TN_LOAD) && !(t->TN_flags & TN_RADICAL);
            bool store = sw && (t->TN_flags & TN_STORE);
            if (!load && !store) continue;
            const ND *tree = ins->INS_AST;
            if (tree && store && tree->ND_op == TO_LET && ND_Kid_Count(tree) >= 1) tree = ND_Kid(tree, 0);
            else if (store) tree = nullptr;  // a store without its TO_LET: its target is unknown
            Place p = tree ? memory(tree) : anywhere();
            if (p.kind == Place::EXACT) p.hi = p.lo + (p.size > 0 ? p.size : (lw ? lw : sw));
            out.push_back({t, store, p});
        }
    return out;
}

// One pair the reference finds disjoint and a precise analysis answers 0 for at alias level 2
// and above: a store and a load of one fixture's unit, by their names in the fixture.
struct Precise {
    const char *fixture, *unit, *store, *load;
};

const Precise Precise_Pairs[] = {
    {"arrays", "lconst", "m1", "b"},  // la[1] and la[2]
    {"arrays", "lconst", "m2", "a"},
    {"arrays", "lvar", "s0", "a"},  // la[0] and la[2]
    {"arrays", "lvar", "s3", "a"},  // la[3] and la[2]
    {"structs", "lmemb", "m1", "b"},  // ls.a and ls.b
    {"structs", "lmemb", "m2", "a"},
    {"ptrs", "ptrlocal", "m2", "a"},  // *p and the local x whose address is never taken
};

struct Setting {
    const char *name;
    std::vector<std::string> options;
    int32_t alias;
};

const Setting Settings[] = {
    {"alias0", {"-Xalias=0"}, 0},
    {"alias1", {"-Xalias=1"}, 1},
    {"alias2", {"-Xalias=2"}, 2},
    {"alias3", {"-Xalias=3"}, 3},
    {"alias4", {"-Xalias=4"}, 4},
    {"alias3_callmod0", {"-Xalias=3", "-Xcallmod=0"}, 3},
    {"quick", {"-Xalias=0", "-Xcallmod=0"}, 0},
    {"mode1", {"-Xalias=0", "-Xcallmod=0", "-Xmopt=2"}, 0},
};

// What one compilation found, unit by unit.
struct Findings {
    std::string fixture;
    const Setting *setting = nullptr;
    const irw::Output *ir = nullptr;
    std::vector<std::string> unsound, imprecise;
    int32_t units = 0, pairs = 0, precise_checked = 0;
};

Findings *Current = nullptr;
void (*Before_Check)() = nullptr;  // a test's change to the analysis' answers

std::string name_of(const std::map<int64_t, std::string> &names, const TN *t) {
    auto n = names.find(t->TN_number);
    return n != names.end() ? n->second : "TN" + std::to_string(t->TN_number);
}

std::string place_text(const Place &p) {
    if (p.kind == Place::ANYWHERE) return "anywhere";
    std::string o = p.object && p.object->ST_name ? p.object->ST_name : "?";
    return o + "[" + std::to_string(p.lo) + "," + std::to_string(p.hi) + ")";
}

void check_unit() {
    if (Before_Check) Before_Check();
    Findings &f = *Current;
    f.units++;
    std::string unit = Cur_PU_Name ? Cur_PU_Name : "";
    std::map<int64_t, std::string> names;
    std::map<std::string, const TN *> by_name;
    for (const irw::UnitNames &u : f.ir->units)
        if (u.name == unit)
            for (const auto &t : u.tns) {
                if (!names.count(t.second) || t.first.find('.') == std::string::npos) names[t.second] = t.first;
            }
    std::vector<Access> acc = unit_accesses();
    for (const Access &a : acc) by_name[name_of(names, a.tn)] = a.tn;
    std::string where = f.fixture + "/" + unit + " at " + f.setting->name + ": ";
    for (const Access &s : acc) {
        if (!s.store) continue;
        for (const Access &b : acc) {
            if (&b == &s || !meet(s.place, b.place)) continue;
            f.pairs++;
            bool said = b.store ? may_alias_mem(s.tn, b.tn) != 0 : may_alias_load(s.tn, b.tn) != 0;
            if (!said)
                f.unsound.push_back(where + (b.store ? "may_alias_mem(" : "may_alias_load(") + name_of(names, s.tn) + " " +
                                    place_text(s.place) + ", " + name_of(names, b.tn) + " " + place_text(b.place) +
                                    ") = 0");
        }
    }
    // Calls: the MOD answer of both TNs of the sequence for every load the callee may write.
    for (const Call &c : unit_calls())
        for (const Access &l : acc) {
            if (l.store || !call_reaches(c, l.place)) continue;
            for (TN *t : {c.init, c.call}) {
                if (!t) continue;
                f.pairs++;
                if (!Call_Mods_TN(t, l.tn))
                    f.unsound.push_back(where + "Call_Mods_TN(" + (t == c.init ? "OP_INITCALL " : "call ") +
                                        name_of(names, t) + ", " + name_of(names, l.tn) + " " + place_text(l.place) +
                                        ") = 0");
            }
        }
    if (f.setting->alias < 2) return;
    for (const Precise &p : Precise_Pairs) {
        if (f.fixture != p.fixture || unit != p.unit) continue;
        auto s = by_name.find(p.store), l = by_name.find(p.load);
        if (s == by_name.end() || l == by_name.end()) {
            f.imprecise.push_back(where + "no access named " + p.store + " or " + p.load);
            continue;
        }
        const Access *sa = nullptr, *la = nullptr;
        for (const Access &a : acc) {
            if (a.tn == s->second) sa = &a;
            if (a.tn == l->second) la = &a;
        }
        f.precise_checked++;
        if (meet(sa->place, la->place))
            f.imprecise.push_back(where + "the listed pair " + p.store + ", " + p.load + " meets in the reference");
        else if (may_alias_load(sa->tn, la->tn) != 0)
            f.imprecise.push_back(where + "may_alias_load(" + p.store + " " + place_text(sa->place) + ", " + p.load + " " +
                                  place_text(la->place) + ") != 0");
    }
}

// Compiles the fixture at PATH under the setting with the check after every unit's analysis.
Findings run_fixture(const std::string &name, const std::string &path, const Setting &setting, int *status) {
    Findings f;
    f.fixture = name;
    f.setting = &setting;
    irw::Output ir = irw::build(vxtest::read_file(path));
    EXPECT_TRUE(ir.ok) << path << ":" << ir.line << ": " << ir.message;
    if (!ir.ok) return f;
    f.ir = &ir;
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("f.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    // The unit file that alias level 4 reads: the fixture's own (NAME.ipa beside NAME.ir), else
    // the minimal one.
    std::string ipa_path = path.substr(0, path.size() - 3) + ".ipa";
    ipw::Output units = vxtest::file_exists(ipa_path) ? ipw::build(vxtest::read_file(ipa_path), &ir) : ipw::build_minimal(ir);
    EXPECT_TRUE(units.ok) << ipa_path << ":" << units.line << ": " << units.message;
    vxtest::write_file(dir.file("f.I"), std::string(units.bytes.begin(), units.bytes.end()));
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("f.B"), "-s", dir.file("f.s")};
    words.insert(words.end(), setting.options.begin(), setting.options.end());
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Current = &f;
        Alias_Done_Hook = check_unit;
        Argv argv(words);
        *status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        Alias_Done_Hook = nullptr;
        Current = nullptr;
    }
    f.ir = nullptr;
    return f;
}

// The fixtures: FOLDER/NAME/NAME.ir of a run table, or FOLDER/*.ir.
std::vector<std::pair<std::string, std::string>> fixtures_in(const std::string &folder, bool nested) {
    std::vector<std::pair<std::string, std::string>> out;
    DIR *d = opendir(folder.c_str());
    if (!d) return out;
    for (dirent *e; (e = readdir(d));) {
        std::string n = e->d_name;
        if (n[0] == '.') continue;
        if (nested) {
            std::string path = folder + "/" + n + "/" + n + ".ir";
            if (vxtest::file_exists(path)) out.push_back({n, path});
        } else if (n.size() > 3 && n.compare(n.size() - 3, 3, ".ir") == 0) {
            out.push_back({n.substr(0, n.size() - 3), folder + "/" + n});
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

void run_table(const std::vector<std::pair<std::string, std::string>> &fixtures, bool must_compile) {
    int32_t units = 0, pairs = 0, precise = 0;
    for (const auto &fx : fixtures)
        for (const Setting &s : Settings) {
            SCOPED_TRACE(fx.first + " at " + s.name);
            int status = -1;
            Findings f = run_fixture(fx.first, fx.second, s, &status);
            if (must_compile) {
                EXPECT_EQ(status, 0);
            }
            for (const std::string &u : f.unsound) ADD_FAILURE() << "unsound: " << u;
            for (const std::string &u : f.imprecise) ADD_FAILURE() << "imprecise: " << u;
            units += f.units;
            pairs += f.pairs;
            precise += f.precise_checked;
        }
    ::testing::Test::RecordProperty("units", units);
    ::testing::Test::RecordProperty("pairs", pairs);
    ::testing::Test::RecordProperty("precise", precise);
    EXPECT_GT(units, 0);
    if (!must_compile) return;
    EXPECT_GT(pairs, 0);
    EXPECT_EQ(precise, int32_t(sizeof Precise_Pairs / sizeof Precise_Pairs[0]) * 4);
}

TEST(AliasReference, RunTableFixtures) {
    auto fixtures = fixtures_in(std::string(VX_SOURCE_DIR) + "/tests/optimizer/run/fixtures", true);
    ASSERT_FALSE(fixtures.empty());
    run_table(fixtures, true);
}

// The alias dumps' fixtures hold units made to end in errors too; every unit that reaches the
// end of the analysis is checked.
TEST(AliasReference, CaseTableFixtures) {
    auto fixtures = fixtures_in(std::string(VX_SOURCE_DIR) + "/tests/optimizer/cases/ir", false);
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures in tests/optimizer/cases/ir";
    run_table(fixtures, false);
}

// The check finds a wrong answer: with the stores' vectors and match TNs taken away after the
// analysis, the stores of ptrs answer "no alias" for the loads through the other pointer.
TEST(AliasReference, FindsAnAnswerTakenAway) {
    Before_Check = [] {
        for (const Access &a : unit_accesses())
            if (a.store && a.tn->TN_xtn) {
                a.tn->TN_xtn->XTN_alias = nullptr;
                a.tn->TN_xtn->XTN_match = nullptr;
            }
    };
    int status = -1;
    Findings f = run_fixture("ptrs", std::string(VX_SOURCE_DIR) + "/tests/optimizer/run/fixtures/ptrs/ptrs.ir",
                             Settings[3], &status);
    Before_Check = nullptr;
    EXPECT_EQ(status, 0);
    std::string all;
    for (const std::string &u : f.unsound) all += u + "\n";
    EXPECT_NE(all.find("ptrs/ldstld at alias3: may_alias_load(m anywhere, a anywhere) = 0"), std::string::npos) << all;
    EXPECT_NE(all.find("ptrs/ptrglob at alias3: may_alias_load(m anywhere, b pg_word[0,4)) = 0"), std::string::npos)
        << all;
}

// The evaluator itself on trees it must read: members, elements, bit-fields, pointers.
TEST(AliasReference, EvaluatorPlaces) {
    const char *text =
        "file \"t.c\"\n"
        "const n0 type=I4 value=0\n"
        "const n2 type=I4 value=2\n"
        "const n4 type=I4 value=4\n"
        "const n7 type=I4 value=7\n"
        "type A8 kind=array fetype=14 of=I4 size=32 align=4 zofst=n0\n"
        "  dim lo=n0 hi=n7 stride=n4\n"
        "type S kind=struct fetype=40 size=40 align=4\n"
        "  field field name=\"a\" ofst=0 type=I4 id=S.a\n"
        "  field field name=\"arr\" ofst=4 type=A8 id=S.arr\n"
        "  field bitfield name=\"bf\" ofst=36 type=U4 width=8 pos=8 id=S.bf\n"
        "type PI kind=pointer fetype=45 size=4 align=4 to=I4\n"
        "sym f class=func sclass=defined type=I4\n"
        "sym g class=var sclass=extern type=S more=0x400000\n"
        "unit f stack=56\n"
        "  tn sp dedicated=Sp_TN\n"
        "  tn ra dedicated=Rp_TN\n"
        "  formal p type=PI parm=1\n"
        "  formal i type=I4 parm=2\n"
        "  local ls type=S base=stack ofst=16\n"
        "  lit k0 value=0\n"
        "  tn l1 flags=0x8 xtn=2 match=l1\n"
        "  tn l2 flags=0x8 xtn=2 match=l2\n"
        "  tn l3 flags=0x8 xtn=2 match=l3\n"
        "  tn l4 flags=0x8 xtn=2 match=l4\n"
        "  tn l5 flags=0x8 xtn=2 match=l5\n"
        "  tn l6 flags=0x8 xtn=2 match=l6\n"
        "  block B1 entry=f lines=1..1 return=l1\n"
        "    ins l1 = OP_LOAD sp k0 unique tree=(TO_MOS (TK_ID ls) (TO_FLD S.a)) line=1\n"
        "    ins l2 = OP_LOAD sp k0 unique tree=(TO_ARRAYELT (TO_MOS (TK_ID ls) (TO_FLD S.arr)) (TK_INT_CONST n2)) line=1\n"
        "    ins l3 = OP_LOAD sp k0 unique tree=(TO_ARRAYELT (TO_MOS (TK_ID g) (TO_FLD S.arr)) (TK_ID i)) line=1\n"
        "    ins l4 = OP_LOADUBYTE sp k0 unique tree=(TO_MOS (TK_ID ls) (TO_FLD S.bf)) line=1\n"
        "    ins l5 = OP_LOAD p k0 unique tree=(TO_DEREF (TK_ID p)) line=1\n"
        "    ins l6 = OP_LOAD sp k0 unique tree=(TO_DEREF (OP_IADD (TO_ADDR (TK_ID ls)) (TK_INT_CONST n4))) line=1\n";
    irw::Output ir = irw::build(text);
    ASSERT_TRUE(ir.ok) << ir.line << ": " << ir.message;
    static std::vector<std::string> seen;
    seen.clear();
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("f.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Alias_Done_Hook = [] {
            for (const Access &a : unit_accesses()) seen.push_back(place_text(a.place) + (a.place.reachable ? "+" : ""));
        };
        Argv argv({"vxcgen", "-b", dir.file("f.B"), "-s", dir.file("f.s")});
        EXPECT_EQ(exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); }), 0);
        Alias_Done_Hook = nullptr;
    }
    // ls at 16 in the stack segment: a at 16, arr[2] at 16 + 4 + 8, g.arr[i] anywhere in arr (4..36
    // of g), the bit-field's bits 8..15 of the word at 36 (byte 2 of it, big-endian), *p, *(&ls + 4).
    std::vector<std::string> want = {"Stack[16,20)", "Stack[28,32)", "g[4,36)+", "Stack[54,55)", "anywhere+",
                                     "Stack[20,24)"};
    EXPECT_EQ(seen, want);
}

}  // namespace alias_reference_test
