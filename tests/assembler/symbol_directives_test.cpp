// The symbol table and the symbol directives: class predicates, sorted chains and the frozen
// sorted list, numeric local labels, deferred equates with chains and cycles, .SET in pass 2,
// .GLOBL/.EXTERN, .COMM, .RENAME, .USING/.DROP and the -D symbols.
#include <gtest/gtest.h>

#include "listing_harness.h"
#include "assembler/statements/symbol_directives.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Tests the symbol table directly first, then through whole sources. The direct tests enter names
// with a class predicate that decides which symbols of the same name count, and inspect the chains
// by walking them or by taking the sorted list, after which the table is frozen. The later tests
// assemble sources with equates, local labels and symbol directives, and compare messages, listed
// values and symbol fields that a callback reads from the run. In the direct tests harness_begin
// and harness_end enclose each run, and symbols are used only between them.
TEST(SymbolTable, ClassesLiveSideBySideAndTheListFreezes) {
    FILE *out, *err;
    harness_begin(out, err);
    EXPECT_EQ(sym_hash(""), 0);
    // ((17 * (('a' * 3 + 'b' * 4) mod 65536)) mod 65536) mod 2003
    EXPECT_EQ(sym_hash("ab"), ((17 * ('a' * 3 + 'b' * 4)) % 65536) % 2003);
    // The byte 0xff counts as -1, not 255: its product is -3, which wraps to 65533. Reading
    // characters as unsigned would move such names to other buckets.
    EXPECT_EQ(sym_hash("\xff"), ((17 * (65536 - 3)) % 65536) % 2003);
    asm_symbol *label = sym_find_or_enter("twice", in_symbol_class);
    label->flags |= SF_DEFINED;
    label->kind = 1;
    // accept_none matches no symbol, so nothing counts as a clash and a second "twice" is entered
    // beside the label.
    asm_symbol *macro = sym_enter_new("twice", accept_none);
    macro->flags |= SF_DEFINED;
    macro->kind = SYM_MACRO;
    EXPECT_EQ(sym_lookup("twice", is_defined_macro), macro);
    EXPECT_EQ(sym_lookup("twice", in_symbol_class), label);
    // Here the label is in the class asked about, so the entry is refused, and the current symbol
    // is null afterwards.
    EXPECT_EQ(sym_enter_new("twice", in_symbol_class), nullptr);
    EXPECT_EQ(sym_current(), nullptr);
    for (const char *n : {"b", "a", "\xe9t\xe9", "B", "a"}) sym_enter_new(n, accept_none);
    std::string order;
    // The order is by unsigned bytes: capitals come before small letters and 0xe9 comes last,
    // although the hash treats such bytes as negative.
    for (asm_symbol *s = sym_sorted_list(accept_none); s; s = s->next) order += std::string(s->name) + ",";
    EXPECT_EQ(order, "B,a,a,b,twice,twice,\xe9t\xe9,");
    EXPECT_TRUE(sym_frozen());
    // Building the sorted list freezes the table: lookups of names that were there find nothing,
    // new entries are refused and a second list is empty. Anything that needs a lookup has to
    // happen before.
    EXPECT_EQ(sym_lookup("a", accept_any), nullptr);
    EXPECT_EQ(sym_find_or_enter("new", accept_any), nullptr);
    EXPECT_EQ(sym_sorted_list(accept_none), nullptr);
    harness_end(out, err, 0);
}

TEST(SymbolTable, EqualNamesKeepTheirEntryOrderInTheSortedList) {
    FILE *out, *err;
    harness_begin(out, err);
    asm_symbol *first = sym_enter_new("same", accept_none);
    asm_symbol *second = sym_enter_new("same", accept_none);
    asm_symbol *head = sym_sorted_list(accept_none);
    // Equal names must not change places in the sort; the symbol entered first stays first.
    EXPECT_EQ(head, first);
    EXPECT_EQ(head->next, second);
    harness_end(out, err, 0);
}

// Thousands of names, many in the same buckets, entered out of order and some twice: walking the
// table gives the buckets in order, each chain sorted by name with equal names in entry order,
// and a lookup finds the first of a name. A new run starts with none of them.
TEST(SymbolTable, LongChainsStaySortedAndLookupsFindTheFirstOfAName) {
    FILE *out, *err;
    harness_begin(out, err);
    const int count = 3000;
    // Both vectors start out as null pointers, and second keeps null for each number that is not a
    // multiple of 7.
    std::vector<asm_symbol *> first(count), second(count);
    for (int k = 0; k < count; ++k) {
        int i = (k * 1237) % count;  // 1237 and 3000 are coprime: every number once, scrambled
        std::string name = (i % 2 ? "d" : "fn") + std::to_string(i);
        first[i] = sym_find_or_enter(name.c_str(), in_symbol_class);
        ASSERT_NE(first[i], nullptr);
        // The values 1 and 2 record the entry order, so that the walk below can tell two symbols
        // of the same name apart.
        first[i]->value = 1;
        if (i % 7 == 0) {
            second[i] = sym_enter_new(name.c_str(), accept_none);
            second[i]->value = 2;
        }
    }
    std::vector<asm_symbol *> walk;
    for (asm_symbol *s = sym_next(nullptr); s; s = sym_next(s)) walk.push_back(s);
    // Every symbol entered comes once; the run's own symbols may come too.
    std::set<asm_symbol *> entered(first.begin(), first.end());
    for (asm_symbol *s : second)
        if (s) entered.insert(s);
    size_t seen = 0;
    // Only symbols entered here are counted, which leaves out any that the run created for itself.
    for (asm_symbol *s : walk) seen += entered.count(s);
    // Numbers 0, 7, ... 2996 make 429 second entries, so 3429 symbols are expected. The set has
    // the same size only if all of them are distinct, and a symbol visited twice would raise the
    // count.
    EXPECT_EQ(seen, size_t(count + (count + 6) / 7));
    EXPECT_EQ(seen, entered.size());
    int buckets_seen = 0;
    for (size_t k = 1; k < walk.size(); ++k) {
        int b0 = sym_hash(walk[k - 1]->name), b1 = sym_hash(walk[k]->name);
        // The hash is computed again for each neighbour: a walk must never return to a lower
        // bucket, and only names within one bucket are compared with each other.
        ASSERT_LE(b0, b1) << walk[k]->name;
        if (b0 != b1) {
            ++buckets_seen;
            continue;
        }
        int cmp = std::strcmp(walk[k - 1]->name, walk[k]->name);
        ASSERT_LE(cmp, 0) << walk[k - 1]->name << " before " << walk[k]->name;
        if (cmp == 0) {
            EXPECT_LT(walk[k - 1]->value, walk[k]->value) << walk[k]->name;
        }
    }
    EXPECT_LT(buckets_seen, count / 2);  // the names share buckets, so chains are long
    for (int i = 0; i < count; ++i) {
        std::string name = (i % 2 ? "d" : "fn") + std::to_string(i);
        ASSERT_EQ(sym_lookup(name.c_str(), accept_any), first[i]) << name;
        // Asking to enter a name that exists must give back its first symbol and not add another.
        ASSERT_EQ(sym_find_or_enter(name.c_str(), in_symbol_class), first[i]) << name;
        if (second[i]) {
            // The predicate turns down the first symbol of the name, so the lookup has to go on to
            // the next one with that name.
            EXPECT_EQ(sym_lookup(name.c_str(), [](const asm_symbol *s) { return s->value == 2 ? 1 : 0; }), second[i]);
        }
    }
    harness_end(out, err, 0);
    // A new run must not see the old names, neither in the table nor through anything remembered
    // from earlier lookups, and the name can be entered afresh.
    harness_begin(out, err);
    EXPECT_EQ(sym_lookup("fn0", accept_any), nullptr);
    EXPECT_EQ(sym_lookup("d2999", accept_any), nullptr);
    asm_symbol *again = sym_find_or_enter("fn0", in_symbol_class);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(sym_lookup("fn0", accept_any), again);
    harness_end(out, err, 0);
}

// A name redefined as a macro thousands of times: each new macro purges the one before, and the
// purged ones stay in the chain in entry order for the listing. Lookups of every class still
// answer as a walk of the whole run would: accept_any with the first of the name, the macro
// class with the newest definition, the symbol class with the label entered between them.
TEST(SymbolTable, PurgedMacrosStayInTheirRunWhileLookupsPassThem) {
    FILE *out, *err;
    harness_begin(out, err);
    const int count = 2000;
    std::vector<asm_symbol *> entered;
    asm_symbol *label = nullptr;
    for (int i = 0; i < count; ++i) {
        // The old definition has to be purged first. While it is still a defined macro,
        // sym_enter_new with is_defined_macro would find it and return null.
        if (asm_symbol *old = sym_lookup("m", is_defined_macro)) sym_purge_macro(old);
        asm_symbol *macro = sym_enter_new("m", is_defined_macro);
        ASSERT_NE(macro, nullptr);
        macro->kind = SYM_MACRO;
        macro->flags |= SF_DEFINED;
        entered.push_back(macro);
        // The label goes in once, after macro number 1000, so it sits at index 1001 of entered,
        // with purged and later macros on both sides.
        if (i == count / 2) {
            label = sym_find_or_enter("m", in_symbol_class);
            ASSERT_NE(label, entered.back());
            entered.push_back(label);
        }
        // Names around "m" in its bucket and elsewhere, entered while its run grows.
        sym_find_or_enter(("m" + std::to_string(i)).c_str(), in_symbol_class);
    }
    EXPECT_EQ(sym_lookup("m", accept_any), entered.front());
    // The last element is the macro of the final round, since the label was added halfway through.
    EXPECT_EQ(sym_lookup("m", is_defined_macro), entered.back());
    EXPECT_EQ(sym_lookup("m", in_symbol_class), label);
    EXPECT_EQ(sym_find_or_enter("m", in_reference_class), label);
    // With the newest definition purged no macro is left to find, but the label under the same
    // name must still be found.
    sym_purge_macro(entered.back());
    EXPECT_EQ(sym_lookup("m", is_defined_macro), nullptr);
    EXPECT_EQ(sym_lookup("m", in_symbol_class), label);
    // Chain order: the run of "m" is whole and in entry order, and every chain stays sorted.
    std::vector<asm_symbol *> run;
    asm_symbol *previous = nullptr;
    int names = 0;
    // previous trails one step behind s, and names are compared only when both fall in the same
    // bucket.
    for (asm_symbol *s = sym_next(nullptr); s; previous = s, s = sym_next(s)) {
        if (previous && sym_hash(previous->name) == sym_hash(s->name)) {
            ASSERT_LE(std::strcmp(previous->name, s->name), 0) << previous->name << " before " << s->name;
        }
        if (std::strcmp(s->name, "m") == 0) run.push_back(s);
        names += s->name[0] == 'm' && s->name[1] != '\0';
    }
    // The run holds 2001 symbols, 2000 macros and one label; comparing pointers checks both that
    // none is lost and that their order is kept.
    EXPECT_EQ(run, entered);
    EXPECT_EQ(names, count);
    int purged = 0;
    for (asm_symbol *s : run) purged += s->kind == SYM_PURGED_MACRO;
    EXPECT_EQ(purged, count);
    harness_end(out, err, 0);
}

TEST(LocalLabels, BackwardAndForwardReferences) {
    const std::string source =
        " frob\n frob\n2: frob\n frob\n .equ back, 2b\n .equ fwd, 2f\n frob\n frob\n2: frob\n"
        " .equ none, 4f\n .equ bad, 3b\n .dsect d\n .equ other, 2b\n";
    ListedRun r = assemble_listed(source, true);
    EXPECT_EQ(listed_value(r.listing, ".equ back"), "00000008");
    EXPECT_EQ(listed_value(r.listing, ".equ fwd"), "00000018");
    EXPECT_TRUE(has(r.err, "line 10; (E) #A0530-D Undefined symbol: 4f .")) << r.err;
    EXPECT_TRUE(has(r.err, "line 11; (E) #A0546-D Invalid local symbol: 3b .")) << r.err;
    EXPECT_TRUE(has(r.err, "line 13; (E) #A0546-D Invalid local symbol: 2b .")) << r.err;
}

TEST(Equates, DeferredValuesChainsAndCycles) {
    uint8_t kind_x = 0, kind_cx = 0;
    uint32_t value_x = 0, flags_cx = 0;
    // x is set before later is known and must end with the section and offset of that label,
    // section 2 and offset 4. The sum of two section addresses in cx has no such result, so it
    // stays marked as deferred.
    ListedRun r = assemble_listed(" .equ x, later\n .equ cx, l1 + l2\n frob\n .sect .data\n frob\nlater:\nl1:\nl2:\n",
                                  true, nullptr, [&] {
                                      asm_symbol *x = find_symbol("x");
                                      kind_x = x->kind;
                                      value_x = x->value;
                                      kind_cx = find_symbol("cx")->kind;
                                      flags_cx = find_symbol("cx")->flags;
                                  });
    EXPECT_EQ(kind_x, 2);
    EXPECT_EQ(value_x, 4u);
    EXPECT_EQ(listed_value(r.listing, ".equ x"), "00000004");
    EXPECT_TRUE(flags_cx & SF_DEFERRED);
    (void)kind_cx;

    ListedRun cycle = assemble_listed(" .equ a, b\n .equ b, a\n", false);
    // Each name waits for the other, so the evaluation has to notice the loop and report it rather
    // than recurse without end.
    EXPECT_EQ(cycle.status, 1);
    EXPECT_TRUE(has(cycle.err, "(E) #A0649-D Recursive expression evaluation.")) << cycle.err;
    ListedRun self = assemble_listed(" .equ a, a + 1\n", false);
    EXPECT_TRUE(has(self.err, "line 1; (E) #A0649-D")) << self.err;
}

// Builds s0 = s1 + 1, s1 = s2 + 1 and so on, each link referring forward, down to a label placed
// after one frob at offset 4.
std::string chain(int links) {
    std::string source;
    for (int i = 0; i < links; ++i)
        source += " .equ s" + std::to_string(i) + ", s" + std::to_string(i + 1) + " + 1\n";
    source += " frob\ns" + std::to_string(links) + ":\n";
    return source;
}

TEST(Equates, AThousandLinksResolveAndFiveThousandStopWithoutACrash) {
    uint32_t value = 0;
    uint8_t kind = 0;
    ListedRun r = assemble_listed(chain(1000), false, nullptr, [&] {
        asm_symbol *s = find_symbol("s0");
        value = s->value;
        kind = s->kind;
    });
    EXPECT_EQ(r.err.find("649"), std::string::npos);
    EXPECT_EQ(kind, 1);
    // Every link adds 1 to the label's 4, so s0 is 1004, and it takes over the label's section 1.
    EXPECT_EQ(value, 4u + 1000u);
    // A chain this long is no cycle but is stopped with the same message; the limit on depth lies
    // somewhere between 1000 and 5000 links.
    ListedRun deep = assemble_listed(chain(5000), false);
    EXPECT_EQ(deep.status, 1);
    EXPECT_TRUE(has(deep.err, "(E) #A0649-D Recursive expression evaluation.")) << deep.err.substr(0, 300);
}

TEST(SymbolDirectives, MessagesOfTheDirectives) {
    struct Case {
        const char *source;
        const char *expected;
    };
    // 1e400 and 1e-400 lie outside the range of a double and only draw warnings. The first .rename
    // row and the one with trailing text define a at the end, because renaming an unknown symbol
    // is an error and would spoil the status check.
    const Case cases[] = {
        {" .equ d, 1\n .equ d, 2\n", "line 2; (E) #A0553-D Duplicate label or name."},
        {" .set s, 1\n .equ s, 2\n", "line 2; (E) #A0553-D"},
        {" .equ d, 1\n .set d, 2\n", "line 2; (E) #A0553-D"},
        {" .equ\n", "(E) #A0538-D"},
        {" .equ d 1\n", "(E) #A0541-D"},
        {" .equ d, 1.5\n", "(E) #A0596-D"},
        {" .set s, nosuch+1\n", "\"t.s\", line 1; (E) #A0530-D Undefined symbol: nosuch ."},
        {" .equ d, 1/0\n", "\"t.s\", line 1; (E) #A0648-D Division by zero."},
        {"lab:\n .equ f, 4 & lab\n", "\"t.s\", line 2; (E) #A0535-D Invalid operands for & operator."},
        {" .globl g\ng:\ng:\n", "line 3; (E) #A0553-D"},
        {" .globl\n", "(E) #A0611-D"},
        {" .globl !x\n", "(E) #A0547-D This symbol cannot be made global/external: !x"},
        {" .set s, 1\n .globl s\n", "(E) #A0547-D"},
        {" .globl a b\n", "(E) #A0541-D"},
        {" .comm c, 8, 3\n", "(E) #A0615-D"},
        {" .comm c, 0\n", "(E) #A0537-D"},
        {"lab:\n .comm c, lab\n", "(E) #A0540-D"},
        {"lab:\n .comm lab, 4\n", "(E) #A0553-D"},
        {" .comm c, 4 x\n", "(E) #A0502-D Operator expected."},
        {" .rename a, \"b\"\n .rename a, \"c\"\na:\n", "line 2; (W) #A0741-D Attempt to rename symbol more than once ignored."},
        {" .rename nosuch, \"b\"\n", "(E) #A0713-D Undefined debug symbol: nosuch."},
        {"a:\nb:\n .rename a, \"b\"\n", "(E) #A0742-D Renamed symbol collides with defined symbol."},
        {" .rename a, b\n", "(E) #A0610-D"},
        {" .rename a \"b\"\n", "(E) #A0541-D"},
        {" .using 5, 1\n", "(E) #A0707-D"},
        {" .using .data, 40\n", "(E) #A0537-D"},
        {" .drop 32\n", "(E) #A0537-D"},
        {" .rename a, \"b\" x\na:\n", "(W) #A0634-D"},
        {" .using .debug_info, 1\n", "(E) #A0762-D"},
        {" .mundef m\n", "(E) #A0616-D Symbol must be a macro name: m ."},
        {" .mundef\n", "(E) #A0611-D"},
        {" .equ x, 5\n .equ e, x + ext\n .extern ext\n", "line 2; (E) #A0509-D"},
        {" .set r, 1e400\n", "line 1; (W) #A0598-D"},
        {" .set r, 1e-400\n", "line 1; (W) #A0597-D"},
        {" .set r, 1.5\n .equ y, r\n", "line 2; (E) #A0596-D"},
        {" .set t, \"text\"\n .equ y, t\n", "line 2; (E) #A0527-D String invalid in this context."},
        {" .set t, !LTITLE\n .equ y, t + 1\n", "line 2; (E) #A0527-D"},
    };
    for (const Case &c : cases) {
        ListedRun r = assemble_listed(c.source, false);
        EXPECT_TRUE(has(r.err, c.expected)) << c.source << r.err;
        // The expected status is taken from the message itself, so the source of a warning row
        // must not cause any error as well.
        EXPECT_EQ(r.status, has(c.expected, "(E)") ? 1 : 0) << c.source;
    }
}

TEST(SymbolDirectives, SetValuesReplayInStatementOrder) {
    uint32_t last = 0;
    // The listing has to show the value v had at each statement: 1 on the first line and for a1,
    // then 2 for the second .set and a2. With only the final state kept, these lines would show
    // the section alias that the last .set makes of v.
    ListedRun r = assemble_listed(" .set v, 1\n .equ a1, v\n .set v, v + 1\n .equ a2, v\n .set v, .data\n",
                                  true, nullptr, [&] { last = find_symbol("v")->kind; });
    EXPECT_EQ(listed_value(r.listing, ".set v, 1"), "00000001");
    EXPECT_EQ(listed_value(r.listing, ".set v, v + 1"), "00000002");
    EXPECT_EQ(listed_value(r.listing, ".equ a1"), "00000001");
    EXPECT_EQ(listed_value(r.listing, ".equ a2"), "00000002");
    EXPECT_EQ(last, SYM_ALIAS);
}

TEST(SymbolDirectives, GlobalsCommonsAndRenames) {
    uint32_t g_flags = 0, c_value = 0, c_flags = 0, e_flags = 0;
    uintptr_t c_align = 0;
    std::string renamed;
    bool copy = false;
    ListedRun r = assemble_listed(
        " .globl g\ng:\n .comm c, 8\n .comm c, 16, 8\n .comm c, 4\n .extern e\n .comm e, 4\n .rename g, \"G\"\n",
        false, nullptr, [&] {
            g_flags = find_symbol("g")->flags;
            asm_symbol *c = find_symbol("c");
            c_value = c->value;
            c_flags = c->flags;
            // For a common symbol value holds the size and aux the alignment.
            c_align = c->aux;
            e_flags = find_symbol("e")->flags;
            // The external name may be null, and a std::string must not be built from a null
            // pointer.
            renamed = find_symbol("g")->external_name ? find_symbol("g")->external_name : "";
            copy = find_symbol("G") != nullptr;
        });
    EXPECT_EQ(r.err, "");
    // SF_EXTERNAL is in the mask so that the check also proves it is clear on a global that is
    // defined here.
    EXPECT_EQ(g_flags & (SF_GLOBAL | SF_EXTERNAL | SF_DEFINED), SF_GLOBAL | SF_DEFINED);
    // The sizes 8, 16 and 4 are given in turn; the largest is kept, not the last.
    EXPECT_EQ(c_value, 16u);
    EXPECT_EQ(c_flags & (SF_COMMON | SF_EXTERNAL), SF_COMMON | SF_EXTERNAL);
    EXPECT_EQ(c_align, 4u);  // the last .COMM gave no alignment: the default
    EXPECT_EQ(e_flags & (SF_GLOBAL | SF_COMMON), SF_GLOBAL | SF_COMMON);
    EXPECT_EQ(renamed, "G");
    // Renaming g also leaves a symbol findable under the new name G.
    EXPECT_TRUE(copy);
    EXPECT_TRUE(common_seen == false);  // emptied with the run
}

TEST(SymbolDirectives, UsingFillsAndDropEmptiesTheBaseRegister) {
    bool filled = false, dropped = true;
    // Register 6 is given a label that is defined only further down, and .drop must empty it
    // without touching register 5.
    assemble_listed(" .using .data, 5\n .using later, 6\n .drop 6\nlater:\n", false, nullptr, [&] {
        filled = base_register(5) != nullptr;
        dropped = base_register(6) == nullptr;
    });
    EXPECT_TRUE(filled);
    EXPECT_TRUE(dropped);
}

TEST(CommandLineSymbols, DefineASetSymbolThatSetMayChange) {
    uint32_t value = 0, flags = 0;
    ListedRun r = assemble_listed(" .equ seen, DEBUG\n .set DEBUG, DEBUG + 1\n", true,
                                  [] { g_asm.predefs.push_back(AsmPredef{"DEBUG", 3}); },
                                  [&] {
                                      value = find_symbol("DEBUG")->value;
                                      flags = find_symbol("DEBUG")->flags;
                                  });
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listed_value(r.listing, ".equ seen"), "00000003");
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(flags & (SF_SET | SF_DEFINED | SF_GLOBAL | SF_EXTERNAL), SF_SET | SF_DEFINED);
}

}  // namespace
