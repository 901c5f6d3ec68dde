; index halves do not mix
; error: 3: invalid operands for LD
 ld ixh,iyl
