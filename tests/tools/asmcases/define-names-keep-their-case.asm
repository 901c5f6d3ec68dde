; #define names keep their case
; bytes: 01 02
#define val 1
VAL .equ 2
 .db val, VAL
