; .equ, = and .set
; bytes: 05 06 07 01 02
five .equ 5
six = 6
seven=7
x .set 1
 .db five, six, seven, x
x .set 2
 .db x
