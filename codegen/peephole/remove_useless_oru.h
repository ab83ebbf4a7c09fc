// The late pass over one block's bound instructions at the size estimate: constants followed
// forward through addis, addi, addic and ori, an indexed access whose index is a known constant
// turned into its displacement form, and constant-building instructions whose result nobody reads
// before the block ends removed.
#pragma once

struct BB;

void REMOVE_USELESS_ORU(BB *bb);
