/* inline.c: an inline routine with code, a routine it is inlined into, a skipped static routine. */
int twice(int v);
int quad(int y);

inline int twice(int v)
{
    int w = v + v;
    return w;
}

int quad(int y)
{
    int z = twice(y);
    return z * 2;
}

static int spare(int q)
{
    return q - 1;
}
