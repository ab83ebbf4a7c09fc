/* types.c: a structure, a union, an enumeration, an array and qualified ints, one variable each. */
struct S { int a; char b; };
union U { int i; char c; };
enum E { A, B = 5 };
struct S gs;
union U gu;
enum E ge;
int garr[10];
const int gc = 7;
const volatile int gcv = 9;
struct S *gp;
