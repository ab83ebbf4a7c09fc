// Main_Global_Opt: the decisions of one domain, the refusal, the later steps in their order.
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"

BV **Qinsert = nullptr, **Qdelete = nullptr, **Oinsert = nullptr;
BV_ARRAY Rgn_Pre_Exprs = {};
int32_t Mgo_Do_IVR = 0, Mgo_Do_Hoist = 0, Mgo_Do_SR = 0, Mgo_Entry_TN = 0, Mgo_Top_Tncnt = 0, Mgo_Refused = 0,
        Mgo_Loads_Recorded = 0;
BV **Ivr_Ypp_In = nullptr, **Ivr_Ypp_Out = nullptr, **Ivr_Qdelete = nullptr, **Ivr_Oinsert = nullptr;

// Stand-in until the decisions land.
void Main_Global_Opt(RGN *, RGN *) {}
void mgo_make_pre_vectors(int32_t, int32_t) {}
int32_t mgo_pre_too_costly(int32_t, int32_t) { return 0; }
void mgo_grow_for_new_tn(BB *, int32_t) {}

void Mgo_Reset() {
    if (Rgn_Pre_Exprs.base) BV_Array_Free(&Rgn_Pre_Exprs);
    Rgn_Pre_Exprs = BV_ARRAY{};
    Mgo_Do_IVR = Mgo_Do_Hoist = Mgo_Do_SR = Mgo_Entry_TN = Mgo_Top_Tncnt = Mgo_Refused = Mgo_Loads_Recorded = 0;
    Ivr_Ypp_In = Ivr_Ypp_Out = Ivr_Qdelete = Ivr_Oinsert = nullptr;
}
