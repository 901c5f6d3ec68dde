; .org from below
; error: 3: defined further down
 .org later
later .equ 5
