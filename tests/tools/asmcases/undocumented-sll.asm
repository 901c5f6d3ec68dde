; sll and sl1 shift left and set bit 0
; bytes: CB 30 CB 31 CB 36 DD CB 02 36 CB 37
 sll b
 sl1 c
 sll (hl)
 sll (ix+2)
 SL1 a
