/* lines.h: statements that lines.c includes into the body of twice. */
    r = r + 5;
    r = r ^ 3; r = r | 16;
