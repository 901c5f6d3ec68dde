; macro arithmetic stays left to right
; bytes: 0C
#define SQ(x) x*x
#define TWICE(y) SQ(y)+SQ(y)
 .db TWICE(2)
