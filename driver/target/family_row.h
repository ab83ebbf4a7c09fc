// The per-family tool table: a FamilyRow names the tools of one processor family (eleven tool
// slots), points fourteen option roles at those slots, and holds the link file pairs and the
// 22 template sequences of the per-file flows. Options write into the current row through its
// roles; the rows are reset from static data at the start of every run.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// Slot numbers; the template variable of each slot is given beside it.
enum {
  SLOT_CPP = 0,    // $cpp preprocessor
  SLOT_FE = 1,     // $fe C front end
  SLOT_BE = 2,     // $be back end
  SLOT_AS = 3,     // $as assembler
  SLOT_CVT = 4,    // $cvt object converter
  SLOT_IPA = 5,    // $ipa, $mnch IPA tool
  SLOT_PTCH = 6,   // $ptch patch tool
  SLOT_BD = 7,     // $bd librarian
  SLOT_LD = 8,     // $ld linker
  SLOT_SPARE = 9,  // unused
  SLOT_CXFE = 10,  // $cxfe C++ front end
  SLOT_COUNT = 11
};

// Roles: what options address. Each names one slot of the same row.
enum {
  ROLE_PREP_FE = 0,  // preprocessing front end
  ROLE_C_FE = 1,     // C front end
  ROLE_IPA = 2,
  ROLE_BE = 3,
  ROLE_BE2 = 4,      // second back end
  ROLE_AS = 5,
  ROLE_CVT = 6,
  ROLE_LD = 7,
  ROLE_BD = 8,       // librarian
  ROLE_CPP = 9,      // preprocessor
  ROLE_IPA2 = 10,
  ROLE_PATCH = 11,
  ROLE_SPARE = 12,
  ROLE_CXX_FE = 13,
  ROLE_COUNT = 14
};

// File pairs, named by their template variables.
enum {
  PAIR_ST1 = 0, PAIR_ST2 = 1, PAIR_LIB00 = 2, PAIR_LIB01 = 3, PAIR_LIB1 = 4, PAIR_LIB2 = 5,
  PAIR_LIB3 = 6, PAIR_CMD = 7, PAIR_BLD = 8, PAIR_COUNT = 9
};

enum { SEQ_COUNT = 22 };

// Template-sequence indexes that the driver uses by name.
enum {
  SEQ_C_FIRST = 0,        // 0..5: C flow at stop phases 1, 2, 3, 5, 6, 7-9
  SEQ_VERSION_C = 8,
  SEQ_ASM = 9,
  SEQ_LINK_C = 11,
  SEQ_LINK_CXX = 12,
  SEQ_OLD_COMPILE = 14,   // older tool set's compile-and-assemble flow
  SEQ_VERSION_CXX = 15,
  SEQ_CXX_FIRST = 16      // 16..21: C++ flow at stop phases 1, 2, 3, 5, 6, 7-9
};

struct ToolSlot {
  std::string dirs;        // directory list searched for the program; empty: used as written
  std::string prog_c;      // program while a C input (or C mode) is current
  std::string prog_cxx;    // program for C++ inputs; empty where the slot needs no distinction
  std::string fixed_c;     // $fixed for C
  std::string fixed_cxx;   // $fixed for C++
  std::string user;        // $user: what the options append
  std::string post;        // $post
  std::string sys;         // $sys
  std::vector<std::string> gathered;  // kept for the layout; no flow reads it
};

struct FilePair {
  std::string dirs;  // searched there when set, else the name is used as written
  std::string name;  // empty: the pair expands to nothing
};

struct FamilyRow {
  ToolSlot slots[SLOT_COUNT];
  int roles[ROLE_COUNT] = {};
  FilePair pairs[PAIR_COUNT];
  std::vector<std::string> seqs[SEQ_COUNT];  // each a list of templates, in run order
};

// Where a slot's or a pair's directory list comes from in the static tables.
enum DirSource { DIRS_NONE, DIRS_BIN, DIRS_LIB };

// The PowerPC row (family 5) from its static contents, with every directory list that the
// tables mark as "bin search path" or "lib search path" filled from the two given lists.
FamilyRow powerpc_row(const std::string &bin_path, const std::string &lib_path);

// The slot that a role of the current row points at.
ToolSlot &role_slot(int role);

// Appends texts to the user options of a role (through strvar_append, so doubled blanks collapse).
void role_append(int role, std::initializer_list<std::string> texts);

// Appends to both front ends: the C front-end role and the C++ front-end role.
void fe_append(std::initializer_list<std::string> texts);
