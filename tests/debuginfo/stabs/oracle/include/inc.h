/* inc.h: the header of inc.c. */
struct H { int h; char c; };
extern struct H gh;
