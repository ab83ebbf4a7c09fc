// Expression trees: the per-unit node pool, the builders (plain and folding), copies, structural
// comparison, two queries and the three text forms (prefix, indented dump, source-like and infix).
// The node record itself and the leaf texts are in core/unit/tree_node.h.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/unit/tree_node.h"

struct ST;
struct TN;
struct TY;

// The one shared TO_NOOP leaf of an empty statement; never change it in place.
extern ND *Empty_Stmt_Node;

// Pool: blocks of max(1000, n) nodes registered on the unit arena.
ND *Alloc_Tree_Nodes(int32_t n);
ND *Alloc_Unit_Tree_Nodes(int32_t n);
void Init_Tree_Statics();
// Nodes left in the current pool block (0 after the unit's memory is released).
int32_t Tree_Nodes_Left();

// Plain builders: kids are copied by value into a new kid array.
ND *Make_Node1(int32_t op, const ND *kid);
ND *Make_Node2(int32_t op, const ND *kid0, const ND *kid1);
ND *Make_Node3(int32_t op, const ND *kid0, const ND *kid1, const ND *kid2);
ND *Make_Node4(int32_t op, const ND *kid0, const ND *kid1, const ND *kid2, const ND *kid3);
// More than 32,767 kids are folded into a leading TO_BLOCK; the array is unchanged on return.
ND *Make_NodeN(int32_t op, int32_t n, ND **kids);
ND *Make_Id_Node(ST *symbol);
ND *Make_TN_Node(TN *tn);
ND *Make_Ty_Node(TY *type);

// Folding builders: the folder's tree when it gives one, else the plain node.
ND *Make_Folded_Node1(int32_t op, ND *kid);
ND *Make_Folded_Node2(int32_t op, ND *kid0, ND *kid1);
ND *Make_Folded_Node3(int32_t op, ND *kid0, ND *kid1, ND *kid2);
// Always a new node, refolded in place.
ND *Make_Folded_Node4(int32_t op, ND *kid0, ND *kid1, ND *kid2, ND *kid3);

// Copies.
ND *Copy_Node(const ND *node);
ND *Copy_Tree(const ND *tree);

// 1 when the two trees are the same expression.
int32_t Same_Tree(const ND *a, const ND *b);
// 1 when a call operator occurs in the tree.
int32_t Tree_Has_Call(const ND *tree);
// 1 when a label leaf occurs in the tree, not counting goto targets.
int32_t Tree_Has_Label(const ND *tree);

// Prefix form.
void fPrint_Tree(FILE *stream, const ND *tree);
void Print_Tree(const ND *tree);
void fPrint_Tree_Nl(FILE *stream, const ND *tree);
void Print_Tree_Nl(const ND *tree);

// Indented dumps, one line per node; each returns the number of lines written.
int32_t XPRINT(const ND *tree, const char *label);
// Skips conversion wrappers; starts at depth 1 with addresses.
int32_t F_XPRINT(FILE *stream, const ND *tree, const char *label, int32_t margin);
// Skips conversion wrappers; starts at depth 65,536, so no addresses are printed.
int32_t F_XPRINT_No_Addr(FILE *stream, const ND *tree, const char *label, int32_t margin);
// No margin, no skipping.
int32_t F_XPRINT(FILE *stream, const ND *tree, const char *label);
int32_t show_tree(const ND *tree);

// Source-like form in "#Tree: " lines no wider than width (50..132, else 132).
void fPrint_Tree_Source(FILE *stream, const ND *tree, int32_t width);
// Compact infix form on one line; flags bit 0 passes over conversion wrappers and prints
// small constants with plain formats.
void fPrint_Tree_Source_Rec(FILE *stream, const ND *tree, int32_t flags);
void Print_Tree_Infix(const ND *tree);
