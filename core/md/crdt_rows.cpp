// The register table (90 rows in allocation order, one per line: non-overlap set, base set,
// hardware number, row, name, types, width, component count, components, flags, classes), the
// twelve register classes, the class copy table and the static register sets, which are built
// from the rows at start-up. c5 (row 82) is changed by calls, like c0, c1, c6 and c7: the
// PowerPC ABI preserves only c2-c4 across calls.
#include "core/md/registers.h"

#include "core/md/opcodes.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"

namespace {

// Holds the register model as linked static tables. Each register row points to its own entry in
// NO and BS, each class row to one in CS, and those entries are bit-set headers over word arrays
// that start out zero. The initialiser at the end of the file calls MD_Init_Register_Sets, and
// until it has run the sets are empty even though the rows are readable. Initialisation order
// between translation units is not fixed, so static initialisers elsewhere must not read the sets.
// Row numbers, not hardware numbers, link the tables to one another.
constexpr int32_t REGSET_WORDS = 3;  // 90 bits

// Type masks have one bit per BETYPE code, so a register or class can be tested for a type with a
// single shift and AND; the codes must stay below 32 for that. This mask covers the integers of 1,
// 2 and 4 bytes, which fit one 32-bit register.
constexpr uint32_t T_INT = (1u << BETYPE_I1) | (1u << BETYPE_I2) | (1u << BETYPE_I4) |
                           (1u << BETYPE_U1) | (1u << BETYPE_U2) | (1u << BETYPE_U4);
// Integers of 8 bytes take two 32-bit registers, so this mask appears on the rows with two
// components. Keeping it apart from T_INT lets the class table combine them: class 4 accepts both,
// and class 5 joins pairs with BETYPE_R8.
constexpr uint32_t T_PAIR = (1u << BETYPE_I8) | (1u << BETYPE_U8);
// Single and double values share the same 64-bit registers, so no separate rows exist for R4;
// class 5 names the R8 bit alone for that reason and cannot use this mask.
constexpr uint32_t T_FLT = (1u << BETYPE_R4) | (1u << BETYPE_R8);

// Rounds the row count up to whole words: (90 - 1) / 32 + 1 = 2 + 1 = 3. Three words hold rows 0
// to 95, so growth up to 96 rows still builds, and a 97th gives 96 / 32 + 1 = 4 and stops the
// build until REGSET_WORDS is raised.
static_assert((CRDT_ROW_COUNT - 1) / 32 + 1 == REGSET_WORDS, "a register set is REGSET_WORDS words");
// Wraps a word array in a set header without copying or clearing it. The header keeps the pointer,
// so the words must live as long as the set, which the static arrays below do. Being constexpr, it
// lets the headers be constant-initialised, so they already point at their words when the start-up
// initialiser runs.
constexpr BV set_of(uint32_t *words) { return BV{words, CRDT_ROW_COUNT, -1, 0, 0, 0, 0, 0, 0}; }

// Storage behind NO, three words for each register row. Each row needs its own array: two headers
// over the same words would change together when either set is filled.
uint32_t No_Words[CRDT_ROW_COUNT][REGSET_WORDS];
// Storage behind BS, with the same shape as No_Words but kept separate, because a row has both a
// non-overlap set and a base set.
uint32_t Base_Words[CRDT_ROW_COUNT][REGSET_WORDS];
// Storage behind CS, one set per register class. Members are still register rows, so a class set
// is as wide as a row's set although there are only twelve classes.
uint32_t Class_Words[RCLASS_COUNT][REGSET_WORDS];
// Storage behind MD_Run_Sets. The words have internal linkage, so code elsewhere reaches them
// through the public headers.
uint32_t Run_Words[2][REGSET_WORDS];
// Storage behind MD_Kind_Sets, indexed by register kind, then by one of three sets of that kind,
// then by word.
uint32_t Kind_Words[REG_KIND_COUNT][3][REGSET_WORDS];

// Writes ten consecutive set headers, since each array element needs an initialiser with its own
// word pointer. Pass a plain literal as the start: S10(No_Words, 20) covers elements 20 to 29. The
// macro is undefined again after the three tables that use it.
#define S10(a, i) set_of(a[i]), set_of(a[i + 1]), set_of(a[i + 2]), set_of(a[i + 3]), set_of(a[i + 4]), \
                  set_of(a[i + 5]), set_of(a[i + 6]), set_of(a[i + 7]), set_of(a[i + 8]), set_of(a[i + 9])
// Nine runs of ten starting at 0, 10 and so on to 80 cover elements 0 to 89. If a row is added to
// the register table, an initialiser must be added here too: an array accepts too few of them
// silently, and the extra element would have no words behind it.
BV NO[CRDT_ROW_COUNT] = {S10(No_Words, 0), S10(No_Words, 10), S10(No_Words, 20), S10(No_Words, 30),
                         S10(No_Words, 40), S10(No_Words, 50), S10(No_Words, 60), S10(No_Words, 70),
                         S10(No_Words, 80)};
// Parallel to NO: register row n refers to NO[n] and BS[n]. The starts must step by ten in the
// same way, or a row's base set would land in another row's words.
BV BS[CRDT_ROW_COUNT] = {S10(Base_Words, 0), S10(Base_Words, 10), S10(Base_Words, 20),
                         S10(Base_Words, 30), S10(Base_Words, 40), S10(Base_Words, 50),
                         S10(Base_Words, 60), S10(Base_Words, 70), S10(Base_Words, 80)};
// Twelve classes do not divide into tens, so one run covers 0 to 9 and the last two are written
// out. Class row n points to CS[n].
BV CS[RCLASS_COUNT] = {S10(Class_Words, 0), set_of(Class_Words[10]), set_of(Class_Words[11])};
#undef S10

}  // namespace

// The index is the allocation position, not the hardware number: row 1 is r3 and row 84 is r0. The
// fourth column repeats the index, and components are row numbers too, so pair row 53, r29, lists
// 37 and 36, which are r29 and r30. A pair shares its name and hardware number with its first
// register, so neither identifies a row. Moving a row means updating its own number, the
// components that name it, and the argument and scratch rows in RClass_Rows, such as 84 for r0 and
// 29 for f0.
CRDT CRDT_Rows[CRDT_ROW_COUNT] = {
    {&NO[ 0], &BS[ 0],   0,  0, "",       0,       0, 0, { -1,  -1, -1, -1}, 0x0000, 0x00000000, nullptr},
    {&NO[ 1], &BS[ 1],   3,  1, "r3",     T_INT,  32, 1, {  1,  -1, -1, -1}, 0x28FD, 0x30000009, nullptr},
    {&NO[ 2], &BS[ 2],   4,  2, "r4",     T_INT,  32, 1, {  2,  -1, -1, -1}, 0x28FD, 0x30000009, nullptr},
    {&NO[ 3], &BS[ 3],   5,  3, "r5",     T_INT,  32, 1, {  3,  -1, -1, -1}, 0x283D, 0x30000009, nullptr},
    {&NO[ 4], &BS[ 4],   6,  4, "r6",     T_INT,  32, 1, {  4,  -1, -1, -1}, 0x283D, 0x30000009, nullptr},
    {&NO[ 5], &BS[ 5],   7,  5, "r7",     T_INT,  32, 1, {  5,  -1, -1, -1}, 0x283D, 0x30000009, nullptr},
    {&NO[ 6], &BS[ 6],   8,  6, "r8",     T_INT,  32, 1, {  6,  -1, -1, -1}, 0x283D, 0x30000009, nullptr},
    {&NO[ 7], &BS[ 7],   9,  7, "r9",     T_INT,  32, 1, {  7,  -1, -1, -1}, 0x283D, 0x30000009, nullptr},
    {&NO[ 8], &BS[ 8],  10,  8, "r10",    T_INT,  32, 1, {  8,  -1, -1, -1}, 0x283D, 0x30000009, nullptr},
    {&NO[ 9], &BS[ 9],   3,  9, "r3",     T_PAIR, 64, 2, {  1,   2, -1, -1}, 0x28FC, 0x3000001A, nullptr},
    {&NO[10], &BS[10],   5, 10, "r5",     T_PAIR, 64, 2, {  3,   4, -1, -1}, 0x283C, 0x3000001A, nullptr},
    {&NO[11], &BS[11],   7, 11, "r7",     T_PAIR, 64, 2, {  5,   6, -1, -1}, 0x283C, 0x3000001A, nullptr},
    {&NO[12], &BS[12],   9, 12, "r9",     T_PAIR, 64, 2, {  7,   8, -1, -1}, 0x283C, 0x3000001A, nullptr},
    {&NO[13], &BS[13],   1, 13, "f1",     T_FLT,  64, 1, { 13,  -1, -1, -1}, 0x08FD, 0x30000014, nullptr},
    {&NO[14], &BS[14],   2, 14, "f2",     T_FLT,  64, 1, { 14,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[15], &BS[15],   3, 15, "f3",     T_FLT,  64, 1, { 15,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[16], &BS[16],   4, 16, "f4",     T_FLT,  64, 1, { 16,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[17], &BS[17],   5, 17, "f5",     T_FLT,  64, 1, { 17,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[18], &BS[18],   6, 18, "f6",     T_FLT,  64, 1, { 18,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[19], &BS[19],   7, 19, "f7",     T_FLT,  64, 1, { 19,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[20], &BS[20],   8, 20, "f8",     T_FLT,  64, 1, { 20,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[21], &BS[21],   9, 21, "f9",     T_FLT,  64, 1, { 21,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[22], &BS[22],  10, 22, "f10",    T_FLT,  64, 1, { 22,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[23], &BS[23],  11, 23, "f11",    T_FLT,  64, 1, { 23,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[24], &BS[24],  12, 24, "f12",    T_FLT,  64, 1, { 24,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[25], &BS[25],  13, 25, "f13",    T_FLT,  64, 1, { 25,  -1, -1, -1}, 0x083D, 0x30000014, nullptr},
    {&NO[26], &BS[26],  11, 26, "r11",    T_INT,  32, 1, { 26,  -1, -1, -1}, 0x280D, 0x30000009, nullptr},
    {&NO[27], &BS[27],  12, 27, "r12",    T_INT,  32, 1, { 27,  -1, -1, -1}, 0x280D, 0x30000009, nullptr},
    {&NO[28], &BS[28],  11, 28, "r11",    T_PAIR, 64, 2, { 26,  27, -1, -1}, 0x280C, 0x3000001A, nullptr},
    {&NO[29], &BS[29],   0, 29, "f0",     T_FLT,  64, 1, { 29,  -1, -1, -1}, 0x000D, 0x30000014, nullptr},
    {&NO[30], &BS[30],   0, 30, "c0",     0,       4, 1, { 30,  -1, -1, -1}, 0x080D, 0x00000480, nullptr},
    {&NO[31], &BS[31],   1, 31, "c1",     0,       4, 1, { 31,  -1, -1, -1}, 0x080D, 0x00000480, nullptr},
    {&NO[32], &BS[32],   6, 32, "c6",     0,       4, 1, { 32,  -1, -1, -1}, 0x080D, 0x00000480, nullptr},
    {&NO[33], &BS[33],   7, 33, "c7",     0,       4, 1, { 33,  -1, -1, -1}, 0x080D, 0x00000480, nullptr},
    {&NO[34], &BS[34],   9, 34, "c9",     0,      32, 1, { 34,  -1, -1, -1}, 0x000D, 0x00000600, nullptr},
    {&NO[35], &BS[35],  31, 35, "r31",    T_INT,  32, 1, { 35,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[36], &BS[36],  30, 36, "r30",    T_INT,  32, 1, { 36,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[37], &BS[37],  29, 37, "r29",    T_INT,  32, 1, { 37,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[38], &BS[38],  28, 38, "r28",    T_INT,  32, 1, { 38,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[39], &BS[39],  27, 39, "r27",    T_INT,  32, 1, { 39,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[40], &BS[40],  26, 40, "r26",    T_INT,  32, 1, { 40,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[41], &BS[41],  25, 41, "r25",    T_INT,  32, 1, { 41,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[42], &BS[42],  24, 42, "r24",    T_INT,  32, 1, { 42,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[43], &BS[43],  23, 43, "r23",    T_INT,  32, 1, { 43,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[44], &BS[44],  22, 44, "r22",    T_INT,  32, 1, { 44,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[45], &BS[45],  21, 45, "r21",    T_INT,  32, 1, { 45,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[46], &BS[46],  20, 46, "r20",    T_INT,  32, 1, { 46,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[47], &BS[47],  19, 47, "r19",    T_INT,  32, 1, { 47,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[48], &BS[48],  18, 48, "r18",    T_INT,  32, 1, { 48,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[49], &BS[49],  17, 49, "r17",    T_INT,  32, 1, { 49,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[50], &BS[50],  16, 50, "r16",    T_INT,  32, 1, { 50,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[51], &BS[51],  15, 51, "r15",    T_INT,  32, 1, { 51,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[52], &BS[52],  14, 52, "r14",    T_INT,  32, 1, { 52,  -1, -1, -1}, 0x240D, 0x30000009, nullptr},
    {&NO[53], &BS[53],  29, 53, "r29",    T_PAIR, 64, 2, { 37,  36, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[54], &BS[54],  27, 54, "r27",    T_PAIR, 64, 2, { 39,  38, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[55], &BS[55],  25, 55, "r25",    T_PAIR, 64, 2, { 41,  40, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[56], &BS[56],  23, 56, "r23",    T_PAIR, 64, 2, { 43,  42, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[57], &BS[57],  21, 57, "r21",    T_PAIR, 64, 2, { 45,  44, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[58], &BS[58],  19, 58, "r19",    T_PAIR, 64, 2, { 47,  46, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[59], &BS[59],  17, 59, "r17",    T_PAIR, 64, 2, { 49,  48, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[60], &BS[60],  15, 60, "r15",    T_PAIR, 64, 2, { 51,  50, -1, -1}, 0x240C, 0x3000001A, nullptr},
    {&NO[61], &BS[61],  31, 61, "f31",    T_FLT,  64, 1, { 61,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[62], &BS[62],  30, 62, "f30",    T_FLT,  64, 1, { 62,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[63], &BS[63],  29, 63, "f29",    T_FLT,  64, 1, { 63,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[64], &BS[64],  28, 64, "f28",    T_FLT,  64, 1, { 64,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[65], &BS[65],  27, 65, "f27",    T_FLT,  64, 1, { 65,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[66], &BS[66],  26, 66, "f26",    T_FLT,  64, 1, { 66,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[67], &BS[67],  25, 67, "f25",    T_FLT,  64, 1, { 67,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[68], &BS[68],  24, 68, "f24",    T_FLT,  64, 1, { 68,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[69], &BS[69],  23, 69, "f23",    T_FLT,  64, 1, { 69,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[70], &BS[70],  22, 70, "f22",    T_FLT,  64, 1, { 70,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[71], &BS[71],  21, 71, "f21",    T_FLT,  64, 1, { 71,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[72], &BS[72],  20, 72, "f20",    T_FLT,  64, 1, { 72,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[73], &BS[73],  19, 73, "f19",    T_FLT,  64, 1, { 73,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[74], &BS[74],  18, 74, "f18",    T_FLT,  64, 1, { 74,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[75], &BS[75],  17, 75, "f17",    T_FLT,  64, 1, { 75,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[76], &BS[76],  16, 76, "f16",    T_FLT,  64, 1, { 76,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[77], &BS[77],  15, 77, "f15",    T_FLT,  64, 1, { 77,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[78], &BS[78],  14, 78, "f14",    T_FLT,  64, 1, { 78,  -1, -1, -1}, 0x040D, 0x30000014, nullptr},
    {&NO[79], &BS[79],   2, 79, "c2",     0,       4, 1, { 79,  -1, -1, -1}, 0x040D, 0x00000480, nullptr},
    {&NO[80], &BS[80],   3, 80, "c3",     0,       4, 1, { 80,  -1, -1, -1}, 0x040D, 0x00000480, nullptr},
    {&NO[81], &BS[81],   4, 81, "c4",     0,       4, 1, { 81,  -1, -1, -1}, 0x040D, 0x00000480, nullptr},
    {&NO[82], &BS[82],   5, 82, "c5",     0,       4, 1, { 82,  -1, -1, -1}, 0x080D, 0x00000480, nullptr},
    {&NO[83], &BS[83], 255, 83, "cr_all", 0,      32, 1, { 83,  -1, -1, -1}, 0x040D, 0x00000040, nullptr},
    {&NO[84], &BS[84],   0, 84, "r0",     T_INT,  32, 1, { 84,  -1, -1, -1}, 0x2003, 0x30000029, nullptr},
    {&NO[85], &BS[85],   1, 85, "sp",     T_INT,  32, 1, { 85,  -1, -1, -1}, 0x2003, 0x30000009, nullptr},
    {&NO[86], &BS[86],   2, 86, "rtoc",   T_INT,  32, 1, { 86,  -1, -1, -1}, 0x2003, 0x30000009, nullptr},
    {&NO[87], &BS[87],  13, 87, "r13",    T_INT,  32, 1, { 87,  -1, -1, -1}, 0x2003, 0x30000009, nullptr},
    {&NO[88], &BS[88],  13, 88, "r13",    T_PAIR, 64, 2, { 87,  52, -1, -1}, 0x2402, 0x3000001A, nullptr},
    {&NO[89], &BS[89],   8, 89, "l8",     0,      32, 1, { 89,  -1, -1, -1}, 0x0503, 0x00000500, nullptr},
};

// {class bit, types, register set, class, flags, first argument register (twice), scratch}
RCLASS RClass_Rows[RCLASS_COUNT] = {
    {0x000, 0, &CS[0], 0, 0x00000000, {0, 0}, 0},
    {0x001, T_INT, &CS[1], 1, 0x70000000, {1, 1}, 84},
    {0x002, T_PAIR, &CS[2], 2, 0x70000000, {9, 9}, 0},
    {0x004, T_FLT, &CS[3], 3, 0x70000000, {13, 13}, 29},
    {0x008, T_INT | T_PAIR, &CS[4], 4, 0x80000003, {1, 1}, 0},
    {0x010, T_PAIR | (1u << BETYPE_R8), &CS[5], 5, 0xC0000006, {9, 9}, 29},
    {0x020, 0, &CS[6], 6, 0x40000000, {0, 0}, 84},
    {0x040, 0, &CS[7], 7, 0x40000000, {0, 0}, 83},
    {0x080, 0, &CS[8], 8, 0x40000000, {0, 0}, 30},
    {0x100, 0, &CS[9], 9, 0x40000000, {0, 0}, 89},
    {0x200, 0, &CS[10], 10, 0x40000000, {0, 0}, 34},
    {0x400, 0, &CS[11], 11, 0x40000000, {0, 0}, 30},
};

// Opcode that copies a value from a register of the row's class into one of the column's.
const int16_t RClass_Copy[RCLASS_COUNT][RCLASS_COUNT] = {
    /*  0 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  1 */ {0, 0, 0, 0, 0, 0, 0, 0, MOP_mtcr, MOP_mtlr, 0, 0},
    /*  2 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  3 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  4 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  5 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  6 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  7 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  8 */ {0, MOP_mfcr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  9 */ {0, MOP_mflr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 10 */ {0, MOP_mfctr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 11 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Unlike the sets in NO, BS and CS, these belong to no register or class row and have external
// linkage, so other code names them directly. Their elements are row numbers as well, which lets
// them be combined with row and class sets of the same width.
BV MD_Run_Sets[2] = {set_of(Run_Words[0]), set_of(Run_Words[1])};
// Element [k][j] wraps Kind_Words[k][j], and the two index pairs must agree in every entry. A
// repeated pair would make two sets share storage, so filling one would alter the other. A new
// register kind needs its own line of three headers here; without it the sets of that kind would
// have no words.
BV MD_Kind_Sets[REG_KIND_COUNT][3] = {
    {set_of(Kind_Words[0][0]), set_of(Kind_Words[0][1]), set_of(Kind_Words[0][2])},
    {set_of(Kind_Words[1][0]), set_of(Kind_Words[1][1]), set_of(Kind_Words[1][2])},
    {set_of(Kind_Words[2][0]), set_of(Kind_Words[2][1]), set_of(Kind_Words[2][2])},
    {set_of(Kind_Words[3][0]), set_of(Kind_Words[3][1]), set_of(Kind_Words[3][2])},
};
// Has the same kind and set indexes as MD_Kind_Sets. It is a separate array that starts at zero,
// and a set header does not update it, so code that changes a set's members must keep the matching
// count in step.
int32_t MD_Kind_Counts[REG_KIND_COUNT][3];

// The sets are words in the program's data; fill them before anything reads them.
static const bool Register_Sets_Built = (MD_Init_Register_Sets(), true);
