// Symbols, types and structure members of the IR (ST, TY, FLD) with their companions (typedefs,
// parameter records, enumeration constants), the global and per-unit tables that the signed
// indexes of the IR name, and the run-wide lookups that later passes read. Records are filled
// field by field by the IR reader; pointer fields are pointer-sized.
#pragma once
#include <cstdint>
#include <cstdio>

struct TY;
struct FLD;
struct PARAM;
struct ND;
struct TN;

// ST_moreflags bits above the class: the symbol gets no debug entry.
enum : uint32_t { STMF_NO_DEBUG = 1u << 7 };
// Symbol classes (ST_moreflags bits 0-3).
enum : int32_t { CLASS_0 = 0, CLASS_NEW = 1, CLASS_UNK = 2, CLASS_VAR = 3, CLASS_FUNC = 4, CLASS_CONST = 5, CLASS_LABEL = 6 };
// Storage classes (ST_flags bits 4-6) and forms (bits 8-9).
enum : int32_t { SC_BAD, SC_LOCAL, SC_FORMAL, SC_SAVED, SC_COMMON, SC_EXTERN, SC_STATIC, SC_DEFINED };
enum : int32_t { FORM_MEM, FORM_CFORM, FORM_REG, FORM_RADICAL };

constexpr int32_t ST_OFST_UNASSIGNED = 0x0FFFFFFF;

struct ST {
    char *ST_name;            // name; CONST: the value bytes; LABEL: a cell holding the label number
    char *ST_username;
    uint16_t ST_scope;
    uint32_t ST_moreflags;    // bits 0-3 the class
    uint32_t ST_evenmoreflags;
    uint32_t ST_flags;        // bits 4-6 storage class, 8-9 form; bits 20-27 always clear
    uint32_t ST_qxvflags;
    int32_t ST_id_num;
    TY *ST_type;
    // The base, the parameter list, the offset and the constant form each have their own field:
    // sharing one slot by class or form let a damaged file's offset be followed as a symbol.
    ST *ST_base;              // the symbol the address is given relative to
    PARAM *ST_params;         // FUNC: its parameter list
    int32_t ST_ofst;          // offset from the base; the TN number of a register formal
    ST *ST_cform;             // form CFORM: the constant form
    union {
        TN *STV_copy_TN;      // VAR
        char *STL_uname;      // LABEL
        int32_t STC_csz;      // CONST: size of the value
        void *STF_prof_est;   // FUNC: the profile estimate {share, calls, 0} (PROF_EST)
    };
    ST *ST_lit_next;          // CONST: next symbol of the same literal-hash chain
    int32_t ST_linenum;
    TY *ST_func_type;         // FUNC
};

inline int32_t ST_Class(const ST *s) { return int32_t(s->ST_moreflags & 0xF); }
inline int32_t ST_Sclass(const ST *s) { return int32_t((s->ST_flags >> 4) & 7); }
inline int32_t ST_Form(const ST *s) { return int32_t((s->ST_flags >> 8) & 3); }

// Type kinds.
enum : int32_t { KIND_SCALAR = 1, KIND_ARRAY = 2, KIND_STRUCT = 3, KIND_POINTER = 4, KIND_FUNCTION = 5, KIND_TMPL_PARAM = 6 };
// Front-end type codes.
enum : int32_t {
    FETYPE_BAD = 12, FETYPE_UNK = 13, FETYPE_NONE = 14, FETYPE_L1 = 15, FETYPE_L2 = 16, FETYPE_L4 = 17,
    FETYPE_I1 = 18, FETYPE_I2 = 19, FETYPE_I4 = 20, FETYPE_I8 = 21, FETYPE_R4 = 22, FETYPE_R8 = 23,
    FETYPE_R16 = 24, FETYPE_C8 = 25, FETYPE_C16 = 26, FETYPE_C32 = 27, FETYPE_CH = 28, FETYPE_CHAR = 29,
    FETYPE_U1 = 30, FETYPE_U2 = 31, FETYPE_U4 = 32, FETYPE_IL = 33, FETYPE_UL = 34, FETYPE_DL = 35,
    FETYPE_VOID = 36, FETYPE_COMMON = 37, FETYPE_EQU = 38, FETYPE_RECORD = 39, FETYPE_STRUCT = 40,
    FETYPE_UNION = 41, FETYPE_CLASS = 42, FETYPE_ANON_UNION = 43, FETYPE_REFERENCE = 44,
    FETYPE_POINTER = 45, FETYPE_PTRMEM = 46, FETYPE_PTRMEMFUNC = 47, FETYPE_TMPL_INSTANCE = 48,
    FETYPE_CLASS_TMPL = 49, FETYPE_STRUCT_TMPL = 50, FETYPE_UNION_TMPL = 51, FETYPE_U8 = 52,
    FETYPE_BOOL = 53, FETYPE_WCHAR_T = 54, FETYPE_INTERFACE = 55, FETYPE_ILL = 56, FETYPE_ULL = 57,
    FETYPE_LAST = 58,
};
// Qualifier byte bits.
enum : uint8_t { TQ_VOLATILE = 0x01, TQ_CONST = 0x02, TQ_Q2 = 0x04, TQ_Q3 = 0x08, TQ_Q4 = 0x10, TQ_WRITTEN = 0x40, TQ_I = 0x80 };
// TY_flags bits.
enum : uint16_t {
    TYF_S = 0x0001, TYF_X = 0x0002, TYF_STAR = 0x0008, TYF_ENUM = 0x0010, TYF_AQ = 0x0060,
    TYF_TMPL_BUSY = 0x1000, TYF_TMPL_CHECKED = 0x2000, TYF_NEEDED = 0x4000,
};

struct ENUM_CONST {
    char *ENUM_name;
    int32_t ENUM_val;
    ENUM_CONST *ENUM_next;
};

struct TY {
    int32_t TY_size;
    uint32_t TY_tag;          // low 24 bits as the front end wrote them
    uint8_t TY_kind;
    uint16_t TY_scope;
    uint8_t TY_align;         // 7 bits
    uint8_t TY_u;             // the qualifier dumps show as "U"
    uint8_t TY_fetype;
    uint8_t TY_btype;
    uint8_t TY_qual;          // TQ_ bits
    uint16_t TY_flags;        // TYF_ bits
    char *TY_name;
    char *TY_username;
    void **TY_info;           // kind information (pointer: the pointed-to TY itself)
    TY *TY_unq;               // qualified variant: the type it qualifies
    int32_t TY_linenum;
};

// The type's number as dumps print it: the tag sign-extended from 24 bits.
inline int32_t TY_Number(const TY *t) { return int32_t(t->TY_tag << 8) >> 8; }

// Kind information, one accessor per word.
inline ENUM_CONST *&TY_enum_consts(TY *t) { return reinterpret_cast<ENUM_CONST *&>(t->TY_info[0]); }
inline TY *&TY_pmem_class(TY *t) { return reinterpret_cast<TY *&>(t->TY_info[1]); }
inline TY *&TY_pmem_type(TY *t) { return reinterpret_cast<TY *&>(t->TY_info[2]); }
inline FLD *&TY_first_fld(TY *t) { return reinterpret_cast<FLD *&>(t->TY_info[0]); }
inline TY *&TY_tmpl_type(TY *t) { return reinterpret_cast<TY *&>(t->TY_info[1]); }
inline PARAM *&TY_tmpl_args(TY *t) { return reinterpret_cast<PARAM *&>(t->TY_info[2]); }
inline char *&TY_def_ctor(TY *t) { return reinterpret_cast<char *&>(t->TY_info[3]); }
inline TY *&TY_ret_type(TY *t) { return reinterpret_cast<TY *&>(t->TY_info[0]); }
inline PARAM *&TY_func_params(TY *t) { return reinterpret_cast<PARAM *&>(t->TY_info[1]); }
inline TY *TY_pointed(const TY *t) { return reinterpret_cast<TY *>(t->TY_info); }
inline TY *&TY_AR_etype(TY *t) { return reinterpret_cast<TY *&>(t->TY_info[0]); }
inline intptr_t &TY_AR_ndims(TY *t) { return reinterpret_cast<intptr_t &>(t->TY_info[1]); }
inline ND *&TY_AR_zofst(TY *t) { return reinterpret_cast<ND *&>(t->TY_info[2]); }
// Dimension d (from 0): part 0 lower bound, 1 upper bound, 2 stride.
inline ND *&TY_AR_bound(TY *t, int32_t d, int32_t part) { return reinterpret_cast<ND *&>(t->TY_info[3 + 3 * d + part]); }

// Member kinds (FLD_kind bits 0-3).
enum : int32_t {
    FLD_FIELD, FLD_BITFIELD, FLD_BASE, FLD_MEMFUNC, FLD_DATAMEM, FLD_NESTEDCLASS, FLD_NESTEDTPDEF,
    FLD_NESTEDENUM, FLD_LINENUM, FLD_VTBL,
};

struct FLD {
    FLD *FLD_next;
    uint32_t FLD_kind;        // bits 0-3 kind, 8-13 width, 16-21 bit position, 22-23 access
    int32_t FLD_ofst;
    union {
        TY *FLD_type;
        ST *FLD_member;       // MEMFUNC, DATAMEM
    };
    union {
        char *FLD_name;
        intptr_t FLD_ptrofst; // BASE
    };
    char *FLD_username;
    TY *FLD_usertype;
    int32_t FLD_linenum;
};

inline int32_t FLD_Kind(const FLD *f) { return int32_t(f->FLD_kind & 0xF); }
inline int32_t FLD_Width(const FLD *f) { return int32_t((f->FLD_kind >> 8) & 0x3F); }
inline int32_t FLD_Bitpos(const FLD *f) { return int32_t((f->FLD_kind >> 16) & 0x3F); }

// The letters of the fields each member kind carries in the IR file.
extern const char *const FLD_LETTERS[10];
extern const char *const FLD_Kind_Names[10];

struct TPDEF {
    char *TPDEF_name;
    TY *TPDEF_type;
    TPDEF *TPDEF_next;
    uint8_t TPDEF_flags;      // bit 0 visited; bits 1 and 2 the nested bits
    uint16_t TPDEF_scope;
    int32_t TPDEF_linenum;
};

// Parameter kinds (PARAM_flags bits 0-2).
enum : int32_t { PARAMINFO = 1, TMPLINFO = 2, TMPLPARAM = 3, PARENT = 4 };

struct PARAM {
    PARAM *PARAM_next;
    ST *PARAM_sym;            // PARAMINFO external; TMPLPARAM value; others the template
    union {
        ST *PARAM_internal;   // PARAMINFO
        intptr_t PARAM_word;  // TMPLPARAM is_typeparam; others the start line
    };
    int32_t PARAM_end_line;
    char *PARAM_name;
    TY *PARAM_type;
    uint32_t PARAM_flags;
};

inline int32_t PARAM_Kind(const PARAM *p) { return int32_t(p->PARAM_flags & 7); }

// One row of the source-line map.
struct SOURCE_CHUNK {
    int32_t first_ir_line;
    int32_t last_ir_line;
    int32_t first_file_line;
    char *filename;
};

struct ASM_STR {
    char *text;
    ASM_STR *next;
};

// Tables: global rows run from index -1 (the last row) to -n (the first); local rows from 1.
extern ST *Global_ST;
extern TY *Global_TY;
extern FLD *Global_FLD;
extern int32_t N_Global_Syms, N_Global_Types, N_Global_Flds;
extern ST *Local_ST;   // count + 1 rows, row 0 unused; labels follow the symbols
extern TY *Local_TY;
extern FLD *Local_FLD;
extern int32_t N_Local_Syms, N_Local_Labels, N_Local_Types, N_Local_Flds;

ST *ST_From_Index(int32_t i);
TY *TY_From_Index(int32_t i);
FLD *FLD_From_Index(int32_t i);

// Run-wide lookups.
extern TY *Be_Type_Tbl[12];
// The basic type of each front-end type code the header names (null where it names none); the
// stabs writer describes them with the file's types.
extern TY *Fe_Type_Tbl[FETYPE_LAST + 1];
extern TY *Comp_Res_Type;
extern ST *Rdata_Sym, *Data_Sym, *Near_Data_Sym, *Near_Data2_Sym, *Bss_Sym, *String_Sym, *Const_Sym, *Literal_Sym;
extern int32_t Rdata_Size, Data_Size, Near_Data_Size, Near_Data2_Size, Bss_Size, String_Size, Const_Size, Literal_Size;
// The current unit's segment symbols and sizes; none while the global part is read.
extern ST *Stack_Sym, *Frame_Sym, *Formal_Sym, *Frame_Len_Sym, *Reg_Save_Sym;
extern int32_t Stack_Size, Frame_Size, Frame_Len;
extern ST Bour_Sym;                 // the placeholder base "B.O.U.R"
extern TPDEF *Typedef_List;
extern ASM_STR *Global_Asm_Strings; // the global part's list
extern ASM_STR *Cur_Asm_Strings;    // the list now in force (the unit's own during a unit)
extern int32_t File_Has_Asm_Stmts;
extern int32_t Volatile_Type_Seen;
extern SOURCE_CHUNK *Source_Chunks;
extern int32_t N_Source_Chunks;
extern int32_t *Location_Map_Seq;
extern int32_t *Location_Map_Col;
extern int32_t N_Location_Maps;
extern ST *Primary_Entry_Sym;       // the unit's primary entry, none outside units

// Literal hash of constant symbols: chain 0 for unhashed constants, 1..1013 by byte sum.
constexpr int32_t LIT_HASH_SIZE = 1014;
extern ST *Literal_Hash[LIT_HASH_SIZE];
extern int32_t Lit_Lookups, Lit_Probes, Lit_Made;
int32_t Literal_Bucket(const uint8_t *bytes, int32_t n);
ST *Find_Literal_Sym(const uint8_t *bytes, int32_t n, TY *ty);
// Forgets every interned constant: the symbols keep the type they were made with, so whoever
// replaces the type table (a new program, a test's own types) starts the hash afresh.
void Literal_Hash_Reset();

// Names.
// A symbol's name where another record names it: none gives none_text, and a constant (whose
// name field holds value bytes) or a label (a number cell) is never printed as text.
const char *ST_Name_Text(const ST *s, const char *none_text);
const char *ST_Class_Name(int32_t cls);
const char *Storage_Class_Name(uint32_t flags);
const char *ST_Form_Name(uint32_t flags);

// Predicates.
int32_t Type_Needs_Double_Align(TY *ty);
int32_t Is_Aligned_Bitfield(const FLD *fld);
int32_t Type_Has_Tmpl_Param(TY *ty);

// Dumps.
void Dump_Symtab(int32_t n);
// The summary that ends the symbol dump and the block dumps: sizes, entries, debug formals.
void Dump_Symtab_Tail();
void Dump_Types(int32_t n);
void Print_ST_Line(ST *s);
void Print_TY_Line(TY *t);
void Print_PARAM(PARAM *p);

// Back to the start values (the records themselves live in the arenas).
void Symtab_Reset();
