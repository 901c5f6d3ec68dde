 .db $1F, 1Fh, %0101, 0101b, @17, 17o, 17q, 12d, 0A0h, 'A', ';'
A0h .equ 7
 .db A0h
