; -i: .module locals
; options: -i
; bytes: 01
 .module One
_x .equ 1
 .module ONE
 .db _X
