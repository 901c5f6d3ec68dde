; jr too far ahead
; error: 3: relative jump out of range
 jr $+130
