; an empty .db item is 0
; bytes: 01 00 02
; warning: 4: empty byte item taken as 0
 .db 1,,2
