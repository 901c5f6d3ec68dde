; djnz too far back
; error: 4: relative jump out of range
 nop
 djnz $-127
