# mem21: 21 instructions executed, 4 of them loads and 5 stores (lis and li are no loads); the
# loop runs three times.
	.text
	.globl	mem21
mem21:
	stwu	1,-16(1)
	li	3,0
	li	4,3
	mtctr	4
	stw	3,8(1)
L..1:
	lwz	5,8(1)
	addi	5,5,1
	stw	5,8(1)
	bdnz	L..1
	lwz	3,8(1)
	lis	6,1
	addi	1,1,16
	blr
	.section .note.GNU-stack,"",@progbits
