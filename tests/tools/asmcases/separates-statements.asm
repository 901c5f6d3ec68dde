; \ separates statements
; bytes: 00 76 05
 nop \ halt\ .db 5
