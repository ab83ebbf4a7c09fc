/* byhand.c: the declarations whose entries differ from gcc's by design, so that byhand.expect
   gives gdb's answers for byhand.ir by hand: function types carry no parameters and are not
   marked prototyped, and enumerator values are 32-bit words. */
enum sign { A = -5, B = 3 };

enum sign v_sign = A;
void (*v_fv)(void);
int (*v_fi)(void);
int (*v_tab[3])(void);
