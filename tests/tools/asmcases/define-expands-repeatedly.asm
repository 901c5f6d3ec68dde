; #define expands repeatedly
; bytes: 07
#define A B
#define B C
#define C 7
 .db A
