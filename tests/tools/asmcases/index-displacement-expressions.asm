; index displacement expressions
; bytes: DD 7E 06 FD 7E 01 DD 77 00 DD 46 04
 ld a,(ix+2*3)
 ld a,(iy-1+2)
 ld (ix),a
 ld b,( ix + 4 )
