// Path helpers. The texts they make live in the permanent arena, like every other name of the run.
#include "core/support/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/support/memory.h"

const char *Path_Base_Name(const char *path) {
    for (const char *p = path + strlen(path); p > path; p--) {
        char c = p[-1];
        if (c == '/' || c == '\\' || (c == ':' && p - 1 == path + 1)) return p;
    }
    return path;
}

char *Path_Change_Ext(const char *path, const char *ext) {
    const char *dot = strrchr(path, '.');
    size_t keep = dot ? size_t(dot - path) : strlen(path);
    size_t elen = strlen(ext);
    char *r = static_cast<char *>(perm_alloc(keep + 1 + elen + 1));
    memcpy(r, path, keep);
    r[keep] = '.';
    memcpy(r + keep + 1, ext, elen);
    return r;
}

char *Path_To_Slashes(const char *path) {
    char *r = perm_strdup(path);
    for (char *p = r; *p; p++)
        if (*p == '\\') *p = '/';
    return r;
}

const char *Path_Cur_Dir(const char *fallback) {
    // Start small as most directories are short; grow while the host says the buffer is too small.
    for (size_t size = 128; size <= 65536; size = size == 128 ? 1024 : size * 4) {
        char *buf = static_cast<char *>(malloc(size));
        if (!buf) break;
        if (getcwd(buf, size)) {
            char *r = perm_strdup(buf);
            free(buf);
            return r;
        }
        int err = errno;
        free(buf);
        if (err != ERANGE) break;
    }
    return fallback;
}

char *Full_Path_Name(const char *path) {
    if (path[0] == '/') return perm_strdup(path);
    const char *dir = Path_Cur_Dir(".");
    size_t dlen = strlen(dir), plen = strlen(path);
    char *r = static_cast<char *>(perm_alloc(dlen + 1 + plen + 1));
    memcpy(r, dir, dlen);
    r[dlen] = '/';
    memcpy(r + dlen + 1, path, plen + 1);
    return r;
}
