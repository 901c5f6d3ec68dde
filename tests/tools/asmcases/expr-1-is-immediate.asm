; (expr)+1 is immediate
; bytes: 3E 10 21 05 00
 ld a,(3*5)+1
 ld hl,(2)+(3)
