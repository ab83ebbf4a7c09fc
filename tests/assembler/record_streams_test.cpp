// The record streams replay exactly what pass 1 wrote, across many blocks of all three streams
// and at the block edges; the warning ring holds 15 codes; message records carry their
// argument texts.
#include <gtest/gtest.h>

#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/record_streams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One item written on one of the three streams.
struct Item {
    int stream;  // 0 byte, 1 half, 2 word
    uintptr_t value;
};

// A mixed record sequence: runs of each stream whose lengths straddle the block sizes
// (4,092 bytes, 2,044 halves, 1,022 32-bit words per block; a word wider than 32 bits, or all
// ones, takes three of them).
std::vector<Item> mixed_items() {
    std::vector<Item> items;
    const int runs[][2] = {
        {0, 501}, {1, 250}, {2, 124}, {0, 1}, {1, 1}, {2, 1}, {0, 502}, {1, 251}, {2, 125},
        {0, 503}, {1, 252}, {2, 126}, {0, 3000}, {1, 2000}, {2, 1000}, {0, 1}, {2, 2},
        {0, 4091}, {1, 2043}, {3, 1021}, {0, 1}, {1, 1}, {3, 1}, {0, 4092}, {1, 2044}, {3, 1022},
        {3, 1020}, {4, 1}, {3, 1}, {4, 1}, {4, 1}, {3, 2000}, {4, 700},
    };
    uint32_t seed = 12345;
    for (const auto &run : runs) {
        for (int i = 0; i < run[1]; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Streams 3 and 4 are words too: 32-bit values, and the escape value or wide ones.
            static const uintptr_t edges[] = {0xFFFFFFFFu, 0xFFFFFFFEu, ~uintptr_t{0}, uintptr_t{1} << 32};
            uintptr_t v = run[0] == 0 ? (seed >> 8) & 0xff
                        : run[0] == 1 ? (seed >> 4) & 0xffff
                        : run[0] == 3 ? seed
                        : run[0] == 4 ? edges[seed % 4]
                                      : static_cast<uintptr_t>(seed) * 2654435761u;
            items.push_back({run[0] > 2 ? 2 : run[0], v});
        }
    }
    return items;
}

class RecordStreams : public ::testing::Test {
  protected:
    void SetUp() override { asm_reset(); }
    void TearDown() override { asm_reset(); }
};

TEST_F(RecordStreams, ReplayItemForItemAcrossManyBlocks) {
    std::vector<Item> items = mixed_items();
    for (const Item &it : items) {
        if (it.stream == 0) put_rec_byte(static_cast<uint8_t>(it.value));
        else if (it.stream == 1) put_rec_half(static_cast<uint16_t>(it.value));
        else put_rec_word(it.value);
    }
    rec_rewind();
    for (size_t i = 0; i < items.size(); ++i) {
        const Item &it = items[i];
        uintptr_t got = it.stream == 0 ? get_rec_byte() : it.stream == 1 ? get_rec_half() : get_rec_word();
        ASSERT_EQ(got, it.value) << "item " << i << " of stream " << it.stream;
    }
    EXPECT_FALSE(rec_exhausted());
    EXPECT_EQ(get_rec_half(), 0u);
    EXPECT_TRUE(rec_exhausted());
}

// A long source's worth of items: the blocks come from slabs that grow up to the large ones, and
// the streams replay them all; after a reset the streams start empty and work again.
TEST_F(RecordStreams, ReplayMillionsOfItemsAcrossEverySlabAndAfterAReset) {
    const size_t words = 600000, halves = 1500000;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < words; ++i) {
            put_rec_word(i * 2654435761u + round);
            put_rec_half(static_cast<uint16_t>(i + round));
            put_rec_half(static_cast<uint16_t>(i ^ 0x5555));
            if (i % 3 == 0) put_rec_byte(static_cast<uint8_t>(i));
        }
        for (size_t i = 2 * words; i < halves; ++i) put_rec_half(static_cast<uint16_t>(i));
        rec_rewind();
        for (size_t i = 0; i < words; ++i) {
            ASSERT_EQ(get_rec_word(), i * 2654435761u + round) << i;
            ASSERT_EQ(get_rec_half(), static_cast<uint16_t>(i + round)) << i;
            ASSERT_EQ(get_rec_half(), static_cast<uint16_t>(i ^ 0x5555)) << i;
            if (i % 3 == 0) {
                ASSERT_EQ(get_rec_byte(), static_cast<uint8_t>(i)) << i;
            }
        }
        for (size_t i = 2 * words; i < halves; ++i) ASSERT_EQ(get_rec_half(), static_cast<uint16_t>(i)) << i;
        EXPECT_FALSE(rec_exhausted());
        EXPECT_EQ(get_rec_word(), 0u);
        asm_reset();
        rec_rewind();
        EXPECT_EQ(get_rec_half(), 0u);
        EXPECT_TRUE(rec_exhausted());
        asm_reset();
    }
}

TEST_F(RecordStreams, ReadingPastTheEndOfAFullBlockGivesZeros) {
    for (int i = 0; i < 251; ++i) put_rec_half(static_cast<uint16_t>(i + 1));
    rec_rewind();
    for (int i = 0; i < 251; ++i) ASSERT_EQ(get_rec_half(), i + 1);
    EXPECT_EQ(get_rec_half(), 0);
    EXPECT_TRUE(rec_exhausted());
}

TEST_F(RecordStreams, StatementHeadersKeepTheirTextOrAnEmptyOne) {
    const std::string lines[] = {std::string(501, 'a') + "\n", "lab: nop\n", std::string(1200, 'z') + "\n"};
    for (const std::string &line : lines) {
        g_line = line;
        put_rec_half(0);
        put_statement_header(1);
        g_line = line;
        put_rec_half(0);
        put_statement_header(0);
    }
    rec_rewind();
    for (const std::string &line : lines) {
        std::string text;
        uint16_t length;
        get_rec_half();
        get_statement_header(text, length);
        EXPECT_EQ(text, line);
        EXPECT_EQ(length, line.size());
        get_rec_half();
        get_statement_header(text, length);
        EXPECT_EQ(text, "");
        EXPECT_EQ(length, line.size());
    }
}

TEST_F(RecordStreams, MessageRecordsCarryTheirArgument) {
    struct Row {
        int code;
        const char *arg;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {25, "'$'", {"'$'"}},
        {30, "undefined_name", {"undefined_name"}},
        {28, "ignored", {}},  // 528 takes no argument
        {25, nullptr, {}},
    };
    for (const Row &r : rows) put_message_record(r.code, r.arg);
    rec_rewind();
    for (const Row &r : rows) {
        std::vector<std::string> args;
        EXPECT_EQ(get_message_record(args), r.code);
        EXPECT_EQ(args, r.expected);
    }
}

TEST(OffendingCharacter, PrintableQuotedOthersInUpperCaseHex) {
    EXPECT_EQ(offending_char_text('$'), "'$'");
    EXPECT_EQ(offending_char_text(' '), "' '");
    EXPECT_EQ(offending_char_text('~'), "'~'");
    EXPECT_EQ(offending_char_text(0x1b), "0x1B");
    EXPECT_EQ(offending_char_text(0x7f), "0x7F");
    EXPECT_EQ(offending_char_text(0xfe), "0xFE");
    EXPECT_EQ(offending_char_text(0x01), "0x01");
}

TEST_F(RecordStreams, WarningRingHoldsFifteenOldestFirst) {
    for (int code = 1; code <= 20; ++code) warn_ring_put(code);
    EXPECT_EQ(warn_ring_count(), 15);
    for (int code = 1; code <= 15; ++code) EXPECT_EQ(warn_ring_get(), code);
    EXPECT_EQ(warn_ring_get(), 0);
    // The ring wraps: after emptying it takes 15 again.
    for (int code = 100; code < 120; ++code) warn_ring_put(code);
    EXPECT_EQ(warn_ring_count(), 15);
    EXPECT_EQ(warn_ring_get(), 100);
}

TEST_F(RecordStreams, WarningsOffRecordNothing) {
    g_asm.warnings_on = false;
    warn_ring_put(35);
    EXPECT_EQ(warn_ring_count(), 0);
    put_warning_record(54);
    put_rec_half(7);
    rec_rewind();
    EXPECT_EQ(get_rec_half(), 7);
}

TEST_F(RecordStreams, ErrorRecordFlushesTheRingFirst) {
    warn_ring_put(35);
    warn_ring_put(34);
    g_line = "bad\n";
    put_error_record(28);
    rec_rewind();
    EXPECT_EQ(get_rec_half(), REC_WARNING);
    EXPECT_EQ(get_rec_half(), 35);
    EXPECT_EQ(get_rec_half(), REC_WARNING);
    EXPECT_EQ(get_rec_half(), 34);
    EXPECT_EQ(get_rec_half(), REC_ERROR);
    std::string text;
    uint16_t length;
    get_statement_header(text, length);
    EXPECT_EQ(text, "bad\n");
    std::vector<std::string> args;
    EXPECT_EQ(get_message_record(args), 28);
}

// Items are written in a short form (words only when non-zero, the flag beside two marks):
// every mix of zero and non-zero words, flags up to 255, and an end item that carries words of
// its own come back exactly, between other records.
TEST_F(RecordStreams, ItemListsKeepEveryFieldWhateverTheirValues) {
    uintptr_t sym = reinterpret_cast<uintptr_t>(this);
    const expr_item lists[][6] = {
        {{}, {0, 0, 0, 0}, {EXPR_END, 0, 0, 0}},
        {{}, {1, 1, 0xFFFFFFFFu, 0}, {3, 0, 0, sym}, {7, 1, 5, sym}, {EXPR_END, 0, 0, 0}},
        {{}, {2, 62, 1, 0}, {2, 63, 0, 0}, {2, 64, 9, sym}, {2, 255, 0, sym}, {EXPR_END, 0, 0, 0}},
        {{}, {EXPR_END, 77, 0x12345678u, sym}},
    };
    for (const auto &list : lists) {
        put_items(list);
        put_rec_half(0xBEEF);
    }
    rec_rewind();
    for (const auto &list : lists) {
        expr_item back[EXPR_LIST] = {};
        int n = get_items(back, EXPR_LIST);
        int want = 1;
        while (list[want].kind != EXPR_END) ++want;
        ASSERT_EQ(n, want);
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(back[i].kind, list[i].kind) << "item " << i;
            EXPECT_EQ(back[i].flag, list[i].flag) << "item " << i;
            EXPECT_EQ(back[i].value, list[i].value) << "item " << i;
            EXPECT_EQ(back[i].ref, list[i].ref) << "item " << i;
        }
        EXPECT_EQ(get_rec_half(), 0xBEEF);
    }
    EXPECT_FALSE(rec_exhausted());
}

// A list read past the end of what was written stops instead of reading zeros for ever.
TEST_F(RecordStreams, AnItemListReadPastTheEndStops) {
    expr_item items[3] = {{}, {0, 0, 4, 0}, {EXPR_END, 0, 0, 0}};
    put_items(items);
    rec_rewind();
    expr_item back[EXPR_LIST] = {};
    EXPECT_EQ(get_items(back, EXPR_LIST), 2);  // the number and the end item
    EXPECT_EQ(get_items(back, EXPR_LIST), 1);  // nothing more was written: an end item alone
    EXPECT_EQ(back[1].kind, EXPR_END);
}

TEST_F(RecordStreams, ItemListsAndValueBytesReplay) {
    expr_item items[5] = {};
    items[1] = {1, 0, 0x12345678u, 0};
    items[2] = {3, 1, 7u, reinterpret_cast<uintptr_t>(&items[0])};
    items[3] = {EXPR_END, 0, 0, 0};
    put_items(items);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    put_value_bytes(5, bytes);
    put_value_bytes(5, bytes);
    put_name_text("sym");
    rec_rewind();
    expr_item back[5] = {};
    EXPECT_EQ(get_items(back, 5), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(back[i].kind, items[i].kind);
        EXPECT_EQ(back[i].flag, items[i].flag);
        EXPECT_EQ(back[i].value, items[i].value);
        EXPECT_EQ(back[i].ref, items[i].ref);
    }
    uint8_t got[8];
    get_value_bytes(5, got, false);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), std::vector<uint8_t>(bytes, bytes + 8));
    get_value_bytes(5, got, true);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(get_name_text(), "sym");
}

}  // namespace
