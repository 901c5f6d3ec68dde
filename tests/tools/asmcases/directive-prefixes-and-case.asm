; directive prefixes and case
; bytes: 01 02 03 00 41
 #DB 1
 .BYTE 2
 .Word 3
 #text "A"
