; .set gives a new value to a name, even one made by .equ
; bytes: 02 03
x .equ 1
x .set x+1
 .db x
x .set x+1
 .db x
