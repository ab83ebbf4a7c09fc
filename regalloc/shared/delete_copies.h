// Removal of register copies after local allocation has bound a block.
#pragma once

struct BB;

void Delete_Copies(BB *bb);  // stand-in: does nothing
