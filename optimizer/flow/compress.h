// Flow-graph clean-up of the current unit ("compress_BB"); non-zero when the graph changed.
#pragma once
#include <cstdint>

int32_t Compress_BBs();
// Back to the start of a run: the run-wide pass counter of the trace headings (tests).
void Compress_Reset();
