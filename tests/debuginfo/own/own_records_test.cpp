// The record writer of the own format in-process: the deferred chain (a text longer than a
// block, many blocks written oldest first, nothing left after the flush) and the continuation
// of a record when the line estimate reaches 512, direct and deferred.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ir/symtab.h"
#include "core/run/outputs.h"
#include "debuginfo/own/own_internal.h"
#include "debuginfo/own/own_writer.h"

namespace own_records_test {

// The assembly output captured in memory for one test.
struct Capture {
    char *buf = nullptr;
    size_t size = 0;
    FILE *saved = Asm_Out_File;
    Capture() {
        Qxv_Writer_Reset();
        Asm_Out_File = open_memstream(&buf, &size);
    }
    std::string text() {
        fflush(Asm_Out_File);
        return std::string(buf, size);
    }
    ~Capture() {
        fclose(Asm_Out_File);
        free(buf);
        Asm_Out_File = saved;
        Qxv_Writer_Reset();
    }
};

TEST(OwnRecords, DeferredChainOldestFirst) {
    Capture c;
    std::string big(3000, 'x');
    std::string want;
    Dbuf_Put_String("first", 0, 1);
    want += "\"first\"";
    Dbuf_Put_String(big.c_str(), 1, 0);
    want += "," + big;
    for (int i = 0; i < 400; i++) {
        Dbuf_Put_Number(i, 1);
        Dbuf_Put_Byte(';');
        want += "," + std::to_string(i) + ";";
    }
    EXPECT_EQ(c.text(), "");  // nothing written before the flush
    Dbuf_Flush();
    EXPECT_EQ(c.text(), want);
    Dbuf_Flush();
    EXPECT_EQ(c.text(), want);  // the chain is empty after its flush
}

// An item whose allowance brings the estimate to 511 stays on the line; one that brings it to
// 512 starts a continuation line with the record's prefix.
TEST(OwnRecords, ContinuationAtTheLimit) {
    struct Row {
        int32_t deferred;
        int32_t second;  // the second item's allowance after a first of 500
        bool continued;
    } rows[] = {{0, 11, false}, {0, 12, true}, {1, 11, false}, {1, 12, true}};
    for (const Row &row : rows) {
        Capture c;
        Own_Begin(row.deferred, "._type");
        Own_Num(row.deferred, 300);
        Dbuf_Next_Item(500, row.deferred);
        Own_Name(row.deferred, "a", 1);
        Dbuf_Next_Item(row.second, row.deferred);
        Own_Name(row.deferred, "b", 1);
        Dbuf_End_Line(row.deferred);
        EXPECT_EQ(Own_Line_Estimate, 0);
        if (row.deferred) Dbuf_Flush();
        std::string want = row.continued ? "\t._type\t300,\"a\"\n\t._type\t,\"b\"\n" : "\t._type\t300,\"a\",\"b\"\n";
        EXPECT_EQ(c.text(), want) << row.deferred << " " << row.second;
    }
}

}  // namespace own_records_test

namespace own_records_test {

// The number table grows to twice its size, or to the tag plus 100 when that is still too
// small; entries stored before a growth stay; a tag beyond the table reads as no number.
TEST(OwnRecords, TypeNumberTableGrows) {
    Capture c;
    struct Row {
        uint32_t tag;
        int32_t number;
    } rows[] = {{10, 300}, {1500, 301}, {10000, 302}, {1023, 303}};
    std::vector<TY> types(sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < types.size(); i++) {
        types[i].TY_tag = rows[i].tag;
        Qxv_Dbg_Set_Type_Num(&types[i], rows[i].number);
    }
    for (size_t i = 0; i < types.size(); i++) EXPECT_EQ(Qxv_Dbg_Type_Num(&types[i]), rows[i].number) << rows[i].tag;
    TY beyond{};
    beyond.TY_tag = 10100;
    EXPECT_EQ(Qxv_Dbg_Type_Num(&beyond), 0);
    beyond.TY_tag = 10099;
    EXPECT_EQ(Qxv_Dbg_Type_Num(&beyond), 0);  // inside the table, never stored
}

}  // namespace own_records_test
