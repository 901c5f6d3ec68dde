; blanks inside a name
; bytes: 07
label = 7
 .db lab el
