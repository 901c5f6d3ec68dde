; bit above 7
; error: 3: bit number
 bit 8,a
