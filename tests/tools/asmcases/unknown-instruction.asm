; unknown instruction
; error: 4: unknown instruction: LDA
 nop
 lda 5
