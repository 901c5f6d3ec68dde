; $ stays put inside .dw
; bytes: 34 12 34 12 34 12
 .org 1234h
 .dw $,$,*
