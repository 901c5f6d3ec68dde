; label and instruction on one line
; bytes: 10 FE 10 FE
loop: djnz loop
LOOP2 djnz LOOP2
