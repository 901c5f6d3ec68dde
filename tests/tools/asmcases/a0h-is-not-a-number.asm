; A0h is not a number
; error: 3: undefined label: A0h
 .db A0h
