// foldtest: folds one case given with -e and prints the result's prefix form, or runs case tables
// and prints every row whose result differs from the expected text (status 1 when any does).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fold/fold.h"
#include "tests/core/fold/fold_case.h"

namespace {

// Returns the exit status: 2 when the case cannot be built, 1 when folding gave up, otherwise 0.
// The tree is printed before the count is looked at, so a runaway case still shows how far it got.
int run_one(const char *text) {
    foldcase::Begin_Case();
    std::string error;
    ND *tree = foldcase::Build_Case(text, &error);
    if (!tree) {
        fprintf(stderr, "foldtest: %s\n", error.c_str());
        return 2;
    }
    printf(" %s\n", foldcase::Prefix(tree).c_str());
    if (Fold_Runaway_Count) {
        fprintf(stderr, "foldtest: folding did not end (%d calls gave up)\n", int(Fold_Runaway_Count));
        return 1;
    }
    return 0;
}

int run_tables(int argc, char **argv) {
    size_t rows = 0, failed = 0;
    for (int i = 1; i < argc; i++) {
        // Made anew for each table: a row that fails to build leaves its message here, and the
        // check after Read_Table could take it for an unreadable table.
        std::string error;
        auto table = foldcase::Read_Table(argv[i], &error);
        if (!error.empty()) {
            fprintf(stderr, "foldtest: %s\n", error.c_str());
            return 2;
        }
        for (const auto &row : table) {
            ++rows;
            foldcase::Begin_Case();
            ND *tree = foldcase::Build_Case(row.tree, &error);
            // A failed build becomes text like any other result, so a table can expect an error by
            // giving its message after "error: ".
            std::string got = tree ? foldcase::Prefix(tree) : "error: " + error;
            if (tree && Fold_Runaway_Count) got += " (folding did not end)";
            if (got == row.expected) continue;
            ++failed;
            printf("%s:%d: %s\n  note:     %s\n  expected: %s\n  actual:   %s\n", row.file.c_str(), row.line,
                   row.tree.c_str(), row.note.c_str(), row.expected.c_str(), got.c_str());
        }
    }
    printf("foldtest: %zu rows, %zu failed\n", rows, failed);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "-e") == 0) return run_one(argv[2]);
    // This also catches -e without a case, or with too many arguments, since no table name may
    // begin with a dash.
    if (argc < 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: foldtest -e 'CASE' | foldtest TABLE...\n");
        return 2;
    }
    return run_tables(argc, argv);
}
