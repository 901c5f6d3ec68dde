; res with four operands
; error: 3: RES takes at most 3 operands, not 4
 res 0,(ix+1),b,c
