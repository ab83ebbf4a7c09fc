// The test-only choice of a further debug writer: the configuration installs the DWARF 2 writer
// (or the empty set), and the tests reach the other writers through the same hook table with
// numbered switches (kind -6, "-tc" N): 191 stabs, 192 AIX stabx, 193 DWARF version 1,
// 194 CodeView, 195 the own format; the lowest number set wins. Users never meet them.
#pragma once

// Called by Configure right after its own choice. Nothing happens under object format 7 or
// when no switch is set; a switch without a writer here leaves the DWARF 2 writer in place.
void Select_Test_Debug_Writer();
