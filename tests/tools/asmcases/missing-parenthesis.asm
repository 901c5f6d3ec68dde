; missing parenthesis
; error: 3: missing ')'
 .db (1+2
