/* Entry of the freestanding SPE harness: a frame for main, then exit with its result. */
	.text
	.globl	_start
_start:
	stwu	1,-16(1)
	bl	main
	li	0,1
	sc
