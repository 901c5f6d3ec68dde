; #define an instruction
; bytes: EF 00 47
#define bcall(x) rst 28h \ .dw x
 bcall(4700h)
