// Folding cases as text: a case is optional settings ("xopt=2 sw=4 ...") then a tree in prefix
// notation, "(OPNAME KID...)" with leaves for variables, constants, calls, types and labels. Every
// operator node is built through the folding builders, innermost first, unless its name is
// written "=OPNAME"; the result prints in the prefix form of fPrint_Tree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ND;
struct ST;

namespace foldcase {

// A fresh unit with default controls and switches; forgets the case's variables.
void Begin_Case();
// Applies the settings and builds the tree; null with a message on bad text.
ND *Build_Case(const std::string &text, std::string *error);
// One tree of TEXT from *POS on (no settings), *POS moved past it; null with a message on bad text.
ND *Build_Tree(const std::string &text, size_t *pos, std::string *error);
// When set, "(ID name)", "(TN name)", "(CALL name)", "(FLD name)" and "(TY name)" of a type that is
// neither a machine type nor "*TYPE" name things the caller knows (no type follows the name); it
// returns the leaf, or null with a message.
extern ND *(*Leaf_Resolver)(const std::string &kind, const std::string &name, std::string *error);
// The prefix form of a tree on one line, without surrounding blanks.
std::string Prefix(const ND *tree);
// The variables (ID, VID, PTR, ARR leaves) the last case named, in order of first use.
const std::vector<ST *> &Case_Variables();
// The machine type code of a type name I1 .. R16, or 0.
int32_t Type_Code(const std::string &name);
// An operator code by name, or 0.
int32_t Op_Code(const std::string &name);

// One row of a case table: "CASE | expected | note".
struct TABLE_ROW {
    std::string file;
    int line = 0;
    std::string tree, expected, note;
};
std::vector<TABLE_ROW> Read_Table(const std::string &path, std::string *error);

}  // namespace foldcase
