; duplicate label
; error: 4: duplicate label: x
x nop
x nop
