; forward reference
; bytes: C3 04 00 00 76
 jp later
 nop
later: halt
