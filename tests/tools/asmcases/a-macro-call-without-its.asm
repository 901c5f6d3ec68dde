; a macro call without its )
; bytes: EF 34 12
; warning: 5: missing ')' after the arguments of bcall
#define bcall(label) rst 28h \ .dw label
 bcall(1234h
