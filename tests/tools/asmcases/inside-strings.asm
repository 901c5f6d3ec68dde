; \ inside strings
; bytes: 5C 00
 .db "\\" \ nop
