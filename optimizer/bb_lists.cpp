// Stand-in: no pass asks for the lists yet. Missing: the lists, the orders and block deletion.
#include "optimizer/bb_lists.h"

ARY BB_Pred_Lists = {};
ARY BB_Succ_Lists = {};
LIST DFS_Entries = {};
LIST DFS_Exits = {};

void Build_Pred_Succ_Lists() {}
void Build_DFS_Orders() {}
void Delete_Dead_BB(BB *) {}
void BB_Lists_Reset() {}
