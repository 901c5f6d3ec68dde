; byte immediate too large
; error: 3: byte value out of range
 ld a,256
