// What a load or store of a block accesses, and the one comparison of two accesses that both
// redundant-load removal and the dependence graph make: whether they may touch the same memory
// (the alias queries) and whether they name the same place (same base, index, size and update
// form, with neither address register written between them).
#pragma once
#include <cstdint>

struct CGINS;
struct OPDT;
struct TN;

struct MEM_ACCESS {
    int32_t is_load;   // the row's load property
    int32_t is_store;  // the row's store property
    int32_t size;      // the row's operation width / 8
    TN *base;          // load: operand 0, store: operand 1; null when missing
    TN *index;         // load: operand 1, store: operand 2; null when missing
    int32_t update;    // the row's address-update property
};

// The zone of the front end that access c belongs to, or 0 when it belongs to none. A zone groups
// statements whose memory accesses the front end promises to be independent, so only the front
// end's own loads and stores carry one: c's chain cell must have a zone word above 1 (0 and 1 both
// mean "no zone") and hold a load or store of the IR, and neither c nor that load or store may
// address a frame location the code generator made for itself (a spill home, the conversion
// temporary, the PIC base's save slot). What the code generator makes from a conversion, a call's
// arguments or a check takes the cell of an IR instruction that is not a load or store, and the
// saves and restores of registers carry no cell: none of them has a zone.
int32_t Mem_Access_Zone(const CGINS *c);

// The access data of c, a load or store of machine row `row`.
void Mem_Access_Info(const CGINS *c, const OPDT *row, MEM_ACCESS *out);

// The TN that stands for the memory c touches: CGINS_mem_tn when set, else the result TN of c's
// INS; either replaced by its XTN match when it is a LOAD, STORE, ARG or CALL TN that has one.
TN *Mem_Access_TN(const CGINS *c);

// The alias test of an earlier access x and a later access c: two stores ask may_alias_mem,
// otherwise may_alias_load with the load second. 1 when they may alias; with `trace` set an
// aliased pair writes "<cgdd> Aliased ss", "<cgdd> Aliased xl/ji" or "<cgdd> Aliased xl/ij" to
// the trace stream.
int32_t Mem_Accesses_Alias(const CGINS *x, const MEM_ACCESS *xa, const CGINS *c, const MEM_ACCESS *ca,
                           int32_t trace);
// The same test for accesses whose memory TNs (Mem_Access_TN) are known.
int32_t Mem_TNs_Alias(const TN *xt, const MEM_ACCESS *xa, const TN *ct, const MEM_ACCESS *ca, int32_t trace);

// 1 when x and c name the same place: the same base, index, size and update flag.
int32_t Mem_Same_Place(const MEM_ACCESS *xa, const MEM_ACCESS *ca);

// 1 when the newest definer of the later access's base or index (`newest_def`, or null when
// neither is defined in the block) lies after x, so that the two addresses may differ although
// they name the same TNs. Positions are compared by CGINS_num.
int32_t Mem_Address_Changed_After(const CGINS *x, const CGINS *newest_def);
