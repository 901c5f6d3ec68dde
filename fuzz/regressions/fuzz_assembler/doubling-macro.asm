#define X X X
 .db X
 ld a,X
