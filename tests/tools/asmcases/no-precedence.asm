; no precedence
; bytes: 0D
 .db 1+2*3+4
