; .end and lines after it
; bytes: 00 76
 nop
 .end
 halt
