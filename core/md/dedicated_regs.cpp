// The dedicated-register rows as built into the program.
#include "core/md/dedicated_regs.h"

const MD_DEDICATED MD_Dedicated_Defaults = {
    /* sp */ 85, /* fp */ 35, /* ep */ 26, /* rp */ 89, /* rp_actual */ 89,
    /* zero, zero_i8, zero_r4, zero_r8 */ 0, 0, 0, 0,
    /* data */ 0, /* near_data */ 87, /* near_data2 */ 86, /* rdata */ 0, /* ctr */ 34,
    /* arg */ 0, /* pic_base */ 86, /* pic_base_text */ 0,
};

MD_DEDICATED MD_Dedicated = MD_Dedicated_Defaults;
