// Elements of the XML object description (object format 7): element ids, the mask attribute
// and the element texts of strings and constants, and the hooks of that description that write
// nothing in this system.
#pragma once
#include <cstdint>
#include <cstdio>

struct ST;
struct TY;

// The routine being written makes no calls; read for the mask of a routine's element.
extern int32_t Unit_Is_Leaf;

// The next element id (ids are run-wide; the IR file's header gives the counter's first value).
int32_t Next_Elm_Id();
// mask="0x..." for the flags and what the symbol adds to them (one static buffer).
const char *Elm_Mask_Attr(uint32_t flags, const ST *symbol);
// The opening of a string element of `size` bytes.
void Emit_Elm_Begin(FILE *stream, const ST *symbol, long size);
// The opening of a constant's element, with its value for a scalar constant.
void Emit_Elm_Const(FILE *stream, const ST *symbol, const TY *type);
// Hooks of data and constant emission under the xml format.
void Data_Hook_Noop();
void Const_Hook_Noop();
