; #define with arguments
; bytes: 06
#define ADD3(a,b,c) a+b+c
 .db ADD3(1, 2, 3)
