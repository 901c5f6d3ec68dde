; .db and .dw keep the low byte or word
; bytes: 2C 70 11
; warning: 5: byte value out of range
; warning: 6: word value out of range
 .db 300
 .dw 70000
