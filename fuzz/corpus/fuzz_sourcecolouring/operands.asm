 ld a,(3*5)
 ld hl,(5)
 ld (2+2),a
 ld a,(3*5)+1
 ld (ix+5),a
 ld b,(iy-2)
 ex af,af'
