/* letters.c: two routines of one letter each. */
int f(int a)
{
    return a + 1;
}

int g(int b)
{
    return b + 2;
}
