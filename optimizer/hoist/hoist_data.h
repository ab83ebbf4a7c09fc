// Hoisting of loads across loop iterations: of two loads off one strength-reduced temporary that
// read in one iteration what the other reads in the next, the one behind is served by a carried
// temporary, loaded once before the loop and refreshed from the other load on every pass.
// Hoist_Loads_Across_Iterations (optimizer/mgo/mgo_data.h) is the entry; it reads the steps and
// loads the application recorded (Hoist_Steps, Hoist_Loads, Hoist_Load_BBs in
// optimizer/mgo/mgo_tables.h).
#pragma once
#include <cstdint>

struct TN;

// 1 with *d = value(b) - value(a) when both are literal TNs with a value, or when both carry a
// symbolic text name, name+N or name-N with equal name parts (*d = N(b) - N(a)); else 0.
int32_t lit_offset_diff(const TN *a, const TN *b, int64_t *d);
