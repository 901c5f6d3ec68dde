; 0x is not TASM
; error: 3: invalid number: 0x12
 .db 0x12
