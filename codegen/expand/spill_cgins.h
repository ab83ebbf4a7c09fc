// Machine loads and stores of spill code given base and displacement, the register r0 and the
// plain-move test the allocator and peephole pass share.
#pragma once
#include <cstdint>

struct CGINS;
struct ND;
struct TN;

// The load of result from (base, disp): the first of one or two instructions linked by CGINS_next.
CGINS *Gen_Load_CGINS(ND *tree, int32_t type, TN *result, TN *base, TN *disp);
CGINS *Gen_Store_CGINS(ND *tree, int32_t type, TN *result, TN *value, TN *base, TN *disp);
int32_t R0_Reg();
int32_t Is_Move_CGINS(const CGINS *cg);
[[noreturn]] void Cannot_IRA_Profile();
