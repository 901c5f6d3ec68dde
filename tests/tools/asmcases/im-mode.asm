; im mode
; error: 3: interrupt mode
 im 3
