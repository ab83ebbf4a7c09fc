// The unit file reader and the solver's storage: a small file read into its records, every error
// of the layout from damaged bytes, the end of the file at every byte of a record, descriptions
// and names longer than any first buffer, and the name hash, chunks and procedure table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/diag/diag.h"
#include "optimizer/ipa/ipa.h"
#include "optimizer/ipa/ipa_data.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/support/test_support.h"

namespace ipa_reader_test_impl {

// Unit file bytes, written here from the layout so the reader is judged against an independent
// transcription.
struct IuRow {
    // The class (a C_ value) and the F_ bits share this word: C_EXTERN | F_MOD is 0x52.
    uint32_t flags;
    int32_t offset;
    // Negative on the first part of a global or formal, standing for the whole object (-8 for
    // eight bytes), and positive on the parts that follow it. Zero is a layout error for any part.
    int32_t length;
    std::string name;
};
struct ActualRow {
    // Position in the procedure's own IU list, counted from 0. -1 means the actual has no IU, and
    // write_unit then leaves out the offset and length words.
    int32_t index;
    int32_t offset;
    int32_t length;
};
struct CallRow {
    // C_FORMAL marks a call through a pointer. Its callee is written as "-", and the reader makes
    // up a procedure for it.
    uint32_t cls;
    std::string callee;
    std::vector<ActualRow> actuals;
};
struct NamedRow {
    uint32_t cls;
    std::string name;
};
struct ProcRow {
    std::string name;
    uint32_t flags = 0x70;
    // Name of the procedure this one is an alias of; "-" for none.
    std::string stands = "-";
    std::vector<IuRow> ius;
    std::vector<CallRow> calls;
    std::vector<NamedRow> named;
    std::vector<int32_t> formals;
    // The reader does not keep this number as it stands: the tests expect 50 to come back as 30
    // and 5 as 1.
    int32_t tns = 21;
    // A count of 0 is expected to come back as 1; 9 stays 9.
    int32_t ins = 1;
    uint32_t location = 0;
};
struct UnitFile {
    uint32_t magic = 0xABABABAB;
    uint32_t ident1 = 1;
    uint32_t ident2 = 1;
    int32_t language = 3;
    std::string description = "d";
    std::vector<ProcRow> procs;
};

// Writes the low byte first, whatever the host's byte order: 0x120 becomes 20 01 00 00. Signed
// values are cast by the caller, so -1 becomes four FF bytes.
void put_word(std::string &b, uint32_t w) {
    for (int i = 0; i < 4; ++i) b.push_back(char((w >> (8 * i)) & 0xFF));
}
// The single blank is the only terminator, so a name must not contain one.
void put_name(std::string &b, const std::string &name) { b += name + " "; }

// The bytes, and where each procedure record starts and ends.
struct Written {
    std::string bytes;
    // Offset of the first marker byte of each record, in the order of UnitFile::procs.
    std::vector<size_t> starts;
    // One past the last byte of each record, so a file cut to exactly this length still holds the
    // record whole.
    std::vector<size_t> ends;
};

// Lays out a 16-byte header of four words, the description, then one record per procedure. Nothing
// is checked here: wrong indices, classes and lengths go out as given, which is what lets the
// error tests damage a UnitFile and still get a well-formed byte stream around the damage.
Written write_unit(const UnitFile &u) {
    Written w;
    std::string &b = w.bytes;
    put_word(b, u.magic);
    put_word(b, u.ident1);
    put_word(b, u.ident2);
    put_word(b, uint32_t(u.language));
    // The description has neither a length nor a terminator. It ends where the first marker
    // begins, or at the end of the file when there are no procedures.
    b += u.description;
    for (const ProcRow &p : u.procs) {
        w.starts.push_back(b.size());
        put_name(b, "M:A:R:K:E:R:1");
        put_name(b, p.name);
        // The three counts come first, in the order IUs, calls, named.
        // CountsTheFileCannotHoldEndTheRecords patches them by position, so a change of order here
        // must be made there too.
        for (uint32_t v : {uint32_t(p.ius.size()), uint32_t(p.calls.size()), uint32_t(p.named.size()), uint32_t(p.tns),
                           uint32_t(p.ins), p.location, p.flags})
            put_word(b, v);
        put_name(b, p.stands);
        for (const IuRow &iu : p.ius) {
            put_word(b, iu.flags);
            put_word(b, uint32_t(iu.offset));
            put_word(b, uint32_t(iu.length));
            put_name(b, iu.name);
        }
        // A lone "-" closes the IU list, and likewise the call and named lists below, even when
        // the list is empty.
        put_name(b, "-");
        for (const CallRow &c : p.calls) {
            put_word(b, c.cls);
            put_name(b, c.callee);
            put_word(b, 7);  // call-site word
            put_word(b, uint32_t(c.actuals.size()));
            for (const ActualRow &a : c.actuals) {
                put_word(b, uint32_t(a.index));
                // An actual without an IU is this one word. Writing its offset and length as well
                // would shift everything after it by eight bytes.
                if (a.index == -1) continue;
                put_word(b, uint32_t(a.offset));
                put_word(b, uint32_t(a.length));
            }
        }
        put_name(b, "-");
        for (const NamedRow &n : p.named) {
            put_word(b, n.cls);
            put_name(b, n.name);
        }
        put_name(b, "-");
        // The formals end the record, so with a single formal the count word lies 8 bytes before
        // the record's end. The count test relies on that.
        put_word(b, uint32_t(p.formals.size()));
        for (int32_t f : p.formals) put_word(b, uint32_t(f));
        w.ends.push_back(b.size());
    }
    return w;
}

// Classes as the flag words carry them.
constexpr uint32_t C_LOCAL = 0x10, C_FORMAL = 0x20, C_SAVED = 0x30, C_COMMON = 0x40, C_EXTERN = 0x50,
                   C_STATIC = 0x60, C_DEFINED = 0x70;
// Each of the first two bits is expected to set a pair of flags in the IU read: F_MOD gives IU_MOD
// and IU_GMOD, F_REF gives IU_REF and IU_GREF.
constexpr uint32_t F_MOD = 0x2, F_REF = 0x4, F_EXPOSED = 0x8;

// main: a two-part global, a formal passed on, a local; a call with actuals, one through a pointer,
// a named static procedure. helper: static, stands for sub.
UnitFile two_procedures() {
    UnitFile u;
    u.ident1 = 0x11223344;
    u.ident2 = 0x55667788;
    u.description = "two procedures";
    ProcRow main;
    main.name = "main";
    main.flags = C_DEFINED | 1;
    main.tns = 5;
    main.ins = 9;
    main.location = 0x120;
    // The order matters: actuals and formals refer to these seven entries by index. Entries 0 and
    // 1 are two parts of g, the whole object at -8 and then bytes 4 to 7.
    main.ius = {{C_EXTERN | F_MOD, 0, -8, "g"},
                {C_EXTERN | F_REF, 4, 4, "g"},
                {C_FORMAL | F_REF | F_EXPOSED, 0, -4, "p"},
                {C_LOCAL | F_MOD | F_REF, 0, -4, "x"},
                {C_SAVED, 0, -2, "v"},
                {C_COMMON, 0, -4, "blk"},
                {C_STATIC, 0, 12, "s"}};
    // The first call passes g (index 0), an actual without an IU, and p (index 2); the pointer
    // call passes x (index 3).
    main.calls = {{C_EXTERN, "sub", {{0, 0, 8}, {-1, 0, 0}, {2, 0, 4}}}, {C_FORMAL, "-", {{3, 0, 4}}}};
    main.named = {{C_STATIC, "helper"}, {C_EXTERN, "far"}};
    main.formals = {2};
    ProcRow helper;
    helper.name = "helper";
    helper.flags = C_STATIC;
    // No record defines sub. It is known only from main's call and from this alias, which must
    // lead to the same table entry.
    helper.stands = "sub";
    helper.tns = 50;
    helper.ins = 0;
    helper.ius = {{C_FORMAL | F_MOD, 0, -4, "q"}, {C_DEFINED, 0, -4, "g2"}};
    helper.calls = {{C_STATIC, "helper", {{1, 0, 4}}}};
    helper.formals = {0};
    u.procs = {main, helper};
    return u;
}

struct ReadResult {
    int status = -1;        // exit status asked for, -1 when the reader returned
    std::string err;        // standard error and the diagnostics
    int32_t errors = 0;     // counted errors
    IPA_FILE *file = nullptr;
};

// Lives outside read_bytes because the IPA_FILE keeps a bare pointer to its characters. The next
// read assigns it anew, so an earlier result's i_name must not be used after that.
std::string reader_path;  // the file the last read used

// Writes the bytes to a real file and runs Ipa_Reader on it, catching a stop of the run. A
// language of -1 means that no earlier source has set one. The solver's state is not reset here: a
// test that reads more than once calls Ipa_Reset before each further read.
ReadResult read_bytes(const vxtest::TempDir &dir, const std::string &bytes, int32_t language = -1) {
    reader_path = dir.file("unit.I");
    vxtest::write_file(reader_path, bytes);
    Ipa_Run.language = language;
    ReadResult r;
    // Taken from the solver's zeroed storage, so only the name needs setting. The record, and with
    // it ReadResult::file, is gone once that storage is freed.
    IPA_FILE *file = static_cast<IPA_FILE *>(ipa_alloc(sizeof(IPA_FILE)));
    file->i_name = reader_path.c_str();
    mdtest::StopResult s = mdtest::run_stopping([&] {
        Ipa_Reader(file);
        // Reached only when the reader returns. After a stop the count in the result stays 0, so
        // status has to be looked at first.
        r.errors = Error_Count;
    });
    r.status = s.status;
    r.err = s.err;
    r.file = file;
    return r;
}

// The limit of 100 ends the walk if the list has been linked into a loop. The caller's check of
// the size then fails instead of the test hanging.
std::vector<IPA_PROC *> procs_of(const IPA_FILE *file) {
    std::vector<IPA_PROC *> v;
    for (IPA_PROC *p = file->procs; p && v.size() < 100; p = p->file_next) v.push_back(p);
    return v;
}

}  // namespace ipa_reader_test_impl

// Ipa_Run, the name and procedure tables and the diagnostics are shared by the whole process. They
// are reset on both sides of a test, so that nothing entered or counted by one test shows up in
// another, even after a failed assertion.
class IpaReader : public ::testing::Test {
  protected:
    void SetUp() override {
        Ipa_Reset();
        Diag_Reset();
    }
    void TearDown() override {
        Ipa_Reset();
        Diag_Reset();
    }
    vxtest::TempDir dir;
};



// Follows every field of two_procedures() into the records. The expected numbers below all depend
// on the order of the IUs, calls and procedures in that fixture.
TEST_F(IpaReader, TwoProcedureFileIsReadIntoItsRecords) {
    using namespace ipa_reader_test_impl;
    ReadResult r = read_bytes(dir, write_unit(two_procedures()).bytes);
    ASSERT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.errors, 0) << r.err;
    IPA_FILE *f = r.file;
    EXPECT_EQ(f->ident1, 0x11223344u);
    EXPECT_EQ(f->ident2, 0x55667788u);
    EXPECT_STREQ(f->description, "two procedures");
    // read_bytes set -1 before the read, so the 3 comes from the file's header.
    EXPECT_EQ(Ipa_Run.language, 3);
    EXPECT_TRUE(Ipa_Run.j_in_memory);
    EXPECT_EQ(Ipa_Run.in, nullptr);
    std::vector<IPA_PROC *> procs = procs_of(f);
    ASSERT_EQ(procs.size(), 2u);
    EXPECT_EQ(f->proc_count, 2);
    EXPECT_EQ(f->procs_tail, procs[1]);

    IPA_PROC *main = procs[0];
    EXPECT_STREQ(main->name, "main");
    // Equal as pointers, not just as text: names are interned, so one spelling has one address.
    EXPECT_EQ(main->name, ipa_intern_name("main"));
    // The flag word was 0x71: the class gives PROC_DEFINED and the low bit gives PROC_ENTRY.
    EXPECT_EQ(main->flags, PROC_DEFINED | PROC_ENTRY);
    EXPECT_EQ(main->file, f);
    EXPECT_EQ(main->location, 0x120u);
    EXPECT_EQ(main->tn_count, 1);
    EXPECT_EQ(main->ins_count, 9);
    ASSERT_EQ(main->iu_count, 7);
    IPA_IU *ius = main->ius;
    struct IuWant {
        uint16_t kind, flags;
        int32_t offset, length;
        const char *name;
    };
    // Extern and common objects both come back as IU_GLOBAL, while saved and static ones keep
    // kinds of their own.
    const IuWant want[] = {{IU_GLOBAL, IU_MOD | IU_GMOD, 0, -8, "g"},
                           {IU_GLOBAL, IU_REF | IU_GREF, 4, 4, "g"},
                           {IU_FORMAL, IU_REF | IU_GREF | IU_EXPOSED, 0, -4, "p"},
                           {IU_LOCAL, IU_MOD | IU_GMOD | IU_REF | IU_GREF, 0, -4, "x"},
                           {IU_SAVED, 0, 0, -2, "v"},
                           {IU_GLOBAL, 0, 0, -4, "blk"},
                           {IU_STATIC, 0, 0, 12, "s"}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ius[i].kind, want[i].kind);
        EXPECT_EQ(ius[i].flags, want[i].flags);
        EXPECT_EQ(ius[i].offset, want[i].offset);
        EXPECT_EQ(ius[i].length, want[i].length);
        EXPECT_STREQ(ius[i].name, want[i].name);
        EXPECT_EQ(ius[i].global_num, i);
        EXPECT_EQ(ius[i].proc, main);
        // Only g has a second part, so entry 0 links to entry 1 and every other entry ends its
        // chain at once.
        EXPECT_EQ(ius[i].next_part, i == 0 ? &ius[1] : nullptr);
    }
    EXPECT_EQ(ius[0].name, ius[1].name);

    ASSERT_EQ(main->call_count, 2);
    IPA_CALL &direct = main->calls[0];
    EXPECT_STREQ(direct.callee->name, "sub");
    EXPECT_EQ(direct.site, 7u);
    ASSERT_EQ(direct.actual_count, 3);
    EXPECT_EQ(direct.actuals[0].iu, &ius[0]);
    EXPECT_EQ(direct.actuals[0].length, 8);
    EXPECT_EQ(direct.actuals[1].iu, nullptr);
    EXPECT_EQ(direct.actuals[2].iu, &ius[2]);
    IPA_CALL &through = main->calls[1];
    // A call through a pointer gets an invented, undefined procedure. Its number comes from
    // unk_count, which has moved from 0 to 1 afterwards.
    EXPECT_STREQ(through.callee->name, ".unk.func.0");
    EXPECT_EQ(through.callee->flags & PROC_DEFINED, 0u);
    ASSERT_EQ(through.actual_count, 1);
    EXPECT_EQ(through.actuals[0].iu, &ius[3]);
    EXPECT_EQ(Ipa_Run.unk_count, 1);
    EXPECT_EQ(main->named_count, 2);
    ASSERT_EQ(main->formal_count, 1);
    EXPECT_EQ(main->formals[0], &ius[2]);

    IPA_PROC *helper = procs[1];
    EXPECT_STREQ(helper->name, "helper");
    // Named by main before its own record: the same static entry, defined now, still named.
    EXPECT_EQ(helper->flags, PROC_DEFINED | PROC_STATIC | PROC_NAMED | PROC_IS_ALIAS);
    EXPECT_EQ(helper->tn_count, 30);
    EXPECT_EQ(helper->ins_count, 1);
    IPA_PROC *sub = helper->alias_of;
    // The alias resolves to the very entry that main's call to sub created, not to a second one of
    // the same name.
    ASSERT_EQ(sub, direct.callee);
    EXPECT_EQ(sub->flags, PROC_STOOD_FOR);
    EXPECT_EQ(sub->file, nullptr);
    EXPECT_EQ(helper->calls[0].callee, helper);
    // Numbers run on from one procedure to the next: main's seven IUs take 0 to 6, helper's take 7
    // and 8.
    EXPECT_EQ(helper->ius[1].global_num, 8);
    EXPECT_EQ(helper->formals[0], &helper->ius[0]);
    EXPECT_EQ(ipa_find_proc("far", nullptr, false)->flags, PROC_NAMED);
    // A static procedure is entered under its file, so a lookup without a file must not find it.
    EXPECT_EQ(ipa_find_proc("helper", nullptr, false), nullptr);
}

// Each case damages one thing in a fresh copy of two_procedures(). The reader has to report it and
// carry on to the end of the file, rather than stop the run.
TEST_F(IpaReader, EveryLayoutErrorIsCountedWithItsText) {
    using namespace ipa_reader_test_impl;
    struct Case {
        const char *what;
        void (*damage)(UnitFile &);
        const char *message;
    };
    // main has seven IUs, so index 7 is the first one past them. Below the list, an actual needs a
    // value other than -1, which is the legal mark for no IU.
    const Case cases[] = {
        {"magic", [](UnitFile &u) { u.magic = 0xABABABAC; }, "Bad ipa file"},
        {"procedure class", [](UnitFile &u) { u.procs[0].flags = C_EXTERN | 1; }, "bad storage class of main: 51"},
        {"IU class", [](UnitFile &u) { u.procs[0].ius[3].flags = 0; }, "Bad kind name"},
        {"IU zero length", [](UnitFile &u) { u.procs[0].ius[3].length = 0; }, "Unexpected zero length of IU"},
        {"second part negative", [](UnitFile &u) { u.procs[0].ius[1].length = -4; },
         "Unexpected negative length of not-first IU"},
        {"global first part positive", [](UnitFile &u) { u.procs[0].ius[0].length = 8; },
         "Unexpected positive length of first IU"},
        {"formal first part positive", [](UnitFile &u) { u.procs[1].ius[0].length = 4; },
         "Unexpected positive length of first IU"},
        {"actual past the IUs", [](UnitFile &u) { u.procs[0].calls[0].actuals[0].index = 7; },
         "Too large actual iu num 7"},
        {"actual below the IUs", [](UnitFile &u) { u.procs[0].calls[0].actuals[2].index = -5; },
         "Too large actual iu num -5"},
        {"actual of a later part", [](UnitFile &u) { u.procs[0].calls[0].actuals[0].index = 1; },
         "Unexpected positive len of actual IU"},
        {"formal past the IUs", [](UnitFile &u) { u.procs[0].formals = {7}; }, "Too large formal iu num 7"},
        {"formal below the IUs", [](UnitFile &u) { u.procs[1].formals = {-2}; }, "Too large formal iu num -2"},
        {"formal of a later part", [](UnitFile &u) { u.procs[0].formals = {1}; },
         "Unexpected positive length of formal"},
        {"defined twice", [](UnitFile &u) { u.procs[1].name = "main", u.procs[1].flags = C_DEFINED; },
         "Duplicate def of func main in file "},
        {"static defined twice", [](UnitFile &u) { u.procs.push_back(u.procs[1]); },
         "Duplicate def of func helper in file "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ipa_Reset();
        UnitFile u = two_procedures();
        c.damage(u);
        ReadResult r = read_bytes(dir, write_unit(u).bytes);
        EXPECT_EQ(r.status, -1);
        // Only a lower bound, because one damage can break two rules: a positive length on g's
        // first part also makes the length behind main's first actual positive.
        EXPECT_GE(r.errors, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Every record is still read, each procedure listed once.
        EXPECT_EQ(procs_of(r.file).size(), u.procs.size());
    }
}

// A mismatch is counted but does not end the reading: both procedures must be there in all three
// cases. Only -1, no language known yet, accepts any file.
TEST_F(IpaReader, LanguageOfAnEarlierSourceMustMatch) {
    using namespace ipa_reader_test_impl;
    struct Case {
        int32_t known;
        int32_t errors;
    };
    for (Case c : {Case{-1, 0}, Case{3, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.known);
        Ipa_Reset();
        ReadResult r = read_bytes(dir, write_unit(two_procedures()).bytes, c.known);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.err.find("Language mismatch in " + reader_path) != std::string::npos, c.errors == 1) << r.err;
        EXPECT_EQ(r.file->proc_count, 2);
    }
}

TEST_F(IpaReader, CountsTheFileCannotHoldEndTheRecords) {
    using namespace ipa_reader_test_impl;
    // The word offsets of the counts after main's marker and name.
    struct Case {
        const char *what;
        size_t word;     // 0 n, 1 c, 2 e
        uint32_t value;
        const char *message;
    };
    const Case cases[] = {
        {"IUs beyond the file", 0, 0x7FFFFFFF, "Bad IU count 2147483647 of main"},
        {"negative IUs", 0, 0xFFFFFFFF, "Bad IU count -1 of main"},
        {"calls beyond the file", 1, 0x40000000, "Bad call count 1073741824 of main"},
        {"negative named", 2, 0x80000000, "Bad named count -2147483648 of main"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ipa_Reset();
        Written w = write_unit(two_procedures());
        // The counts follow the marker (14 bytes with its blank) and "main " (5 bytes). The record
        // starts at 16 + 14 = 30, so the IU count is at 49 and the named count, word 2, at 57.
        size_t at = w.starts[0] + strlen("M:A:R:K:E:R:1 main ") + 4 * c.word;
        for (int i = 0; i < 4; ++i) w.bytes[at + i] = char((c.value >> (8 * i)) & 0xFF);
        ReadResult r = read_bytes(dir, w.bytes);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.errors, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The bad count is in the first record, and no later marker is looked for: helper's
        // undamaged record is not read either.
        EXPECT_EQ(r.file->proc_count, 0);
    }
    // Counts inside a record: an actual count and a formal count.
    UnitFile u = two_procedures();
    Written w = write_unit(u);
    size_t formals_at = w.ends[1] - 8;
    for (auto [at, value, message] :
         {std::tuple<size_t, uint32_t, const char *>{formals_at, 0xFFFFFFF0, "Bad formal count -16 of helper"},
          {formals_at, 0x10000000, "Bad formal count 268435456 of helper"}}) {
        Ipa_Reset();
        std::string bytes = w.bytes;
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
        ReadResult r = read_bytes(dir, bytes);
        EXPECT_EQ(r.errors, 1) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // main was complete before the bad count in helper's record, so it stays.
        EXPECT_EQ(r.file->proc_count, 1);
    }
    Ipa_Reset();
    // With no actuals the count word is 0, so setting its top byte alone gives the exact value
    // that the message must show.
    u.procs[1].calls[0].actuals.clear();
    w = write_unit(u);
    std::string bytes = w.bytes;
    size_t actuals_at = w.starts[1];
    // The search starts behind the record's own name, so it finds "helper " as the callee of the
    // call. Four more bytes skip the call-site word and lead to the actual count.
    actuals_at = bytes.find("helper ", actuals_at + strlen("M:A:R:K:E:R:1 helper ")) + strlen("helper ") + 4;
    // The fourth byte is the highest: 0x7F000000 is 2130706432.
    bytes[actuals_at + 3] = char(0x7F);
    ReadResult r = read_bytes(dir, bytes);
    EXPECT_EQ(r.errors, 1) << r.err;
    EXPECT_NE(r.err.find("Bad actual count 2130706432 of helper"), std::string::npos) << r.err;
}

// Tries every shorter length of the file. Whatever the cut, the reader must return, list exactly
// the records that are complete, and report an error only when the cut falls in the header or in a
// record.
TEST_F(IpaReader, FileCutAtAnyByteReadsOnlyWholeRecords) {
    using namespace ipa_reader_test_impl;
    Written w = write_unit(two_procedures());
    // Includes the blank. The test for a begun record below takes one off, so 13 bytes of marker
    // are enough.
    const size_t marker = strlen("M:A:R:K:E:R:1 ");
    for (size_t cut = 0; cut < w.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        Ipa_Reset();
        ReadResult r = read_bytes(dir, w.bytes.substr(0, cut));
        ASSERT_EQ(r.status, -1);
        size_t whole = 0;
        bool inside = false;
        for (size_t p = 0; p < w.starts.size(); ++p) {
            if (cut >= w.ends[p]) ++whole;
            // Once the marker is whole the record has begun.
            if (cut >= w.starts[p] + marker - 1 && cut < w.ends[p]) inside = true;
        }
        ASSERT_EQ(procs_of(r.file).size(), whole);
        if (cut < 4) {
            EXPECT_NE(r.err.find("Bad ipa file"), std::string::npos) << r.err;
        } else if (cut < 16 || inside) {
            // Cut inside the record, or its counts promise more than the rest of the file holds.
            EXPECT_EQ(r.errors, 1) << r.err;
            bool said = r.err.find("Unexpected end of ipa file " + reader_path) != std::string::npos ||
                        r.err.find(" count ") != std::string::npos;
            EXPECT_TRUE(said) << r.err;
        } else {
            // The cut lies in the description or in an unfinished marker. Without a whole marker
            // there is no record to miss, so this is a legal file.
            EXPECT_EQ(r.errors, 0) << r.err;
        }
    }
}

TEST_F(IpaReader, DescriptionsAndNamesOfAnyLengthAreReadWhole) {
    using namespace ipa_reader_test_impl;
    struct Case {
        const char *what;
        std::string description;
        std::string name;
    };
    const std::string long_name = "n" + std::string(1998, 'x') + "e";
    // The half marker checks how the search recovers. After "M:A:R:K:E:R:" it meets an M where the
    // 1 should be, and that M may itself begin a marker; the same happens again after the second
    // "M:A:R:K". Skipping the mismatched character would lose the real marker.
    const Case cases[] = {
        {"empty description", "", "main"},
        {"1,011 characters", std::string(1011, 'a'), "main"},
        {"1,012 characters", std::string(1012, 'b'), "main"},
        {"100,000 characters", std::string(100000, 'c'), "main"},
        {"half a marker before the marker", "M:A:R:K:E:R:M:A:R:K", "main"},
        {"2,000-character name", "d", long_name},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ipa_Reset();
        UnitFile u = two_procedures();
        u.description = c.description;
        u.procs[0].name = c.name;
        // main now calls itself under the same name, so the callee check below shows that a
        // 2,000-character name is also looked up whole.
        u.procs[0].calls[0].callee = c.name;
        ReadResult r = read_bytes(dir, write_unit(u).bytes);
        EXPECT_EQ(r.errors, 0) << r.err;
        EXPECT_EQ(std::string(r.file->description), c.description);
        std::vector<IPA_PROC *> procs = procs_of(r.file);
        ASSERT_EQ(procs.size(), 2u);
        EXPECT_EQ(std::string(procs[0]->name), c.name);
        EXPECT_EQ(procs[0]->calls[0].callee, procs[0]);
        EXPECT_EQ(procs[0]->iu_count, 7);
    }
    // Without any record the whole rest of the file is the description.
    Ipa_Reset();
    UnitFile u;
    u.description = "only a description";
    ReadResult r = read_bytes(dir, write_unit(u).bytes);
    EXPECT_EQ(r.errors, 0) << r.err;
    EXPECT_STREQ(r.file->description, "only a description");
    EXPECT_EQ(r.file->procs, nullptr);
}

TEST_F(IpaReader, MediumOfTheResultsFollowsTheFileLength) {
    using namespace ipa_reader_test_impl;
    // 10,000 KiB and more of unit file send the results to a file.
    for (auto [length, in_memory] : {std::pair<size_t, bool>{10240000 - 1, true}, {10240000, false}}) {
        SCOPED_TRACE(length);
        Ipa_Reset();
        UnitFile u;
        // The header takes 16 bytes and there are no procedures, so the file is exactly length
        // bytes long, one byte to either side of the limit.
        u.description = std::string(length - 16, 'p');
        ReadResult r = read_bytes(dir, write_unit(u).bytes);
        EXPECT_EQ(r.errors, 0) << r.err;
        EXPECT_EQ(Ipa_Run.j_in_memory, in_memory);
        EXPECT_EQ(strlen(r.file->description), length - 16);
    }
}

// Unlike an error of the layout, a file that cannot be opened stops the run: Ipa_Reader does not
// return, and the status is 1 instead of -1.
TEST_F(IpaReader, MissingFileEndsTheRunWithStatusOne) {
    using namespace ipa_reader_test_impl;
    IPA_FILE *file = static_cast<IPA_FILE *>(ipa_alloc(sizeof(IPA_FILE)));
    std::string missing = dir.file("absent.I");
    file->i_name = missing.c_str();
    mdtest::StopResult s = mdtest::run_stopping([&] { Ipa_Reader(file); });
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("Error: Ipa can not open " + missing + "\n"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("ipa-I: No such file or directory"), std::string::npos) << s.err;
}

TEST_F(IpaReader, NameHashWeighsSignedCharactersByPowersOfThree) {
    using namespace ipa_reader_test_impl;
    // Values worked out apart from the reader: sum of c * 3^i over signed characters, wrapped to 32
    // bits, then & 0x7FFFFFFF and % 1137.
    struct Case {
        const char *name;
        uint32_t hash;
    };
    // "ab" is 97 + 98 * 3 = 391. "\xff" counts as -1, which wraps and is masked to 2147483647, and
    // that leaves 1048 after % 1137; an unsigned character would give 255. The long row of x makes
    // the sum pass 32 bits.
    const Case cases[] = {{"", 0},       {"a", 97},        {"ab", 391},
                          {"main", 904}, {"\xff", 1048},   {".unk.func.0", 985},
                          {"caf\xe9", 687}, {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 400}};
    for (const Case &c : cases) EXPECT_EQ(ipa_name_hash(c.name), c.hash) << c.name;
}

TEST_F(IpaReader, StorageIsZeroedAlignedAndFreedAsOneChain) {
    using namespace ipa_reader_test_impl;
    std::vector<unsigned char *> blocks;
    // Mixes sizes that need rounding up, two large blocks and an empty one, with small requests on
    // either side of the large ones.
    for (size_t bytes : {size_t(1), size_t(3), size_t(5), size_t(8190), size_t(20000), size_t(0), size_t(9)}) {
        unsigned char *p = static_cast<unsigned char *>(ipa_alloc(bytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << bytes;
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0) << bytes;
        // Fills each block with a non-zero pattern, so a later block that overlapped it would fail
        // its own zero check.
        memset(p, 0xA5, bytes);
        blocks.push_back(p);
    }
    // The first three share a chunk, each rounded up.
    EXPECT_GE(blocks[1] - blocks[0], 4);
    EXPECT_LT(blocks[2] - blocks[0], 32);
    size_t chunks = 0;
    // The first word of a chunk points to the next chunk, and the last one holds null.
    for (void *c = Ipa_Run.chunks; c; c = *static_cast<void **>(c)) ++chunks;
    EXPECT_GE(chunks, 3u);
    // Gives both tables something to hold, so that the checks after ipa_free_all show their bucket
    // pointers cleared and not left pointing into freed chunks.
    ipa_intern_name("g");
    ipa_enter_proc("f", nullptr, 2, false);
    ipa_free_all();
    EXPECT_EQ(Ipa_Run.chunks, nullptr);
    EXPECT_EQ(Ipa_Run.name_buckets, nullptr);
    EXPECT_EQ(Ipa_Run.proc_buckets, nullptr);
    // A fresh table after the chain is gone.
    EXPECT_EQ(ipa_find_proc("f", nullptr, false), nullptr);
    EXPECT_STREQ(ipa_intern_name("g"), "g");
}

TEST_F(IpaReader, ProcedureTableKeepsStaticsApartPerFile) {
    using namespace ipa_reader_test_impl;
    // Records of their own: the loop below frees the chunks between its cases.
    IPA_FILE file_a{}, file_b{};
    IPA_FILE *a = &file_a, *b = &file_b;
    a->i_name = "a.I";
    b->i_name = "b.I";
    std::string f = "f";  // a copy of its own: the table interns it
    IPA_PROC *global = ipa_enter_proc(f.c_str(), nullptr, 0, false);
    // The third argument 2 marks a definition and sets PROC_DEFINED; 0, as in the call above, only
    // finds or creates the entry.
    IPA_PROC *static_a = ipa_enter_proc("f", a, 2, true);
    IPA_PROC *static_b = ipa_enter_proc("f", b, 2, true);
    EXPECT_NE(global, static_a);
    EXPECT_NE(static_a, static_b);
    // Entering a known static again with the same file returns the first entry, and the 0 leaves
    // its definition alone.
    EXPECT_EQ(ipa_enter_proc("f", a, 0, true), static_a);
    EXPECT_EQ(ipa_enter_proc("f", nullptr, 0, false), global);
    EXPECT_EQ(global->flags, 0u);
    EXPECT_EQ(global->name, static_a->name);
    EXPECT_EQ(static_b->flags, PROC_DEFINED | PROC_STATIC);

    struct Case {
        IPA_FILE *first;
        IPA_FILE *second;
        const char *message;
    };
    const Case cases[] = {{a, b, "Duplicate def of func g in file a.I and b.I"},
                          {a, a, "Duplicate def of func g in file a.I"},
                          {nullptr, b, "Duplicate def of func g in file b.I"}};
    for (const Case &c : cases) {
        // Makes g undefined again for each case. It also frees the entries made above, so global,
        // static_a and static_b must not be used from here on.
        ipa_free_all();
        mdtest::StopResult s = mdtest::run_stopping([&] {
            IPA_PROC *first = ipa_enter_proc("g", c.first, 2, false);
            IPA_PROC *again = ipa_enter_proc("g", c.second, 2, false);
            // The second definition is reported, yet the caller still gets the existing entry and
            // can go on with it.
            EXPECT_EQ(first, again);
            EXPECT_EQ(Error_Count, 1);
        });
        EXPECT_NE(s.err.find(c.message), std::string::npos) << s.err;
        if (c.first != c.second) {
            EXPECT_EQ(s.err.find(std::string(c.message) + " and"), std::string::npos);
        }
    }
}
