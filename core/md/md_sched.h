// Scheduling data of the machine description, read by the pipeline models: for PowerPC (model 2)
// every machine row's scheduling word, class and reservation stages, given by twelve classes; for
// POWER (model 1) the resource vector and latency class of the rows that differ from a plain
// fixed-point instruction. The rows name their class only; the class table holds the numbers.
#pragma once
#include <cstdint>

struct OPDT;

// Model-2 scheduling classes (OPDT_sched_class high 16 bits); 0 for rows without data.
enum : int32_t {
    SC_NONE = 0,
    SC_FIXED = 1,    // fixed-point ALU
    SC_LOAD = 2,
    SC_STORE = 3,    // fixed store
    SC_FLOAT = 4,    // floating operation
    SC_BRANCH = 5,   // branches, calls and the markers that stand in the branch unit's place
    SC_FLOAD = 6,
    SC_FSTORE = 7,
    SC_IDIV = 8,     // integer divide
    SC_DMADD = 9,    // double multiply and multiply-add
    SC_IMUL = 10,    // integer multiply
    SC_DDIV = 11,    // double divide
    SC_SDIV = 12,    // single divide
};
constexpr int32_t SCHED_CLASS_COUNT = 13;  // 0 .. 12

// One reservation stage: the resources busy for a number of cycles; a row's stages follow each
// other in time. Resource bits: 0x1 fixed-point unit, 0x2 floating-point unit.
struct MD_RESV_STAGE {
    uint16_t cycles;
    uint16_t mask;
};

struct MD_SCHED_CLASS {
    int32_t number;
    const char *name;
    uint8_t ready;       // cycle at which the result is ready
    uint8_t need0;       // cycle at which operand 0 is needed
    uint8_t need1;       // cycle at which operand 1 is needed
    int16_t first_stage; // index into Md_Resv_Stages
    int16_t stage_count;
    int32_t members;     // machine rows of the class
};
extern const MD_SCHED_CLASS Md_Sched_Classes[SCHED_CLASS_COUNT];

// The stage table of the machine description's root record.
constexpr int32_t MD_RESV_STAGE_COUNT = 13;
extern const MD_RESV_STAGE Md_Resv_Stages[MD_RESV_STAGE_COUNT];

struct MD_SCHED_ROW {
    int32_t opcode;
    int32_t sched_class;
};
// One row per machine row, in code order.
extern const MD_SCHED_ROW Md_Sched_Rows[];
extern const int32_t Md_Sched_Row_Count;

// Writes the scheduling word, class and stage pointer into every machine row. Runs before main;
// calling it again changes nothing.
void Md_Fill_Sched_Rows();

// The scheduling word: ready cycle in the high byte, then the operand-0 and operand-1 needs, 0.
constexpr uint32_t Sched_Word(uint32_t ready, uint32_t need0, uint32_t need1) {
    return (ready << 24) | (need0 << 16) | (need1 << 8);
}
// The bytes of a row's word; 0 for a null row or one without scheduling data.
int32_t Sched_Ready(const OPDT *row);
int32_t Sched_Need0(const OPDT *row);
int32_t Sched_Need1(const OPDT *row);
int32_t Sched_Class(const OPDT *row);
int32_t Sched_Stage_Count(const OPDT *row);
const MD_RESV_STAGE *Sched_Stages(const OPDT *row);

// Model 1: the resource vector kinds (one mask per cycle) and the latency classes of the rows
// listed in Md_Power_Rows; a row not listed has the plain vector and the class "other".
enum : uint8_t {
    PV_FIXED = 0,   // 0x1 for one cycle
    PV_CMP,         // 0x1 + field bit, then the field bit twice
    PV_FCMP,        // 0x2 + field bit, then the field bit twice
    PV_DIV,         // 0x2 for 19 cycles (its results are ready 20 cycles on)
    PV_FLOAT,       // 0x2
    PV_FSTORE,      // 0x3
    PV_MULI,        // 0x1 for 3, 4 or 5 cycles by the size of the immediate
    PV_MULS,        // 0x1 for 5 cycles
};
enum : uint8_t { PL_OTHER = 0, PL_FLOAT_OP, PL_FSTORE, PL_STORE, PL_LOAD };

struct MD_POWER_ROW {
    int32_t opcode;
    uint8_t vector;
    uint8_t lat_class;
};
extern const MD_POWER_ROW Md_Power_Rows[];
extern const int32_t Md_Power_Row_Count;
// The listed row of an opcode, or null.
const MD_POWER_ROW *Md_Power_Row(int32_t opcode);
