; bad digits
; error: 3: invalid number: 19b
 .db 19b
