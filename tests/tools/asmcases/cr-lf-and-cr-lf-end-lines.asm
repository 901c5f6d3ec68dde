; CR, LF and CR LF end lines
; bytes: 00 76 01 02
 nop halt
 .db 1
 .db 2
