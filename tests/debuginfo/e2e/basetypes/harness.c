/* Reads the variables of basetypes.ir and checks their values. */
extern char v_char;
extern signed char v_schar;
extern unsigned char v_uchar;
extern short v_short;
extern unsigned short v_ushort;
extern int v_int;
extern unsigned int v_uint;
extern long v_long;
extern unsigned long v_ulong;
extern long long v_llong;
extern unsigned long long v_ullong;
extern float v_float;
extern double v_double;
extern long double v_ldouble;

/* Exit status is 0 when every value matches and 1 otherwise, because || yields 0 or 1 and stops at
   the first mismatch. */
int main(void)
{
    /* Each literal gets the cast of its variable, so both sides convert alike: (char)200 is -56
       where plain char is signed and 200 where it is unsigned. */
    return v_char != (char)200 ||
           v_schar != (signed char)-56 ||
           v_uchar != (unsigned char)250 ||
           v_short != (short)-1234 ||
           v_ushort != (unsigned short)60000 ||
           v_int != (int)-123456 ||
           v_uint != (unsigned int)4000000000u ||
           v_long != (long)-7 ||
           v_ulong != (unsigned long)3000000000ul ||
           v_llong != (long long)-5000000000ll ||
           v_ullong != (unsigned long long)10000000000ull ||
           v_float != (float)1.5f ||
           v_double != (double)-2.25 ||
           v_ldouble != (long double)6.5L;
}
