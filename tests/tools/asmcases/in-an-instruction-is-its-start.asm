; $ in an instruction is its start
; bytes: C3 05 00 18 FE
 .org 5
 jp $
 jr $
