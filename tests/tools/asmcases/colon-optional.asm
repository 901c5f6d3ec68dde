; colon optional
; bytes: 00 00 00 C3 01 00 C3 02 00
 nop
Start: nop
next nop
 jp Start
 jp next
