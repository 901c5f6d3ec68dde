; $ stays put inside .db
; bytes: 0A 0A 0B
 .org 10
 .db $,$,$+1
