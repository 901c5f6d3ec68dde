; too few macro arguments
; error: 4: takes 2 argument
#define F(a,b) a+b
 .db F(1)
