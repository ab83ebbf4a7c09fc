// A value moved to a fresh TN of its block around the block's calls: the head stretch (the
// value arriving) and the tail stretch (the value leaving), copied when the block's calls count,
// saved and reloaded when they are rare; the renaming between definitions; the renaming over a
// stretch of shared instructions; and the renaming of dedicated TNs block by block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "regalloc/global/gra_prebound.h"
#include "tests/regalloc/global/prebound_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// One block of the program: u use of t, d definition of t, c call, s call sequence passing t.
struct Program {
    prebound::Unit &u;
    TN *t, *a, *y;
    void build(const char *ops) {
        for (const char *p = ops; *p; p++) switch (*p) {
            case 'u': fg::Add(u[1], y, t, fg::Lit(1)); break;
            case 'd': fg::Ins(u[1], OP_IADD, t, {a, fg::Lit(2)}, 0); break;
            case 'c': fg::Ins(u[1], OP_CALL, nullptr, {}); break;
            case 's':
                fg::Ins(u[1], OP_INITCALL, nullptr, {fg::Lit(0)});
                fg::Ins(u[1], OP_PUSHARG, nullptr, {t});
                fg::Ins(u[1], OP_CALL, nullptr, {});
                break;
            }
    }
};

TEST(GraCallSplit, HeadAndTailStretchesAroundTheCalls) {
    struct Case {
        const char *what;
        const char *ops;
        int32_t in, out;
        bool ending_use;  // the block returns t
        bool rare;        // the block's calls are rare: save and reload
        Strings want;
        const char *returned;
    };
    const Case cases[] = {
        {"live in: uses after a call read the copy", "ucu", 1, 0, false, false,
         {"copy n = t", "add y = n, 1", "call _ =", "add y = n, 1"}, nullptr},
        {"live in: no call before the last use", "uuc", 1, 0, false, false,
         {"add y = t, 1", "add y = t, 1", "call _ ="}, nullptr},
        {"live in: the stretch ends at the last use before the definition", "ucudu", 1, 0, false, false,
         {"copy n = t", "add y = n, 1", "call _ =", "add y = n, 1", "add t = a, 2", "add y = t, 1"}, nullptr},
        {"live in: the ending is the last use", "uc", 1, 0, true, false,
         {"copy n = t", "add y = n, 1", "call _ ="}, "n"},
        {"live out: a call after the last definition", "dcu", 0, 1, false, false,
         {"add t = a, 2", "copy n = t", "call _ =", "add y = n, 1", "copy t = n"}, nullptr},
        {"live out: no call after the last definition", "cdu", 0, 1, false, false,
         {"call _ =", "add t = a, 2", "add y = t, 1"}, nullptr},
        {"live through: only the tail has a call", "ucdcu", 1, 1, false, false,
         {"add y = t, 1", "call _ =", "add t = a, 2", "copy n = t", "call _ =", "add y = n, 1", "copy t = n"},
         nullptr},
        {"live through: head and tail", "cudcu", 1, 1, false, false,
         {"copy n = t", "call _ =", "add y = n, 1", "add t = a, 2", "copy n = t", "call _ =", "add y = n, 1",
          "copy t = n"},
         nullptr},
        {"live through without a definition: the whole block", "ucu", 1, 1, true, false,
         {"copy n = t", "add y = n, 1", "call _ =", "add y = n, 1", "copy t = n"}, "t"},
        {"rare calls: one reload after several calls, before the next use", "ucccu", 1, 0, false, true,
         {"store t", "copy n = t", "add y = n, 1", "call _ =", "call _ =", "call _ =", "load n", "add y = n, 1"},
         nullptr},
        {"rare calls: a call last brings the value itself back", "ucuc", 1, 1, false, true,
         {"store t", "copy n = t", "add y = n, 1", "call _ =", "load n", "add y = n, 1", "call _ =", "load t"},
         nullptr},
        {"rare calls: a use in a call sequence reloads before its start", "cs", 1, 0, false, true,
         {"store t", "copy n = t", "call _ =", "load n", "init", "arg _ = n", "call _ ="}, nullptr},
        {"rare calls: the ending reloads after the last call", "uc", 1, 0, true, true,
         {"store t", "copy n = t", "add y = n, 1", "call _ =", "load n"}, "n"},
        {"rare calls: the tail copies back when no call comes last", "dcu", 0, 1, false, true,
         {"add t = a, 2", "store t", "copy n = t", "call _ =", "load n", "add y = n, 1", "copy t = n"}, nullptr},
    };
    for (const Case &c : cases) {
        prebound::Unit u(1);
        Program p{u, u.tn("t"), u.tn("a"), u.tn("y")};
        p.build(c.ops);
        if (c.ending_use) fg::Return(u[1], p.t);
        BB **table = static_cast<BB **>(GRA_Malloc(sizeof(BB *) * 2));
        table[0] = nullptr;
        table[1] = u[1];
        Glb.bbs = table;
        Glb.bbs_len = 2;
        u[1]->BB_flag |= BBF_HAS_CALL;
        Gra.all_call_blocks_count = c.rare ? 0 : 1;
        TN *n = nullptr;

        // The IR builder's store traces its operands; only the instructions matter here.
        prebound::Traced([&] { split_tn_around_calls(p.t, c.in, c.out, u[1], &n, prebound::Row("r14")); });

        if (n) u.names[n] = "n";
        EXPECT_EQ(u.cells(1), c.want) << c.what;
        if (c.returned) EXPECT_EQ(u.name(BB_return_tn(u[1])), c.returned) << c.what;
    }
}

}  // namespace
