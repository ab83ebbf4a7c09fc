// Record streams: three chains of fixed-size blocks, each filled from its end towards index 0
// and read back the same way after a rewind. Blocks are never freed during a run; asm_reset
// frees them all so that one process can assemble many inputs.
#include "assembler/frame/record_streams.h"

#include "assembler/frame/asm_state.h"
#include "assembler/frame/messages.h"
#include "assembler/frame/slabs.h"

#include <cstdlib>
#include <new>
#include <vector>

std::string g_line;
size_t g_cursor = 0;

namespace rec_detail {

template <typename T, int N>
typename RecStream<T, N>::Block *RecStream<T, N>::new_block() {
    Block *b;
    if (spare_left == 0 && slab_blocks > SMALL_SLAB_BLOCKS) {
        // Past its small slabs a stream takes its blocks from the huge slabs that the growing
        // stores share: one page fault per 2 MiB, and at most one huge slab partly used.
        if (!in_bulk) bulk_join();
        in_bulk = true;
        void *p = bulk_block(sizeof(Block));
        if (!p) asm_fatal(646);
        if (SLABS_CHECKED) slabs.push_back(p);  // an allocation of its own, freed with the slabs
        b = new (p) Block;
    } else {
        if (spare_left == 0) {
            size_t bytes = slab_blocks * sizeof(Block);
            spare = static_cast<Block *>(slab_alloc(bytes));
            slabs.push_back(spare);
            spare_left = slab_blocks;
            slab_blocks *= 2;
        }
        b = new (spare++) Block;
        --spare_left;
    }
    b->next = nullptr;
    return b;
}

template <typename T, int N>
void RecStream<T, N>::release() {
    for (void *p : slabs) free(p);
    slabs.clear();
    if (in_bulk) bulk_leave();
    in_bulk = false;
    spare = nullptr;
    spare_left = 0;
    slab_blocks = 8;
    first = cur = nullptr;
}

template <typename T, int N>
void RecStream<T, N>::reset() {
    release();
    first = cur = new_block();
    cursor = N;
    written = read = 0;
    exhausted = false;
}

template <typename T, int N>
void RecStream<T, N>::rewind() {
    cur = first;
    cursor = N;
    read = 0;
    exhausted = false;
}

template <typename T, int N>
void RecStream<T, N>::put_in_new_block(T v) {
    Block *b = new_block();
    cur->next = b;
    cur = b;
    cursor = N;
    put(v);
}

template <typename T, int N>
T RecStream<T, N>::get_from_next_block() {
    if (!cur->next) return T();
    cur = cur->next;
    cursor = N;
    return cur->items[--cursor];
}

template struct RecStream<uint8_t, 4092>;
template struct RecStream<uint16_t, 2044>;
template struct RecStream<uint32_t, 1022>;
RecStream<uint8_t, 4092> byte_stream;
RecStream<uint16_t, 2044> half_stream;
RecStream<uint32_t, 1022> word_stream;

void put_wide_word(uintptr_t w) {
    word_stream.put(WORD_ESCAPE);
    word_stream.put(static_cast<uint32_t>(w));
    word_stream.put(static_cast<uint32_t>(uint64_t{w} >> 32));
}

uintptr_t get_wide_word() {
    uint64_t low = word_stream.get();
    uint64_t high = word_stream.get();
    return static_cast<uintptr_t>(high << 32 | low);
}

}  // namespace rec_detail

using rec_detail::byte_stream;
using rec_detail::half_stream;
using rec_detail::word_stream;

namespace {

// The warning ring: 16 slots, at most 15 codes waiting.
uint8_t ring[16];
int ring_head = 0, ring_tail = 0;

constexpr size_t ARG_MAX_CHARS = 8200;

}  // namespace

static size_t reset_count = 0;

RecMark rec_mark() {
    RecMark m;
    m.bytes = byte_stream.written;
    m.halves = half_stream.written;
    m.words = word_stream.written;
    m.resets = reset_count;
    return m;
}

void rec_reset() {
    ++reset_count;
    byte_stream.reset();
    half_stream.reset();
    word_stream.reset();
    ring_head = ring_tail = 0;
    g_line.clear();
    g_cursor = 0;
}

void rec_rewind() {
    byte_stream.rewind();
    half_stream.rewind();
    word_stream.rewind();
}

bool rec_exhausted() { return half_stream.exhausted; }

static void put_text(const std::string &text, size_t limit) {
    size_t n = 0;
    for (char c : text) {
        if (c == '\0' || n == limit) break;
        put_rec_byte(static_cast<uint8_t>(c));
        ++n;
    }
    put_rec_byte(0);
}

static std::string get_text(size_t limit) {
    std::string s;
    for (;;) {
        uint8_t b = get_rec_byte();
        if (b == 0) break;
        if (s.size() < limit) s.push_back(static_cast<char>(b));
    }
    return s;
}

bool listing_would_show() {
    return g_asm.listing_on && (g_asm.mdepth == 0 || g_asm.flags[FLAG_M]) &&
           (g_asm.include_depth == 0 || g_asm.flags[FLAG_I]);
}

void put_statement_header(int mode) {
    put_rec_half(static_cast<uint16_t>(g_line.size()));
    if (mode == 1 || (mode == 2 && listing_would_show()))
        put_text(g_line, std::string::npos);
    else
        put_rec_byte(0);
}

void get_statement_header(std::string &text, uint16_t &length) {
    length = get_rec_half();
    text = get_text(std::string::npos);
}

std::string offending_char_text(unsigned char c) {
    char buf[8];
    if (c >= 32 && c <= 126)
        snprintf(buf, sizeof buf, "'%c'", c);
    else
        snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

bool message_takes_argument(int code) {
    switch (code) {
    case 25: case 51: case 94:
    case 30: case 46: case 47: case 48: case 116: case 212: case 213: case 240: case 248:
    case 249: case 250:
        return true;
    default:
        return false;
    }
}

void put_message_record(int code, const char *arg) {
    put_rec_half(static_cast<uint16_t>(code));
    if (arg && message_takes_argument(code)) {
        put_rec_byte(1);
        put_text(arg, ARG_MAX_CHARS);
    } else {
        put_rec_byte(0);
    }
}

int get_name_slots(std::vector<std::string> &args) {
    args.clear();
    int count = get_rec_byte();
    for (int i = 0; i < count; ++i) args.push_back(get_text(ARG_MAX_CHARS));
    return count;
}

int get_message_record(std::vector<std::string> &args) {
    int code = get_rec_half();
    get_name_slots(args);
    return code;
}

void put_warning_record(int code) {
    if (!g_asm.warnings_on) return;
    put_rec_half(REC_WARNING);
    put_rec_half(static_cast<uint16_t>(code));
}

void put_error_record(int code, const char *arg) {
    warn_ring_flush();
    put_rec_half(REC_ERROR);
    put_statement_header(1);
    put_message_record(code, arg);
}

// An item's second byte carries its flag in the low six bits and tells which of its two words
// follow: most values are 0 or have no symbol, and the end item has neither, so a list takes
// about a third of the room of four full words per item. A flag of 63 or more is written as 63
// followed by the flag itself.
constexpr uint8_t ITEM_VALUE_FOLLOWS = 0x40, ITEM_REF_FOLLOWS = 0x80, ITEM_FLAG_BITS = 0x3F;

void put_items(const expr_item *items) {
    for (int i = 1;; ++i) {
        const expr_item &it = items[i];
        uint8_t second = it.flag < ITEM_FLAG_BITS ? it.flag : ITEM_FLAG_BITS;
        if (it.value) second |= ITEM_VALUE_FOLLOWS;
        if (it.ref) second |= ITEM_REF_FOLLOWS;
        put_rec_byte(it.kind);
        put_rec_byte(second);
        if (it.flag >= ITEM_FLAG_BITS) put_rec_byte(it.flag);
        if (it.value) put_rec_word(it.value);
        if (it.ref) put_rec_word(it.ref);
        if (it.kind == EXPR_END) break;
    }
}

int get_items(expr_item *items, int capacity) {
    int n = 0;
    for (int i = 1;; ++i) {
        expr_item it;
        it.kind = get_rec_byte();
        uint8_t second = get_rec_byte();
        it.flag = second & ITEM_FLAG_BITS;
        if (it.flag == ITEM_FLAG_BITS) it.flag = get_rec_byte();
        it.value = second & ITEM_VALUE_FOLLOWS ? static_cast<uint32_t>(get_rec_word()) : 0;
        it.ref = second & ITEM_REF_FOLLOWS ? get_rec_word() : 0;
        // A stream read past its end ends the list rather than reading zeros forever.
        if (byte_stream.exhausted) it.kind = EXPR_END;
        // A list longer than the array keeps its last slot for the end item.
        if (i < capacity) {
            items[i] = it;
            n = i;
        }
        if (it.kind == EXPR_END) {
            if (i >= capacity) {
                items[capacity - 1] = it;
                n = capacity - 1;
            }
            break;
        }
    }
    return n;
}

void copy_items(const expr_item *from, expr_item *to) {
    for (int i = 1;; ++i) {
        to[i] = from[i];
        if (from[i].kind == EXPR_END) break;
    }
}

int value_byte_count(int kind) {
    static const int counts[9] = {1, 2, 3, 4, 4, 8, 16, 12, 2};
    return kind >= 0 && kind <= 8 ? counts[kind] : 0;
}

void put_value_bytes(int kind, const uint8_t *bytes) {
    for (int i = 0, n = value_byte_count(kind); i < n; ++i) put_rec_byte(bytes[i]);
}

void get_value_bytes(int kind, uint8_t *bytes, bool little_endian) {
    int n = value_byte_count(kind);
    for (int i = 0; i < n; ++i) {
        uint8_t b = get_rec_byte();
        bytes[little_endian ? n - 1 - i : i] = b;
    }
}

void put_name_text(const std::string &name) { put_text(name, std::string::npos); }
std::string get_name_text() { return get_text(std::string::npos); }

void warn_ring_put(int code) {
    if (!g_asm.warnings_on || warn_ring_count() == 15) return;
    ring[ring_tail] = static_cast<uint8_t>(code);
    ring_tail = (ring_tail + 1) % 16;
}

int warn_ring_get() {
    if (ring_head == ring_tail) return 0;
    int code = ring[ring_head];
    ring_head = (ring_head + 1) % 16;
    return code;
}

int warn_ring_count() { return (ring_tail - ring_head + 16) % 16; }

void warn_ring_flush() {
    while (int code = warn_ring_get()) put_warning_record(code);
}
