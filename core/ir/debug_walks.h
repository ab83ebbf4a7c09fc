// The walks by which the debug-information writers enumerate what they describe: global
// variables, the variables of a scope and of the routine, and the types and typedefs of a scope,
// each in a fixed order and with static-name prefixes removed from the printed names.
#pragma once
#include <cstdint>

struct ST;
struct TY;
struct TPDEF;

using VAR_CALLBACK = void (*)(ST *symbol, const char *printed_name);
using TYPE_CALLBACK = void (*)(TY *type);
using TYPEDEF_CALLBACK = void (*)(const char *name, TPDEF *tpdef);

void Walk_Global_Vars(VAR_CALLBACK callback);
void Walk_Scope_Vars(int32_t scope, VAR_CALLBACK callback);
void Walk_PU_Vars(VAR_CALLBACK callback, int32_t with_locals);
// Inside a callback of Walk_PU_Vars: moves to the next debug formal and returns it; none when
// there is no further member.
ST *Next_Debug_Formal();

void Walk_Scope_Types(int32_t scope, TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb);
void Walk_Global_Types(TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb);
void Walk_Cur_Scope_Types(TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb);
void Walk_Scope_Types_Ext(int32_t scope, TYPE_CALLBACK type_cb, TYPEDEF_CALLBACK typedef_cb);
int32_t Base_Type_In_Scope(TY *type, int32_t scope);

// Forgets the common blocks walked (tests).
void Debug_Walks_Reset();
