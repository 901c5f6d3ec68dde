; number forms
; bytes: 1F 1F 1F 1F 05 05 05 0F 0F 0F 0F 0F 0C 0C 0C A0
 .db $1F, $1f, 1Fh, 1fH, %0101, 0101b, 0101B, @17, 17o, 17O, 17q, 17Q, 12d, 12D, 12, 0A0h
