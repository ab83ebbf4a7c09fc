// lit_offset_diff: the distance between two literal offsets. Two literals with values are apart by
// the difference of their values; two symbolic texts name, name+N or name-N are apart by the
// difference of their numbers when their name parts are the same text. Anything else (a value
// against a text, different names, a number that does not fit 32 bits) is not known apart.
#include <cstring>

#include "core/unit/tn.h"
#include "optimizer/hoist/hoist_data.h"

namespace {

// A symbolic offset taken apart: the name part (start and length) and the number behind it.
struct SYM_OFFSET {
    const char *name;
    size_t length;
    int64_t number;
};

bool digits_only(const char *s) {
    if (!*s) return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The last '+' or '-' followed by nothing but decimal digits splits name and number; a text
// without one is a bare name (number 0). A number outside the 32-bit range, or an empty name,
// gives no reading.
bool read_symbolic(const char *text, SYM_OFFSET *out) {
    if (!text) return false;
    size_t n = strlen(text);
    size_t split = n;
    for (size_t i = n; i-- > 0;) {
        if ((text[i] == '+' || text[i] == '-') && digits_only(text + i + 1)) {
            split = i;
            break;
        }
    }
    if (split == 0) return false;
    int64_t number = 0;
    if (split < n) {
        bool negative = text[split] == '-';
        const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
        for (const char *p = text + split + 1; *p; p++) {
            number = number * 10 + (*p - '0');
            if (number > limit) return false;
        }
        if (negative) number = -number;
    }
    *out = SYM_OFFSET{text, split, number};
    return true;
}

}  // namespace

int32_t lit_offset_diff(const TN *a, const TN *b, int64_t *d) {
    if (!a || !b || !d || !TN_Is_Literal(a) || !TN_Is_Literal(b)) return 0;
    bool av = (a->TN_flags & TN_HAS_VALUE) != 0, bv = (b->TN_flags & TN_HAS_VALUE) != 0;
    if (av && bv) {
        *d = int64_t(b->TN_litvalue) - int64_t(a->TN_litvalue);
        return 1;
    }
    if (av || bv) return 0;
    SYM_OFFSET sa{}, sb{};
    if (!read_symbolic(a->TN_litstring, &sa) || !read_symbolic(b->TN_litstring, &sb)) return 0;
    if (sa.length != sb.length || memcmp(sa.name, sb.name, sa.length) != 0) return 0;
    *d = sb.number - sa.number;
    return 1;
}
