; column 1 is a label, even ret
; bytes: C3 00 00
ret
 jp ret
