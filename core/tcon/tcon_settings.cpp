// Default values of the settings that the target-constant module reads (see tcon_settings.h).
#include "core/tcon/tcon_settings.h"

namespace {
const TCON_SETTINGS Default_Tcon_Settings = {
    /* kq */ 0, /* fltfold */ 2, /* big_endian */ 1, /* word_dir */ ".long", /* half_dir */ ".short",
};
}  // namespace

TCON_SETTINGS Tcon_Settings = Default_Tcon_Settings;

void Tcon_Settings_Reset() { Tcon_Settings = Default_Tcon_Settings; }
