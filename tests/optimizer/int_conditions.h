// The integer branch conditions 1..10 evaluated the plain way, as the reference the known-value
// tests compare against. 4-byte operands compare unsigned on their low 32 bits.
#pragma once
#include <cstdint>

namespace opttest {

inline bool Int_Condition_Holds(int32_t cond, int64_t a, int64_t b, bool wide) {
    uint64_t ua = wide ? uint64_t(a) : uint64_t(uint32_t(a)), ub = wide ? uint64_t(b) : uint64_t(uint32_t(b));
    switch (cond) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a < b;
    case 5: return a >= b;
    case 6: return a <= b;
    case 7: return ua > ub;
    case 8: return ua < ub;
    case 9: return ua >= ub;
    default: return ua <= ub;
    }
}

}  // namespace opttest
