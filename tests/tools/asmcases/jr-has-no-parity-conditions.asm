; jr has no parity conditions
; error: 3: invalid operands for JR
 jr po,$
