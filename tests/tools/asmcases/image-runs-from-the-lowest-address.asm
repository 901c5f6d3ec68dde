; image runs from the lowest address
; bytes: 02 00 00 00 00 01
 .org 10
 .db 1
 .org 5
 .db 2
