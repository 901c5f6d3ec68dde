; labels are case-sensitive
; bytes: A8 FB
K_N = 168
K_n = 251
 .db K_N, K_n
