; A0h is a label
; bytes: 07
A0h .equ 7
 .db A0h
