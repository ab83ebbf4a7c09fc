// Loop rotation after register binding (developer switch 60): a counted loop closed by a
// decrement-and-branch (bdnz) whose head only tests a condition field set before the loop is
// rebuilt as a copy of its body entered through a latch block that holds the bdnz, followed by a
// last pass through the head's test and the body blocks themselves. The work is on finished
// machine lists with bound registers, so the blocks' register bindings are rebuilt here too.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct TN;

// Room of the working lists: the body copies, the head's copy and the exit-test block.
constexpr int32_t TWIST_LIST_ROOM = 50;
// The most body blocks (the tail included) a rotation copies.
constexpr int32_t TWIST_MAX_BODY = TWIST_LIST_ROOM - 2;

// The number of the next block a rotation makes: one above the unit's highest BB_num.
extern int32_t Twist_Block_Number;
// The rotation trace: trace kind 16 bit 4, or a source-range selection of this pass.
extern int32_t Twist_Trace;

// The pass over the unit's blocks in chain order.
void Twist_Loops();
// 1 when h, walked along BB_next up to b (b excluded), holds no labelled block, no block without
// a plain ending and fewer than 20 instructions besides the block markers.
int32_t Loop_Body_Small(BB *h, BB *b);
// Rotates the loop of head h and tail b; Twist_Loops has checked that it may.
void twist_loop(BB *h, BB *b);

// Copies the blocks from first through last (chain order) into numbered new blocks and records
// old[i] and its copy new[i]; branches and exits that name a copied block name its copy. A range
// that does not reach last within room blocks copies nothing. Returns the number copied.
int32_t Copy_Blocks(BB *first, BB *last, BB **old_list, BB **new_list, int32_t room);
// The first block in chain order whose label "L..%d" the text is, or null.
BB *Label_Block(const char *text);
// The number a block label "L..%d" holds (the block's BB_num plus the label base): 1 and the
// number for that exact form, else 0.
int32_t Twist_Label_Text_Number(const char *text, int64_t *number);
int32_t Twist_Label_Number(const TN *label, int64_t *number);
// The block a MOP_b or MOP_bc names by its label, or null.
BB *Twist_Branch_Block(const CGINS *cg);
// A fresh block (all fields zero) with the next number.
BB *Twist_New_Block();
// A copy of an instruction outside every list and dependence graph.
CGINS *Twist_Loose_Copy(const CGINS *cg);
// The bindings of a new block of a rotation, from the head's cells: every binding live on the
// head's exit, live on entry and exit of the new block; or all of them with their own marks
// (the list emptied first).
void Twist_Bind_Live_Out(const BB *from, BB *to);
void Twist_Rebind_All(const BB *from, BB *to);

// Everything back to the start of a run (tests).
void Twist_Loops_Reset();
