/* The cases of the SPE run, shared by the freestanding harness (which calls the generated units
   of spe_calls.ir with bit patterns under qemu-ppc -cpu e500v2) and the reference (which computes
   the same operations with gcc's floating point under plain qemu-ppc). Both print one line per
   case through put_text, and the two outputs must be equal. Only normal numbers and zeros go in
   and come out: the SPE unit leaves NaN, infinities and subnormals to software. The including
   file defines put_text and the CALC_ macros (the generated unit, or the C operation), then
   includes spe_run_cases.h. */
typedef unsigned int u32;
typedef unsigned long long u64;
typedef int i32;

static void put_text(const char *s);

static void put_hex(u64 v, int digits)
{
    char b[17];
    for (int i = 0; i < digits; i++) {
        int d = (int)(v >> (4 * (digits - 1 - i))) & 15;
        b[i] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    }
    b[digits] = 0;
    put_text(" ");
    put_text(b);
}

static void line(const char *name, u64 a, int da, u64 b, int db, u64 r, int dr)
{
    put_text(name);
    put_hex(a, da);
    if (db) put_hex(b, db);
    put_hex(r, dr);
    put_text("\n");
}

#define N(a) ((int)(sizeof(a) / sizeof((a)[0])))

/* 0, -0, 1, -1.5, 3.7, 0.5, 1e10, -2.5e-3, 123456.75, -123.456 */
static const u32 F[] = {0x00000000u, 0x80000000u, 0x3f800000u, 0xbfc00000u, 0x406ccccdu,
                        0x3f000000u, 0x501502f9u, 0xbb23d70au, 0x47f12060u, 0xc2f6e979u};
/* 0, -0, 1, -1.5, 3.7, 0.5, 1e100, -2^31, 2^31 - 1, 0.1, -1e-100 */
static const u64 D[] = {0x0000000000000000ull, 0x8000000000000000ull, 0x3ff0000000000000ull,
                        0xbff8000000000000ull, 0x400d99999999999aull, 0x3fe0000000000000ull,
                        0x54b249ad2594c37dull, 0xc1e0000000000000ull, 0x41dfffffffc00000ull,
                        0x3fb999999999999aull, 0xab2bff2ee48e0530ull};
/* Doubles a single holds without overflow: all of D but 1e100 and -1e-100. */
static const u64 DF[] = {0x0000000000000000ull, 0x8000000000000000ull, 0x3ff0000000000000ull,
                         0xbff8000000000000ull, 0x400d99999999999aull, 0x3fe0000000000000ull,
                         0xc1e0000000000000ull, 0x41dfffffffc00000ull, 0x3fb999999999999aull};
static const i32 I[] = {0, 1, -1, 7, -1000, 123456789, 0x7fffffff, -0x7fffffff - 1};
static const u32 U[] = {0u, 1u, 7u, 123456789u, 0x80000000u, 0xffffffffu};
/* Singles and doubles whose truncation fits an int: 0, -0, 1, -1.5, 3.7, -3.7, 0.5, 123456.75,
   -2^31, 2147483520 (the largest single below 2^31). */
static const u32 FI[] = {0x00000000u, 0x80000000u, 0x3f800000u, 0xbfc00000u, 0x406ccccdu,
                         0xc06ccccdu, 0x3f000000u, 0x47f12060u, 0xcf000000u, 0x4effffffu};
static const u64 DI[] = {0x0000000000000000ull, 0x8000000000000000ull, 0x3ff0000000000000ull,
                         0xbff8000000000000ull, 0x400d99999999999aull, 0xc00d99999999999aull,
                         0xc1e0000000000000ull, 0x41dfffffffc00000ull, 0x41dfffffffe00000ull};
/* ... that fits an unsigned: 0, 1, 3.7, 0.5, 2^31, 4294967040, and 2^32 - 1 as a double. */
static const u32 FU[] = {0x00000000u, 0x3f800000u, 0x406ccccdu, 0x3f000000u, 0x4f000000u, 0x4f7fffffu};
static const u64 DU[] = {0x0000000000000000ull, 0x3ff0000000000000ull, 0x400d99999999999aull,
                         0x3fe0000000000000ull, 0x41e0000000000000ull, 0x41efffffffe00000ull};

