// String space and the text helpers: block capacity boundaries, reuse of the first free block,
// 8-byte alignment of byte runs, the length estimate against every kind of conversion, the
// pattern match, the SF prefix and the ring of 64-bit texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "core/support/text_helpers.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

struct StrSpace : ::testing::Test {
    void SetUp() override { Str_Space_Free_All(); }
    void TearDown() override { Str_Space_Free_All(); }
};

TEST_F(StrSpace, BlockCapacityBoundaries) {
    // A copy of fewer than 8,176 bytes gets a default block; from 8,176 on, its own size plus
    // 8,176.
    std::string below(8174, 'a');  // 8,175 bytes with its NUL
    char *p = save_str(below.c_str());
    EXPECT_EQ(Str_Space_Capacity(), 8176u);
    EXPECT_EQ(Str_Space_Remaining(), 1u);
    EXPECT_EQ(std::string(p), below);

    std::string at(8175, 'b');  // 8,176 bytes
    p = save_str(at.c_str());
    EXPECT_EQ(Str_Space_Capacity(), 8176u + 8176u);
    EXPECT_EQ(Str_Space_Remaining(), 8176u);
    EXPECT_EQ(std::string(p), at);

    std::string above(8176, 'c');  // 8,177 bytes: more than is left
    p = save_str(above.c_str());
    EXPECT_EQ(Str_Space_Capacity(), 8177u + 8176u);
    EXPECT_EQ(std::string(p), above);
}

TEST_F(StrSpace, ResetReusesOnlyTheFirstFreeBlock) {
    std::string big(20000, 'x');
    save_str(big.c_str());         // block B: 20,001 + 8,176
    std::string over(8176, 'o');
    save_str(over.c_str());        // block C: 8,177 + 8,176, now current
    str_space_reset();             // free list: C, B
    std::string mid(10000, 'm');
    save_str(mid.c_str());         // C has room: taken
    EXPECT_EQ(Str_Space_Capacity(), 8177u + 8176u);
    std::string large(17000, 'l');
    save_str(large.c_str());       // the first free block is B, which has room
    EXPECT_EQ(Str_Space_Capacity(), 20001u + 8176u);
    str_space_reset();             // free list: B, C
    str_space_reset();
    std::string huge(30000, 'h');
    save_str(huge.c_str());        // B is too small: a new block, C is not looked at
    EXPECT_EQ(Str_Space_Capacity(), 30001u + 8176u);
}

TEST_F(StrSpace, SaveBytesAlignsToEightWithNoGapInANewBlock) {
    save_str("abc");  // leaves the cursor off an 8-byte boundary
    const char data[5] = {1, 2, 3, 4, 5};
    void *p = save_bytes(data, 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(memcmp(p, data, 5), 0);
    // Fill the block almost up, then ask for more than is left: the run starts a new block at
    // its first byte.
    size_t left = Str_Space_Remaining();
    std::string filler(left - 3, 'f');
    save_str(filler.c_str());
    EXPECT_EQ(Str_Space_Remaining(), 2u);
    void *q = save_bytes(data, 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 8, 0u);
    EXPECT_EQ(Str_Space_Remaining(), 8176u - 5u);
    EXPECT_EQ(memcmp(q, data, 5), 0);
}

// A block the system cannot give is reported as out of memory, which ends the run; a size
// whose block length would wrap around is such a block.
TEST_F(StrSpace, RefusedBlockIsOutOfMemory) {
    save_str("kept");
    auto r = mdtest::run_stopping([] { new_str_space(SIZE_MAX - 8); });
    EXPECT_EQ(r.status, 1037);
    EXPECT_NE(r.err.find("Out of memory in new_str_space"), std::string::npos) << r.err;
    EXPECT_EQ(Str_Space_Capacity(), 8176u);  // the current block is untouched
}

std::string estimate_case(size_t *est, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    *est = vsprintf_len(format, ap);
    va_end(ap);
    va_start(ap, format);
    char buf[512];
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

TEST(TextHelpers, LengthEstimateNeverBelowRealLength) {
    size_t est;
    std::string s;
    s = estimate_case(&est, "%x", 0xDEADBEEFu);
    EXPECT_GE(est, s.size() + 1);
    s = estimate_case(&est, "%08lx|", 0x123456789ABCDEFul);
    EXPECT_GE(est, s.size() + 1);
    s = estimate_case(&est, "%lld", -9223372036854775807LL);
    EXPECT_GE(est, s.size() + 1);
    s = estimate_case(&est, "%.3f", 1e300);
    EXPECT_GE(est, s.size() + 1);
    s = estimate_case(&est, "%e", -1.5e-300);
    EXPECT_GE(est, s.size() + 1);
    s = estimate_case(&est, "%-20s|", "ab");
    EXPECT_GE(est, s.size() + 1);
    s = estimate_case(&est, "%*d", 50, 7);
    EXPECT_GE(est, s.size() + 1);
}

TEST(TextHelpers, ArenaFormatting) {
    char *p = perm_sprintf("%s-%d-%.3f", "x", 42, 2.5);
    EXPECT_STREQ(p, "x-42-2.500");
    char buf[8];
    EXPECT_EQ(buf_or_pass_sprintf(buf, sizeof buf, "%d", 1234567), buf);  // 8 bytes fit
    char *q = buf_or_pass_sprintf(buf, sizeof buf, "%d", 12345678);
    EXPECT_NE(q, buf);
    EXPECT_STREQ(q, "12345678");
    EXPECT_NE(buf_or_perm_sprintf(buf, sizeof buf, "%d", 1234567), buf);  // must be below
    EXPECT_EQ(buf_or_perm_sprintf(buf, sizeof buf, "%d", 123456), buf);
    std::string long_text(1000, 'z');
    EXPECT_EQ(std::string(buf_or_perm_sprintf(buf, sizeof buf, "%s%lx", long_text.c_str(), 0xFFul)),
              long_text + "ff");
}

TEST(TextHelpers, WildcardMatch) {
    const char *name = "L12";
    const char *r = Wildcard_Match(name, "L%d");
    EXPECT_EQ(r, name + 1);
    const char *copy = Wildcard_Match("L12.end", "L%d.end");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "12");
    EXPECT_EQ(Wildcard_Match("M12", "L%d"), nullptr);
    EXPECT_EQ(Wildcard_Match("L.end", "L%d.end"), copy);  // empty middle, static buffer again
    EXPECT_STREQ(copy, "");
    std::string mid(80, '7');
    std::string longname = "L" + mid + ".end";
    const char *big = Wildcard_Match(longname.c_str(), "L%d.end");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(std::string(big), mid);
    EXPECT_NE(big, copy);
}

TEST(TextHelpers, StripSFPrefix) {
    EXPECT_STREQ(Strip_SF_Prefix("SF12.x"), "x");
    EXPECT_STREQ(Strip_SF_Prefix("SF.x"), "x");
    EXPECT_STREQ(Strip_SF_Prefix("SFx"), "SFx");
    EXPECT_STREQ(Strip_SF_Prefix("SF12x"), "SF12x");
    EXPECT_EQ(Strip_SF_Prefix(nullptr), nullptr);
}

TEST(TextHelpers, Uns64RingOfEight) {
    const char *first = Uns64_To_Str(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_STREQ(first, "18446744073709551615");
    for (uint32_t i = 1; i < 8; i++) EXPECT_NE(Uns64_To_Str(i, 0), first);
    const char *ninth = Uns64_To_Str(0, 1);
    EXPECT_EQ(ninth, first);
    EXPECT_STREQ(ninth, "4294967296");
}

}  // namespace
