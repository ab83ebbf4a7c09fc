// The source file that the assembly comments under control fsm quote line by line.
#pragma once
#include <cstdio>

extern FILE *Source_Listing_File;  // open only with control fsm
extern int Source_Listing_Next;    // the next source line to copy, from 1

// Opens the source for reading; message 1030 when it cannot be opened.
void Open_Source_Listing(const char *name);
void Source_Listing_Reset();
