// Comments in the emitted assembly: "#" comments in the assembly dialects, XML comments when the
// object format is the xml description.
#pragma once
#include <cstdio>
#include <string>

// Writes " # text" (no newline), or under the xml format the text as an XML comment and a newline.
void Emit_Asm_Comment(FILE *stream, const char *text);

// Turns text into an XML comment in place: one final newline dropped, an empty text stays empty,
// otherwise "<!-- " + text + " -->" with a blank put between any two adjacent dashes.
void Make_Xml_Comment(std::string &text);
