; unknown directive
; error: 3: unknown directive: .FROB
 .frob 1
