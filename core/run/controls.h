// The controls table of vxcgen: 152 named settings that every pass reads by row. A row holds a
// number or a list of value nodes; lookup by name, the start values, list queries, printing
// and the value-changed hook that keeps a few derived run-wide flags in step live here.
#pragma once
#include <cstdint>

// A value node of a list control; lists are chains of nodes in the permanent arena.
struct CTRL_VAL {
    const char *text;  // "(" and ")" bracket a group; Ctrl_All_Text stands for every name
    CTRL_VAL *next;
    const char *qual;  // "-" negates the node; any other text was attached with ':'
};

struct CONTROL_ROW {
    const char *name;  // empty in row 0 and the end row
    int32_t index;
    uint32_t flags;    // CF_* below
    intptr_t initial;  // number, node list, or (single name with a value list) a 1-based position
    intptr_t bare;     // the value taken when the control is named without one
    intptr_t min;      // numeric: lowest value; list: the allowed names (or null)
    int32_t max;
    intptr_t current;  // number or CTRL_VAL * (null: empty list), read directly by the passes
    void *saved;       // push/pop stack, kept empty
};

// Flag bits of a row.
enum : uint32_t {
    CF_FIXED = 0x1,        // set by mode 1: later assignments are refused with a warning
    CF_MARK4 = 0x4,        // source marks (no row is ever marked)
    CF_MARK8 = 0x8,
    CF_LIST = 0x10,        // the value is a list of nodes
    CF_BE = 0x20,          // the back end may keep its own value against the IR file's
    CF_SCOPE = 0x0F00,     // scope class 1..5 << 8
    CF_SINGLE = 0x2000,    // the list holds exactly one name
    CF_FREE = 0x4000,      // names are not checked against a value list
    CF_HIDDEN = 0x8000,    // not found by name
    CF_HOOK = 0x10000,     // Control_Value_Changed is called after a change
};

// Row numbers of the controls that other modules read.
enum : int32_t {
    CTRL_alias = 1, CTRL_alnref = 2, CTRL_asm = 4, CTRL_asmreg = 6, CTRL_bss = 8, CTRL_c = 9, CTRL_callmod = 10,
    CTRL_char = 12, CTRL_check = 13, CTRL_cih = 14, CTRL_cmul = 17, CTRL_constp = 20,
    CTRL_copyp = 21, CTRL_deflib = 22, CTRL_defvol = 23, CTRL_diag = 26, CTRL_diaglimit = 27,
    CTRL_entry = 30, CTRL_expr = 31, CTRL_fblank = 33, CTRL_fcm = 34, CTRL_fcols = 35,
    CTRL_flex = 37, CTRL_flow = 38, CTRL_fltacc = 39, CTRL_fltedge = 42, CTRL_fltfold = 43, CTRL_fp = 44,
    CTRL_ftab = 46, CTRL_g = 48, CTRL_hdrstop = 49, CTRL_implicit = 50, CTRL_inline = 52,
    CTRL_inllev = 53, CTRL_ivrep = 55, CTRL_kap = 61, CTRL_main = 62, CTRL_memlimit = 63,
    CTRL_mopt = 65, CTRL_noinline = 66, CTRL_oform = 68, CTRL_pch = 71, CTRL_prefetch = 73,
    CTRL_prof = 75, CTRL_progress = 76, CTRL_pstat = 77, CTRL_pva = 79, CTRL_quit = 80,
    CTRL_range = 81, CTRL_reg = 83, CTRL_retpts = 84, CTRL_save = 86, CTRL_sched = 87, CTRL_sinllev = 91,
    CTRL_show = 93, CTRL_space = 94, CTRL_unroll = 98, CTRL_vms = 101, CTRL_whole = 105,
    CTRL_xopt = 108, CTRL_zone = 111, CTRL_targ = 112, CTRL_hsflt = 114, CTRL_endian = 115, CTRL_farcall = 116, CTRL_hooksrc = 117,
    CTRL_gnum = 120, CTRL_sfpe = 121, CTRL_switchintext = 123, CTRL_initbl = 124, CTRL_ufr = 125,
    CTRL_disreg = 126, CTRL_picreg = 127, CTRL_pidreg = 128, CTRL_romabs = 129,
    CTRL_divgrd = 130, CTRL_sympfx = 131, CTRL_asminsertchar = 132, CTRL_fsm = 134, CTRL_intprefix = 136,
    CTRL_intsepsect = 137, CTRL_intshjump = 138, CTRL_intusestack = 139, CTRL_KF = 140, CTRL_KQ = 141,
    CTRL_KR = 142, CTRL_Kspe = 143, CTRL_rentext = 146, CTRL_renbss = 147, CTRL_renstrs = 148,
    CTRL_rendata = 149, CTRL_rencons = 150, CTRL_reninit = 151, CTRL_redir = 152,
    CONTROL_MAX = 152,   // the last control row
    CONTROL_COUNT = 153, // rows 0..152, the count the IR file's block carries
    CONTROL_ROWS = 154,  // with the end row
};

extern CONTROL_ROW Control_Table[CONTROL_ROWS];
// The one shared "%all" text: a node whose text is this pointer stands for every name.
extern const char *const Ctrl_All_Text;

inline int32_t Ctrl_Int(int32_t row) { return int32_t(Control_Table[row].current); }
inline CTRL_VAL *Ctrl_List(int32_t row) { return reinterpret_cast<CTRL_VAL *>(Control_Table[row].current); }
inline bool Ctrl_Is_List(int32_t row) { return (Control_Table[row].flags & CF_LIST) != 0; }

// The control-error and control-warning hooks through which every control message goes; they
// start as Ctrl_Error and Ctrl_Warning and Settle_Controls switches them.
typedef int32_t (*CTRL_MSG_HOOK)(const char *format, ...);
extern CTRL_MSG_HOOK Ctrl_Error_Hook;
extern CTRL_MSG_HOOK Ctrl_Warning_Hook;

// Values that the hook keeps in step with their controls.
extern int32_t Check_Divide_Flag, Check_Ptr_Flag, Check_Array_Flag;  // control check
extern int32_t Default_Volatile_Bits;  // control defvol: ptr 4, stat 2, glob 1
extern int32_t Default_Volatile_Flag;  // 1 once defvol holds a name
extern int32_t Return_Point_Flag;      // control retpts or debug modes 0x7
extern int32_t Vms_Bits;               // control vms
extern int32_t Symbolic_Debug_Mode;    // debug-information mode bits of the current unit
extern int32_t Max_Symbolic_Debug_Mode;

// A value node in the permanent arena.
CTRL_VAL *New_Ctrl_Val(const char *text, const char *qual, CTRL_VAL *next = nullptr);

int32_t Find_Control(const char *name);
void Init_Controls();
void Set_Control_Value(int32_t row, intptr_t value);
int32_t Control_Has_Value(const char *name, int32_t row);
// Looks name up (n 0: whole text, else its first n characters); the last matching node decides
// found, and qual gets that node's qualifier. Returns the ")" that closed the walk, or null.
CTRL_VAL *Control_List_Lookup(CTRL_VAL *list, const char *name, int32_t n, int32_t *found,
                              const char **qual);
int32_t Control_Value_Changed(int32_t row);
void Print_Control_List(intptr_t value, int32_t row);
void Show_Controls();
int32_t Ipa_Needed();
void Derive_Debug_Level();
