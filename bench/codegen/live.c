/* More values live across a loop than there are registers for them: 26 accumulators, each
   updated from every element of an int array, mixed into the result at the end.
   (written by make_kernels.py) */
#include <stdint.h>

__attribute__((noinline)) int32_t k_live(const int32_t *a, int32_t n)
{
    int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0, s8 = 0, s9 = 0, s10 = 0, s11 = 0, s12 = 0, s13 = 0, s14 = 0, s15 = 0, s16 = 0, s17 = 0, s18 = 0, s19 = 0, s20 = 0, s21 = 0, s22 = 0, s23 = 0, s24 = 0, s25 = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t x = a[i];
        s0 += x ^ 1;
        s1 += x ^ 38;
        s2 += x ^ 75;
        s3 += x ^ 112;
        s4 += x ^ 149;
        s5 += x ^ 186;
        s6 += x ^ 223;
        s7 += x ^ 260;
        s8 += x ^ 297;
        s9 += x ^ 334;
        s10 += x ^ 371;
        s11 += x ^ 408;
        s12 += x ^ 445;
        s13 += x ^ 482;
        s14 += x ^ 519;
        s15 += x ^ 556;
        s16 += x ^ 593;
        s17 += x ^ 630;
        s18 += x ^ 667;
        s19 += x ^ 704;
        s20 += x ^ 741;
        s21 += x ^ 778;
        s22 += x ^ 815;
        s23 += x ^ 852;
        s24 += x ^ 889;
        s25 += x ^ 926;
    }
    int32_t r = s0;
    r = r * 31 + s1;
    r = r * 31 + s2;
    r = r * 31 + s3;
    r = r * 31 + s4;
    r = r * 31 + s5;
    r = r * 31 + s6;
    r = r * 31 + s7;
    r = r * 31 + s8;
    r = r * 31 + s9;
    r = r * 31 + s10;
    r = r * 31 + s11;
    r = r * 31 + s12;
    r = r * 31 + s13;
    r = r * 31 + s14;
    r = r * 31 + s15;
    r = r * 31 + s16;
    r = r * 31 + s17;
    r = r * 31 + s18;
    r = r * 31 + s19;
    r = r * 31 + s20;
    r = r * 31 + s21;
    r = r * 31 + s22;
    r = r * 31 + s23;
    r = r * 31 + s24;
    r = r * 31 + s25;
    return r;
}
