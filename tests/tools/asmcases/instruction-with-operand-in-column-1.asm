; instruction with operand in column 1
; error: 3: CALL in column 1 is a label
call foo
