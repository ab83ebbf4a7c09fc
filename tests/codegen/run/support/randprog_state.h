/* The state of a generated program's harness (tests/support/randprog): the program's globals and
   argument buffers, each with its twin's copy, filled with the same pseudo-random contents before
   every call (init_state) and compared byte by byte after it (check_state). A harness includes
   this header once, after its prog.h; the header defines the globals. */
#ifndef RANDPROG_STATE_H
#define RANDPROG_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include "run_harness.h"
#include "randprog_globals.h"

/* How an object is filled: bytes, or whole doubles or floats of small values (a float filled
   bytewise would be a NaN now and then, which compares unequal with itself). */
enum rp_fill { RP_BYTES, RP_DOUBLES, RP_FLOATS };

struct rp_object {
    const char *name;
    void *gen, *twin;   /* the generated code's copy and the twin's */
    size_t size;
    enum rp_fill fill;
};

static uint32_t rp_rnd;

static uint32_t rp_next(void)
{
    rp_rnd ^= rp_rnd << 13;
    rp_rnd ^= rp_rnd >> 17;
    rp_rnd ^= rp_rnd << 5;
    return rp_rnd;
}

static int32_t rp_small(void) { return (int32_t)(rp_next() % 2001 - 1000); }

/* The same contents on both sides, from the call's number k. */
static void rp_init_state(const struct rp_object *objs, size_t n, uint32_t k)
{
    rp_rnd = 0x9e3779b9u ^ (k * 2654435761u);
    for (size_t o = 0; o < n; o++) {
        const struct rp_object *ob = &objs[o];
        if (ob->fill == RP_DOUBLES) {
            for (size_t i = 0; i < ob->size / sizeof(double); i++)
                ((double *)ob->gen)[i] = ((double *)ob->twin)[i] = (double)rp_small() / 8;
        } else if (ob->fill == RP_FLOATS) {
            for (size_t i = 0; i < ob->size / sizeof(float); i++)
                ((float *)ob->gen)[i] = ((float *)ob->twin)[i] = (float)rp_small() / 8;
        } else {
            unsigned char *p = ob->gen, *q = ob->twin;
            for (size_t i = 0; i < ob->size; i++) {
                uint32_t v = rp_next();
                /* small values now and then, so that loads feed loop bounds and compares */
                p[i] = q[i] = (unsigned char)((v & 0x300) ? v : (v & 3));
            }
        }
    }
}

/* Every byte of every object: a difference names the call, the object and its offset. */
static void rp_check_state(const struct rp_object *objs, size_t n, const char *call)
{
    char what[128];
    for (size_t o = 0; o < n; o++) {
        const unsigned char *p = objs[o].gen, *q = objs[o].twin;
        for (size_t i = 0; i < objs[o].size; i++)
            if (p[i] != q[i]) {
                snprintf(what, sizeof what, "%s %s byte %u", call, objs[o].name, (unsigned)i);
                vx_check(what, p[i], q[i]);
            }
    }
}

#define RP_DEFINE_GLOBAL(type, name, dim, fill) type name dim, c_##name dim;
RP_EACH_GLOBAL(RP_DEFINE_GLOBAL)
#undef RP_DEFINE_GLOBAL

/* The buffers behind the pointer arguments. */
static int32_t buf[3][RP_ARRAY_LEN], c_buf[3][RP_ARRAY_LEN];

/* Every object, in the order of filling: the globals, then the buffers. */
#define RP_OBJECT(type, name, dim, fill) {#name, &name, &c_##name, sizeof name, fill},
static const struct rp_object rp_objects[] = {
    RP_EACH_GLOBAL(RP_OBJECT)
    {"buf", buf, c_buf, sizeof buf, RP_BYTES},
};
#undef RP_OBJECT

static void init_state(uint32_t k) { rp_init_state(rp_objects, sizeof rp_objects / sizeof rp_objects[0], k); }
static void check_state(const char *call) { rp_check_state(rp_objects, sizeof rp_objects / sizeof rp_objects[0], call); }

#endif
