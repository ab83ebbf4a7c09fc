// Instruction statements: the pass-1 operand scanner that picks the form by operand count and
// writes the instruction record, and the pass-2 encoder that checks every operand against its
// field, merges it into the form's pattern, runs the form's action and emits the word.
// Message codes are the message numbers less 500, as everywhere in the assembler.
#pragma once

#include "assembler/expr/expressions.h"

#include <cstdint>
#include <vector>

struct dvs_instruction;
struct dvs_mnemonic;
struct ListedStatement;

// Operand kinds.
enum {
    OPK_UNDEFINED = 0, OPK_EXPR = 1, OPK_GREG = 2, OPK_FREG = 3, OPK_SPR = 4, OPK_CRREG = 5,
    OPK_DCR = 6, OPK_SREG = 7, OPK_PMR = 8, OPK_VREG = 9,
};

// Statement flags carried by the instruction record.
enum : uint32_t { INSN_PAREN = 0x800, INSN_TAKEN = 0x200, INSN_NOT_TAKEN = 0x400 };

constexpr int INSN_MAX_OPERANDS = 6;

struct insn_operand {
    uint8_t kind = OPK_UNDEFINED;
    uint16_t message = 0;
    ExprList items = {};
    int32_t value = 0;
};

// Makes `op` read as a fresh insn_operand() does, without clearing all of its item list:
// lists are read only up to their end item, and their first two items are cleared.
void clear_operand(insn_operand &op);

// Pass 1: the statement after its label, opcode lookup and section checks. Writes the
// instruction (or bad-instruction) record and moves the location; returns 1.
int instruction_statement(dvs_mnemonic *mnemonic);
// Pass 1: reads the operands after the mnemonic and writes the record; returns the size, 4.
int scan_operands(dvs_mnemonic *mnemonic);
// Pass 1: one operand, and its parenthesised register into `next` when the expression stops
// at "("; `paren` tells which. Returns 0 or a message code.
int read_operand(insn_operand &op, insn_operand *next, bool &paren);
// The operand part of the instruction record: written in pass 1, read back in pass 2.
void put_operand_record(const insn_operand &op);
void get_operand_record(insn_operand &op);
void put_form_record(const dvs_instruction *form);
dvs_instruction *get_form_record();
// A register token's value (type code << 24 | number) as the operand's kind and number.
void set_register_operand(insn_operand &op, uint32_t token_value);

// Pass 2: reads the instruction record, encodes and leaves the bytes in `bytes`; returns 4.
int encode_instruction(std::vector<uint8_t> &bytes, ListedStatement &listed);
// Pass 1: encodes an instruction whose operands are registers and numbers, as pass 2 would from
// its record. True when pass 2 would give the same word with no message and no dependence on
// the supervisor mode; the warnings pass 2 would queue are left in `warnings` (at most
// INSN_MAX_WARNINGS), and `flag_bits` are the processor-flags bits pass 2 would add that pass 1
// has not set yet. The processor-flags word itself is left alone.
constexpr int INSN_MAX_WARNINGS = 9;
bool encode_in_pass1(dvs_instruction *form, int section, uint32_t location, int count, uint32_t flags,
                     const insn_operand *ops, uint32_t &word, uint32_t &flag_bits, int *warnings,
                     int &warning_count);
// Pass 2: the bytes and listing columns of an instruction that pass 1 encoded.
int emit_encoded_instruction(int section, uint32_t location, uint32_t word, std::vector<uint8_t> &bytes,
                             ListedStatement &listed);
int check_bo(uint32_t bo);
// The encoded number of a special register operand of type SPR_R/SPR_W/DCR_R/DCR_W/PMR_R/PMR_W.
uint32_t check_special_register(uint32_t number, int operand_type, int written_as_name);

// The supervisor-use flag of the instruction being encoded (a "supervisor" register was used).
extern bool insn_supervisor_used;
