// The optimizer's work storage: every request is met or the run ends with one message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/diag/diag.h"
#include "optimizer/opt_malloc.h"
#include "tests/core/md/md_stop_guard.h"

// Named, so that the helpers do not meet those of another test file in one unity batch.
namespace opt_malloc_test {

size_t Refused_Size = 0;
void *refusing_heap(size_t size) {
    Refused_Size = size;
    return nullptr;
}

struct HeapSwap {
    void *(*saved)(size_t) = Opt_Heap_Alloc;
    explicit HeapSwap(void *(*heap)(size_t)) { Opt_Heap_Alloc = heap; }
    ~HeapSwap() { Opt_Heap_Alloc = saved; }
};

TEST(OptMalloc, BlocksAreUsableAndFreed) {
    for (int32_t size : {0, 1, 4096, 1 << 20}) {
        SCOPED_TRACE(size);
        char *p = static_cast<char *>(Opt_Malloc(size));
        ASSERT_NE(p, nullptr);
        memset(p, 0x5A, size_t(size > 0 ? size : 1));  // the sanitizer build checks the extent
        EXPECT_EQ(Opt_Free(p), 0);
    }
    EXPECT_EQ(Opt_Free(nullptr), 0);
}

// A refused request and a negative size end the run with the size as given.
TEST(OptMalloc, RefusedRequestIsFatal) {
    struct Row {
        int32_t size;
        const char *text;
    };
    for (const Row &r : {Row{4096, "Opt_Malloc: out of memory (4096 bytes requested)"},
                         Row{-8, "Opt_Malloc: out of memory (-8 bytes requested)"}}) {
        SCOPED_TRACE(r.size);
        HeapSwap swap(refusing_heap);
        Refused_Size = 0;
        mdtest::StopResult stop = mdtest::run_stopping([&] { Opt_Malloc(r.size); });
        EXPECT_EQ(stop.status, MSG_FATAL_TEXT);
        EXPECT_NE(stop.err.find(r.text), std::string::npos) << stop.err;
        EXPECT_NE(stop.err.find("(F); "), std::string::npos) << stop.err;
        // A negative size never reaches the heap.
        EXPECT_EQ(Refused_Size, r.size > 0 ? size_t(r.size) : 0u);
    }
}

}  // namespace opt_malloc_test
