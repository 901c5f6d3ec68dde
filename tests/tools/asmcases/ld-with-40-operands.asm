; ld with 40 operands: refused at once, not tried in 2^40 ways
; error: 3: LD takes at most 2 operands, not 40
 ld a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a
