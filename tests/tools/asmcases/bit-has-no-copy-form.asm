; bit only reads: it has no form that copies to a register
; error: 3: BIT takes at most 2 operands
 bit 0,(ix+1),b
