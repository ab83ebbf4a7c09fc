/* routines.c: routines with parameters, locals and nested blocks, a source label, file-level variables. */
int total = 5;
static int calls;
int pool;
extern int hbase;

int add3(int a, int b, int c)
{
    int s = a + b;
    s = s + c;
    total = total + s;
    return s;
}

int nest(int x, int k)
{
    int acc = x * k;
    {
        int t = acc + 7;
        {
            int u = t - x;
            acc = u * 2;
        }
        acc = acc + t;
    }
    calls = calls + 1;
    return acc + hbase;
}

int tally(int n)
{
    int r = n + pool;
again:
    r = r + 3;
    return r;
}
