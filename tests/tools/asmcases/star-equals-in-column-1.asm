; *= in column 1
; bytes: 01 00 02
 .org 10
 .db 1
*=*+1
 .db 2
