// The implication table of known-condition propagation: for every set of the ten relation bits
// of one record, the set closed under the implications between them, with flags for a set that
// cannot hold.
#pragma once
#include <cstdint>

struct BV;

constexpr int32_t ICT_SIZE = 1024;
constexpr uint16_t ICT_SIGNED_CONFLICT = 0x400;    // the signed relations (with ==, !=) contradict
constexpr uint16_t ICT_UNSIGNED_CONFLICT = 0x800;  // the unsigned relations (with ==, !=) contradict

// Built once per run in the permanent arena; null until then.
extern uint16_t *ICT;

// The table, built on the first call (and dumped to the trace stream when dump is set).
const uint16_t *ICT_Build(int32_t dump);
// The closure of one set of relation bits (bit i for relation i) by the rules, flags included.
uint16_t ICT_Close_Bits(uint32_t bits);
// Closes every record's bits of the set in place (the flags are not applied).
void ICT_Close_Set(BV *set);
// Forgets the table (tests; the permanent arena keeps the storage).
void ICT_Reset();
