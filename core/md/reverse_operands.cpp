// The operator that computes the same value with its two operands exchanged: commutative
// operators give themselves, mirrored comparisons and mixed-precision operators their twin.
// Value numbering hashes with it and constant folding puts operands in canonical order by it.
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"

namespace {

struct REVERSE_ROW {
    int16_t op;
    int16_t reverse;
};

// One row per operator; pairs are written in both directions.
const REVERSE_ROW Reverse_Rows[] = {
    {OP_IADD, OP_IADD}, {OP_IMPY, OP_IMPY}, {OP_UADD, OP_UADD}, {OP_UMPY, OP_UMPY},
    {OP_IEQ, OP_IEQ}, {OP_INE, OP_INE}, {OP_FEQSS, OP_FEQSS}, {OP_FNESS, OP_FNESS},
    {OP_FEQDD, OP_FEQDD}, {OP_FNEDD, OP_FNEDD},
    {OP_FADDSSS, OP_FADDSSS}, {OP_FADDSDD, OP_FADDSDD}, {OP_FADDDSS, OP_FADDDSS}, {OP_FADDDDD, OP_FADDDDD},
    {OP_FMPYSSS, OP_FMPYSSS}, {OP_FMPYSDD, OP_FMPYSDD}, {OP_FMPYDSS, OP_FMPYDSS}, {OP_FMPYDDD, OP_FMPYDDD},
    {OP_BAND, OP_BAND}, {OP_BOR, OP_BOR}, {OP_BXOR, OP_BXOR}, {OP_LOADADDR, OP_LOADADDR},
    {OP_ILT, OP_IGT}, {OP_IGT, OP_ILT}, {OP_ILE, OP_IGE}, {OP_IGE, OP_ILE},
    {OP_ULT, OP_UGT}, {OP_UGT, OP_ULT}, {OP_ULE, OP_UGE}, {OP_UGE, OP_ULE},
    {OP_FLTSS, OP_FGTSS}, {OP_FGTSS, OP_FLTSS}, {OP_FLESS, OP_FGESS}, {OP_FGESS, OP_FLESS},
    {OP_FLTSD, OP_FGTDS}, {OP_FGTDS, OP_FLTSD}, {OP_FGTSD, OP_FLTDS}, {OP_FLTDS, OP_FGTSD},
    {OP_FLESD, OP_FGEDS}, {OP_FGEDS, OP_FLESD}, {OP_FGESD, OP_FLEDS}, {OP_FLEDS, OP_FGESD},
    {OP_FEQSD, OP_FEQDS}, {OP_FEQDS, OP_FEQSD}, {OP_FNESD, OP_FNEDS}, {OP_FNEDS, OP_FNESD},
    {OP_FADDSSD, OP_FADDSDS}, {OP_FADDSDS, OP_FADDSSD}, {OP_FADDDSD, OP_FADDDDS}, {OP_FADDDDS, OP_FADDDSD},
    {OP_FMPYSSD, OP_FMPYSDS}, {OP_FMPYSDS, OP_FMPYSSD}, {OP_FMPYDSD, OP_FMPYDDS}, {OP_FMPYDDS, OP_FMPYDSD},
};

// The double comparisons mirror into single ones while doubles are treated as single.
const REVERSE_ROW Reverse_Double_Rows[] = {
    {OP_FLTDD, OP_FGTDD}, {OP_FGTDD, OP_FLTDD}, {OP_FLEDD, OP_FGEDD}, {OP_FGEDD, OP_FLEDD},
};
const REVERSE_ROW Reverse_Double_KQ_Rows[] = {
    {OP_FLTDD, OP_FGTSS}, {OP_FGTDD, OP_FLTSS}, {OP_FLEDD, OP_FGESS}, {OP_FGEDD, OP_FLESS},
};

// Value numbering asks on every hash, so the rows are spread into a table by code once.
struct Reverse_Index {
    int16_t by_code[OP_NAME_SLOTS] = {};
    Reverse_Index() {
        for (const REVERSE_ROW &r : Reverse_Rows) by_code[r.op] = r.reverse;
    }
};

}  // namespace

int32_t Reverse_Operands_Op(int32_t opcode) {
    static const Reverse_Index index;
    if (opcode >= 0 && opcode < OP_NAME_SLOTS && index.by_code[opcode]) return index.by_code[opcode];
    const REVERSE_ROW *rows = Ctrl_Int(CTRL_KQ) ? Reverse_Double_KQ_Rows : Reverse_Double_Rows;
    for (int32_t i = 0; i < 4; i++)
        if (rows[i].op == opcode) return rows[i].reverse;
    return 0;
}
