; .locallabelchar makes another character start the labels local to a .module
; bytes: 02 01 03
 .locallabelchar "?"
 .module a
?x .equ 1
 .module b
?x .equ 2
 .db ?x
 .module a
 .db ?x
_y .equ 3
 .module c
 .db _y
