; #endif without #if
; error: 3: #endif without #if
#endif
