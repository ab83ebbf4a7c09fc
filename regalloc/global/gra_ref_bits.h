// One global's four per-block bits (live in, live out, exposed definition, exposed use), kept
// dense while ranges are cut. Global detection stores those sets sparse by block, so each read is
// a search of the block's stored words; the split steps read the same global's bits of the same
// blocks over and over, and a range across the unit is cut into many pieces. While the cache is
// on, the bits of the global last asked for are kept per block once read, and every write to
// the four sets (gra_put, gra_drop and the spill code's clearing) forgets the block's entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

enum : uint8_t {
    GRB_LIVEIN = 0x01,
    GRB_LIVEOUT = 0x02,
    GRB_EDEF = 0x04,
    GRB_EUSE = 0x08,
    GRB_KNOWN = 0x80,  // the entry holds the block's bits
};

struct GRA_REF_BITS {
    int32_t on;                   // between gra_ref_bits_begin and gra_ref_bits_end
    int32_t g;                    // the global whose bits are kept, -1 none
    std::vector<uint8_t> bits;    // by block number
    std::vector<int32_t> known;   // the blocks whose entries are set, to forget them cheaply
    // Counts the writes to the live-in and live-out sets (any block, any global; gra_put and
    // gra_drop count them) and the windows opened and closed: what a caller learnt from those
    // sets holds while the count stays the same.
    uint32_t live_writes;
    // While the cache is on: the blocks and globals of the writes since a reader last took them
    // (gra_ref_bits_take_notes), so that what the reader learnt of other blocks still holds;
    // `noted_full` when there were too many to keep.
    std::vector<std::pair<int32_t, int32_t>> noted;
    int32_t noted_full;
    // Counts the windows opened: what a reader learnt in one window is not used in another.
    uint32_t windows;
    // A second reader's notes, of one global only (`watch_g`, -1 none): the blocks written since
    // it last took them; `watched_full` when there were too many to keep.
    int32_t watch_g;
    std::vector<int32_t> watched;
    int32_t watched_full;
};
extern GRA_REF_BITS Gra_Ref_Bits;

// The bits read from the sets themselves, keeping them when the cache is on.
uint8_t gra_ref_bits_read(int32_t n, int32_t g);
// Debug builds compare every kept entry they return with the sets: a write that bypassed
// gra_ref_bits_note would show there.
void gra_ref_bits_check(int32_t n, int32_t g, uint8_t kept);

inline uint8_t gra_ref_bits(int32_t n, int32_t g) {
    if (g == Gra_Ref_Bits.g && n >= 0 && size_t(n) < Gra_Ref_Bits.bits.size()) {
        uint8_t b = Gra_Ref_Bits.bits[size_t(n)];
        if (b & GRB_KNOWN) {
#ifndef NDEBUG
            gra_ref_bits_check(n, g, b);
#endif
            return b;
        }
    }
    return gra_ref_bits_read(n, g);
}

inline int32_t gra_livein(int32_t n, int32_t g) { return gra_ref_bits(n, g) & GRB_LIVEIN ? 1 : 0; }
inline int32_t gra_liveout(int32_t n, int32_t g) { return gra_ref_bits(n, g) & GRB_LIVEOUT ? 1 : 0; }
inline int32_t gra_edef(int32_t n, int32_t g) { return gra_ref_bits(n, g) & GRB_EDEF ? 1 : 0; }
inline int32_t gra_euse(int32_t n, int32_t g) { return gra_ref_bits(n, g) & GRB_EUSE ? 1 : 0; }

// A write to one of the four sets of block n for global g.
constexpr size_t GRA_REF_BITS_MAX_NOTES = 1 << 16;
inline void gra_ref_bits_note(int32_t n, int32_t g) {
    if (g == Gra_Ref_Bits.g && n >= 0 && size_t(n) < Gra_Ref_Bits.bits.size()) Gra_Ref_Bits.bits[size_t(n)] = 0;
    if (g == Gra_Ref_Bits.watch_g) {
        if (Gra_Ref_Bits.watched.size() < GRA_REF_BITS_MAX_NOTES) Gra_Ref_Bits.watched.push_back(n);
        else Gra_Ref_Bits.watched_full = 1;
    }
    if (!Gra_Ref_Bits.on) return;
    if (Gra_Ref_Bits.noted.size() < GRA_REF_BITS_MAX_NOTES) Gra_Ref_Bits.noted.emplace_back(n, g);
    else Gra_Ref_Bits.noted_full = 1;
}

// The writes noted since the last call (false when some were not kept), and a fresh start.
inline bool gra_ref_bits_take_notes(std::vector<std::pair<int32_t, int32_t>> *out) {
    bool whole = !Gra_Ref_Bits.noted_full;
    out->swap(Gra_Ref_Bits.noted);
    Gra_Ref_Bits.noted.clear();
    Gra_Ref_Bits.noted_full = 0;
    return whole;
}

// The cache is on only around the cutting of ranges; outside it every read goes to the sets.
void gra_ref_bits_begin();
void gra_ref_bits_end();
