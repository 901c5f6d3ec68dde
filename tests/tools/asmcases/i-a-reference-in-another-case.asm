; -i: a reference in another case
; options: -i
; bytes: 00 C3 00 00
Start: nop
 jp START
