// The three in-memory record streams that carry every statement from pass 1 to pass 2 (bytes,
// 16-bit and 32-bit values), the shared record layouts (statement header, message record, item
// list, constant bytes, name text) and the warning ring of the scanners. Pass 2 never reads
// the source again: it replays these streams in the order pass 1 wrote them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Record kinds of the assembler's own (directive codes are the others).
enum {
    REC_PLAIN = 0,
    REC_END = 6,
    REC_PAGE = 7,
    REC_LIST = 9,
    REC_NOLIST = 10,
    REC_ERROR_DIRECTIVE = 39,
    REC_INSTRUCTION = 62,
    REC_MACRO_CALL = 63,
    REC_ERROR = 64,
    REC_WARNING = 65,
    REC_BAD_INSTRUCTION = 66,
    REC_REGISTER_EQUATE = 69,
    REC_INCLUDE_BEGIN = 71,
    REC_INCLUDE_END = 72,
    REC_EXPANSION_BEGIN = 74,
    REC_EXPANSION_END = 75,
    REC_LOCATION_MARK = 137,
    REC_CONTINUATION = 138,
    REC_FILL_DATA = 139,
    REC_WRAPOFF = 161,
    REC_WRAPON = 162,
    REC_SUPERVISOROFF = 167,
    REC_SUPERVISORON = 168,
    REC_DEBUG_BEGIN = 171,
    REC_DEBUG_END = 173,
    // Instructions that pass 1 encoded already, one after another in a section: a count, the
    // section, the first location and the processor-flags bits they add, then one word each.
    REC_ENCODED_RUN = 190,
    // The same where each word comes after its warning count (a byte) and warning codes.
    REC_ENCODED_RUN_WARNED = 191,
};

// One element of a postfix expression list: kind byte, byte 2 (the short flag) and two words.
struct expr_item {
    uint8_t kind;
    uint8_t flag;
    uint32_t value;
    uintptr_t ref;  // symbol reference; a pointer-sized word on this host
};
constexpr uint8_t EXPR_END = 250;

void rec_reset();   // frees every block and allocates the first block of each stream
void rec_rewind();   // after pass 1: reading starts again at the first item written
bool listing_would_show();
bool rec_exhausted();  // pass 2 read past the last 16-bit item that pass 1 wrote  // the listing is on and the line is not hidden by flags M and I

// One stream: a chain of fixed-size blocks, each filled from its end towards index 0 and read
// back the same way after a rewind. Putting and getting are inline, as every record item
// passes through them twice.
namespace rec_detail {
template <typename T, int N>
struct RecStream {
    struct Block {
        T items[N];
        Block *next;
    };
    Block *first = nullptr;
    Block *cur = nullptr;
    int cursor = 0;
    size_t written = 0;      // items written in pass 1
    size_t read = 0;         // items read back in pass 2
    bool exhausted = false;  // a read went past the last item written
    // Blocks are carved from slabs of 8, 16 and 32 blocks, and then taken one by one from the
    // huge slabs shared with the other growing stores (bulk_block), so a long source makes few
    // allocations and page faults and a short one stays small.
    static constexpr size_t SMALL_SLAB_BLOCKS = 32;
    std::vector<void *> slabs;
    Block *spare = nullptr;
    size_t spare_left = 0;
    size_t slab_blocks = 8;
    bool in_bulk = false;  // holds a share of the huge slabs

    Block *new_block();
    void release();
    void reset();
    void rewind();
    void put_in_new_block(T v);
    T get_from_next_block();

    // Puts v and returns its slot, which stays valid (and may be rewritten) until the reset.
    T *put_slot(T v) {
        put(v);
        return &cur->items[cursor];
    }
    void put(T v) {
        if (cursor == 0) {
            put_in_new_block(v);
            return;
        }
        cur->items[--cursor] = v;
        ++written;
    }
    // Reading past the last item written yields zeros and marks the stream exhausted.
    T get() {
        if (read >= written || !cur) {
            exhausted = true;
            return T();
        }
        ++read;
        if (cursor == 0) return get_from_next_block();
        return cur->items[--cursor];
    }
};

extern RecStream<uint8_t, 4092> byte_stream;
extern RecStream<uint16_t, 2044> half_stream;
// Words are stored in 32 bits: a wider value (a pointer), and the escape value itself, are the
// escape followed by the value's low and high halves.
extern RecStream<uint32_t, 1022> word_stream;
constexpr uint32_t WORD_ESCAPE = 0xFFFFFFFFu;
void put_wide_word(uintptr_t w);
uintptr_t get_wide_word();
}  // namespace rec_detail

inline void put_rec_byte(uint8_t b) { rec_detail::byte_stream.put(b); }
inline void put_rec_half(uint16_t h) { rec_detail::half_stream.put(h); }
inline void put_rec_word(uintptr_t w) {
    if (w < rec_detail::WORD_ESCAPE) rec_detail::word_stream.put(static_cast<uint32_t>(w));
    else rec_detail::put_wide_word(w);
}
inline uint8_t get_rec_byte() { return rec_detail::byte_stream.get(); }
inline uint16_t get_rec_half() { return rec_detail::half_stream.get(); }
inline uintptr_t get_rec_word() {
    uint32_t w = rec_detail::word_stream.get();
    return w != rec_detail::WORD_ESCAPE ? w : rec_detail::get_wide_word();
}

// Where the writers stand: a writer that extends its last record checks that nothing was
// written after it, and that the streams were not reset in between.
struct RecMark {
    size_t bytes = 0, halves = 0, words = 0, resets = 0;
    bool operator==(const RecMark &o) const {
        return bytes == o.bytes && halves == o.halves && words == o.words && resets == o.resets;
    }
};
RecMark rec_mark();
inline uint16_t *put_rec_half_slot(uint16_t h) { return rec_detail::half_stream.put_slot(h); }

// Statement header: line length, then the text (through its newline) and a 0 byte, or a lone
// 0 byte. Mode 1 always stores the text, mode 2 when the listing would show the line, mode 0
// never.
void put_statement_header(int mode);
// Pass 2: reads a header into the line buffer (empty text when none was stored).
void get_statement_header(std::string &text, uint16_t &length);

void put_message_record(int code, const char *arg = nullptr);
// Pass 2: reads a message record; the argument texts go into `args` (at most 8,200 each).
int get_message_record(std::vector<std::string> &args);
// The argument count of a message record and its texts (each kept to 8,200 characters).
int get_name_slots(std::vector<std::string> &args);
void put_warning_record(int code);
void put_error_record(int code, const char *arg = nullptr);
void put_items(const expr_item *items);  // items[1] .. the end item
int get_items(expr_item *items, int capacity);  // returns the number of items read
void copy_items(const expr_item *from, expr_item *to);
void put_value_bytes(int kind, const uint8_t *bytes);
void get_value_bytes(int kind, uint8_t *bytes, bool little_endian);
int value_byte_count(int kind);
void put_name_text(const std::string &name);
std::string get_name_text();

// The argument text of an offending character: 'c' when printable, else 0x and two hex digits.
std::string offending_char_text(unsigned char c);
// Whether a message record of this code carries an argument (a character or a name).
bool message_takes_argument(int code);

// Warning ring: up to 15 waiting codes of the scanners.
void warn_ring_put(int code);
int warn_ring_get();  // oldest code, 0 when empty
int warn_ring_count();
void warn_ring_flush();  // every waiting code as a warning record

// The line buffer and cursor of pass 1, which the header writer and the scanners read.
extern std::string g_line;   // the current line, with its newline
extern size_t g_cursor;      // scanning position in g_line
