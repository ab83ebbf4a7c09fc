// Configuration values that constant arithmetic, printing and data emission read and that the
// target configuration does not hold yet. Until it does they live here with the default
// dialect's values; tests change them, and configuration fills them once it owns them. The
// object format, "-fakedata" and the cached control fsm are read from their own globals.
#pragma once
#include <cstdint>

struct TCON_SETTINGS {
    int32_t kq;            // control KQ: double precision is held as single
    int32_t fltfold;       // control fltfold: floating folding allowed when above 0
    int32_t big_endian;    // target byte order of emitted data and byte images
    const char *word_dir;  // the dialect's 32-bit data directive
    const char *half_dir;  // the dialect's 16-bit data directive
};

extern TCON_SETTINGS Tcon_Settings;

// Back to the default dialect's values: big-endian, ".long" and ".short", KQ 0, fltfold 2.
void Tcon_Settings_Reset();
