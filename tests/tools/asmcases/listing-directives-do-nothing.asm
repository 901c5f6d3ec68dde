; listing directives do nothing
; bytes: 00
 .nolist
 .list
 nop
