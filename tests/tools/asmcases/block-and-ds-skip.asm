; .block and .ds skip
; bytes: 01 00 00 00 02
 .db 1
 .block 2
 .ds 1
 .db 2
