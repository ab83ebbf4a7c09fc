/* regvars.c: a routine whose formals and two of whose locals live in temporaries. */
int spread(int n, int k)
{
    int step = k * 2;
    int last = n + step;
    int acc = 0;
    int i = n;
    do {
        acc = acc + i;
        i = i + step;
    } while (i < last * 3);
    return acc + step;
}
