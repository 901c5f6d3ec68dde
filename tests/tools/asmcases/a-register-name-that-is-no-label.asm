; a register name that is no label
; error: 3: invalid operands for LD
 ld hl,a
