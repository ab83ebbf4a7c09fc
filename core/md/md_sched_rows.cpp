// The scheduling data of the PowerPC pipeline model: twelve classes with their ready and need
// cycles and their reservation stages, and the class of every machine row, one row per line in
// code order. Md_Fill_Sched_Rows copies a row's class data into its OPDT words, so the model
// reads one row and never searches this table.
#include "core/md/md_sched.h"

#include "core/diag/diag.h"
#include "core/md/opcodes.h"

// Stage i belongs to class i; stage 0 is the empty stage of rows without data.
const MD_RESV_STAGE Md_Resv_Stages[MD_RESV_STAGE_COUNT] = {
    { 0, 0x0},  //  0 none
    { 1, 0x1},  //  1 fixed-point ALU
    { 1, 0x1},  //  2 load
    { 1, 0x1},  //  3 fixed store
    { 1, 0x2},  //  4 floating operation
    { 1, 0x0},  //  5 branch: a cycle of its own unit, which nothing else needs
    { 1, 0x1},  //  6 floating load
    { 1, 0x3},  //  7 floating store: the value comes from the floating unit
    {36, 0x1},  //  8 integer divide
    { 2, 0x2},  //  9 double multiply-add
    { 5, 0x1},  // 10 integer multiply
    {31, 0x2},  // 11 double divide
    {17, 0x2},  // 12 single divide
};

// {number, name, ready, operand-0 need, operand-1 need, first stage, stage count, members}
const MD_SCHED_CLASS Md_Sched_Classes[SCHED_CLASS_COUNT] = {
    { 0, "none",                  0, 0, 0,  0, 0,   0},
    { 1, "fixed-point ALU",       2, 1, 1,  1, 1, 102},
    { 2, "load",                  3, 1, 1,  2, 1,  24},
    { 3, "fixed store",           0, 2, 1,  3, 1,  19},
    { 4, "floating operation",    4, 0, 0,  4, 1,  18},
    { 5, "branch",                0, 0, 0,  5, 1,  16},
    { 6, "floating load",         4, 1, 1,  6, 1,   8},
    { 7, "floating store",        0, 4, 1,  7, 1,   8},
    { 8, "integer divide",       37, 1, 1,  8, 1,   5},
    { 9, "double multiply-add",   5, 0, 0,  9, 1,   5},
    {10, "integer multiply",      6, 1, 1, 10, 1,   5},
    {11, "double divide",        31, 0, 0, 11, 1,   2},
    {12, "single divide",        17, 0, 0, 12, 1,   2},
};

// The opcodes have gaps, for example from 983 to 989 and from 1038 to 1151, so a position here is
// not an opcode offset and the fill goes by the opcode in each row. There are 214 rows, which is
// also the sum of the members column of the class table. That column is written by hand and the
// fill does not read it, so moving an opcode to another class or adding a row means changing the
// counts there too.
const MD_SCHED_ROW Md_Sched_Rows[] = {
    {MOP_a,               SC_FIXED},  // 781
    {MOP_acc,             SC_FIXED},  // 782
    {MOP_adde,            SC_FIXED},  // 783
    {MOP_addecc,          SC_FIXED},  // 784
    {MOP_abs,             SC_FIXED},  // 785
    {MOP_abscc,           SC_FIXED},  // 786
    {MOP_addi,            SC_FIXED},  // 787
    {MOP_addis,           SC_FIXED},  // 788
    {MOP_ai,              SC_FIXED},  // 789
    {MOP_aicc,            SC_FIXED},  // 790
    {MOP_addme,           SC_FIXED},  // 791
    {MOP_addmecc,         SC_FIXED},  // 792
    {MOP_addze,           SC_FIXED},  // 793
    {MOP_addzecc,         SC_FIXED},  // 794
    {MOP_and,             SC_FIXED},  // 795
    {MOP_andcc,           SC_FIXED},  // 796
    {MOP_andc,            SC_FIXED},  // 797
    {MOP_andccc,          SC_FIXED},  // 798
    {MOP_andil,           SC_FIXED},  // 799
    {MOP_andiu,           SC_FIXED},  // 800
    {MOP_b,               SC_BRANCH},  // 801
    {MOP_bl,              SC_BRANCH},  // 802
    {MOP_bc,              SC_BRANCH},  // 803
    {MOP_bcctr,           SC_BRANCH},  // 804
    {MOP_bcctrl,          SC_BRANCH},  // 805
    {MOP_bctr,            SC_BRANCH},  // 806
    {MOP_bctrl,           SC_BRANCH},  // 807
    {MOP_bclr,            SC_BRANCH},  // 808
    {MOP_bclrl,           SC_BRANCH},  // 809
    {MOP_blr,             SC_BRANCH},  // 810
    {MOP_blrl,            SC_BRANCH},  // 811
    {MOP_cmp,             SC_FIXED},  // 812
    {MOP_cmpi,            SC_FIXED},  // 813
    {MOP_cmpl,            SC_FIXED},  // 814
    {MOP_cmpli,           SC_FIXED},  // 815
    {MOP_cntlz,           SC_FIXED},  // 816
    {MOP_cntlzcc,         SC_FIXED},  // 817
    {MOP_cror_e_ge,       SC_FIXED},  // 818
    {MOP_cror_e_le,       SC_FIXED},  // 819
    {MOP_divs,            SC_IDIV},  // 820
    {MOP_divscc,          SC_IDIV},  // 821
    {MOP_divs_guarded,    SC_IDIV},  // 822
    {MOP_doz,             SC_FIXED},  // 823
    {MOP_dozcc,           SC_FIXED},  // 824
    {MOP_dozi,            SC_FIXED},  // 825
    {MOP_eqv,             SC_FIXED},  // 826
    {MOP_eqvcc,           SC_FIXED},  // 827
    {MOP_exts,            SC_FIXED},  // 828
    {MOP_extscc,          SC_FIXED},  // 829
    {MOP_gdiv_trap_call,  SC_BRANCH},  // 830
    {MOP_fa,              SC_FLOAT},  // 831
    {MOP_fadds,           SC_FLOAT},  // 832
    {MOP_fabs,            SC_FLOAT},  // 833
    {MOP_fcmpo,           SC_FLOAT},  // 834
    {MOP_fcmpu,           SC_FLOAT},  // 835
    {MOP_fd,              SC_DDIV},  // 836
    {MOP_fdivd_guarded,   SC_DDIV},  // 837
    {MOP_fdivs,           SC_SDIV},  // 838
    {MOP_fdivs_guarded,   SC_SDIV},  // 839
    {MOP_fm,              SC_DMADD},  // 840
    {MOP_fmuls,           SC_FLOAT},  // 841
    {MOP_fma,             SC_DMADD},  // 842
    {MOP_fmas,            SC_FLOAT},  // 843
    {MOP_fmr,             SC_FLOAT},  // 844
    {MOP_fms,             SC_DMADD},  // 845
    {MOP_fmss,            SC_FLOAT},  // 846
    {MOP_fnabs,           SC_FLOAT},  // 847
    {MOP_fneg,            SC_FLOAT},  // 848
    {MOP_fnma,            SC_DMADD},  // 849
    {MOP_fnmas,           SC_FLOAT},  // 850
    {MOP_fnms,            SC_DMADD},  // 851
    {MOP_fnmss,           SC_FLOAT},  // 852
    {MOP_frsp,            SC_FLOAT},  // 853
    {MOP_fs,              SC_FLOAT},  // 854
    {MOP_fsubs,           SC_FLOAT},  // 855
    {MOP_l,               SC_LOAD},  // 856
    {MOP_ld,              SC_LOAD},  // 857
    {MOP_lu,              SC_LOAD},  // 858
    {MOP_lx,              SC_LOAD},  // 859
    {MOP_lux,             SC_LOAD},  // 860
    {MOP_lbrx,            SC_LOAD},  // 861
    {MOP_lbz,             SC_LOAD},  // 862
    {MOP_lbzu,            SC_LOAD},  // 863
    {MOP_lbzx,            SC_LOAD},  // 864
    {MOP_lbzux,           SC_LOAD},  // 865
    {MOP_lfd,             SC_FLOAD},  // 866
    {MOP_lfdu,            SC_FLOAD},  // 867
    {MOP_lfdx,            SC_FLOAD},  // 868
    {MOP_lfdux,           SC_FLOAD},  // 869
    {MOP_lfs,             SC_FLOAD},  // 870
    {MOP_lfsu,            SC_FLOAD},  // 871
    {MOP_lfsx,            SC_FLOAD},  // 872
    {MOP_lfsux,           SC_FLOAD},  // 873
    {MOP_lha,             SC_LOAD},  // 874
    {MOP_lhau,            SC_LOAD},  // 875
    {MOP_lhax,            SC_LOAD},  // 876
    {MOP_lhaux,           SC_LOAD},  // 877
    {MOP_lhbrx,           SC_LOAD},  // 878
    {MOP_lhz,             SC_LOAD},  // 879
    {MOP_lhzu,            SC_LOAD},  // 880
    {MOP_lhzx,            SC_LOAD},  // 881
    {MOP_lhzux,           SC_LOAD},  // 882
    {MOP_lm,              SC_LOAD},  // 883
    {MOP_lscbx,           SC_LOAD},  // 884
    {MOP_lwarx,           SC_LOAD},  // 885
    {MOP_lsi,             SC_LOAD},  // 886
    {MOP_lsx,             SC_LOAD},  // 887
    {MOP_maskg,           SC_FIXED},  // 888
    {MOP_maskgcc,         SC_FIXED},  // 889
    {MOP_maskir,          SC_FIXED},  // 890
    {MOP_maskircc,        SC_FIXED},  // 891
    {MOP_mcrf,            SC_FIXED},  // 892
    {MOP_mfcr,            SC_FIXED},  // 893
    {MOP_mflr,            SC_FIXED},  // 894
    {MOP_mfctr,           SC_FIXED},  // 895
    {MOP_mtcrf,           SC_FIXED},  // 896
    {MOP_mtcr,            SC_FIXED},  // 897
    {MOP_mtlr,            SC_FIXED},  // 898
    {MOP_mtctr,           SC_FIXED},  // 899
    {MOP_muli,            SC_IMUL},  // 900
    {MOP_muls,            SC_IMUL},  // 901
    {MOP_mulscc,          SC_IMUL},  // 902
    {MOP_mulhwu,          SC_IMUL},  // 903
    {MOP_mulhwucc,        SC_IMUL},  // 904
    {MOP_nabs,            SC_FIXED},  // 905
    {MOP_nabscc,          SC_FIXED},  // 906
    {MOP_nand,            SC_FIXED},  // 907
    {MOP_nandcc,          SC_FIXED},  // 908
    {MOP_neg,             SC_FIXED},  // 909
    {MOP_negcc,           SC_FIXED},  // 910
    {MOP_nor,             SC_FIXED},  // 911
    {MOP_norcc,           SC_FIXED},  // 912
    {MOP_or,              SC_FIXED},  // 913
    {MOP_orcc,            SC_FIXED},  // 914
    {MOP_orc,             SC_FIXED},  // 915
    {MOP_orccc,           SC_FIXED},  // 916
    {MOP_oril,            SC_FIXED},  // 917
    {MOP_oriu,            SC_FIXED},  // 918
    {MOP_rlimi,           SC_FIXED},  // 919
    {MOP_rlimicc,         SC_FIXED},  // 920
    {MOP_rlinm,           SC_FIXED},  // 921
    {MOP_rlinmcc,         SC_FIXED},  // 922
    {MOP_rlmi,            SC_FIXED},  // 923
    {MOP_rlmicc,          SC_FIXED},  // 924
    {MOP_rlnm,            SC_FIXED},  // 925
    {MOP_rlnmcc,          SC_FIXED},  // 926
    {MOP_rrib,            SC_FIXED},  // 927
    {MOP_rribcc,          SC_FIXED},  // 928
    {MOP_sf,              SC_FIXED},  // 929
    {MOP_sfcc,            SC_FIXED},  // 930
    {MOP_subfe,           SC_FIXED},  // 931
    {MOP_subfecc,         SC_FIXED},  // 932
    {MOP_sfi,             SC_FIXED},  // 933
    {MOP_subfme,          SC_FIXED},  // 934
    {MOP_subfmecc,        SC_FIXED},  // 935
    {MOP_subfze,          SC_FIXED},  // 936
    {MOP_subfzecc,        SC_FIXED},  // 937
    {MOP_si,              SC_FIXED},  // 938
    {MOP_sicc,            SC_FIXED},  // 939
    {MOP_sl,              SC_FIXED},  // 940
    {MOP_slcc,            SC_FIXED},  // 941
    {MOP_sli,             SC_FIXED},  // 942
    {MOP_slicc,           SC_FIXED},  // 943
    {MOP_sri,             SC_FIXED},  // 944
    {MOP_sricc,           SC_FIXED},  // 945
    {MOP_sr,              SC_FIXED},  // 946
    {MOP_srcc,            SC_FIXED},  // 947
    {MOP_sra,             SC_FIXED},  // 948
    {MOP_sracc,           SC_FIXED},  // 949
    {MOP_srai,            SC_FIXED},  // 950
    {MOP_sraicc,          SC_FIXED},  // 951
    {MOP_st,              SC_STORE},  // 952
    {MOP_stu,             SC_STORE},  // 953
    {MOP_stx,             SC_STORE},  // 954
    {MOP_stux,            SC_STORE},  // 955
    {MOP_stb,             SC_STORE},  // 956
    {MOP_stbu,            SC_STORE},  // 957
    {MOP_stbx,            SC_STORE},  // 958
    {MOP_stbux,           SC_STORE},  // 959
    {MOP_stbrx,           SC_STORE},  // 960
    {MOP_stfd,            SC_FSTORE},  // 961
    {MOP_stfdu,           SC_FSTORE},  // 962
    {MOP_stfdx,           SC_FSTORE},  // 963
    {MOP_stfdux,          SC_FSTORE},  // 964
    {MOP_stfs,            SC_FSTORE},  // 965
    {MOP_stfsu,           SC_FSTORE},  // 966
    {MOP_stfsx,           SC_FSTORE},  // 967
    {MOP_stfsux,          SC_FSTORE},  // 968
    {MOP_std,             SC_STORE},  // 969
    {MOP_sth,             SC_STORE},  // 970
    {MOP_sthu,            SC_STORE},  // 971
    {MOP_sthx,            SC_STORE},  // 972
    {MOP_sthux,           SC_STORE},  // 973
    {MOP_sthbrx,          SC_STORE},  // 974
    {MOP_sm,              SC_STORE},  // 975
    {MOP_stsi,            SC_STORE},  // 976
    {MOP_stsx,            SC_STORE},  // 977
    {MOP_stwcxcc,         SC_STORE},  // 978
    {MOP_xor,             SC_FIXED},  // 979
    {MOP_xorcc,           SC_FIXED},  // 980
    {MOP_xoril,           SC_FIXED},  // 981
    {MOP_xoriu,           SC_FIXED},  // 982
    {MOP_noop_or,         SC_FIXED},  // 983
    {MOP_gprcombine,      SC_FIXED},  // 989
    {MOP_divu,            SC_IDIV},  // 1006
    {MOP_divu_guarded,    SC_IDIV},  // 1007
    {MOP_label,           SC_BRANCH},  // 1016
    {MOP_trap_call,       SC_BRANCH},  // 1017
    {MOP_fctiwz,          SC_FLOAT},  // 1035
    {MOP_fctiw,           SC_FLOAT},  // 1036
    {MOP_extsb,           SC_FIXED},  // 1037
    {MOP_extsbcc,         SC_FIXED},  // 1038
    {MOP_lineno,          SC_BRANCH},  // 1151
    {MOP_scope,           SC_BRANCH},  // 1152
};
// Taken from the initializer, so the fill loop covers a newly added row without further change.
const int32_t Md_Sched_Row_Count = int32_t(sizeof Md_Sched_Rows / sizeof Md_Sched_Rows[0]);

// Joins three tables: the row list gives an opcode and a class, the class gives the cycles and the
// stage range, and the result lands in the opcode's OPDT row. Each of the three fields is assigned
// outright and nothing is accumulated, which is why a repeated call leaves the same values. OPDT
// rows that are not listed are not touched. The Sched_ readers below unpack exactly the layout
// written here, so a change to the packing has to be made on both sides.
void Md_Fill_Sched_Rows() {
    // Goes through the list in table order, so if an opcode appeared twice the data of its later
    // row would remain.
    for (int32_t i = 0; i < Md_Sched_Row_Count; i++) {
        const MD_SCHED_ROW &r = Md_Sched_Rows[i];
        // Opdt_Row hands out a pointer to const, while the scheduling fields have to be written
        // here. Casting the const away is defined behaviour only as long as the OPDT objects
        // themselves are not defined const, so their table must stay writable.
        OPDT *row = const_cast<OPDT *>(Opdt_Row(r.opcode));
        // Catches mistakes in the list: an opcode without an OPDT row, a row that is not marked as
        // a machine row, or a class outside 1 to 12. SC_NONE is refused as well, because an opcode
        // without scheduling data is meant to be left out of the list and not entered with class
        // 0. The null test comes first since the property test reads through the pointer. The
        // number reported is the position in the list, not the opcode.
        if (!row || !(row->OPDT_props & OPP_MACHINE) || r.sched_class <= 0 || r.sched_class >= SCHED_CLASS_COUNT)
            VX_INTERNAL_ERROR("scheduling row %d names no machine row or class", int(i));
        // The class code serves directly as the subscript, so the class table must keep its
        // entries in the order of the SC_ values, with the empty class at position 0.
        const MD_SCHED_CLASS &c = Md_Sched_Classes[r.sched_class];
        // The three cycle values are single bytes in the class table, so none can spill into its
        // neighbour when packed. Integer divide, with 37, 1 and 1, gives 0x25010100; a floating
        // store, with 0, 4 and 1, gives 0x00040100, which says that its operand 0 may arrive as
        // late as cycle 4.
        row->OPDT_sched = Sched_Word(c.ready, c.need0, c.need1);
        // Class number in the high half and stage count in the low half: double divide, class 11
        // with one stage, becomes 0x000B0001. The number comes from the class entry itself, so it
        // has to agree with the entry's position in the table.
        row->OPDT_sched_class = (uint32_t(c.number) << 16) | uint32_t(c.stage_count);
        // Points at the first stage of the class inside the shared stage table. Rows of one class
        // therefore share the same stages, and a class with more than one stage would need them
        // next to each other, since just a start and a count are kept. Double divide points at
        // stage 11, which is 31 cycles of mask 0x2.
        row->OPDT_resv = &Md_Resv_Stages[c.first_stage];
    }
}

namespace {
// The variable exists for the side effect of its initializer: the comma operator runs the fill and
// then yields true. It stands below the tables and the count, so these are initialized before it.
// The fill calls Opdt_Row during static initialization, so that function has to work at this stage
// already, and nothing initialized later may overwrite the three fields it sets.
const bool Md_Sched_Rows_Filled = (Md_Fill_Sched_Rows(), true);
}

// Undoes the top byte of Sched_Word: 0x25010100 gives 37. A result of 0 is not proof of missing
// data, because stores and branches have ready cycle 0 too.
int32_t Sched_Ready(const OPDT *row) { return row ? int32_t(row->OPDT_sched >> 24) : 0; }
// The mask is needed because the ready cycle is still above this byte after the shift. For
// 0x25010100 the shift leaves 0x2501 and the mask keeps 1.
int32_t Sched_Need0(const OPDT *row) { return row ? int32_t((row->OPDT_sched >> 16) & 0xFF) : 0; }
// Here two bytes remain above the wanted one after the shift, the ready cycle and the operand-0
// need, and the mask drops both. The lowest byte of the word is not read by any of these
// functions.
int32_t Sched_Need1(const OPDT *row) { return row ? int32_t((row->OPDT_sched >> 8) & 0xFF) : 0; }
// The result compares directly with the SC_ values: 0x000B0001 gives 11, SC_DDIV. A null row
// yields 0, which equals SC_NONE.
int32_t Sched_Class(const OPDT *row) { return row ? int32_t(row->OPDT_sched_class >> 16) : 0; }
// Tests the stage pointer as well as the row, so a positive count means that Sched_Stages returns
// a usable pointer for the same row. A caller can loop from 0 to this count without a null test of
// its own, because a row without stages gives zero passes.
int32_t Sched_Stage_Count(const OPDT *row) {
    return row && row->OPDT_resv ? int32_t(row->OPDT_sched_class & 0xFFFF) : 0;
}
// Gives the first stage only; the length has to come from Sched_Stage_Count, as the stage table
// has no end mark between classes. The stages are shared and constant, so the caller must not free
// them.
const MD_RESV_STAGE *Sched_Stages(const OPDT *row) { return row ? row->OPDT_resv : nullptr; }
