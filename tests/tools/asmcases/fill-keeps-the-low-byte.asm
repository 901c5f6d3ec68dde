; .fill keeps the low byte
; bytes: 2C 2C
; warning: 4: byte value out of range
 .fill 2,300
