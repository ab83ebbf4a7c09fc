/* The one start stub of both programs: the types are read from the files, the program never
   needs to run, but it must link into a whole executable as a user's would. */
	.text
	.globl	_start
	.type	_start, @function
_start:
	li	0,1		/* exit (0) */
	li	3,0
	sc
	.size	_start, .-_start
