// The source-line map: chunks absent or present, lines outside every chunk, the remembered chunk,
// location maps with columns, file numbering and names, and static-name stripping.
#include <gtest/gtest.h>

#include <string>

#include "core/ir/line_map.h"
#include "core/support/memory.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"

namespace {

// Installs chunks and location maps for one test and puts the previous ones back.
struct MapScope {
    SOURCE_CHUNK *chunks = Source_Chunks;
    int32_t n_chunks = N_Source_Chunks;
    int32_t *seq = Location_Map_Seq, *col = Location_Map_Col;
    int32_t n_maps = N_Location_Maps;
    const char *src = Src_File_Name;
    MapScope(SOURCE_CHUNK *c, int32_t n) {
        Source_Chunks = c;
        N_Source_Chunks = n;
        Location_Map_Seq = Location_Map_Col = nullptr;
        N_Location_Maps = 0;
        Src_File_Name = "main.c";
        Line_Map_Reset();
    }
    ~MapScope() {
        Source_Chunks = chunks;
        N_Source_Chunks = n_chunks;
        Location_Map_Seq = seq;
        Location_Map_Col = col;
        N_Location_Maps = n_maps;
        Src_File_Name = src;
        Line_Map_Reset();
    }
};

char A_C[] = "a.c", B_H[] = "b.h";

TEST(LineMap, WithoutChunksOrMaps) {
    MapScope scope(nullptr, 0);
    LINE_POS p = Map_Line(37);
    EXPECT_STREQ(p.file, "main.c");
    EXPECT_EQ(p.file_num, 0);
    EXPECT_EQ(p.line, 37);
    EXPECT_EQ(p.column, 0);
}

TEST(LineMap, ChunksAndTheRememberedChunk) {
    SOURCE_CHUNK chunks[] = {{1, 10, 1, A_C}, {11, 20, 5, B_H}, {21, 30, 11, A_C}};
    MapScope scope(chunks, 3);
    struct Row {
        int32_t ir_line;
        const char *file;
        int32_t line;
    } rows[] = {
        {12, "b.h", 6},   // the chunk after the remembered one
        {15, "b.h", 9},   // the remembered chunk
        {25, "a.c", 15},  // the chunk after it again
        {3, "a.c", 3},    // back to the first: a search
        {40, "a.c", 30},  // outside every chunk: the chunk the search stopped at (the last)
    };
    for (const Row &r : rows) {
        const char *file = nullptr;
        int32_t line = -1, col = -1;
        Get_File_Line_Col(r.ir_line, &file, &line, &col);
        EXPECT_STREQ(file, r.file) << r.ir_line;
        EXPECT_EQ(line, r.line) << r.ir_line;
        EXPECT_EQ(col, 0);
        EXPECT_EQ(Get_File_Line(r.ir_line), r.line);
    }
    // The first row found chunk 1 through the chunk after the remembered 0: no search then.
    Line_Map_Reset();
    EXPECT_EQ(Get_File_Line(12), 6);
    EXPECT_EQ(Line_Map_Searches, 0);
    EXPECT_EQ(Get_File_Line(13), 7);
    EXPECT_EQ(Line_Map_Searches, 0);
    EXPECT_EQ(Get_File_Line(3), 3);
    EXPECT_EQ(Line_Map_Searches, 1);
    EXPECT_EQ(Remembered_Chunk, 0);
    // A line before every chunk stops the search at the first one.
    EXPECT_EQ(Get_File_Line(0), 0);
}

TEST(LineMap, FileNumbersAndNames) {
    SOURCE_CHUNK chunks[] = {{1, 10, 1, A_C}, {11, 20, 5, B_H}, {21, 30, 11, A_C}};
    MapScope scope(chunks, 3);
    int32_t num = -1, line = 0, col = 0;
    Get_File_Num_Line_Col(12, &num, &line, &col);
    EXPECT_EQ(num, 0);  // not yet numbered
    Number_Source_Files();
    Number_Source_Files();  // again: nothing changes
    EXPECT_EQ(Source_Chunk_File_Num(0), 1);
    EXPECT_EQ(Source_Chunk_File_Num(1), 2);
    EXPECT_EQ(Source_Chunk_File_Num(2), 1);
    Get_File_Num_Line_Col(25, &num, &line, &col);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(line, 15);
    // Lines outside every chunk are not placed: the caller's file number stays.
    for (int32_t outside : {0, 31, 40}) {
        num = 0;
        Get_File_Num_Line_Col(outside, &num, &line, &col);
        EXPECT_EQ(num, 0) << outside;
    }
    int32_t count = 0;
    const char **names = Source_File_Names(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "a.c");
    EXPECT_STREQ(names[1], "b.h");
    pass_release();
}

TEST(LineMap, LocationMapsGiveColumns) {
    SOURCE_CHUNK chunks[] = {{1, 10, 1, A_C}, {11, 20, 5, B_H}};
    MapScope scope(chunks, 2);
    int32_t seq[] = {0, 12, 4}, col[] = {0, 7, 3};
    Location_Map_Seq = seq;
    Location_Map_Col = col;
    N_Location_Maps = 3;
    LINE_POS p = Map_Line(1);
    EXPECT_STREQ(p.file, "b.h");
    EXPECT_EQ(p.line, 6);
    EXPECT_EQ(p.column, 7);
    p = Map_Line(2);
    EXPECT_EQ(p.line, 4);
    EXPECT_EQ(p.column, 3);
    // A location number outside the maps: the number itself as the IR line, column 0.
    p = Map_Line(15);
    EXPECT_STREQ(p.file, "b.h");
    EXPECT_EQ(p.line, 9);
    EXPECT_EQ(p.column, 0);
    p = Map_Line(-4);
    EXPECT_EQ(p.column, 0);
    // The diagnostics' form.
    const char *file = nullptr;
    int32_t line = 0;
    EXPECT_TRUE(Line_Map_Diag(1, &file, &line));
    EXPECT_STREQ(file, "b.h");
    EXPECT_EQ(line, 6);
}

TEST(LineMap, StaticNames) {
    Init_Static_Prefixes();
    struct Row {
        const char *name, *printed;
    } rows[] = {
        {"LS.3.count", "count"}, {"LS.12.a.b", "a.b"}, {"GS.3.count", "GS.3.count"},
        {"count", "count"},      {"LS.", "LS."},       {"LS.7", "LS.7"},
    };
    for (const Row &r : rows) EXPECT_STREQ(Strip_Static_Name(r.name), r.printed) << r.name;
}

}  // namespace
