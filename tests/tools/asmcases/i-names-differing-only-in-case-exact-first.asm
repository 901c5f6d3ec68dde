; -i: names differing only in case, exact first
; options: -i
; bytes: A8 FB A8
K_N = 168
K_n = 251
 .db K_N, K_n, k_n
