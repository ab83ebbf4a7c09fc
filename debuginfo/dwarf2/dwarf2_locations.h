// DWARF 2 locations of variables: location blocks, location lists and register tracking.
// A variable that lives in one place for its whole life gets one expression in a block; a scalar
// or pointer local or formal gets a list in ".debug_loc" that starts with its home and gains an
// entry for every stretch of code in which a register holds it. The stretches are found while
// the code is written: before each instruction slot 13 watches what each register now holds.
#pragma once
#include <cstdint>
#include <string>

struct BB;
struct CGINS;

void Dwarf2_Reg_Location(BB *bb, CGINS *ins);                 // slot 13
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Locations_Reset();

struct ST;

// 1 when the symbol's location is a location list, 0 when it is a block.
int32_t Dwarf2_Has_Loc_List(const ST *s);
// The value of DW_AT_location of the symbol's entry.
void Dwarf2_Put_Location(ST *s, int32_t tag);
// The symbol's home location, always as a block.
void Dwarf2_Put_Location_Block(ST *s, int32_t tag);
// The entries of the routine's register copies of external variables.
void Dwarf2_External_Copies(ST *routine);
// The routine's location lists, written and freed at its end.
void Dwarf2_Emit_Loc_Lists();
// Forgets which variable each register holds, at the start of a routine.
void Dwarf2_Reg_Vars_Clear();

// ---- The register table and the lists -------------------------------------------------------

constexpr int32_t DWARF2_REG_ROWS = 90;
// Per register-table row: the variable whose value the register holds now, or none.
extern ST *Dwarf2_Reg_Vars[DWARF2_REG_ROWS];

// Start kinds of an entry.
enum : int32_t {
    DW2_LOC_AFTER = 0,      // from "..Llif.b" e + 4: after the instruction at the label
    DW2_LOC_FROM_START = 1, // from the routine's start (the unit's entry-point name)
    DW2_LOC_AT_LABEL = 2,   // from "..Llif.b" e
};

struct DW2_LOC_ENTRY {
    int32_t number;   // the "..Llif" number, run-wide
    char *expr;       // the expression's lines (heap copy)
    int32_t open;     // no end label yet
    int32_t kind;     // DW2_LOC_ start kind
    int32_t value;    // the register-table row the entry is about, or 0
    int32_t partner;  // the row of the other half of a value held in two registers, or 0
};

struct DW2_LOC_LIST {
    ST *symbol;
    int32_t number;   // the "..Lll.i" number
    int32_t count;
    int32_t capacity;
    DW2_LOC_ENTRY *entries;
};

// The routine's lists, counted from 1 (entry 0 unused); emptied by Dwarf2_Emit_Loc_Lists.
extern DW2_LOC_LIST *Dwarf2_Loc_Lists;
extern int32_t Dwarf2_Loc_List_Count;

DW2_LOC_LIST *Dwarf2_New_Loc_List(ST *s, int32_t number);
// The symbol's list; a name "external%copy%of%X" finds the list of the symbol named X.
DW2_LOC_LIST *Dwarf2_Find_Loc_List(const ST *s);
// Appends an entry (or writes the "No loc list for" comment when s has no list).
void Dwarf2_Loc_List_Add(ST *s, const std::string &expr, int32_t value, int32_t kind, int32_t partner = 0);
// Ends every open entry of s's list that is about the row.
void Dwarf2_Loc_List_Close(ST *s, int32_t row);
// Defines prefix n in the code section, where the code stands.
void Dwarf2_Put_Loc_Label(const char *prefix, int32_t n);

// ---- Expressions -------------------------------------------------------------------------
// Each writer prints its lines where the output stands, or with to_list adds them to s's list.

// The register that holds s (ST_ofst names the temporary); s is recorded as that row's variable.
void Dwarf2_Loc_Register(ST *s, int32_t to_list);
// DW_OP_bregx: the register of a row plus an offset.
void Dwarf2_Loc_Breg(ST *s, int32_t row, int32_t offset, int32_t to_list);
// DW_OP_addr of a name plus an offset.
void Dwarf2_Loc_Addr(ST *s, const char *name, int32_t offset, int32_t to_list);
