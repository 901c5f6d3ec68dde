; blanks inside an expression
; bytes: 81 34 12
 .db 1000 0001b
 .dw 12 34h
