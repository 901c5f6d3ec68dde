; a register name as a label (-i)
; options: -i
; bytes: 21 03 00 01
 ld hl,a
a: .db 1
