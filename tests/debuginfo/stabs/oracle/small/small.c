/* small.c: a structure, a pointer to it, an array, an enumeration and a routine with a local. */
struct S { int a; unsigned char b; };
enum E { A, B = 5 };
struct S gs = { 1, 2 };
struct S *gp;
int garr[10];
enum E ge = B;

int f(int x, int y)
{
    int s = x + y;
    return s * 2;
}
