; dec iyh is FD 25; TASM 3.1 writes FD 24 (inc iyh), a slip of its table not copied
; bytes: FD 25 FD 24 DD 25
 dec iyh
 inc iyh
 dec ixh
