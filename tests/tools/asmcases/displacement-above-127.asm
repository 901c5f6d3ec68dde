; displacement above 127
; error: 3: displacement out of range
 ld a,(ix+128)
