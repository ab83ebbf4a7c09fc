/* call_checked's self-test: every misbehaving routine of misbehaving.S must be reported by
   exactly the register it breaks; the well-behaved ones by nothing. The driver compares the
   whole output with the expected text. */
#include <stdio.h>

#include "run_harness.h"

int bad_r20(void), bad_cr3(void), bad_f15(void), bad_sp(void), bad_chain(void), bad_frame(int);
int bad_r11(void), bad_ctr(void), bad_r5(int, int);
int good_keeper(int, int), good_sum10(void), leaky_r10(int, int);
long long good_swap64(int, int);

int c_add(int a, int b) { return a + b; }
int c_sum10(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j)
{
    return a + b + c + d + e + f + g + h + i + j;
}

int main(void)
{
    vx_call("bad_r20", bad_r20, 0);
    vx_call("bad_cr3", bad_cr3, 0);
    vx_call("bad_f15", bad_f15, 0);
    vx_call("bad_sp", bad_sp, 0);
    vx_call("bad_chain", bad_chain, 0);
    vx_call("bad_frame", bad_frame, 1, 0x1234u);
    vx_check("bad_r11", vx_call("bad_r11", bad_r11, 0), VX_POISON_GPR(11));
    vx_check("bad_ctr", vx_call("bad_ctr", bad_ctr, 0), VX_POISON_CTR);
    vx_check("bad_r5", vx_call("bad_r5", bad_r5, 2, 1u, 2u), VX_POISON_GPR(5));
    vx_check("good_keeper", vx_call("good_keeper", good_keeper, 2, 40u, 2u), 42);
    vx_check("good_sum10", vx_call("good_sum10", good_sum10, 0), 55);
    vx_check("good_swap64", vx_call64("good_swap64", good_swap64, 2, 1u, 2u), 0x200000001ull);
    /* 3 + (1 + 2) with r10 clobbered by the stub to 0xbad5000a. */
    vx_check("leaky_r10", vx_call("leaky_r10", leaky_r10, 2, 1u, 2u), 0xbad5000au + 3u);
    return vx_done();
}
