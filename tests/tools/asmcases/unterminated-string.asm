; unterminated string
; error: 3: bad string
 .db "abc
