; labels keep their case
; error: 4: undefined label: START
start nop
 jp START
