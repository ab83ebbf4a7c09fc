/* inc.c: a structure of a header inside one of the file. */
#include "inc.h"
struct M { struct H m; int n; };
struct H gh;
struct M gm;
