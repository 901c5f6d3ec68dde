; checker.asm: a checkerboard on the TI-82 display, drawn through the
; display driver's ports, then back to the shell.
#include "crash82.inc"
#include "sample.inc"

        .db "Checkerboard",0

; The shell runs the program from here, right after its title.
        di
        ld a,1                  ; 8-bit transfers
        out (LCD_CMD),a
        LCD_WAIT
        ld a,5                  ; after a write, step down one row
        out (LCD_CMD),a
        LCD_WAIT
        ld c,0                  ; column of bytes
NextColumn:
        ld a,COL(0)
        add a,c
        out (LCD_CMD),a
        LCD_WAIT
        ld a,ROW(0)
        out (LCD_CMD),a
        LCD_WAIT
        ld b,LCD_ROWS
        ld a,0AAh               ; pixels of the first row
NextRow:
        out (LCD_DATA),a
        LCD_WAIT
        cpl                     ; the next row is the opposite
        djnz NextRow
        inc c
        ld a,c
        cp LCD_COLS
        jr nz,NextColumn
        ei
        ret

; About 60 clock cycles: what the driver needs between two accesses.
LcdDelay:
        push bc
        ld b,3
_wait:  djnz _wait
        pop bc
        ret
