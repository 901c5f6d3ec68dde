; division by zero
; error: 3: division by zero
 .db 1/0
