; modulo after a value
; bytes: 02 01
 .db 10%4, 10 % 3
