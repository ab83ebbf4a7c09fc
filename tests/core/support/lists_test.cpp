// Integer lists and arrays of lists against std::vector<int> and std::set<int>: randomised
// sequences (fixed seeds) of appends, unique and sorted inserts, prepends, deletes and
// reversals, some of them while a walk is under way, with the list's kept end checked after
// each; then the length limit, chunk reuse and the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "core/support/lists.h"
#include "core/diag/trace.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

std::vector<int> values(const LIST &l) {
    std::vector<int> v;
    for (const LIST_CELL *c = l.first; c != &List_End; c = c->next) v.push_back(c->value);
    return v;
}

// The kept end: the last cell of the walk, null for an empty list.
const LIST_CELL *walked_last(const LIST &l) {
    const LIST_CELL *last = nullptr;
    for (const LIST_CELL *c = l.first; c != &List_End; c = c->next) last = c;
    return last;
}

struct ListsFresh : ::testing::Test {
    void TearDown() override { list_release_all(); }
};

TEST_F(ListsFresh, RandomOperationsMatchVectorModel) {
    std::mt19937 rng(42);
    for (int round = 0; round < 50; round++) {
        LIST l;
        List_Init(&l);
        std::vector<int> m;
        bool sorted_only = round % 2;  // sorted inserts need a sorted list
        for (int k = 0; k < 400; k++) {
            int v = int(rng() % 40) - 20;
            int op = int(rng() % 7);
            if (sorted_only) {
                if (op < 2) {
                    bool present = std::find(m.begin(), m.end(), v) != m.end();
                    ASSERT_EQ(List_Insert_Sorted(&l, v), present ? 0 : 1);
                    if (!present) m.insert(std::lower_bound(m.begin(), m.end(), v), v);
                } else if (op < 4) {
                    List_Insert_Sorted_Dup(&l, v);
                    m.insert(std::lower_bound(m.begin(), m.end(), v), v);
                } else {
                    auto it = std::find(m.begin(), m.end(), v);
                    ASSERT_EQ(List_Delete(&l, v), it != m.end() ? 1 : 0);
                    if (it != m.end()) m.erase(it);
                }
            } else {
                switch (op) {
                case 0: List_Append(&l, v); m.push_back(v); break;
                case 1: List_Prepend(&l, v); m.insert(m.begin(), v); break;
                case 2: {
                    bool present = std::find(m.begin(), m.end(), v) != m.end();
                    ASSERT_EQ(List_Add_Unique(&l, v), present ? 0 : 1);
                    if (!present) m.push_back(v);
                    break;
                }
                case 3: {
                    auto it = std::find(m.begin(), m.end(), v);
                    ASSERT_EQ(List_Delete(&l, v), it != m.end() ? 1 : 0);
                    if (it != m.end()) m.erase(it);
                    break;
                }
                case 6: List_Reverse(&l); std::reverse(m.begin(), m.end()); break;
                default:
                    ASSERT_EQ(List_Member(&l, v), std::find(m.begin(), m.end(), v) != m.end());
                    break;
                }
            }
            ASSERT_EQ(values(l), m);
            ASSERT_EQ(l.count, m.size());
            ASSERT_EQ(l.last, walked_last(l));
        }
        List_Free(&l);
        EXPECT_EQ(l.count, 0u);
        EXPECT_EQ(l.first, &List_End);
    }
}

// Where the cursor stands: -2 null, -1 the end cell, else the position of its cell.
int cursor_pos(const LIST &l) {
    if (!l.cursor) return -2;
    if (l.cursor == &List_End) return -1;
    int i = 0;
    for (const LIST_CELL *c = l.first; c != &List_End; c = c->next, i++)
        if (c == l.cursor) return i;
    return -3;  // a cell outside the list
}

// Random sequences with a walk under way: every operation against a vector model whose cursor
// is a position, with the rules of the cursor written out (appends pick up a walk that ran off
// the end or never started, deletes of the current cell move it on, inserts before it shift it).
TEST_F(ListsFresh, CursorFollowsEveryOperation) {
    std::mt19937 rng(2718);
    for (int round = 0; round < 60; round++) {
        LIST l;
        List_Init(&l);
        std::vector<int> m;
        int cur = -2;
        auto norm = [&] {
            if (cur >= int(m.size())) cur = -1;
        };
        auto appended = [&](bool was_empty) {
            if (!was_empty && cur < 0) cur = int(m.size()) - 1;
        };
        auto inserted_at = [&](size_t p, bool was_empty) {
            if (p + 1 == m.size()) {
                appended(was_empty);
            } else if (cur >= int(p)) {
                cur++;
            }
        };
        for (int step = 0; step < 300; step++) {
            int v = int(rng() % 30);
            bool was_empty = m.empty();
            bool sorted = std::is_sorted(m.begin(), m.end());
            switch (int(rng() % 9)) {
            case 0:
                List_Append(&l, v);
                m.push_back(v);
                appended(was_empty);
                break;
            case 1:
                List_Prepend(&l, v);
                m.insert(m.begin(), v);
                if (cur >= 0) cur++;
                break;
            case 2:
                if (std::find(m.begin(), m.end(), v) == m.end()) {
                    ASSERT_EQ(List_Add_Unique(&l, v), 1);
                    m.push_back(v);
                    appended(was_empty);
                } else {
                    ASSERT_EQ(List_Add_Unique(&l, v), 0);
                }
                break;
            case 3:
                if (sorted) {
                    size_t p = size_t(std::lower_bound(m.begin(), m.end(), v) - m.begin());
                    List_Insert_Sorted_Dup(&l, v);
                    m.insert(m.begin() + long(p), v);
                    inserted_at(p, was_empty);
                }
                break;
            case 4: {
                auto it = std::find(m.begin(), m.end(), v);
                ASSERT_EQ(List_Delete(&l, v), it != m.end() ? 1 : 0);
                if (it != m.end()) {
                    int p = int(it - m.begin());
                    m.erase(it);
                    if (cur > p) cur--;
                    norm();
                }
                break;
            }
            case 5: {
                int removed = cur == -1 ? int(m.size()) - 1 : cur >= 1 ? cur - 1 : -1;
                ASSERT_EQ(List_Delete_Current(&l), removed >= 0 ? 1 : 0);
                if (removed >= 0) {
                    m.erase(m.begin() + removed);
                    if (cur > 0) cur--;
                }
                break;
            }
            case 6:  // restart the walk
                l.cursor = l.first;
                cur = m.empty() ? -1 : 0;
                break;
            default:  // one step of the walk
                if (cur >= 0) {
                    ASSERT_EQ(l.cursor->value, m[size_t(cur)]);
                    l.cursor = l.cursor->next;
                    cur++;
                    norm();
                }
                break;
            }
            ASSERT_EQ(values(l), m) << "round " << round << " step " << step;
            ASSERT_EQ(cursor_pos(l), cur) << "round " << round << " step " << step;
            ASSERT_EQ(l.count, m.size());
            ASSERT_EQ(l.last, walked_last(l)) << "round " << round << " step " << step;
        }
        List_Free(&l);
    }
}

TEST_F(ListsFresh, DeletesDuringWalkAgainstSetModel) {
    std::mt19937 rng(7);
    for (int round = 0; round < 100; round++) {
        LIST l;
        List_Init(&l);
        std::set<int> s;
        for (int k = 0; k < 60; k++) {
            int v = int(rng() % 100);
            if (List_Insert_Sorted(&l, v)) s.insert(v);
        }
        // Walk and delete the current value when it is odd (through either entry).
        std::vector<int> seen;
        l.cursor = l.first;
        while (l.cursor != &List_End) {
            int v = l.cursor->value;
            l.cursor = l.cursor->next;
            seen.push_back(v);
            if (v % 2) {
                if (rng() % 2)
                    ASSERT_EQ(List_Delete_Current(&l), 1);
                else
                    ASSERT_EQ(List_Delete(&l, v), 1);
                s.erase(v);
            }
        }
        std::vector<int> all(seen);
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
        EXPECT_EQ(values(l), std::vector<int>(s.begin(), s.end()));
        List_Free(&l);
    }
}

TEST_F(ListsFresh, ArrayOfListsGrowsAndFrees) {
    std::mt19937 rng(3);
    ARY ary;
    ARY_Init_List(&ary, 10);
    std::vector<std::set<int>> m(10);
    for (int k = 0; k < 500; k++) {
        uint32_t i = rng() % 10;
        int v = int(rng() % 30);
        List_Add_Unique(&ary.lists[i], v);
        m[i].insert(v);
    }
    ARY_Change_Size(&ary, 4);  // never shrinks
    EXPECT_EQ(ary.count, 10u);
    ARY_Change_Size(&ary, 25);
    EXPECT_EQ(ary.count, 25u);
    for (uint32_t i = 0; i < 10; i++) {
        std::vector<int> v = values(ary.lists[i]);
        EXPECT_EQ(std::set<int>(v.begin(), v.end()), m[i]);
        for (int x = 0; x < 30; x++) EXPECT_EQ(ARY_List_Member(&ary, i, x), m[i].count(x) ? 1 : 0);
    }
    for (uint32_t i = 10; i < 25; i++) EXPECT_EQ(ary.lists[i].first, &List_End);
    ARY_Free_Lists(&ary);
    EXPECT_EQ(ary.lists, nullptr);
}

TEST_F(ListsFresh, LengthLimit) {
    LIST l;
    List_Init(&l);
    for (uint32_t i = 0; i < LIST_MAX_LEN; i++) List_Prepend(&l, int(i));
    EXPECT_EQ(l.count, 65529u);
    auto r = mdtest::run_stopping([&] { List_Prepend(&l, 1); });
    EXPECT_EQ(r.status, 1049);
    EXPECT_EQ(r.status & 0xFF, 25);
    EXPECT_NE(r.err.find("(F); "), std::string::npos) << r.err;
    // The internal error's own text shows under -ti 4.
    {
        mdtest::ShowInternalText show;
        r = mdtest::run_stopping([&] { List_Prepend(&l, 1); });
    }
    EXPECT_NE(r.err.find("Out of List len"), std::string::npos) << r.err;
}

TEST_F(ListsFresh, SortedInsertEdgeCases) {
    LIST l;
    List_Init(&l);
    List_Append(&l, 0);
    List_Append(&l, 5);
    EXPECT_EQ(List_Insert_Sorted(&l, -1), 1);
    EXPECT_EQ(values(l), (std::vector<int>{-1, 0, 5}));
    EXPECT_EQ(List_Insert_Sorted(&l, 5), 0);
    EXPECT_EQ(values(l), (std::vector<int>{-1, 0, 5}));
    EXPECT_EQ(l.count, 3u);
    List_Insert_Sorted_Dup(&l, 0);
    EXPECT_EQ(values(l), (std::vector<int>{-1, 0, 0, 5}));
}

TEST_F(ListsFresh, DeleteCurrentAndCursorRules) {
    LIST l;
    List_Init(&l);
    for (int v : {1, 2, 3}) List_Append(&l, v);
    // The walk returned the first value: deleting the current one removes the first cell.
    l.cursor = l.first;
    l.cursor = l.cursor->next;
    EXPECT_EQ(List_Delete_Current(&l), 1);
    EXPECT_EQ(values(l), (std::vector<int>{2, 3}));
    EXPECT_EQ(l.cursor->value, 2);
    // Deleting the cell the cursor stands on moves the cursor to the next one.
    EXPECT_EQ(List_Delete(&l, 2), 1);
    EXPECT_EQ(l.cursor->value, 3);
    // A walk that ran off the end picks up a value appended afterwards.
    l.cursor = &List_End;
    List_Append(&l, 9);
    ASSERT_NE(l.cursor, &List_End);
    EXPECT_EQ(l.cursor->value, 9);
    l.cursor = nullptr;
    EXPECT_EQ(List_Delete_Current(&l), 0);
}

// Deleting by position: the first cell, a middle one and the last, each keeping first, last,
// count and a cursor on the deleted cell right, so that appending afterwards still works.
TEST_F(ListsFresh, DeleteAfterKeepsEndsAndCursor) {
    LIST l;
    List_Init(&l);
    for (int v : {1, 2, 3, 4}) List_Append(&l, v);
    EXPECT_EQ(List_Delete_After(&l, nullptr)->value, 2);
    EXPECT_EQ(values(l), (std::vector<int>{2, 3, 4}));
    l.cursor = l.first->next;
    EXPECT_EQ(List_Delete_After(&l, l.first)->value, 4);
    EXPECT_EQ(values(l), (std::vector<int>{2, 4}));
    EXPECT_EQ(l.cursor->value, 4);
    EXPECT_EQ(List_Delete_After(&l, l.first), &List_End);
    EXPECT_EQ(values(l), (std::vector<int>{2}));
    EXPECT_EQ(l.count, 1u);
    EXPECT_EQ(l.last, l.first);
    EXPECT_EQ(List_Delete_After(&l, l.first), &List_End);
    List_Append(&l, 7);
    EXPECT_EQ(values(l), (std::vector<int>{2, 7}));
    EXPECT_EQ(List_Delete_After(&l, nullptr)->value, 7);
    EXPECT_EQ(List_Delete_After(&l, nullptr), &List_End);
    EXPECT_EQ(l.count, 0u);
    EXPECT_EQ(l.first, &List_End);
    List_Append(&l, 8);
    EXPECT_EQ(values(l), (std::vector<int>{8}));
    List_Free(&l);
}

TEST_F(ListsFresh, ReleaseAllThenNewChunk) {
    LIST l;
    List_Init(&l);
    List_Append(&l, 1);
    EXPECT_EQ(List_Chunk_Count(), 1);
    list_release_all();
    EXPECT_EQ(List_Chunk_Count(), 0);
    LIST m;
    List_Init(&m);
    List_Append(&m, 2);
    EXPECT_EQ(List_Chunk_Count(), 1);
    EXPECT_EQ(values(m), std::vector<int>{2});
    // Freed cells are reused before a new chunk is taken.
    for (int i = 0; i < 3000; i++) List_Append(&m, i);
    int chunks = List_Chunk_Count();
    List_Free(&m);
    for (int i = 0; i < 3000; i++) List_Prepend(&m, i);
    EXPECT_EQ(List_Chunk_Count(), chunks);
}

TEST_F(ListsFresh, Printing) {
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    ARY ary;
    ARY_Init_List(&ary, 3);
    List_Append(&ary.lists[2], 7);
    List_Append(&ary.lists[2], -1);
    List_Print(&ary.lists[2], "list %d", 2);
    ARY_Print_Lists(&ary, "preds");
    rewind(Trace_File);
    char buf[200] = {};
    size_t len = fread(buf, 1, sizeof buf - 1, Trace_File);
    buf[len] = 0;
    EXPECT_STREQ(buf, "list 2\n 7 -1\npreds\n  2:  7 -1\n");
    fclose(Trace_File);
    Trace_File = saved;
    ARY_Free_Lists(&ary);
}

}  // namespace
