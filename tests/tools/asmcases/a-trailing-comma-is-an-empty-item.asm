; a trailing comma is an empty item
; bytes: 01 00 00 00
; warning: 4: empty word item taken as 0
 .dw 1,
