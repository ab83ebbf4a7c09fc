// mgostats: runs vxcgen with the given arguments (the same as vxcgen's own) and, when the main
// global optimizations of a domain have made their decisions, prints one line per block of the
// domain that lies in a loop or has a decision:
//
//   mgostats UNIT domain=D bb=N old=O label=NAME lines=A..B region=R loop=L qinsert=I qdelete=X oinsert=U refused=F
//
// D counts the domains of the unit from 1 (one for the whole graph, one per outermost cyclic
// region otherwise); N is the block's number in the optimizer's graph, O its number before the
// region analysis renumbered the blocks (-1 for a block the analysis made: a PH or PE block),
// NAME the user label the block carries ("-" for none), A..B its source lines, R its region
// (0 for the top region and for the blocks of a per-region domain's dummy region), L 1 when the
// region or one around it is a loop (proper or improper); I, X, U the expressions the block has
// in Qinsert, Qdelete and Oinsert; F 1 when the refusal test turned the domain down (its
// decisions are then not applied). A domain seen with no decision vectors prints one line
// "mgostats UNIT domain=D none". The lines go to standard error, so that vxcgen's own output on
// standard output is unchanged; the exit status is vxcgen's.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "core/run/phase.h"
#include "core/run/run.h"
#include "core/unit/bb.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/region/opt_graph.h"

namespace mgostats_impl {

std::string Unit;  // the unit whose domains are being counted
int32_t Domain = 0;

int32_t count_of(BV **family, int32_t bb) {
    BV *v = Fsa_At(family, bb);
    return v && v->nbits > 0 && v->words ? BV_Count(v) : 0;
}

// Whether region r or a region around it is a loop.
bool in_loop(int32_t r) {
    for (int32_t guard = 0; r > 0 && r < Rgn_Count && Rgn_Table && Rgn_Table[r] && guard < Rgn_Count; guard++) {
        const RGN *q = Rgn_Table[r];
        if (q->flags & (RGNF_PROPER | RGNF_IMPROPER)) return !(q->flags & RGNF_DAR);
        if (q->parntrgnnum == r) break;
        r = q->parntrgnnum;
    }
    return false;
}

const char *label_of(const BB *bb) {
    const ST *l = bb ? bb->BB_label : nullptr;
    const char *u = l ? l->STL_uname : nullptr;
    return u && *u ? u : "-";
}

void report(int32_t point) {
    if (point != MGO_AT_DECISIONS) return;
    const char *unit = Cur_PU_Name ? Cur_PU_Name : "?";
    if (Unit != unit) Unit = unit, Domain = 0;
    Domain++;
    if (!Qinsert || !Qdelete || !Fsa_BB_Slot) {
        fprintf(stderr, "mgostats %s domain=%d none\n", unit, int(Domain));
        return;
    }
    for (int32_t bb = 0; bb < Fsa_BB_Slot_Size; bb++) {
        if (Fsa_BB_Slot[bb] < 0) continue;
        int32_t region = Fsa_BB_Region(bb);
        bool loop = in_loop(region);
        int32_t ins = count_of(Qinsert, bb), del = count_of(Qdelete, bb), upd = count_of(Oinsert, bb);
        if (!loop && !ins && !del && !upd) continue;
        const BB *b = bb < Opt_BB_Table_Size && Opt_BB_Table ? Opt_BB_Table[bb] : nullptr;
        int32_t old = New_To_Old ? New_To_Old[bb] : -1;
        int32_t first = b ? Get_File_Line(b->BB_first_line) : 0, last = b ? Get_File_Line(b->BB_last_line) : 0;
        fprintf(stderr,
                "mgostats %s domain=%d bb=%d old=%d label=%s lines=%d..%d region=%d loop=%d qinsert=%d qdelete=%d "
                "oinsert=%d refused=%d\n",
                unit, int(Domain), int(bb), int(old), label_of(b), int(first), int(last), int(region), loop ? 1 : 0,
                int(ins), int(del), int(upd), Mgo_Refused ? 1 : 0);
    }
}

}  // namespace mgostats_impl

int main(int argc, char **argv) {
    Fsa_Observer = mgostats_impl::report;
    Vxcgen_Main(argc, argv);
}
