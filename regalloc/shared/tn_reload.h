// Reloads and spills of a temporary from and to its home, the base and displacement of a home,
// and the register copies the allocator adds after an instruction.
#pragma once
#include <cstdint>

struct CGINS;
struct INS;
struct ND;
struct TN;

// CGINS_flags bit 11: the first of the two instructions an inserted copy expanded to.
constexpr uint32_t CGF_COPY_PAIR_FIRST = 1u << 11;

// Copy expansion is set up lazily once per unit; both words are cleared per unit.
extern int32_t Copy_Expand_Setup_Pending, Copy_Prep_Done;

// The load(s) of tn from the home tree: the first of one or two instructions linked by
// CGINS_next, not yet in any block.
CGINS *Gen_TN_Reload(ND *home, TN *tn);
// The store of tn to the home tree, as a chain like Gen_TN_Reload's.
CGINS *Gen_TN_Spill(ND *home, TN *tn);
void Home_Base_Offset(INS *ins, TN **base, TN **disp);
CGINS *Gen_Copy_CGINS_After(TN *src, TN *dst, CGINS *after);
