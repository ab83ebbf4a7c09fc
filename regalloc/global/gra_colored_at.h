// Which coloured ranges hold a block: the ranges that take a colour are noted at every block they
// hold at that moment, so that a question about one block reads the few ranges noted there
// instead of every range of the unit.
#pragma once
#include <cstdint>
#include <vector>

struct GRA_LR;

// Forgets every note (the start of a unit).
void colored_at_reset();
// Forgets every note and gives their memory back (the end of a unit, before code generation's
// peak).
void colored_at_forget();
// Notes a range that has just taken a colour at each of its blocks.
void colored_at_note(const GRA_LR *lr);
// The coloured ranges that hold block bb now, in live-list order (newest first), each once.
void colored_ranges_at(int32_t bb, std::vector<GRA_LR *> *out);
