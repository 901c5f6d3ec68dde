; res and set of (ix+d) that copy the result to a register
; bytes: DD CB 01 80 FD CB 02 FF DD CB FF 9D
 res 0,(ix+1),b
 set 7,(iy+2),a
 res 3,(ix-1),l
