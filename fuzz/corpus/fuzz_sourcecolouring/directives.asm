x .equ 3
y = x+1
z .set 1
z .set 2
 #DB 1
 .BYTE 2
 .Word 3
 #text "A"
 .fill 3
 .fill 2,7
 .block 2
 .ds 1
 .chk 0
 .echo "hi"
 .end
 halt
