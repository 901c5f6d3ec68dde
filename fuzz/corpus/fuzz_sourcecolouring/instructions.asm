 im 1
 rlc (ix+1)
 set 7,(iy-1)
 bit 0,a
 in a,(c)
 out (0fh),a
 ld ixh,5
 sbc hl,de
 adc a,(hl)
 rst 38h
 ldir
 neg
 push af
 pop iy
