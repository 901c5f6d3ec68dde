; extra macro arguments are ignored
; bytes: 06
; warning: 5: macro twice takes 1 argument(s), given 2
#define twice(x) x+x
 .db twice(3,4)
