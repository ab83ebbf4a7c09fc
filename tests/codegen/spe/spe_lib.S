/* The SPE floating-point routines in SPE code, for the calls that stay calls: "_f_ftou_spe" and
   "_d_dtou_spe" always, the double routines and double compares below SPE level 2 (by their
   "_spe" names and by the plain names a level-1 unit calls), and any call the inliner leaves.
   Singles in r3 and r4, doubles in r3:r4 and r5:r6 with the high word first; results in r3 or
   r3:r4; a compare answers 1 or 0. */
	.text
	.globl	_f_add_spe
_f_add_spe:
	efsadd	3,3,4
	blr
	.globl	_f_sub_spe
_f_sub_spe:
	efssub	3,3,4
	blr
	.globl	_f_mul_spe
_f_mul_spe:
	efsmul	3,3,4
	blr
	.globl	_f_div_spe
_f_div_spe:
	efsdiv	3,3,4
	blr
	.globl	_f_neg_spe
_f_neg_spe:
	efsneg	3,3
	blr
	.globl	_f_itof_spe
_f_itof_spe:
	efscfsi	3,3
	blr
	.globl	_f_ftoi_spe
_f_ftoi_spe:
	efsctsiz	3,3
	blr
	.globl	_f_utof_spe
_f_utof_spe:
	efscfui	3,3
	blr
	.globl	_f_ftou_spe
_f_ftou_spe:
	efsctuiz	3,3
	blr
	.globl	_d_add_spe
	.globl	_d_add
_d_add_spe:
_d_add:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdadd	4,3,5
	evmergelohi	3,4,4
	blr
	.globl	_d_sub_spe
	.globl	_d_sub
_d_sub_spe:
_d_sub:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdsub	4,3,5
	evmergelohi	3,4,4
	blr
	.globl	_d_mul_spe
	.globl	_d_mul
_d_mul_spe:
_d_mul:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdmul	4,3,5
	evmergelohi	3,4,4
	blr
	.globl	_d_div_spe
	.globl	_d_div
_d_div_spe:
_d_div:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efddiv	4,3,5
	evmergelohi	3,4,4
	blr
	.globl	_d_neg_spe
	.globl	_d_neg
_d_neg_spe:
_d_neg:
	evmergelo	4,3,4
	efdneg	4,4
	evmergelohi	3,4,4
	blr
	.globl	_d_itod_spe
	.globl	_d_itod
_d_itod_spe:
_d_itod:
	efdcfsi	4,3
	evmergelohi	3,4,4
	blr
	.globl	_d_utod_spe
	.globl	_d_utod
_d_utod_spe:
_d_utod:
	efdcfui	4,3
	evmergelohi	3,4,4
	blr
	.globl	_f_ftod_spe
	.globl	_f_ftod
_f_ftod_spe:
_f_ftod:
	efdcfs	4,3
	evmergelohi	3,4,4
	blr
	.globl	_d_dtoi_spe
	.globl	_d_dtoi
_d_dtoi_spe:
_d_dtoi:
	evmergelo	4,3,4
	efdctsiz	3,4
	blr
	.globl	_d_dtou_spe
	.globl	_d_dtou
_d_dtou_spe:
_d_dtou:
	evmergelo	4,3,4
	efdctuiz	3,4
	blr
	.globl	_d_dtof_spe
	.globl	_d_dtof
_d_dtof_spe:
_d_dtof:
	evmergelo	4,3,4
	efscfd	3,4
	blr
	.globl	_f_feq_spe
_f_feq_spe:
	efststeq	0,3,4
	mfcr	3
	rlwinm	3,3,2,31,31
	blr
	.globl	_f_fne_spe
_f_fne_spe:
	efststeq	0,3,4
	mfcr	3
	rlwinm	3,3,2,31,31
	xori	3,3,1
	blr
	.globl	_f_fgt_spe
_f_fgt_spe:
	efststgt	0,3,4
	mfcr	3
	rlwinm	3,3,2,31,31
	blr
	.globl	_f_flt_spe
_f_flt_spe:
	efststlt	0,3,4
	mfcr	3
	rlwinm	3,3,2,31,31
	blr
	.globl	_f_fge_spe
_f_fge_spe:
	efststlt	0,3,4
	mfcr	3
	rlwinm	3,3,2,31,31
	xori	3,3,1
	blr
	.globl	_f_fle_spe
_f_fle_spe:
	efststgt	0,3,4
	mfcr	3
	rlwinm	3,3,2,31,31
	xori	3,3,1
	blr
	.globl	_d_feq_spe
	.globl	_d_feq
_d_feq_spe:
_d_feq:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdtsteq	0,3,5
	mfcr	3
	rlwinm	3,3,2,31,31
	blr
	.globl	_d_fne_spe
	.globl	_d_fne
_d_fne_spe:
_d_fne:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdtsteq	0,3,5
	mfcr	3
	rlwinm	3,3,2,31,31
	xori	3,3,1
	blr
	.globl	_d_fgt_spe
	.globl	_d_fgt
_d_fgt_spe:
_d_fgt:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdtstgt	0,3,5
	mfcr	3
	rlwinm	3,3,2,31,31
	blr
	.globl	_d_flt_spe
	.globl	_d_flt
_d_flt_spe:
_d_flt:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdtstlt	0,3,5
	mfcr	3
	rlwinm	3,3,2,31,31
	blr
	.globl	_d_fge_spe
	.globl	_d_fge
_d_fge_spe:
_d_fge:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdtstlt	0,3,5
	mfcr	3
	rlwinm	3,3,2,31,31
	xori	3,3,1
	blr
	.globl	_d_fle_spe
	.globl	_d_fle
_d_fle_spe:
_d_fle:
	evmergelo	3,3,4
	evmergelo	5,5,6
	efdtstgt	0,3,5
	mfcr	3
	rlwinm	3,3,2,31,31
	xori	3,3,1
	blr
	.section	.note.GNU-stack,"",@progbits
