/* The warnings a generated program's routines (tests/support/randprog) give by design, turned
   off for its twin and its self-check's routines: each includes this header once, after its
   prog.h. */
#ifndef RANDPROG_TWIN_H
#define RANDPROG_TWIN_H

/* A random program writes variables that nothing reads after. */
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
/* and compares what it compares, a comparison's value with a constant among them. */
#pragma GCC diagnostic ignored "-Wbool-compare"
#pragma GCC diagnostic ignored "-Wtautological-compare"
#pragma GCC diagnostic ignored "-Wint-in-bool-context"
#pragma GCC diagnostic ignored "-Wbool-operation"
/* Arithmetic wraps through unsigned types; gcc still folds a constant operand and calls the
   conversion back to int an overflow. */
#pragma GCC diagnostic ignored "-Woverflow"

#endif
