// The program units of the IR file: Read_PU turns one unit record into the in-memory IR of the
// unit (local tables, trees, blocks with their exits, instructions, TNs, dedicated TNs, the
// debug-formal list and the unit's assembler strings) and keeps the unit's header values here.
#pragma once
#include <cstdint>
#include <vector>

struct ST;
struct ND;
struct BB;

// The unit's header values; they hold until the next Read_PU.
extern int32_t Cur_PU_Species;
extern int32_t Cur_Pu_Scope;
extern int32_t PU_Flags;            // the whole flag word of the unit record
extern int32_t PU_Calls_Alloca;     // its bit 1
extern int32_t Reserved_Spill_Space;
extern int32_t Reserved_Spill_Offset;
extern int32_t First_Regular_TN;
extern int32_t Formal_Size;
extern int32_t Num_Entries;
extern ST **Entry_List;             // Num_Entries symbols; the first is the primary entry
extern int32_t Num_Debug_Formals;
extern ST **Debug_Formals;
extern ND *PIC_Base_Tree;           // source trees of the two PIC base TNs' definitions
extern ND *PIC_Base_Text_Tree;
extern BB *PU_Blocks;               // BB_Count slots, slot 0 unused
extern ND *PU_Nodes;                // numast + 1 nodes, node 0 unused
extern int32_t PU_Numast;
extern int32_t PU_Next_Node;        // the next free node of PU_Nodes

// Reads one unit; a position above 0 is first sought.
void Read_PU(int32_t position);
// The local tables (symbols, labels, entry list, local types).
void Read_Local_Symtab();
// Reads a node sequence into PU_Nodes from first on; returns the index after its last node.
int32_t Read_Tree_Node(int32_t first);
// The local form of an array type, whose bound trees come from the unit's nodes.
struct TY;
void Read_Local_Array(TY *type, TY *element_type, int32_t dims);
// After the unit's sequence: kid ranges name nodes that were read, and no tree contains itself.
void Check_Unit_Trees();
// The TN that a TN index of the unit names (0 none when allowed).
struct TN;
TN *IR_Unit_TN(int32_t index, int32_t zero_is_none, const char *field);
// The node that a tree-node index of the file names (-1 none when allowed).
ND *IR_Node(int32_t index, int32_t minus_one_is_none, const char *field);

// The table symbols of the unit's computed gotos as read, each once: a block that later passes
// remove takes its table along, while the symbol may still be named elsewhere (debug output
// describes it as a static variable), so emission defines it in any case.
const std::vector<ST *> &IR_Unit_Jump_Table_Syms();

// Back to the start values (tests read many units in one process).
void IR_Unit_Reset();
