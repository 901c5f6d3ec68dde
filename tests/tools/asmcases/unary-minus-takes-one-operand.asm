; unary minus takes one operand
; bytes: 02 04 FD
 .db -1+3, 2*-3+10, -(1+2)&255
