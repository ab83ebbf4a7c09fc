// Argument files. Lines are read whole, however long; only the line end ("\n" or "\r\n") is
// removed, so a last line without a newline keeps every character. An "@" inside a file is an
// ordinary argument: files are expanded one level only. An empty file stands for no argument.
#include "core/run/args.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/diag/diag.h"
#include "core/support/memory.h"

namespace {

// Reads the lines of one file into the permanent arena.
void read_lines(const char *name, std::vector<char *> &out) {
    FILE *f = fopen(name, "rb");
    if (!f) {
        Ctrl_Error("cannot open argument file %s: %s", name, strerror(errno));
        Vx_Exit(1);
    }
    std::vector<char> line;
    bool pending = false;  // a line has started
    for (int c; (c = getc(f)) != EOF;) {
        pending = true;
        if (c != '\n') {
            line.push_back(char(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line.push_back(0);
        char *text = static_cast<char *>(perm_alloc(line.size()));
        memcpy(text, line.data(), line.size());
        out.push_back(text);
        line.clear();
        pending = false;
    }
    bool failed = ferror(f);
    fclose(f);
    if (failed) {
        Ctrl_Error("cannot read argument file %s", name);
        Vx_Exit(1);
    }
    if (pending) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line.push_back(0);
        char *text = static_cast<char *>(perm_alloc(line.size()));
        memcpy(text, line.data(), line.size());
        out.push_back(text);
    }
}

}  // namespace

int Expand_Response_Files(int argc, char ***argv) {
    char **old = *argv;
    std::vector<std::vector<char *>> lines(size_t(argc > 0 ? argc : 0));
    size_t total = 0;
    bool any = false;
    for (int i = 0; i < argc; i++) {
        if (old[i][0] != '@') continue;
        any = true;
        read_lines(old[i] + 1, lines[size_t(i)]);
        total += lines[size_t(i)].size();
    }
    // An empty file gives no arguments: its "@name" never reaches the flag walk as a file name.
    if (!any) return argc;
    char **nv = static_cast<char **>(perm_alloc((size_t(argc) + total + 1) * sizeof(char *)));
    size_t n = 0;
    for (int i = 0; i < argc; i++) {
        if (old[i][0] != '@') {
            nv[n++] = old[i];
            continue;
        }
        for (char *l : lines[size_t(i)]) nv[n++] = l;
    }
    nv[n] = nullptr;
    *argv = nv;
    return int(n);
}
