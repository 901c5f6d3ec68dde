; .module scopes _labels
; bytes: 02 01
 .module one
_x .equ 1
 .module two
_x .equ 2
 .db _x
 .module one
 .db _x
