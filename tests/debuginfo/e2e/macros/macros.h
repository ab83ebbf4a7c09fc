/* macros.h: included by macros.c at its line 9. */
#define LIMIT 10
