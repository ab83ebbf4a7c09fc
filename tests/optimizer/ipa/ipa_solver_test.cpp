// The interprocedural solver's steps on programs built in memory, as the unit-file reader would
// leave them: procedures with their IUs (parts of one object follow each other under one name),
// formals, calls with actuals, and the procedures they name. Each case runs every step from
// mark_calls_from_outside to make_call_vectors and checks what a caller would be told: the per-call
// vector of every IU of the caller as one character ('.' nothing, 'm' modified, 'r' referenced,
// 'b' both), and the globals of a procedure's GMOD and GREF vectors by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/ir/ir_file.h"
#include "core/run/controls.h"
#include "core/run/phase.h"
#include "optimizer/ipa/ipa.h"
#include "optimizer/ipa/ipa_data.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/test_support.h"

namespace ipa_solver_test_impl {

// kind: 'G' global, 'S' static, 'V' saved, 'L' local, 'F' formal; flags: 'm' modified, 'r'
// referenced, 'x' exposed.
struct IuRow {
    const char *name;
    char kind;
    const char *flags;
    int32_t off = 0;
    int32_t len = -1;
};
struct ActRow {
    int32_t iu;  // -1: no IU
    int32_t off = 0;
    int32_t len = -1;
};
struct CallRow {
    const char *callee;  // "*": through a pointer
    std::vector<ActRow> actuals;
};
struct ProcRow {
    const char *name;
    std::vector<IuRow> ius;
    std::vector<int32_t> formals;
    std::vector<CallRow> calls;
    std::vector<const char *> names;  // procedures whose address it takes
};

struct Solved {
    explicit Solved(const std::vector<ProcRow> &rows, int32_t whole = 0, int32_t language = 1, int32_t diag = 1) {
        Ipa_Reset();
        Init_Controls();
        Set_Control_Value(CTRL_whole, whole);
        Set_Control_Value(CTRL_diag, diag);
        Ipa_Run.language = language;
        file = static_cast<IPA_FILE *>(ipa_alloc(sizeof(IPA_FILE)));
        file->i_name = "prog.I";
        file->description = const_cast<char *>("prog.c");
        Ipa_Run.file = file;
        for (const ProcRow &r : rows) define(r);
        for (const ProcRow &r : rows) connect(r);
        mark_calls_from_outside();
        make_com_units();
        make_beta();
        traverse_beta();
        alias_among_formals();
        copy_to_globals();
        make_glob_vectors();
        compute_glob_vectors();
        make_call_vectors();
    }
    ~Solved() {
        Ipa_Reset();
        Init_Controls();
    }

    IPA_PROC *proc(const char *name) const { return procs.at(name); }

    std::string call_vector(const char *caller, int32_t call) const {
        IPA_PROC *p = proc(caller);
        const IPA_CALL &c = p->calls[call];
        std::string s;
        for (int32_t i = 0; i < p->iu_count; i++)
            s += ".mrb"[ipa_bit(c.mod, i) + 2 * ipa_bit(c.ref, i)];
        return s;
    }

    // The names of the globals whose GBITs the vector holds (any range of them).
    std::string globals_in(const uint32_t *v) const {
        std::set<std::string> names;
        for (IPA_PROC *p = file->procs; p; p = p->file_next)
            for (int32_t i = 0; i < p->iu_count; i++)
                if (p->ius[i].gbit > 0 && ipa_bit(v, p->ius[i].gbit)) names.insert(p->ius[i].name);
        std::string s;
        for (const std::string &n : names) s += (s.empty() ? "" : ",") + n;
        return s;
    }
    std::string gmod(const char *name) const { return globals_in(proc(name)->gmod); }
    std::string gref(const char *name) const { return globals_in(proc(name)->gref); }

    IPA_FILE *file;
    std::map<std::string, IPA_PROC *> procs;

  private:
    void define(const ProcRow &r) {
        IPA_PROC *p = ipa_enter_proc(ipa_intern_name(r.name), file, 2, false);
        procs[r.name] = p;
        if (file->procs_tail)
            file->procs_tail->file_next = p;
        else
            file->procs = p;
        file->procs_tail = p;
        file->proc_count++;
        p->iu_count = int32_t(r.ius.size());
        p->ius = static_cast<IPA_IU *>(ipa_alloc(r.ius.size() * sizeof(IPA_IU) + 1));
        for (size_t i = 0; i < r.ius.size(); i++) {
            const IuRow &row = r.ius[i];
            IPA_IU *iu = &p->ius[i];
            iu->name = ipa_intern_name(row.name);
            iu->offset = row.off;
            iu->length = row.len;
            iu->kind = uint16_t(std::string("?GSVLF").find(row.kind));
            for (const char *f = row.flags; *f; f++)
                iu->flags |= *f == 'm' ? IU_MOD | IU_GMOD : *f == 'r' ? IU_REF | IU_GREF : IU_EXPOSED;
            iu->global_num = Ipa_Run.global_iu_count++;
            iu->proc = p;
            if (i > 0 && p->ius[i - 1].name == iu->name) {
                IPA_IU *q = &p->ius[i - 1];
                while (q->next_part) q = q->next_part;
                q->next_part = iu;
            }
        }
        p->formal_count = int32_t(r.formals.size());
        p->formals = static_cast<IPA_IU **>(ipa_alloc(r.formals.size() * sizeof(IPA_IU *) + 1));
        for (size_t k = 0; k < r.formals.size(); k++) p->formals[k] = &p->ius[r.formals[k]];
    }

    void connect(const ProcRow &r) {
        IPA_PROC *p = procs[r.name];
        p->call_count = int32_t(r.calls.size());
        p->calls = static_cast<IPA_CALL *>(ipa_alloc(r.calls.size() * sizeof(IPA_CALL) + 1));
        for (size_t c = 0; c < r.calls.size(); c++) {
            const CallRow &row = r.calls[c];
            IPA_CALL *call = &p->calls[c];
            if (strcmp(row.callee, "*") == 0) {
                char name[32];
                snprintf(name, sizeof name, ".unk.func.%1d", int(Ipa_Run.unk_count++));
                call->callee = static_cast<IPA_PROC *>(ipa_alloc(sizeof(IPA_PROC)));
                call->callee->name = ipa_intern_name(name);
            } else {
                call->callee = ipa_enter_proc(ipa_intern_name(row.callee), nullptr, 1, false);
            }
            call->actual_count = int32_t(row.actuals.size());
            call->actuals = static_cast<IPA_ACTUAL *>(ipa_alloc(row.actuals.size() * sizeof(IPA_ACTUAL) + 1));
            for (size_t k = 0; k < row.actuals.size(); k++) {
                const ActRow &a = row.actuals[k];
                call->actuals[k].iu = a.iu < 0 ? nullptr : &p->ius[a.iu];
                call->actuals[k].offset = a.off;
                call->actuals[k].length = a.len;
            }
        }
        for (const char *n : r.names) ipa_enter_proc(ipa_intern_name(n), nullptr, 1, false)->flags |= PROC_NAMED;
    }
};

struct Expect {
    const char *caller;
    int32_t call;
    const char *vector;
};

struct SolveCase {
    const char *title;
    std::vector<ProcRow> procs;
    int32_t whole;
    int32_t language;
    std::vector<Expect> expect;
};

// Programs whose call vectors a solver that skips a closure, an overlap test or a language rule
// would get wrong.
const std::vector<SolveCase> &solve_cases() {
    static const std::vector<SolveCase> cases = {
        {"a global written three calls deep reaches the top caller; one only read is referenced",
         {{"main", {{"g", 'G', ""}, {"h", 'G', ""}, {"k", 'G', ""}, {"t", 'L', ""}}, {}, {{"a", {}}}},
          {"a", {}, {}, {{"b", {}}}},
          {"b", {}, {}, {{"c", {}}}},
          {"c", {{"g", 'G', "m"}, {"h", 'G', "r"}}, {}, {}},
          {"other", {{"k", 'G', "m"}}, {}, {}}},
         0, 1,
         {{"main", 0, "mr.."}, {"a", 0, ""}}},
        {"mutual recursion: what either does, a call of the other may do",
         {{"top", {{"g", 'G', ""}, {"h", 'G', ""}}, {}, {{"p", {}}, {"q", {}}}},
          {"p", {{"h", 'G', "r"}}, {}, {{"q", {}}}},
          {"q", {{"g", 'G', "m"}, {"h", 'G', ""}}, {}, {{"p", {}}}}},
         0, 1,
         {{"top", 0, "mr"}, {"top", 1, "mr"}, {"p", 0, "r"}, {"q", 0, "mr"}}},
        {"a call through a pointer without whole: every global and everything exposed",
         {{"main", {{"g", 'G', ""}, {"k", 'S', ""}, {"v", 'L', "x"}, {"l", 'L', ""}}, {}, {{"f", {}}}},
          {"f", {}, {}, {{"*", {}}}},
          {"w", {{"g", 'G', "m"}}, {}, {}, {}},
          {"named", {}, {}, {}, {"w"}}},
         0, 1,
         {{"main", 0, "bbb."}}},
        {"a call through a pointer under whole: what the named procedures and their callees do",
         {{"main", {{"g", 'G', ""}, {"k", 'S', ""}, {"v", 'L', "x"}, {"l", 'L', ""}, {"n", 'G', ""}}, {}, {{"f", {}}}},
          {"f", {}, {}, {{"*", {}}}},
          {"w", {{"g", 'G', "m"}}, {}, {{"z", {}}}},
          {"z", {{"n", 'G', "r"}}, {}, {}},
          {"named", {}, {}, {}, {"w"}}},
         1, 1,
         {{"main", 0, "m...r"}, {"f", 0, ""}}},
        {"a named procedure that calls through a pointer itself closes the cycle",
         {{"main", {{"g", 'G', ""}, {"n", 'G', ""}}, {}, {{"w", {}}}},
          {"w", {}, {}, {{"*", {}}}},
          {"z", {{"n", 'G', "m"}}, {}, {{"w", {}}}},
          {"named", {}, {}, {}, {"w", "z"}}},
         1, 1,
         {{"main", 0, ".m"}}},
        {"under whole, a global passed by address to a call through a pointer may change for the callers",
         {{"top", {{"g", 'G', ""}, {"h", 'G', ""}}, {}, {{"main", {}}, {"mid", {}}}},
          {"main", {{"g", 'G', "x"}}, {}, {{"*", {{0}}}}},
          {"mid", {{"h", 'G', "x"}}, {}, {{"f", {{0}}}}},
          {"f", {{"p", 'F', ""}}, {0}, {{"*", {{0}}}}},
          {"w", {}, {}, {}},
          {"named", {}, {}, {}, {"w"}}},
         1, 1,
         {{"top", 0, "b."}, {"top", 1, ".b"}, {"main", 0, "b"}}},
        {"a callee that writes through a pointer: what is exposed, nothing else",
         {{"main", {{"g", 'G', "x"}, {"k", 'G', ""}, {"v", 'L', "x"}, {"l", 'L', ""}}, {}, {{"f", {}}}},
          {"f", {}, {}, {{"w", {}}}},
          {"w", {{".DUMMY%PTR_ST.", 'G', "m"}}, {}, {}}},
         0, 1,
         {{"main", 0, "m.m."}}},
        {"two byte ranges of one global: only the IUs that meet the written range",
         {{"main", {{"g", 'G', ""}, {"g", 'G', "", 0, 4}, {"g", 'G', "", 4, 4}, {"g", 'G', "", 2, 4}}, {},
           {{"w", {}}}},
          {"w", {{"g", 'G', ""}, {"g", 'G', "m", 0, 4}}, {}, {}}},
         0, 1,
         {{"main", 0, "mm.m"}}},
        {"language 1: the formal's written range, placed at the actual's offset",
         {{"main", {{"s", 'L', ""}, {"s", 'L', "", 0, 4}, {"s", 'L', "", 4, 4}}, {},
           {{"f", {{0, 0, 8}}}, {"f", {{0, 4, 8}}}}},
          {"f", {{"p", 'F', ""}, {"p", 'F', "m", 0, 4}}, {0}, {}}},
         0, 1,
         {{"main", 0, "mm."}, {"main", 1, "m.m"}}},
        {"other languages: every part of an actual's object",
         {{"main", {{"s", 'L', ""}, {"s", 'L', "", 0, 4}, {"s", 'L', "", 4, 4}, {"u", 'L', ""}}, {},
           {{"f", {{0}}}}},
          {"f", {{"p", 'F', ""}, {"p", 'F', "r", 0, 4}}, {0}, {}}},
         0, 3,
         {{"main", 0, "bbb."}}},
        {"a formal passed on through two levels: the top actual sees the innermost effect only",
         {{"top", {{"y", 'G', ""}}, {}, {{"main", {}}}},
          {"main", {{"x", 'L', ""}, {"y", 'G', ""}, {"u", 'L', ""}}, {}, {{"a", {{0}}}, {"a", {{1}}}}},
          {"a", {{"p", 'F', ""}, {"ACT%1", 'L', ""}}, {0}, {{"b", {{0}}}}},
          {"b", {{"q", 'F', ""}}, {0}, {{"c", {{0}}}}},
          {"c", {{"r", 'F', "m"}}, {0}, {}}},
         0, 1,
         {{"main", 0, "m.."}, {"main", 1, ".m."}, {"top", 0, "m"}, {"a", 0, "bb"}}},
        {"formals passed round a cycle of four: each may do what any of them does",
         {{"main", {{"x", 'L', ""}, {"z", 'L', ""}}, {}, {{"p", {{0}}}, {"r", {{1}}}}},
          {"p", {{"a", 'F', ""}}, {0}, {{"q", {{0}}}}},
          {"q", {{"b", 'F', "m"}}, {0}, {{"r", {{0}}}}},
          {"r", {{"c", 'F', ""}}, {0}, {{"s", {{0}}}}},
          {"s", {{"d", 'F', ""}}, {0}, {{"p", {{0}}}}}},
         0, 1,
         {{"main", 0, "m."}, {"main", 1, ".m"}}},
        {"an undefined callee: every global, everything exposed, every part of every actual",
         {{"main", {{"s", 'L', ""}, {"s", 'L', "", 0, 4}, {"g", 'G', ""}, {"v", 'L', "x"}, {"l", 'L', ""}}, {},
           {{"ext", {{0}, {-1}}}}}},
         0, 1,
         {{"main", 0, "bbbb."}}},
    };
    return cases;
}

class SolveTable : public ::testing::TestWithParam<size_t> {};

TEST_P(SolveTable, CallVectors) {
    const SolveCase &c = solve_cases()[GetParam()];
    SCOPED_TRACE(c.title);
    Solved s(c.procs, c.whole, c.language);
    for (const Expect &e : c.expect)
        EXPECT_EQ(s.call_vector(e.caller, e.call), e.vector) << e.caller << " call " << e.call;
}

INSTANTIATE_TEST_SUITE_P(Programs, SolveTable, ::testing::Range<size_t>(0, solve_cases().size()));

TEST(IpaSolver, GlobalVectorsAndTheirSharing) {
    // GMOD and GREF themselves: closed along the chain, shared by a cycle, the whole control's
    // pointer callee limited to what named procedures do.
    Solved chain(solve_cases()[0].procs);
    EXPECT_EQ(chain.gmod("main"), "g");
    EXPECT_EQ(chain.gref("main"), "h");
    EXPECT_EQ(chain.gmod("b"), "g");
    EXPECT_EQ(chain.gmod("other"), "k");

    Solved cycle(solve_cases()[1].procs);
    EXPECT_EQ(cycle.proc("p")->gmod, cycle.proc("q")->gmod);
    EXPECT_EQ(cycle.proc("p")->gref, cycle.proc("q")->gref);
    EXPECT_EQ(cycle.gmod("p"), "g");
    EXPECT_EQ(cycle.gref("q"), "h");
    EXPECT_NE(cycle.proc("top")->gmod, cycle.proc("p")->gmod);

    Solved pointer(solve_cases()[3].procs, 1);
    EXPECT_EQ(pointer.gmod("f"), "g");
    EXPECT_EQ(pointer.gref("f"), "n");
    EXPECT_FALSE(ipa_bit(pointer.proc("f")->gmod, Ipa_Run.ptr_pseudo->gbit));

    Solved open(solve_cases()[2].procs, 0);
    EXPECT_TRUE(ipa_bit(open.proc("f")->gmod, Ipa_Run.ptr_pseudo->gbit));
}

TEST(IpaSolver, GbitsByNameAndRange) {
    // Same name and range: one GBIT; another range of the name: a new one, exposed when the
    // object's first range is; the pointer pseudo-global last, with its own number.
    Solved s({{"a", {{"g", 'G', "x"}, {"g", 'G', "", 0, 4}, {"h", 'S', ""}, {"t", 'L', ""}}, {}, {}},
              {"b", {{"g", 'G', ""}, {"g", 'G', "", 4, 4}, {"g", 'G', "", 0, 4}}, {}, {}}});
    IPA_IU *a = s.proc("a")->ius;
    IPA_IU *b = s.proc("b")->ius;
    EXPECT_EQ(a[0].gbit, 1);
    EXPECT_EQ(a[1].gbit, 2);
    EXPECT_EQ(a[2].gbit, 3);
    EXPECT_EQ(a[3].gbit, 0);
    EXPECT_EQ(b[0].gbit, 1);
    EXPECT_EQ(b[1].gbit, 4);
    EXPECT_EQ(b[2].gbit, 2);
    EXPECT_TRUE(b[1].flags & IU_EXPOSED);
    EXPECT_FALSE(b[2].flags & IU_EXPOSED);
    ASSERT_NE(Ipa_Run.ptr_pseudo, nullptr);
    EXPECT_EQ(Ipa_Run.ptr_pseudo->gbit, 5);
    EXPECT_EQ(Ipa_Run.gbit_count, 5);
    EXPECT_EQ(Ipa_Run.ptr_pseudo->flags, 0x4F);
    EXPECT_EQ(Ipa_Run.ptr_pseudo->global_num, 7);
}

TEST(IpaSolver, CoveringPartIsTheSmallestThatHoldsTheMovedRange) {
    Solved s({{"a", {{"s", 'F', ""}, {"s", 'F', "", 0, 16}, {"s", 'F', "", 4, 8}, {"s", 'F', "", 8, 8}}, {0}, {}},
              {"f", {{"p", 'F', ""}, {"p", 'F', "", 0, 4}, {"p", 'F', "", 8, 8}}, {0}, {}}});
    IPA_IU *a = s.proc("a")->ius;
    IPA_IU *p = s.proc("f")->ius;
    struct Row {
        int32_t off, len;  // the actual's offset and length words
        IPA_IU *part;      // the callee's formal part
        IPA_IU *expect;
    } rows[] = {
        {4, 16, &p[1], &a[2]},  // [4,8): 0..16 and 4..12 hold it, 4..12 is smaller
        {0, 16, &p[2], &a[3]},  // [8,16): 0..16 and 8..16 hold it
        {4, 16, &p[2], &a[0]},  // [12,20): no part holds it
        {4, -1, &p[1], &a[0]},  // the actual stands for its whole object
    };
    for (const Row &r : rows) {
        IPA_ACTUAL actual{&a[0], r.off, r.len};
        EXPECT_EQ(Covering_Part(&a[0], &actual, r.part), r.expect)
            << "actual at " << r.off << ", formal part at " << r.part->offset;
    }
}

TEST(IpaSolver, CountMismatchInformationNamesTheDescription) {
    // Shown at diagnostic level 2 only, once per call whose count differs from the callee's
    // formals, with the unit file's description standing as the file.
    struct Row {
        int32_t diag;
        const char *expect;
    } rows[] = {
        {2, "(I); \"prog.c\", line 0; main calls f(1 formals) with 2 actuals\n"},
        {1, ""},
    };
    for (const Row &r : rows) {
        FILE *out = tmpfile();
        ASSERT_NE(out, nullptr);
        Diag_Reset();
        Diag_File = out;
        {
            Solved s({{"main", {{"x", 'L', ""}}, {}, {{"f", {{0}, {-1}}}, {"f", {{0}}}, {"ext", {{0}, {0}}}}},
                      {"f", {{"p", 'F', ""}}, {0}, {}}},
                     0, 1, r.diag);
        }
        EXPECT_EQ(Error_Count, 0);
        Diag_Reset();
        rewind(out);
        char text[512] = {};
        size_t n = fread(text, 1, sizeof text - 1, out);
        fclose(out);
        text[n] = 0;
        EXPECT_STREQ(text, r.expect) << "diag " << r.diag;
    }
}

TEST(IpaSolver, LongChainsDoNotExhaustTheStack) {
    // A hundred thousand procedures, each calling the next and passing its formal on; the last
    // writes a global and its formal. The walks over calls and over formals both go all the way.
    constexpr int32_t N = 100000;
    std::vector<std::string> names(N);
    for (int32_t i = 0; i < N; i++) names[i] = "p" + std::to_string(i);
    std::vector<ProcRow> rows;
    rows.reserve(N + 1);
    rows.push_back({"top", {{"g", 'G', ""}, {"x", 'L', ""}}, {}, {{names[0].c_str(), {{1}}}}});
    for (int32_t i = 0; i + 1 < N; i++)
        rows.push_back({names[i].c_str(), {{"q", 'F', ""}}, {0}, {{names[i + 1].c_str(), {{0}}}}});
    rows.push_back({names[N - 1].c_str(), {{"q", 'F', "m"}, {"g", 'G', "m"}}, {0}, {}});
    Solved s(rows);
    EXPECT_EQ(s.call_vector("top", 0), "mm");
    EXPECT_EQ(s.gmod("p0"), "g");
}

// The call records of J data in memory: per procedure name, each call's bytes as characters.
std::map<std::string, std::vector<std::string>> decode_calls(const uint8_t *b, size_t len) {
    std::map<std::string, std::vector<std::string>> procs;
    size_t at = 16;
    auto word = [&] {
        uint32_t w = 0;
        for (int i = 0; i < 4 && at < len; i++) w |= uint32_t(b[at++]) << (8 * i);
        return w;
    };
    auto str = [&] {
        std::string t;
        while (at < len && b[at]) t += char(b[at++]);
        at++;
        return t;
    };
    while (at < len && str() == "M;1") {
        std::string name = str();
        word();
        uint32_t c = word(), n = word();
        word();
        uint32_t k = word();
        word();
        for (uint32_t i = 0; i < k; i++) word();
        str();  // M;2
        for (uint32_t i = 0; i < c && at < len; i++) {
            word();
            std::string v;
            for (uint32_t u = 0; u < n && at < len; u++) v += ".mrb"[b[at++] & 3];
            procs[name].push_back(v);
        }
        str();  // M;3
    }
    return procs;
}

// Writes the unit file of a fixture beside an IR file name and runs Ipa_Solve on it from a clean
// state, with the IR file's language given.
mdtest::StopResult solve_fixture(const std::string &fixture, int32_t ir_language, const char *phase = "before") {
    ipw::Output unit = ipw::build(fixture);
    EXPECT_TRUE(unit.ok) << unit.line << ": " << unit.message;
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("prog.I"), std::string(unit.bytes.begin(), unit.bytes.end()));
    std::string ir = dir.file("prog.B");
    Ipa_Reset();
    Init_Controls();
    Diag_Reset();
    int32_t saved_language = IR_Language;
    IR_Language = ir_language;
    Cur_Phase_Name = phase;
    mdtest::StopResult r = mdtest::run_stopping([&] { Ipa_Solve(ir.c_str()); });
    IR_Language = saved_language;
    return r;
}

// The whole solve over a unit file the reader reads: parts linked by name, a call through a
// pointer as its own callee, formals by index; the J data it leaves carries the call vectors, and
// the solver's own storage is gone.
TEST(IpaSolver, SolveOfAUnitFileLeavesTheCallVectorsInTheJData) {
    const char *fixture =
        "language 1\n"
        "description \"prog.c\"\n"
        "proc main\n"
        "iu g extern\n"
        "iu g extern off=0 len=4\n"
        "iu g extern off=4 len=4\n"
        "iu x local\n"
        "call defined f\n"
        "actual x\n"
        "call formal\n"
        "proc f\n"
        "iu p formal mod\n"
        "iu g extern\n"
        "iu g extern mod off=4 len=4\n"
        "formal p\n";
    mdtest::StopResult r = solve_fixture(fixture, 1);
    ASSERT_EQ(r.status, -1) << r.err;
    EXPECT_STREQ(Cur_Phase_Name, "before");
    EXPECT_EQ(Ipa_Run.chunks, nullptr);
    ASSERT_TRUE(Ipa_Run.j_in_memory);
    auto calls = decode_calls(Ipa_Run.buf, Ipa_Run.buf_len);
    // f writes bytes 4..8 of g, and x through its formal; through a pointer: every global, and x,
    // which f's formal exposes.
    EXPECT_EQ(calls["main"], (std::vector<std::string>{"m.mm", "bbbb"}));
    Ipa_Reset();
}

// Ipa_Solve ends the run after the step that counted an error, in that step's phase; the language
// it checks the unit file against is the IR file's.
TEST(IpaSolver, SolveStopsAfterTheReadingStepCountedAnError) {
    struct Row {
        const char *fixture;
        int32_t ir_language;
        const char *message;
    } rows[] = {
        {"magic 1\n", 3, "Bad ipa file"},
        {"language 3\nproc main\n", 1, "Language mismatch in "},
    };
    for (const Row &row : rows) {
        mdtest::StopResult r = solve_fixture(row.fixture, row.ir_language);
        EXPECT_EQ(r.status, 1) << row.fixture;
        EXPECT_STREQ(Cur_Phase_Name, "Reader");
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        Ipa_Reset();
    }
}

}  // namespace ipa_solver_test_impl
