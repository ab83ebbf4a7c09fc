/* aggregates.c: structures, a union and an enumeration, with a variable of each; aggregates.ir
   is what a front end writes for the same declarations. */
struct point {
    int x;
    int y;
};

struct node {
    int value;
    struct node *next;          /* a pointer to the structure itself */
    char tag[6];                /* a char array member */
    struct point where;         /* a nested structure member */
};

struct flags {
    unsigned char ready : 1;    /* two fields sharing one byte */
    unsigned char mode : 3;
    int count;
    unsigned int low : 5;       /* two fields sharing one four-byte unit */
    unsigned int high : 11;
};

union word {
    int i;
    float f;
    unsigned char bytes[4];
};

enum colour { RED, GREEN = 4, BLUE };

struct pong;
struct ping {                   /* two structures that refer to each other */
    struct pong *forth;
    int n;
};
struct pong {
    struct ping *back;
    struct ping one;
};

struct empty {};

struct holder {
    int kind;
    union {                     /* a member of an unnamed union type */
        int i;
        float f;
    } u;
};

enum mode { OFF, ON, AUTO };

struct packed {
    int s : 4;                  /* a signed bit field */
    enum mode m : 2;            /* a bit field of an enumeration type */
    unsigned short u : 10;      /* a two-byte unit */
    char c;
};

union mix {
    struct {                    /* a member of an unnamed structure type */
        short a, b;
    } halves;
    int whole;
};

struct node v_node;
struct flags v_flags;
union word v_word;
enum colour v_colour = GREEN;
struct pong v_pong;
struct empty v_empty;
struct holder v_holder;
struct packed v_packed = { -3, AUTO, 700, 'x' };
union mix v_mix = { { -2, 3 } };
