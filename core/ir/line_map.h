// The source-line map: an IR line (one running count over all the source text the front end
// read) or a location number turned into file name, file number, line in the file and column,
// through the IR file's source chunks and location maps. Also the numbering of the distinct
// source files and the stripping of static-name prefixes that the debug walks print.
#pragma once
#include <cstdint>

struct LINE_POS {
    const char *file;
    int32_t file_num;  // 0 until Number_Source_Files has run, and without chunks
    int32_t line;
    int32_t column;    // 0 without location maps
};

LINE_POS Map_Line(int32_t n);
void Get_File_Line_Col(int32_t n, const char **file, int32_t *line, int32_t *column);
int32_t Get_File_Line(int32_t n);
void Get_File_Num_Line_Col(int32_t n, int32_t *file_num, int32_t *line, int32_t *column);

// Gives every chunk its file number (1, 2, ... in order of first appearance); idempotent.
void Number_Source_Files();
// The file number of chunk i (0 before numbering).
int32_t Source_Chunk_File_Num(int32_t i);
// The distinct file names, indexed by file number - 1, in the per-pass arena.
const char **Source_File_Names(int32_t *count);

// The index of the chunk the last successful lookup found.
extern int32_t Remembered_Chunk;
// The number of binary searches made (a remembered or following chunk needs none).
extern int32_t Line_Map_Searches;

// Static-name prefixes: "GS." and "LS." with the separator '.'.
void Init_Static_Prefixes();
// A local static's IR name LS.<number>.<name> printed as <name>; other names unchanged.
const char *Strip_Static_Name(const char *name);

// The diagnostics' line mapper: file name and line of an IR line.
bool Line_Map_Diag(int32_t ir_line, const char **file, int32_t *line);

// Forgets the remembered chunk and the file numbers (a new IR file; tests).
void Line_Map_Reset();
