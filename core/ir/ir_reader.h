// The readers of the IR file's records that the header, the global part and (later) the
// program units share: symbols with their base and offset, types, members, parameter lists,
// enumeration constants and typedefs.
#pragma once
#include <cstdint>

struct ST;
struct TY;
struct FLD;
struct PARAM;
struct ENUM_CONST;
struct TPDEF;

// One global symbol record into its row.
void Read_Global_ST(ST *s);
// Base and offset by bits 20-25 of the flags word.
void Read_ST_Base(uint32_t flags, ST *s);
// The six words every symbol record starts with; gives back the flags word as read.
uint32_t Read_ST_Head(ST *s, const char *flags_field);
// One PARAM list (local: the unit's own form with external and internal symbols).
PARAM *Read_Params(int32_t local);
// One type record into row (index: its signed index).
void Read_TY(int32_t index, TY *row, int32_t global);
// Fills t as the qualified variant of unq described by the kind word.
void Copy_Qualified_TY(TY *t, TY *unq, uint32_t kind_word);
// One member record; returns its row.
FLD *Read_FLD();
ENUM_CONST *Read_Enum_Consts();
void Read_Ptrmem_Info(TY *t);
TPDEF *Read_TPDEF();
// The fill marks of the member rows (a row is filled once; a shared list names filled rows).
void IR_Init_Fld_Marks(int32_t global);
