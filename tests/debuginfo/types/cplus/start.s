# The one start stub every program of these fixtures is linked with: nothing runs, the
# program only gives gdb and readelf linked addresses.
	.text
	.globl	_start
_start:
	b	_start
