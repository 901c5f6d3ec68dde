; .fill defaults to 255
; bytes: FF FF FF 07 07
 .fill 3
 .fill 2,7
 .fill 0
