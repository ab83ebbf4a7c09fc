/* derived.c: qualified types, typedefs, pointers and arrays, with a variable of each; derived.ir
   is what a front end writes for the same declarations. */
typedef int myint;
typedef struct pair {
    int a;
    char b;
} pair_t;
typedef unsigned int count_t;   /* named only by the typedef */
union choice {
    int i;
    char c;
};

const int v_const = 7;
volatile int v_volatile;
const volatile int v_cv = 9;
myint v_myint;
pair_t v_pair;
count_t v_count;
char **v_pp;
void *v_pv;
int v_arr[10];
int v_m1[2][3];                 /* one array type of two dimensions */
int v_m2[2][3];                 /* an array of arrays */
struct pair v_pairs[3];
union choice *v_pu;
myint *v_pmy;                   /* a pointer to a typedef alias */
const char v_msg[4] = "abc";    /* an array of a qualified element */
const volatile int *v_pcv;
volatile struct pair v_vpair;
struct rec {
    myint m;
    pair_t p;
    const int *q;
} v_rec;
