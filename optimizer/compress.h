// Flow-graph clean-up of the current unit ("compress_BB"); non-zero when the graph changed.
#pragma once
#include <cstdint>

int32_t Compress_BBs();
