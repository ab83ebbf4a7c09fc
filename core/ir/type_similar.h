// Type identity questions that tree comparison and the type rules ask.
#pragma once
#include <cstdint>

struct TY;
struct PARAM;

// Flags of Similar_Types: which qualifiers and codes must agree.
enum : int32_t {
    SIM_CONST = 1, SIM_VOLATILE = 2, SIM_U = 4, SIM_FETYPE = 8, SIM_ENUM = 16,
};

// Follows the unqualified-type links to their end.
TY *Unqualified_Type(TY *type);
// 1 when the two types match under the flags.
int32_t Similar_Types(TY *a, TY *b, int32_t flags);
// 1 when two parameter lists match.
int32_t Similar_Params(const PARAM *a, const PARAM *b);
