// TN questions through the defining instruction, and symbol-plus-offset texts. Sequence numbers
// of symbols are handed out on first use and kept beside the symbols, since the symbol record
// has no word for them.
#include "core/unit/tn_helpers.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/run/configure.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"

namespace {

// Keys are symbol addresses, so Sym_Sequence_Reset must run before symbol memory is reused;
// otherwise a new symbol at an old address would inherit its number.
std::unordered_map<const ST *, int32_t> &sequence_numbers() {
    static std::unordered_map<const ST *, int32_t> numbers;
    return numbers;
}
// Incremented before use, so the first symbol gets 1 and 0 stays free to mean "never printed".
int32_t Last_Sequence_Number = 0;

}  // namespace

const char *TN_Var_Name(const TN *tn) {
    if (!tn || !tn->TN_def) return nullptr;
    const ND *t = tn->TN_def->INS_AST;
    if (!t || ND_Kid_Count(t) != 0) return nullptr;
    const ST *s = static_cast<const ST *>(t->ND_val);
    if (!s || ST_Class(s) != CLASS_VAR) return nullptr;
    return s->ST_name;
}

int32_t Sym_Sequence_Number(const ST *sym) {
    // Looks up with find, because operator[] would insert an entry for a symbol that was merely
    // asked about.
    auto it = sequence_numbers().find(sym);
    return it == sequence_numbers().end() ? 0 : it->second;
}

void Sym_Sequence_Reset() {
    sequence_numbers().clear();
    Last_Sequence_Number = 0;
}

const char *sPrint_Sym_Ofst(int32_t offset, const ND *leaf) {
    const ST *s = static_cast<const ST *>(leaf->ND_val);
    auto &numbers = sequence_numbers();
    auto it = numbers.find(s);
    // Registered before the format is chosen, so the symbol counts as referenced even when its
    // number is not printed.
    if (it == numbers.end()) it = numbers.emplace(s, ++Last_Sequence_Number).first;
    const char *name = s && s->ST_name ? s->ST_name : "";
    char small[32];
    size_t len;
    if (Object_Format == OFORM_XML) {
        len = size_t(snprintf(small, sizeof small, "%c%d", '@', int(it->second)));
        char *out = static_cast<char *>(perm_alloc(len + 1));
        memcpy(out, small, len + 1);
        return out;
    }
    // The 32 spare bytes cover the parentheses, sign, up to ten digits and the terminator.
    len = strlen(name) + 32;
    char *out = static_cast<char *>(perm_alloc(len));
    if (offset == 0) snprintf(out, len, "%s", name);
    else if (offset > 0) snprintf(out, len, "((%s)%c%d)", name, '+', int(offset));
    else snprintf(out, len, "((%s)%c%u)", name, '-', 0u - uint32_t(offset));
    return out;
}
