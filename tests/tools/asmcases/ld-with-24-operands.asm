; ld with 24 operands: refused at once, not tried in 2^24 ways
; error: 3: LD takes at most 2 operands, not 24
 ld a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a
