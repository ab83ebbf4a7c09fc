// The variant list of "-P": every "*.dvs" entry of the description directory (any case) is
// probed, and the variants that carry an identification name are printed, sorted.
#include "assembler/frame/variant_list.h"

#include "assembler/frame/asm_state.h"
#include "assembler/statements/statement_syntax.h"
#include "dvs/query.h"
#include "dvs/reader.h"

#include <dirent.h>

#include <algorithm>

std::vector<std::string> valid_variant_names() {
    std::vector<std::string> names;
    const char *dir = dvs_get_dir();
    if (!dir) return names;
    std::vector<std::string> candidates;
    if (DIR *d = opendir(dir)) {
        while (struct dirent *e = readdir(d)) {
            // Lowering the case first lets "A.DVS" and "a.dvs" become the same candidate. The
            // length test leaves out an entry named just ".dvs".
            std::string name = downcase_copy(e->d_name);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dvs") == 0)
                candidates.push_back(name.substr(0, name.size() - 4));
        }
        closedir(d);
    }
    // unique removes only neighbouring duplicates, so the sort has to come first; it also gives
    // the final list its order.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const std::string &name : candidates) {
        // A description that cannot be probed, or whose identification name is null or empty, is
        // skipped silently.
        dvs_variant *v = dvs_probe_variant(name.c_str());
        if (v && v->ident_name && v->ident_name[0]) names.push_back(name);
    }
    return names;
}

void list_variants() {
    std::vector<std::string> names = valid_variant_names();
    // With no names, not even the heading is printed.
    if (names.empty()) return;
    fprintf(asm_out, "Valid processor variants for use with '-p':\n");
    for (const std::string &name : names) fprintf(asm_out, "\t%s\n", name.c_str());
}
