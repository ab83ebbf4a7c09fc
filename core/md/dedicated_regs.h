// The dedicated-register rows of the machine description: for each dedicated role of a unit
// (stack pointer, frame pointer, small-data bases, ...) the register-table row that the
// unit's TN of that role is bound to, 0 for none. Configuration changes some of them.
#pragma once
#include <cstdint>

struct MD_DEDICATED {
    int32_t sp;             // 85 sp
    int32_t fp;             // 35 r31
    int32_t ep;             // 26 r11, environment pointer
    int32_t rp;             // 89 l8, return address
    int32_t rp_actual;      // 89
    int32_t zero, zero_i8, zero_r4, zero_r8;  // 0: no register
    int32_t data;           // 0
    int32_t near_data;      // 87 r13, first small-data base
    int32_t near_data2;     // 86 rtoc, second small-data base
    int32_t rdata;          // 0
    int32_t ctr;            // 34 c9
    int32_t arg;            // 0, argument pointer
    int32_t pic_base;       // 86 rtoc, position-independent-code base
    int32_t pic_base_text;  // its text base, 0 unless configuration gives one
};

extern MD_DEDICATED MD_Dedicated;
extern const MD_DEDICATED MD_Dedicated_Defaults;

inline void MD_Dedicated_Reset() { MD_Dedicated = MD_Dedicated_Defaults; }
