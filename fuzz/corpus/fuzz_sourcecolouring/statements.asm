 nop \ halt\ .db 5
 nop\lbl: jp lbl\ jp lbl
 .db "\\" \ nop
 nop halt
 .db 1
	ld	a,	1
