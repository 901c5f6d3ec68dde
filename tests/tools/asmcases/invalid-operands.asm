; invalid operands
; error: 3: invalid operands for LD
 ld (hl),(hl)
