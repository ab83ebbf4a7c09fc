// The operand and result forms that the rows of the mapping tables are written with.
#pragma once
#include "core/md/op_map.h"

namespace op_map_operands {

constexpr MAP_SPEC NONE{0, 0, 0, 0};
// Operands taken from a mapped slot, with what the slot must be.
constexpr MAP_SPEC R(uint16_t s, uint16_t rclass) { return {MAP_SRC_SLOT, s, MAP_REQ_REG, rclass}; }
constexpr MAP_SPEC LIT(uint16_t s, uint16_t kind) { return {MAP_SRC_SLOT, s, MAP_REQ_LIT_IN, kind}; }
constexpr MAP_SPEC ILIT(uint16_t s) { return {MAP_SRC_SLOT, s, MAP_REQ_IMM, 0}; }
constexpr MAP_SPEC ANY(uint16_t s) { return {MAP_SRC_SLOT, s, MAP_REQ_ANY, 0}; }
// A macro's temporary: made by the component that writes it, read by the later ones.
constexpr MAP_SPEC TMP(uint16_t s) { return {MAP_SRC_SLOT_NEW, s, MAP_REQ_ANY, 0}; }
// Halves of a register pair or of a literal.
constexpr MAP_SPEC HI(uint16_t s, uint16_t rclass) { return {MAP_SRC_HIGH, s, MAP_REQ_REG, rclass}; }
constexpr MAP_SPEC LO(uint16_t s, uint16_t rclass) { return {MAP_SRC_LOW, s, MAP_REQ_REG, rclass}; }
constexpr MAP_SPEC HILIT(uint16_t s, uint16_t kind) { return {MAP_SRC_HIGH, s, MAP_REQ_LIT_HIGH, kind}; }
constexpr MAP_SPEC HIANY(uint16_t s) { return {MAP_SRC_HIGH, s, MAP_REQ_IMM, 0}; }
constexpr MAP_SPEC LOANY(uint16_t s) { return {MAP_SRC_LOW, s, MAP_REQ_IMM, 0}; }
// A fixed literal of a unit immediate kind; the dedicated register of a class.
constexpr MAP_SPEC K(uint16_t kind) { return {MAP_SRC_CONST, kind, MAP_REQ_ANY, 0}; }
constexpr MAP_SPEC DED(uint16_t rclass) { return {MAP_SRC_DEDREG, rclass, MAP_REQ_ANY, 0}; }
// Results: the instruction's own, a macro's temporary, a new DUMMY TN.
constexpr MAP_SPEC RES{MAP_SRC_SLOT, 4, MAP_REQ_ANY, 0};
constexpr MAP_SPEC TMPRES(uint16_t s) { return {MAP_SRC_SLOT_NEW, s, MAP_REQ_ANY, 0}; }
constexpr MAP_SPEC DUMMY{MAP_SRC_DUMMY, 0, MAP_REQ_ANY, 0};

}  // namespace op_map_operands
