; #if on a label from below
; error: 3: undefined label: LATER
#if LATER
#endif
LATER .equ 1
