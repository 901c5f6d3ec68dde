; rst target
; error: 3: RST needs
 rst 9
