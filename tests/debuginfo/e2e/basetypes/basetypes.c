/* The variables of basetypes.ir in C: one of each scalar type. */
char v_char = (char)200;
signed char v_schar = -56;
unsigned char v_uchar = 250;
short v_short = -1234;
unsigned short v_ushort = 60000;
int v_int = -123456;
unsigned int v_uint = 4000000000u;
long v_long = -7;
unsigned long v_ulong = 3000000000ul;
long long v_llong = -5000000000ll;
unsigned long long v_ullong = 10000000000ull;
float v_float = 1.5f;
double v_double = -2.25;
long double v_ldouble = 6.5L;
