; instruction in column 1 is a bad label
; error: 3: LD in column 1 is a label
ld a,1
