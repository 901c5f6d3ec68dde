; .equ cannot change a name .set made
; error: 4: duplicate label: x
x .set 1
x .equ 2
