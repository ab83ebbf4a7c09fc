// The scheduling data of the POWER pipeline model: the rows whose resource vector or latency
// class differs from a plain fixed-point instruction (one mask 0x1, class "other"), one row per
// line in code order. The vector kinds that depend on the instruction (the compares' condition
// field, the multiply's immediate) are resolved by the model.
#include "core/md/md_sched.h"

#include "core/md/opcodes.h"

// {opcode, vector, latency class}
const MD_POWER_ROW Md_Power_Rows[] = {
    {MOP_cmp,     PV_CMP,    PL_OTHER},     // 812
    {MOP_cmpi,    PV_CMP,    PL_OTHER},     // 813
    {MOP_cmpl,    PV_CMP,    PL_OTHER},     // 814
    {MOP_cmpli,   PV_CMP,    PL_OTHER},     // 815
    {MOP_divs,    PV_DIV,    PL_OTHER},     // 820
    {MOP_divscc,  PV_DIV,    PL_OTHER},     // 821
    {MOP_fa,      PV_FLOAT,  PL_FLOAT_OP},  // 831
    {MOP_fabs,    PV_FLOAT,  PL_FLOAT_OP},  // 833
    {MOP_fcmpo,   PV_FCMP,   PL_FLOAT_OP},  // 834
    {MOP_fcmpu,   PV_FCMP,   PL_FLOAT_OP},  // 835
    {MOP_fd,      PV_DIV,    PL_FLOAT_OP},  // 836
    {MOP_fm,      PV_FLOAT,  PL_FLOAT_OP},  // 840
    {MOP_fma,     PV_FLOAT,  PL_FLOAT_OP},  // 842
    {MOP_fmr,     PV_FLOAT,  PL_FLOAT_OP},  // 844
    {MOP_fms,     PV_FLOAT,  PL_FLOAT_OP},  // 845
    {MOP_fnabs,   PV_FLOAT,  PL_FLOAT_OP},  // 847
    {MOP_fneg,    PV_FLOAT,  PL_FLOAT_OP},  // 848
    {MOP_fnma,    PV_FLOAT,  PL_FLOAT_OP},  // 849
    {MOP_fnms,    PV_FLOAT,  PL_FLOAT_OP},  // 851
    {MOP_frsp,    PV_FLOAT,  PL_FLOAT_OP},  // 853
    {MOP_fs,      PV_FLOAT,  PL_FLOAT_OP},  // 854
    {MOP_l,       PV_FIXED,  PL_LOAD},      // 856
    {MOP_lu,      PV_FIXED,  PL_LOAD},      // 858
    {MOP_lx,      PV_FIXED,  PL_LOAD},      // 859
    {MOP_lux,     PV_FIXED,  PL_LOAD},      // 860
    {MOP_lbrx,    PV_FIXED,  PL_LOAD},      // 861
    {MOP_lbz,     PV_FIXED,  PL_LOAD},      // 862
    {MOP_lbzu,    PV_FIXED,  PL_LOAD},      // 863
    {MOP_lbzx,    PV_FIXED,  PL_LOAD},      // 864
    {MOP_lbzux,   PV_FIXED,  PL_LOAD},      // 865
    {MOP_lfd,     PV_FIXED,  PL_LOAD},      // 866
    {MOP_lfdu,    PV_FIXED,  PL_LOAD},      // 867
    {MOP_lfdx,    PV_FIXED,  PL_LOAD},      // 868
    {MOP_lfdux,   PV_FIXED,  PL_LOAD},      // 869
    {MOP_lfs,     PV_FIXED,  PL_LOAD},      // 870
    {MOP_lfsu,    PV_FIXED,  PL_LOAD},      // 871
    {MOP_lfsx,    PV_FIXED,  PL_LOAD},      // 872
    {MOP_lfsux,   PV_FIXED,  PL_LOAD},      // 873
    {MOP_lha,     PV_FIXED,  PL_LOAD},      // 874
    {MOP_lhau,    PV_FIXED,  PL_LOAD},      // 875
    {MOP_lhax,    PV_FIXED,  PL_LOAD},      // 876
    {MOP_lhaux,   PV_FIXED,  PL_LOAD},      // 877
    {MOP_lhbrx,   PV_FIXED,  PL_LOAD},      // 878
    {MOP_lhz,     PV_FIXED,  PL_LOAD},      // 879
    {MOP_lhzu,    PV_FIXED,  PL_LOAD},      // 880
    {MOP_lhzx,    PV_FIXED,  PL_LOAD},      // 881
    {MOP_lhzux,   PV_FIXED,  PL_LOAD},      // 882
    {MOP_lm,      PV_FIXED,  PL_LOAD},      // 883
    {MOP_lscbx,   PV_FIXED,  PL_LOAD},      // 884
    {MOP_lsi,     PV_FIXED,  PL_LOAD},      // 886
    {MOP_lsx,     PV_FIXED,  PL_LOAD},      // 887
    {MOP_muli,    PV_MULI,   PL_OTHER},     // 900
    {MOP_muls,    PV_MULS,   PL_OTHER},     // 901
    {MOP_mulscc,  PV_MULS,   PL_OTHER},     // 902
    {MOP_st,      PV_FIXED,  PL_STORE},     // 952
    {MOP_stu,     PV_FIXED,  PL_STORE},     // 953
    {MOP_stx,     PV_FIXED,  PL_STORE},     // 954
    {MOP_stux,    PV_FIXED,  PL_STORE},     // 955
    {MOP_stb,     PV_FIXED,  PL_STORE},     // 956
    {MOP_stbu,    PV_FIXED,  PL_STORE},     // 957
    {MOP_stbx,    PV_FIXED,  PL_STORE},     // 958
    {MOP_stbux,   PV_FIXED,  PL_STORE},     // 959
    {MOP_stbrx,   PV_FIXED,  PL_STORE},     // 960
    {MOP_stfd,    PV_FSTORE, PL_FSTORE},    // 961
    {MOP_stfdu,   PV_FSTORE, PL_FSTORE},    // 962
    {MOP_stfdx,   PV_FSTORE, PL_FSTORE},    // 963
    {MOP_stfdux,  PV_FSTORE, PL_FSTORE},    // 964
    {MOP_stfs,    PV_FSTORE, PL_FSTORE},    // 965
    {MOP_stfsu,   PV_FSTORE, PL_FSTORE},    // 966
    {MOP_stfsx,   PV_FSTORE, PL_FSTORE},    // 967
    {MOP_stfsux,  PV_FSTORE, PL_FSTORE},    // 968
    {MOP_sth,     PV_FIXED,  PL_STORE},     // 970
    {MOP_sthu,    PV_FIXED,  PL_STORE},     // 971
    {MOP_sthx,    PV_FIXED,  PL_STORE},     // 972
    {MOP_sthux,   PV_FIXED,  PL_STORE},     // 973
    {MOP_sthbrx,  PV_FIXED,  PL_STORE},     // 974
};
// The header declares the array without a bound, so other source files cannot take its size and
// need this count. It follows the initializer by itself when a row is added or removed.
const int32_t Md_Power_Row_Count = int32_t(sizeof Md_Power_Rows / sizeof Md_Power_Rows[0]);

namespace {

// Index by opcode over the machine-description codes, built on first use.
const MD_POWER_ROW *Md_Power_Index[MD_LAST_OPCODE - MD_FIRST_OPCODE + 1];
// False until the first lookup has filled the index. The index has static storage, so its entries
// all start as null, and the slots of unlisted opcodes simply keep that value after the fill.
bool Md_Power_Index_Built = false;

}  // namespace

// Answers from a direct table with one slot per machine-description code, so a lookup costs one
// subtraction and not a search of the rows. The first call pays for filling it. The pointer
// returned leads into the constant table, so the caller neither owns nor frees it. A null result
// is a normal answer: MOP_ld, for instance, has no row here, and null tells the model to use the
// plain vector and the class "other".
const MD_POWER_ROW *Md_Power_Row(int32_t opcode) {
    if (!Md_Power_Index_Built) {
        // Each row is placed by its own opcode, so the lookup does not depend on the order of the
        // rows. The subscript is not checked here: an opcode added to the table must lie between
        // MD_FIRST_OPCODE and MD_LAST_OPCODE, or the write would fall outside the index. If an
        // opcode were listed twice, the later row would win.
        for (int32_t i = 0; i < Md_Power_Row_Count; i++)
            Md_Power_Index[Md_Power_Rows[i].opcode - MD_FIRST_OPCODE] = &Md_Power_Rows[i];
        // Set after the loop, so the flag stands for a complete index and later calls go straight
        // to the range test.
        Md_Power_Index_Built = true;
    }
    // Codes outside the machine-description range have no slot, so they must be turned away before
    // the subtraction is used as a subscript. They get the same null as an unlisted machine row.
    if (opcode < MD_FIRST_OPCODE || opcode > MD_LAST_OPCODE) return nullptr;
    return Md_Power_Index[opcode - MD_FIRST_OPCODE];
}
