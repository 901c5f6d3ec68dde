; .locallabelchar refuses a character that starts something else
; error: 3: .locallabelchar needs
 .locallabelchar "$"
