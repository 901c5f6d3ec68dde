; an instruction without operands given three
; error: 3: NOP takes no operands
 nop a,b,c
