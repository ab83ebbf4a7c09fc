// File names and the files of a run: base names, default suffixes and full paths for the debug
// information, and the opening of object, listing and include files. Names are kept whole; an
// output is never opened over an input, which is tested on the files (device and inode), not
// on the spelling of their names.
#include "assembler/frame/asm_state.h"
#include "assembler/frame/command_line.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

std::string asm_base_name(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

std::string add_default_suffix(const std::string &name, const std::string &suffix) {
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (name.find('.', start) != std::string::npos) return name;
    return name + suffix;
}

std::string full_source_name(const std::string &name) {
    if (!name.empty() && name[0] == '/') return name;
    std::string result = g_asm.cwd;
    size_t i = 0;
    for (;;) {
        size_t slash = name.find('/', i);
        if (slash == std::string::npos) break;
        std::string part = name.substr(i, slash - i);
        i = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            size_t last = result.rfind('/');
            if (last != std::string::npos) result.erase(last == 0 ? 1 : last);
            continue;
        }
        if (result.empty() || result.back() != '/') result += '/';
        result += part;
    }
    if (result.empty() || result.back() != '/') result += '/';
    return result + name.substr(i);
}

// The file named `name` is the one the source was read from.
static bool same_as_source(const std::string &name) {
    struct stat st;
    return g_asm.source_id.known && stat(name.c_str(), &st) == 0 &&
           st.st_dev == g_asm.source_id.dev && st.st_ino == g_asm.source_id.ino;
}

bool object_is_source() { return same_as_source(g_asm.object_name); }

namespace {
// For the signal handlers: the descriptor and name of the open object file.
volatile int sig_object_fd = -1;
char *volatile sig_object_name = nullptr;
}  // namespace

// The file named `name` is the one `stream` writes to.
static bool names_open_file(const std::string &name, FILE *stream) {
    struct stat named, open_one;
    return stream && stat(name.c_str(), &named) == 0 && fstat(fileno(stream), &open_one) == 0 &&
           named.st_dev == open_one.st_dev && named.st_ino == open_one.st_ino;
}

void open_object() {
    // An object opened over the listing file would empty it, mix the two and, after errors,
    // delete it with the object: such an object cannot be opened.
    bool over_listing = g_asm.listing_is_file && names_open_file(g_asm.object_name, g_asm.listing);
    g_asm.object = over_listing ? nullptr : fopen(g_asm.object_name.c_str(), "wb+");
    if (!g_asm.object) {
        fprintf(asm_err, "%s: can't open %s\n", g_asm.program_name.c_str(), g_asm.object_name.c_str());
        asm_exit(1);
    }
    // The object goes out in large writes, not a page at a time.
    static char object_buffer[size_t(1) << 16];
    setvbuf(g_asm.object, object_buffer, _IOFBF, sizeof object_buffer);
    // Only a regular file is deleted after errors: an object written to a device such as
    // /dev/null, or to a pipe, must outlive the run.
    struct stat st;
    bool regular = fstat(fileno(g_asm.object), &st) == 0 && S_ISREG(st.st_mode);
    g_asm.object_open_name = regular ? g_asm.object_name : std::string();
    sig_object_name = regular ? strdup(g_asm.object_name.c_str()) : nullptr;
    sig_object_fd = fileno(g_asm.object);
}

void discard_object() {
    if (!g_asm.object) return;
    sig_object_fd = -1;
    fclose(g_asm.object);
    g_asm.object = nullptr;
    if (!g_asm.object_open_name.empty()) remove(g_asm.object_open_name.c_str());
    char *name = sig_object_name;
    sig_object_name = nullptr;
    free(name);
}

void close_object() {
    if (!g_asm.object) return;
    sig_object_fd = -1;
    fclose(g_asm.object);
    g_asm.object = nullptr;
    char *name = sig_object_name;
    sig_object_name = nullptr;
    free(name);
}

void discard_object_from_signal() {
    int fd = sig_object_fd;
    char *name = sig_object_name;
    if (fd < 0 || !name) return;
    close(fd);
    unlink(name);
}

void open_listing() {
    g_asm.listing_is_tty = false;
    if (!g_asm.listing_enabled) return;
    if (g_asm.listing_name.empty()) {
        g_asm.listing = asm_out;
        g_asm.listing_is_file = false;
        g_asm.listing_is_tty = isatty(fileno(asm_out));
        return;
    }
    FILE *f = same_as_source(g_asm.listing_name) ? nullptr : fopen(g_asm.listing_name.c_str(), "w");
    if (!f) {
        fprintf(asm_err, "%s: can't open %s\n", g_asm.program_name.c_str(), g_asm.listing_name.c_str());
        asm_exit(1);
    }
    g_asm.listing = f;
    g_asm.listing_is_file = true;
    g_asm.listing_is_tty = isatty(fileno(f));
}

int open_include(std::string &name, FILE **stream) {
    *stream = nullptr;
    if (!g_asm.include_opening) return 50;
    std::string found = name;
    FILE *f = fopen(name.c_str(), "r");
    if (!f && (name.empty() || name[0] != '/')) {
        for (const std::string &dir : g_asm.include_dirs) {
            found = dir + name;
            if ((f = fopen(found.c_str(), "r"))) break;
        }
    }
    if (!f) return 50;
    if (g_asm.debug_g && !g_asm.names_as_written) name = full_source_name(found);
    *stream = f;
    return 0;
}
