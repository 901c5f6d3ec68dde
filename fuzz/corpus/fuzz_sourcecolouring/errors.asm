 lda 5
call foo
ld a,1
 jp nowhere
 .db 0x12
 .db 19b
 .db 300
 jr 1000
#if
#endif
#endif
#else
