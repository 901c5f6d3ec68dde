; #else twice
; error: 5: second #else
#if 1
#else
#else
#endif
