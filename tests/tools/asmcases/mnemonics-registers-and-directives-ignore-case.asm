; mnemonics, registers and directives ignore case
; bytes: 78 78 01 02 00
 LD A,B
 Ld a,b
 .DB 1
 #Dw 2
