; af' is no character constant
; bytes: 08 08
 ex af,af' ; it's here
 ex af,af'
