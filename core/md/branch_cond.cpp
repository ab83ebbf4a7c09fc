// Branch-condition names and the condition-to-operator tables, one entry per condition number.
#include "core/md/branch_cond.h"

#include "core/run/controls.h"
#include "core/md/opcodes.h"

// Maps a condition number to its printed name and, up to 36, to the operator that computes it. The
// three tables share one numbering, so an entry moved in one must move in the others. Cond_Opcode
// tests control KQ on each call to choose between the two operator tables.
const char *const Branch_Cond_Names[BRANCH_COND_COUNT] = {
    /*  0 */ "XX",
    /*  1 */ "==", "!=", ">", "<", ">=", "<=",
    /*  7 */ "u>", "u<", "u>=", "u<=",
    /* 11 */ "ss==", "ss!=", "ss>", "ss<", "ss>=", "ss<=",
    /* 17 */ "sd==", "sd!=", "sd>", "sd<", "sd>=", "sd<=",
    /* 23 */ "ds==", "ds!=", "ds>", "ds<", "ds>=", "ds<=",
    /* 29 */ "dd==", "dd!=", "dd>", "dd<", "dd>=", "dd<=",
    /* 35 */ "bit0", "bit1", "--bne0",
    /* 38 */ "CC==", "CC!=", "CC>", "CC<", "CC>=", "CC<=", "CCov", "CCnv",
    /* 46 */ "==0", "!=0", ">0", "<0", ">=0", "<=0",
    /* 52 */ "ovf+", "ovf-", "!ovf+", "!ovf-",
    /* 56 */ "uncond", "return", "never",
};

// Each floating group of six runs ==, !=, >, <, >=, <=. Condition 19 is 17 + 2, "sd>", hence
// OP_FGTSD.
const int16_t Cond_Opcode_Table[COND_OPCODE_COUNT] = {
    /*  0 */ 0,
    /*  1 */ OP_IEQ, OP_INE, OP_IGT, OP_ILT, OP_IGE, OP_ILE,
    /*  7 */ OP_UGT, OP_ULT, OP_UGE, OP_ULE,
    /* 11 */ OP_FEQSS, OP_FNESS, OP_FGTSS, OP_FLTSS, OP_FGESS, OP_FLESS,
    /* 17 */ OP_FEQSD, OP_FNESD, OP_FGTSD, OP_FLTSD, OP_FGESD, OP_FLESD,
    /* 23 */ OP_FEQDS, OP_FNEDS, OP_FGTDS, OP_FLTDS, OP_FGEDS, OP_FLEDS,
    /* 29 */ OP_FEQDD, OP_FNEDD, OP_FGTDD, OP_FLTDD, OP_FGEDD, OP_FLEDD,
    /* 35 */ OP_BIT0, OP_BIT1,
};

// The mixed and double groups repeat the single operators at the same offsets, so condition 19
// gives OP_FGTSS here.
const int16_t Cond_Opcode_Single_Table[COND_OPCODE_COUNT] = {
    /*  0 */ 0,
    /*  1 */ OP_IEQ, OP_INE, OP_IGT, OP_ILT, OP_IGE, OP_ILE,
    /*  7 */ OP_UGT, OP_ULT, OP_UGE, OP_ULE,
    /* 11 */ OP_FEQSS, OP_FNESS, OP_FGTSS, OP_FLTSS, OP_FGESS, OP_FLESS,
    /* 17 */ OP_FEQSS, OP_FNESS, OP_FGTSS, OP_FLTSS, OP_FGESS, OP_FLESS,
    /* 23 */ OP_FEQSS, OP_FNESS, OP_FGTSS, OP_FLTSS, OP_FGESS, OP_FLESS,
    /* 29 */ OP_FEQSS, OP_FNESS, OP_FGTSS, OP_FLTSS, OP_FGESS, OP_FLESS,
    /* 35 */ OP_BIT0, OP_BIT1,
};

const char *Branch_Cond_Name(int32_t cond) {
    return cond >= 0 && cond < BRANCH_COND_COUNT ? Branch_Cond_Names[cond] : "??";
}

int32_t Cond_Opcode(int32_t cond) {
    // Conditions 37 to 58 have names but no operator, so a 0 result does not prove that the number
    // is invalid.
    if (cond < 0 || cond >= COND_OPCODE_COUNT) return 0;
    return Ctrl_Int(CTRL_KQ) ? Cond_Opcode_Single_Table[cond] : Cond_Opcode_Table[cond];
}
