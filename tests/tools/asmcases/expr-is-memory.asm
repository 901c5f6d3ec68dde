; (expr) is memory
; bytes: 3A 0F 00 2A 05 00 32 04 00
 ld a,(3*5)
 ld hl,(5)
 ld (2+2),a
