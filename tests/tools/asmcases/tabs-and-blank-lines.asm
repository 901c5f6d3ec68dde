; tabs and blank lines
; bytes: 3E 01 00

	ld	a,	1

		
x:	nop
