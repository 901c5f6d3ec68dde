; blanks inside operands
; bytes: DD 7E 0A 06 10
 ld a,( ix + 1 0 )
 ld b, 1 6
