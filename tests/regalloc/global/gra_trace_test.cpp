// The allocator's dumps on ranges built by hand, for what a compiled unit does not show at the
// switches that print them: a piece of a range (its loads and stores, worked out for the dump
// alone), a range without blocks or neighbours, a coloured pair range, the cells of the table
// that need an exposed use the block's use set lacks, coloured rows, the section boundary and
// the short statistics at mopt 2.
#include <string>

#include "core/md/registers.h"
#include "regalloc/global/gra_trace.h"
#include "tests/regalloc/global/spill_fixture.h"

namespace gratrace {

using spilltest::SpillScope;
using spilltest::Strings;

std::string num(const TN *tn) { return std::to_string(tn->TN_number); }

void drop_bb(GRA_LR *lr, int32_t b) {
    BV_Clear_Bit(&lr->LR_bbs, b);
    List_Delete(&lr->LR_bb_list, b);
    lr->LR_n_bbs--;
}

// What Print_TN writes for the TN, which the dumps repeat as it is.
std::string tn_line(SpillScope &s, const TN *tn) {
    s.trace();
    Print_TN(tn);
    return s.trace();
}

// The block table of print_LR: from its count line to the totals.
std::string block_table(const std::string &dump) {
    size_t from = dump.find(" BBs in LR:\n");
    from = dump.rfind('\n', from) + 1;
    size_t to = dump.find("Totals:", from);
    to = dump.find('\n', to) + 1;
    return dump.substr(from, to - from);
}

// B1 sets t and branches to B2 (which reads t) or B3 (which does not); both go to B4, which
// returns t. The range holds every block but B3, as a cut leaves it.
struct Diamond {
    SpillScope s;
    TN *t = nullptr;
    GRA_LR *lr = nullptr;
    explicit Diamond(uint16_t flags) {
        s.blocks(4);
        t = Gen_TN(4, 0);
        TN *c = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], c, 1);
        fg::Add(s.bb[1], t, c, c);
        fg::Logif(s.bb[1], 4, c, fg::Lit(5), s.bb[2], s.bb[3]);
        fg::Add(s.bb[2], x, t, t);
        fg::Goto(s.bb[2], s.bb[4]);
        fg::Return(s.bb[4], t);
        s.detect();
        lr = s.range(t, flags);
        drop_bb(lr, 3);
    }
};

TEST(GraTrace, APieceShowsWhereTheValueWouldBeLoadedAndStored) {
    // B4 is entered from B3, outside the piece: a load. B1 sets the value and leaves it to B3: a
    // store. B2 sets nothing but hands the value to B4, which reloads it: a store too. A value
    // that can be computed again or is a constant is never stored.
    const std::string head = "   3 BBs in LR:\n"
                             "                            Uses  Defs   Loads  Stores\n";
    const std::string foot = "  nest levels:   0..0       Uses  Defs   Loads  Stores\n";
    struct Row {
        uint16_t flags;
        std::string b1, b2, b4, totals;
    } rows[] = {
        {0, "     |            BB:  1          EDEF          STORE\n",
         "     |            BB:  2    EUSE                STORE\n",
         "     |            BB:  4    EUSE         LOAD        \n",
         "             Totals:          2     1      1      2\n"},
        {LRF_RECOMPUTE, "     |            BB:  1          EDEF               \n",
         "     |            BB:  2    EUSE                     \n",
         "     |            BB:  4    EUSE         LOAD        \n",
         "             Totals:          2     1      1      0\n"},
        {LRF_CONST, "     |            BB:  1          EDEF               \n",
         "     |            BB:  2    EUSE                     \n",
         "     |            BB:  4    EUSE         LOAD        \n",
         "             Totals:          2     1      1      0\n"},
    };
    for (const Row &row : rows) {
        Diamond d(row.flags);
        d.s.trace();
        print_LR(d.lr);
        EXPECT_EQ(block_table(d.s.trace()), head + row.b1 + row.b2 + row.b4 + foot + row.totals) << row.flags;
    }
}

TEST(GraTrace, NoRangeOrAnEmptyOneSaysSo) {
    SpillScope s;
    s.blocks(2);
    TN *t = Gen_TN(8, 0), *c = Gen_TN(8, 0);
    fg::Ins(s.bb[1], OP_COPY, c, {fg::Lit(9, 8)});
    fg::Add(s.bb[1], t, c, c);
    fg::Return(s.bb[2], t);
    s.detect();
    s.trace();
    print_LR(nullptr);
    EXPECT_EQ(s.trace(), "\n* * * * * print_LR: input is NULL * * * * *\n");

    // A coloured pair range whose blocks a cut took away: every flag line, the pair's colours
    // counted twice in the difficulty, the priority as the 32-bit float prints.
    GRA_LR *lr = s.range(t, LRF_CONST | LRF_RECOMPUTE | LRF_MEM_IMAGE | LRF_PARTIAL | LRF_EDGES | LRF_HAS_CALL |
                                LRF_PAIR | LRF_COLORED);
    drop_bb(lr, 1);
    drop_bb(lr, 2);
    lr->LR_num = 7;
    lr->LR_priority = 184.4f;
    lr->wght_ct = 3;
    lr->n_avail_clrs = 2;
    lr->LR_color = 9;
    BV_Clear_All(&lr->LR_feasible);
    BV_Set_Bit(&lr->LR_feasible, 9);
    BV_Set_Bit(&lr->LR_feasible, 11);
    std::string tn = num(t);
    std::string print_tn = tn_line(s, t);
    Print_INS(t->TN_def);
    std::string def = s.trace() + "\n";
    print_LR(lr);
    EXPECT_EQ(s.trace(), "\n* * * LR:7 for global " + std::to_string(lr->LR_global) + ", TN" + tn +
                             " (8 bytes), priority=184.399994 (has CALL) * * *\n" + print_tn +
                             "The global TN is for an expression (no variable name)\n" + def +
                             "difficulty lev: neighbors (wght_ct) - adjusted avail clrs = 3-4 = -1\n"
                             "    LR is colored with CREG[9] => \"r3\" (r3,r4)\n"
                             "    LR is for a constant quantity\n"
                             "    LR is for a value that is recomputable\n"
                             "    LR has a valid memory image\n"
                             "    LR contains EDEF(s)\n"
                             "    LR contains EUSE(s)\n"
                             "    LR is a PARTIAL LR\n"
                             "    LR contains edges of BBs\n"
                             "2 Feasible Colors (90 bits in bitvector)\n"
                             "0:00500000  1:00000000  2:00000000\n"
                             "2 unique colors available (n_avail_clrs)\n"
                             "LR DOES NOT CONTAIN ANY BASIC BLOCKS!!\n"
                             "LR DOES NOT CONTAIN ANY NEIGHBORS!!\n");
}

TEST(GraTrace, OneLineFormsAndTheBlockMarks) {
    SpillScope s;
    s.blocks(8);
    // t is set in B1, read and set again in B3, read in B8; B2 and B4-B7 only carry it.
    TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
    fg::Ildlit(s.bb[1], t, 1);
    fg::Add(s.bb[3], x, t, t);
    fg::Ins(s.bb[3], OP_IADD, t, {x, x}, 0);
    fg::Undef(t);
    fg::Return(s.bb[8], t);
    s.detect();
    GRA_LR *lr = s.range(t);
    lr->LR_color = 1;
    lr->n_avail_clrs = 5;
    std::string tn = num(t);
    s.trace();
    print_LR_line("Coloring", lr);
    print_LR_line("Unconstrained ", lr);
    print_LR_line(nullptr, lr);
    std::string line = "LR" + std::to_string(lr->LR_num) + ", TN" + tn + ", 4 bytes, 8 BBs: 1..8, pri=0.000000,  #avail=5 (expression)\n";
    EXPECT_EQ(s.trace(), "Coloring Creg:1 => \"r3\": " + line +
                             "  The BBs: d_BB:1   XXBB:2   duBB:3   XXBB:4   XXBB:5   XXBB:6  \n"
                             "           XXBB:7   _uBB:8  \n"
                             "Unconstrained  " + line + line);
}

TEST(GraTrace, NestPrefixes) {
    SpillScope s;
    s.blocks(1);
    struct Row {
        uint32_t call;
        int16_t nest;
        int32_t pad;
        const char *text;
    } rows[] = {
        {0, 0, 0, "     |"},
        {0, 0, 1, "     |          "},
        {BBF_HAS_CALL, 3, 1, "CALL |***       "},
        {BBF_HAS_CALL, 3, 0, "CALL |***"},
        {0, 10, 1, "     |**********"},
        {0, 12, 1, "     |************"},
    };
    for (const Row &row : rows) {
        s.bb[1]->BB_flag = (s.bb[1]->BB_flag & ~BBF_HAS_CALL) | row.call;
        s.bb[1]->BB_nest = row.nest;
        s.trace();
        print_bb_nest_prefix(s.bb[1], row.pad);
        EXPECT_EQ(s.trace(), row.text) << row.nest << " " << row.pad;
    }
}

// Three blocks in a chain; a is set in B1 and read in B3, b set in B2 and read in B3.
struct Table {
    SpillScope s;
    TN *a = nullptr, *b = nullptr;
    GRA_LR *la = nullptr, *lb = nullptr;
    explicit Table(int32_t n_bbs) {
        s.blocks(n_bbs);
        a = Gen_TN(4, 0);
        b = Gen_TN(4, 0);
        TN *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], a, 1);
        fg::Ildlit(s.bb[2], b, 2);
        fg::Add(s.bb[3], x, a, b);
        fg::Return(s.bb[size_t(n_bbs)], x);
        s.detect();
        la = s.range(a);
        lb = s.range(b);
        if (!Class_Conflict_Made) Make_Class_Conflict_Matrix();
        build_interference_graph();
    }
};

TEST(GraTrace, TableCellsRowsAndColours) {
    Table t(3);
    // B1 of a: an exposed use that is not in the block's use set (a binding live on exit makes
    // one) with the definition: " B  ".
    BV_Set_Bit(BV_Array_At(&EUSE, 1), t.la->LR_global);
    t.s.bb[2]->BB_flag |= BBF_HAS_CALL;
    t.s.bb[3]->BB_nest = 1;
    t.la->n_avail_clrs = 1;  // one neighbour, one colour: constrained
    t.lb->n_avail_clrs = 2;
    t.lb->LR_flags |= LRF_COLORED;
    t.lb->LR_color = 35;
    t.s.trace();
    Print_LR_BB_Table(1, 3);
    auto row = [](const GRA_LR *lr, const TN *tn, const char *c, const char *cells) {
        char head[32];
        snprintf(head, sizeof head, "%3d %1d tn%-4d %3d %s  ", lr->LR_num, 4, tn->TN_number, 1, c);
        return std::string(head) + cells;
    };
    const std::string lead(18, ' '), blank(4, ' ');
    EXPECT_EQ(t.s.trace(), "                                   BB Numbers\n" + lead + blank + blank + "   *\n" + lead + blank +
                               "   C" + blank + "\nLR sz tn_num nbr c   1   2   3  \n" +
                               row(t.lb, t.b, " ", "     D   U  \"r31\"\n") +
                               row(t.la, t.a, "*", " B   -   U  \n"));
}

TEST(GraTrace, SectionsOfFifteenBlocks) {
    // Blocks 1 to BB_Count - 1 in sections of 15: 15 blocks make one section without section
    // lines, 16 make two, the second holding block 16 alone.
    for (int32_t n : {15, 16}) {
        Table t(n);
        t.s.trace();
        print_interference_graph("Initial Interference Graph");
        std::string out = t.s.trace();
        EXPECT_EQ(out.rfind("\n\n* * * * Global Register Allocation Interference Graph * * * *\n"
                            "\t\tInitial Interference Graph\n",
                            0),
                  0u);
        if (n == 15) {
            EXPECT_EQ(out.find("section"), std::string::npos);
            EXPECT_NE(out.find(" 13  14  15 \n"), std::string::npos);
        } else {
            EXPECT_NE(out.find("Graph contains 16 BBs -- print in 2 sections\n(section 1 of 2)\n"), std::string::npos);
            EXPECT_NE(out.find("(section 2 of 2)\n                                   BB Numbers\n"
                               "                      \n"
                               "LR sz tn_num nbr c   16 \n"),
                      std::string::npos);
        }
    }
}

TEST(GraTrace, ShortStatisticsCarryTheNestPrefixFromMopt2) {
    SpillScope s;
    s.blocks(3);
    s.detect();
    s.bb[2]->BB_nest = 2;
    s.bb[2]->BB_flag |= BBF_HAS_CALL;
    s.stats[2] = {3, 1};
    Gra.loads = 3;
    Gra.loads_w = 9;
    Gra.stores = 1;
    Gra.stores_w = 3;
    Gra.sw.t4 = 0;
    Gra.sw.short_stats = 1;
    const std::string summary = "\nGlobal Register Allocator Spill Summary:\n"
                                "<gra>\t loads added:        3\t(weighted: 9)\n"
                                "<gra>\tstores added:        1\t(weighted: 3)\n"
                                "<gra>\tDEFs deleted:        0\t(weighted: 0)\n"
                                "<gra>\tUSEs deleted:        0\t(weighted: 0)\n\n";
    for (int32_t mopt : {1, 2}) {
        Control_Table[CTRL_mopt].current = mopt;
        s.trace();
        gra_spill_statistics();
        EXPECT_EQ(s.trace(), std::string("\nGlobal spill statistics:\n"
                                         "\tBB:2   (nest level  2)     3 loads,    1 stores") +
                                 (mopt >= 2 ? " CALL |**" : "") + "\n" + summary)
            << mopt;
    }
}

}  // namespace gratrace
