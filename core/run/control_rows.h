// The built-in rows of the controls table as the program starts: names, flags, initial and
// bare values, ranges and value lists. Init_Controls copies them into the live table.
#pragma once
#include "core/run/controls.h"

// Rows 0..153; built on first use and never changed.
const CONTROL_ROW *Control_Row_Defaults();
