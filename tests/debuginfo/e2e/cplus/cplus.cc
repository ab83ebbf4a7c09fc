// cplus.cc: two routines in C++; cplus.ir is what a front end writes for it. The last unit's
// debug mode asks for lines only (0x4).
extern "C" int scale(int v)
{
    return v * 6;
}

extern "C" int bias(int v)
{
    return v + 9;
}
