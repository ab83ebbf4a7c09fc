# count204: 204 instructions executed, through labels of the code generator's forms that nm
# lists but that do not end the function; "after" is the next function.
	.text
	.globl	count204
count204:
	li	3,0
	li	4,100
	mtctr	4
L..3:
	addi	3,3,1
	bdnz	L..3
CLZ.1:
	blr
	.globl	after
after:
	blr
	.section .note.GNU-stack,"",@progbits
