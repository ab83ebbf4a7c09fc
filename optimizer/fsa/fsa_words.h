// The set operations of the sweeps' equations on a dense scratch vector. On a wide unit whose
// block vectors hold many expressions, a sweep's work is a few passes over every block's words:
// here they are plain loops over the words, reading a sparse operand's stored words in order,
// and a sparse operand whose background leaves the result's words as they are (a block's local
// set: a few words over an empty or a full background) touches only its stored words. A sparse
// first operand is left to the BV operations. Each gives the words the BV operation of the same
// name gives, tail bits included.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

// a := b
void Fsa_W_Assign(BV *a, const BV *b);
// a &= b; a |= b; a &= ~b
void Fsa_W_And_With(BV *a, const BV *b);
void Fsa_W_Or_With(BV *a, const BV *b);
void Fsa_W_Diff_With(BV *a, const BV *b);
// a := b, for a vector a that is kept (a block's vector): a plain copy of a dense b of a's length
// into a dense a; a sparse a that b would crowd turns dense first, as BV_Assign would make it,
// and is then copied into plainly. Any other case is BV_Assign.
void Fsa_W_Put(BV *a, const BV *b);
// Whether copying the dense `value` into a sparse vector would crowd it (turn it dense).
bool Fsa_W_Crowds(const BV *value);
// a := b | c, and a &= b | c, for two dense operands.
void Fsa_W_Or(BV *a, const BV *b, const BV *c);
void Fsa_W_And_Or_With(BV *a, const BV *b, const BV *c);
