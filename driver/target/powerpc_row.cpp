// The static contents of the PowerPC row (family 5): its tool programs, fixed options, roles,
// link file pairs and template sequences. A run changes the row in place, so every run (and
// every test) starts again from these tables.
#include "driver/target/family_row.h"


namespace {

struct SlotRow {
  int number;
  DirSource dirs;
  const char *prog_c;
  const char *prog_cxx;
  const char *fixed_c;
  const char *fixed_cxx;
};

// Outside tools: vxfe (C/C++ front end), vxipa, vxcvt, vxlib, vxlink.
const SlotRow kSlots[SLOT_COUNT] = {
    {0, DIRS_BIN, "vxfe", "vxfe", "", ""},          // preprocessor
    {1, DIRS_BIN, "vxfe", "vxfe", "", ""},          // C front end
    {2, DIRS_BIN, "vxcgen", "vxcgen", "", ""},      // back end; identity adds "-T" + name
    {3, DIRS_BIN, "vxcasm", "", "", ""},            // assembler
    {4, DIRS_BIN, "vxcvt", "", "", ""},             // object converter
    {5, DIRS_BIN, "vxipa", "vxipa", "", ""},        // IPA tool
    {6, DIRS_NONE, "", "", "", ""},                 // patch tool
    {7, DIRS_BIN, "vxlib", "vxlib", "", ""},        // librarian
    {8, DIRS_BIN, "vxlink", "", "", ""},            // linker
    {9, DIRS_NONE, "", "", "", ""},                 // spare
    {10, DIRS_BIN, "vxfe", "vxfe", "-jlc", "-jlc++"},  // C++ front end
};

const int kRoles[ROLE_COUNT] = {
    SLOT_FE,     //  0 preprocessing front end
    SLOT_FE,     //  1 C front end
    SLOT_IPA,    //  2 IPA tool
    SLOT_BE,     //  3 back end
    SLOT_BE,     //  4 second back end
    SLOT_AS,     //  5 assembler
    SLOT_CVT,    //  6 object converter
    SLOT_LD,     //  7 linker
    SLOT_BD,     //  8 librarian
    SLOT_CPP,    //  9 preprocessor
    SLOT_IPA,    // 10 second IPA tool
    SLOT_PTCH,   // 11 patch tool
    SLOT_SPARE,  // 12 spare
    SLOT_CXFE,   // 13 C++ front end
};

// The library names are base names that the link set-up completes with letters.
struct PairRow {
  DirSource dirs;
  const char *name;
};
const PairRow kPairs[PAIR_COUNT] = {
    {DIRS_NONE, ""},         // 0 $st1
    {DIRS_NONE, ""},         // 1 $st2
    {DIRS_LIB, "vxcxx"},     // 2 $lib00: the C++ library
    {DIRS_NONE, ""},         // 3 $lib01
    {DIRS_LIB, "vxsys"},     // 4 $lib1: library 1
    {DIRS_LIB, "vxrt"},      // 5 $lib2: library 2
    {DIRS_NONE, ""},         // 6 $lib3
    {DIRS_LIB, "p603.cmd"},  // 7 $cmd: the 603's default linker command file
    {DIRS_NONE, ""},         // 8 $bld
};

const char *const kStop1[] = {"$cxfe $fixed $user $prep $post $curr", nullptr};
const char *const kStop2[] = {"$cxfe $fixed -RP($base.$i) $user $prep $post $curr", nullptr};
const char *const kStop3[] = {"$cxfe $fixed -y $user $prep $post $curr", nullptr};
const char *const kStop5[] = {"$cxfe $fixed $user $prep $post $curr", nullptr};
const char *const kStop6[] = {
    "$irm $temp.I!",
    "$cxfe $fixed -Ri$temp -RFsm $user $prep $post $curr",
    "$ipa $fixed -i $temp.I -j $temp.J $user",
    "$be $fixed -b $temp.B -s ($base.$src) $user",
    "$irm $temp.I $temp.J!",
    "$rm $temp.B $temp.D!",
    nullptr};
const char *const kStop9[] = {
    "$cxfe $fixed -Ri$temp $user $prep $post $curr",
    "$ipa $fixed -i $temp.I -j $temp.J $user",
    "$be $fixed -b $temp.B -s $hhtmp.$src $user",
    "$irm $temp.I $temp.J!",
    "$rm $temp.B $temp.D!",
    "$as $fixed $user -o ($base.$obj) $post $hhtmp.$src",
    "$hrm $htemp$hsrc!",
    nullptr};
const char *const kAsm[] = {"$as $fixed $user -o ($base.$obj) $post $curr", nullptr};
const char *const kLinkC[] = {
    "$ld $fixed -o ($first.$exe) $user $st1 $st2 $all $post $lib1 $lib2 $lib3", nullptr};
const char *const kLinkCxx[] = {
    "$ld $fixed -o ($first.$exe) $user $st1 $st2 $all $post $lib01 $lib00 $lib1 $lib2", nullptr};
const char *const kVersionC[] = {"$fe -Vw", "$be ", nullptr};
const char *const kVersionCxx[] = {"$cxfe -Vw", nullptr};
const char *const kOldCompile[] = {
    "$cxfe $fixed -o$temp.cix $user $prep $post $curr",
    "$be $fixed -o$hhtmp.$src $temp.cix $user",
    "$rm $temp.cix $temp.cil",
    "$as $fixed $user -o($base.$obj) $post $hhtmp.$src",
    "$hrm $htemp$hsrc!",
    nullptr};
const char *const kEmpty[] = {nullptr};

// One row per sequence index; both languages share the stop-phase lists.
const char *const *const kSeqs[SEQ_COUNT] = {
    kStop1,       //  0 C flow, stop phase 1 (-E)
    kStop2,       //  1 C flow, stop phase 2 (-P)
    kStop3,       //  2 C flow, stop phase 3 (-y)
    kStop5,       //  3 C flow, stop phase 5 (-Rf)
    kStop6,       //  4 C flow, stop phase 6 (-S)
    kStop9,       //  5 C flow, stop phases 7 to 9
    kEmpty,       //  6 whole-program C flow (unused)
    kEmpty,       //  7 whole-program C flow (unused)
    kVersionC,    //  8 version listing, C mode
    kAsm,         //  9 assembly flow, stop phases 7 to 9
    kEmpty,       // 10 whole-program assembly flow (unused)
    kLinkC,       // 11 link, C mode
    kLinkCxx,     // 12 link, C++ mode
    kEmpty,       // 13 unused
    kOldCompile,  // 14 older tool set's compile-and-assemble flow
    kVersionCxx,  // 15 version listing, C++ mode
    kStop1,       // 16 C++ flow, stop phase 1 (-E)
    kStop2,       // 17 C++ flow, stop phase 2 (-P)
    kStop3,       // 18 C++ flow, stop phase 3 (-y)
    kStop5,       // 19 C++ flow, stop phase 5 (-Rf)
    kStop6,       // 20 C++ flow, stop phase 6 (-S)
    kStop9,       // 21 C++ flow, stop phases 7 to 9
};

const std::string &dirs_for(DirSource src, const std::string &bin, const std::string &lib) {
  static const std::string none;
  return src == DIRS_BIN ? bin : src == DIRS_LIB ? lib : none;
}

}  // namespace

FamilyRow powerpc_row(const std::string &bin_path, const std::string &lib_path) {
  FamilyRow row;
  for (int i = 0; i < SLOT_COUNT; i++) {
    const SlotRow &s = kSlots[i];
    ToolSlot &t = row.slots[i];
    t.dirs = dirs_for(s.dirs, bin_path, lib_path);
    t.prog_c = s.prog_c;
    t.prog_cxx = s.prog_cxx;
    t.fixed_c = s.fixed_c;
    t.fixed_cxx = s.fixed_cxx;
  }
  for (int i = 0; i < ROLE_COUNT; i++) row.roles[i] = kRoles[i];
  for (int i = 0; i < PAIR_COUNT; i++) {
    row.pairs[i].dirs = dirs_for(kPairs[i].dirs, bin_path, lib_path);
    row.pairs[i].name = kPairs[i].name;
  }
  for (int i = 0; i < SEQ_COUNT; i++)
    for (const char *const *t = kSeqs[i]; *t != nullptr; t++) row.seqs[i].push_back(*t);
  return row;
}
