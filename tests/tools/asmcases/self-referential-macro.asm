; self-referential macro
; error: 4: does not end
#define X X+1
 .db X
