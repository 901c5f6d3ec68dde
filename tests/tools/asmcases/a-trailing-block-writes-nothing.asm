; a trailing .block writes nothing
; bytes: 01
 .db 1
 .block 5
