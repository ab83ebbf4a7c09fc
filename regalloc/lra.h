// Local register allocation of one expanded and scheduled block.
#pragma once

struct BB;

void CG_LRA(BB *bb);
