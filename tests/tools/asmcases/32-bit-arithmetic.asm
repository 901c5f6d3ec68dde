; 32-bit arithmetic
; bytes: 01 00 60 EA
 .dw 65536*65536+1, 40000*3/2&0FFFFh
