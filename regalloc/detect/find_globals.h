// Global detection: which TNs carry a value across a block boundary, their numbering, the data
// flow over them and the tables the colouring allocator reads.
#pragma once
#include <cstdint>

struct BB;

// Block flags of global detection.
enum : uint32_t { BBF_RETURNS = 1u << 1, BBF_HAS_CALL = 1u << 5 };

void Find_Globals();
void Init_Find_Globals();
void Init_Global_TN_Map();
void Collect_BB_Globals(BB *bb);
void Renumber_Globals();
void Prune_Globals();
// The globals numbered again and their data flow (definitions, liveness, reaching) solved again
// from fresh sets, without availability: what each rewrite that changed the unit redoes.
void Recompute_Global_Dataflow();
// The closing line of a step under the progress switch ("COMPLETED", then the resource labels
// under the resource switch) or, without it, under the resource switch alone ("RESOURCES" and
// the labels); nothing when neither is on.
void Glb_Closing_Line(const char *completed, const char *resources);
// The labels of the resource lines: the compiler core's resource hooks print nothing.
void Glb_Resource_Labels();
// Called at the end of Find_Globals when set, while its tables still stand (tests).
extern void (*Find_Globals_Observer)();
