; #define: whole identifiers outside strings
; bytes: 05 03 58 58
#define X 5
XX .equ 3
 .db X, XX, "X", 'X'
