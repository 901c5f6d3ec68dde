; a register name as a jump target
; bytes: C3 07 91 00
 .org 9104h
 jp c
c: nop
