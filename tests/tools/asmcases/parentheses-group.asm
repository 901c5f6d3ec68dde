; parentheses group
; bytes: 0B
 .db 1+(2*3)+4
