; macro that doubles the line
; error: 4: grows past
#define X X X
 .db X
