; in f,(c) sets the flags only; out (c),0 writes zero
; bytes: ED 70 ED 71
 in f,(c)
 out (c),0
