// Clock cycles of every instruction form, checked against the Z80 CPU User
// Manual's timing tables (undocumented index-half and SLL forms as the CPU
// runs them). Conditional jumps, calls, returns and the repeating block
// instructions have two figures: taken, then not taken.

#include "asm/assembler.h"
#include "asm/cycles.h"

#include <QTest>

// Each case assembles one instruction and compares the two clock-cycle figures that cyclesOf reads
// back from its bytes; a second data set feeds raw byte strings that must yield no figure at all.
class tst_TStates : public QObject {
    Q_OBJECT

private slots:
    // Rows give the source, then the taken and not-taken figures. An instruction with a single
    // timing repeats it in both columns, so instruction() checks both fields of every row in the
    // same way.
    void instruction_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("notTaken");

        // Register-to-register loads are the 4-cycle baseline. Going through (hl) adds 3, so ld
        // e,(hl) is 7. An (ix+d) or (iy+d) operand brings the load to 19, whether the displacement
        // is positive, negative or zero.
        QTest::newRow("ld b,c") << QByteArray(" ld b,c") << 4 << 4;
        QTest::newRow("ld a,a") << QByteArray(" ld a,a") << 4 << 4;
        QTest::newRow("ld e,(hl)") << QByteArray(" ld e,(hl)") << 7 << 7;
        QTest::newRow("ld (hl),d") << QByteArray(" ld (hl),d") << 7 << 7;
        QTest::newRow("ld a,(ix+5)") << QByteArray(" ld a,(ix+5)") << 19 << 19;
        QTest::newRow("ld h,(iy-3)") << QByteArray(" ld h,(iy-3)") << 19 << 19;
        QTest::newRow("ld (ix+2),a") << QByteArray(" ld (ix+2),a") << 19 << 19;
        QTest::newRow("ld (iy+0),l") << QByteArray(" ld (iy+0),l") << 19 << 19;
        // An immediate byte costs 3 more than the register form, so ld c,12 is 7, and ld (hl),12
        // is 10. The indexed store of an immediate stays at 19, only 9 above (hl), as the next two
        // rows check.
        QTest::newRow("ld c,12") << QByteArray(" ld c,12") << 7 << 7;
        QTest::newRow("ld (hl),12") << QByteArray(" ld (hl),12") << 10 << 10;
        QTest::newRow("ld (ix+1),12") << QByteArray(" ld (ix+1),12") << 19 << 19;
        QTest::newRow("ld (iy-1),255") << QByteArray(" ld (iy-1),255") << 19 << 19;
        // Loads of A through (bc) or (de) cost 7 like (hl); with a direct 16-bit address they cost
        // 13 in either direction.
        QTest::newRow("ld a,(bc)") << QByteArray(" ld a,(bc)") << 7 << 7;
        QTest::newRow("ld a,(de)") << QByteArray(" ld a,(de)") << 7 << 7;
        QTest::newRow("ld a,(1234h)") << QByteArray(" ld a,(1234h)") << 13 << 13;
        QTest::newRow("ld (bc),a") << QByteArray(" ld (bc),a") << 7 << 7;
        QTest::newRow("ld (de),a") << QByteArray(" ld (de),a") << 7 << 7;
        QTest::newRow("ld (1234h),a") << QByteArray(" ld (1234h),a") << 13 << 13;
        QTest::newRow("ld a,i") << QByteArray(" ld a,i") << 9 << 9;
        QTest::newRow("ld a,r") << QByteArray(" ld a,r") << 9 << 9;
        QTest::newRow("ld i,a") << QByteArray(" ld i,a") << 9 << 9;
        QTest::newRow("ld r,a") << QByteArray(" ld r,a") << 9 << 9;
        // 16-bit immediates take 10 for bc through sp and 14 for ix and iy. The same 4-cycle index
        // surcharge recurs below: push ix 15 against 11, pop ix 14 against 10, ex (sp),ix 23
        // against 19, ld sp,ix 10 against 6, inc ix 10 against 6, and jp (ix) 8 against 4.
        QTest::newRow("ld bc,1234h") << QByteArray(" ld bc,1234h") << 10 << 10;
        QTest::newRow("ld sp,0") << QByteArray(" ld sp,0") << 10 << 10;
        QTest::newRow("ld ix,1234h") << QByteArray(" ld ix,1234h") << 14 << 14;
        QTest::newRow("ld iy,1234h") << QByteArray(" ld iy,1234h") << 14 << 14;
        // ld hl,(nn) has a short form at 16, while de and sp take 20, the same as ix and iy. So
        // the figure depends on the register and not only on the addressing mode.
        QTest::newRow("ld hl,(1234h)") << QByteArray(" ld hl,(1234h)") << 16 << 16;
        QTest::newRow("ld de,(1234h)") << QByteArray(" ld de,(1234h)") << 20 << 20;
        QTest::newRow("ld sp,(1234h)") << QByteArray(" ld sp,(1234h)") << 20 << 20;
        QTest::newRow("ld ix,(1234h)") << QByteArray(" ld ix,(1234h)") << 20 << 20;
        QTest::newRow("ld iy,(1234h)") << QByteArray(" ld iy,(1234h)") << 20 << 20;
        // The stores mirror the loads: hl is 16, and every other pair, the index registers
        // included, is 20.
        QTest::newRow("ld (1234h),hl") << QByteArray(" ld (1234h),hl") << 16 << 16;
        QTest::newRow("ld (1234h),bc") << QByteArray(" ld (1234h),bc") << 20 << 20;
        QTest::newRow("ld (1234h),sp") << QByteArray(" ld (1234h),sp") << 20 << 20;
        QTest::newRow("ld (1234h),ix") << QByteArray(" ld (1234h),ix") << 20 << 20;
        QTest::newRow("ld (1234h),iy") << QByteArray(" ld (1234h),iy") << 20 << 20;
        QTest::newRow("ld sp,hl") << QByteArray(" ld sp,hl") << 6 << 6;
        QTest::newRow("ld sp,ix") << QByteArray(" ld sp,ix") << 10 << 10;
        QTest::newRow("ld sp,iy") << QByteArray(" ld sp,iy") << 10 << 10;
        QTest::newRow("push bc") << QByteArray(" push bc") << 11 << 11;
        QTest::newRow("push af") << QByteArray(" push af") << 11 << 11;
        QTest::newRow("push ix") << QByteArray(" push ix") << 15 << 15;
        QTest::newRow("push iy") << QByteArray(" push iy") << 15 << 15;
        QTest::newRow("pop de") << QByteArray(" pop de") << 10 << 10;
        QTest::newRow("pop af") << QByteArray(" pop af") << 10 << 10;
        QTest::newRow("pop ix") << QByteArray(" pop ix") << 14 << 14;
        QTest::newRow("pop iy") << QByteArray(" pop iy") << 14 << 14;
        QTest::newRow("ex de,hl") << QByteArray(" ex de,hl") << 4 << 4;
        QTest::newRow("ex af,af'") << QByteArray(" ex af,af'") << 4 << 4;
        QTest::newRow("exx") << QByteArray(" exx") << 4 << 4;
        QTest::newRow("ex (sp),hl") << QByteArray(" ex (sp),hl") << 19 << 19;
        QTest::newRow("ex (sp),ix") << QByteArray(" ex (sp),ix") << 23 << 23;
        QTest::newRow("ex (sp),iy") << QByteArray(" ex (sp),iy") << 23 << 23;
        // Single block steps take 16. A repeating form reports 21 while it loops again, and 16 on
        // its last pass, which equals the single step.
        QTest::newRow("ldi") << QByteArray(" ldi") << 16 << 16;
        QTest::newRow("ldir") << QByteArray(" ldir") << 21 << 16;
        QTest::newRow("ldd") << QByteArray(" ldd") << 16 << 16;
        QTest::newRow("lddr") << QByteArray(" lddr") << 21 << 16;
        QTest::newRow("cpi") << QByteArray(" cpi") << 16 << 16;
        QTest::newRow("cpir") << QByteArray(" cpir") << 21 << 16;
        QTest::newRow("cpd") << QByteArray(" cpd") << 16 << 16;
        QTest::newRow("cpdr") << QByteArray(" cpdr") << 21 << 16;
        // Every 8-bit arithmetic and logic mnemonic follows one ladder: 4 for a register, 7 for
        // (hl) or an immediate, and 19 for (ix+d). Each mnemonic gets its own rows so that a
        // single deviating entry fails on its own.
        QTest::newRow("add a,b") << QByteArray(" add a,b") << 4 << 4;
        QTest::newRow("add a,(hl)") << QByteArray(" add a,(hl)") << 7 << 7;
        QTest::newRow("add a,12") << QByteArray(" add a,12") << 7 << 7;
        QTest::newRow("add a,(ix+4)") << QByteArray(" add a,(ix+4)") << 19 << 19;
        QTest::newRow("adc a,b") << QByteArray(" adc a,b") << 4 << 4;
        QTest::newRow("adc a,(hl)") << QByteArray(" adc a,(hl)") << 7 << 7;
        QTest::newRow("adc a,12") << QByteArray(" adc a,12") << 7 << 7;
        QTest::newRow("adc a,(ix+4)") << QByteArray(" adc a,(ix+4)") << 19 << 19;
        QTest::newRow("sub b") << QByteArray(" sub b") << 4 << 4;
        QTest::newRow("sub (hl)") << QByteArray(" sub (hl)") << 7 << 7;
        QTest::newRow("sub 12") << QByteArray(" sub 12") << 7 << 7;
        QTest::newRow("sub (ix+4)") << QByteArray(" sub (ix+4)") << 19 << 19;
        QTest::newRow("sbc a,b") << QByteArray(" sbc a,b") << 4 << 4;
        QTest::newRow("sbc a,(hl)") << QByteArray(" sbc a,(hl)") << 7 << 7;
        QTest::newRow("sbc a,12") << QByteArray(" sbc a,12") << 7 << 7;
        QTest::newRow("sbc a,(ix+4)") << QByteArray(" sbc a,(ix+4)") << 19 << 19;
        QTest::newRow("and b") << QByteArray(" and b") << 4 << 4;
        QTest::newRow("and (hl)") << QByteArray(" and (hl)") << 7 << 7;
        QTest::newRow("and 12") << QByteArray(" and 12") << 7 << 7;
        QTest::newRow("and (ix+4)") << QByteArray(" and (ix+4)") << 19 << 19;
        QTest::newRow("or b") << QByteArray(" or b") << 4 << 4;
        QTest::newRow("or (hl)") << QByteArray(" or (hl)") << 7 << 7;
        QTest::newRow("or 12") << QByteArray(" or 12") << 7 << 7;
        QTest::newRow("or (ix+4)") << QByteArray(" or (ix+4)") << 19 << 19;
        QTest::newRow("xor b") << QByteArray(" xor b") << 4 << 4;
        QTest::newRow("xor (hl)") << QByteArray(" xor (hl)") << 7 << 7;
        QTest::newRow("xor 12") << QByteArray(" xor 12") << 7 << 7;
        QTest::newRow("xor (ix+4)") << QByteArray(" xor (ix+4)") << 19 << 19;
        QTest::newRow("cp b") << QByteArray(" cp b") << 4 << 4;
        QTest::newRow("cp (hl)") << QByteArray(" cp (hl)") << 7 << 7;
        QTest::newRow("cp 12") << QByteArray(" cp 12") << 7 << 7;
        QTest::newRow("cp (ix+4)") << QByteArray(" cp (ix+4)") << 19 << 19;
        // A negative iy displacement and A as its own operand check the ladder on operand choices
        // that the rows above do not cover.
        QTest::newRow("sub (iy-4)") << QByteArray(" sub (iy-4)") << 19 << 19;
        QTest::newRow("cp a") << QByteArray(" cp a") << 4 << 4;
        QTest::newRow("inc d") << QByteArray(" inc d") << 4 << 4;
        QTest::newRow("dec a") << QByteArray(" dec a") << 4 << 4;
        // inc and dec on memory read the operand and write it back, hence 11 for (hl) and 23 for
        // (ix+d), against 4 on a register.
        QTest::newRow("inc (hl)") << QByteArray(" inc (hl)") << 11 << 11;
        QTest::newRow("dec (hl)") << QByteArray(" dec (hl)") << 11 << 11;
        QTest::newRow("inc (ix+7)") << QByteArray(" inc (ix+7)") << 23 << 23;
        QTest::newRow("dec (iy+7)") << QByteArray(" dec (iy+7)") << 23 << 23;
        QTest::newRow("daa") << QByteArray(" daa") << 4 << 4;
        QTest::newRow("cpl") << QByteArray(" cpl") << 4 << 4;
        // neg and the three im forms take 8, twice the 4 of the plain one-byte operations around
        // them.
        QTest::newRow("neg") << QByteArray(" neg") << 8 << 8;
        QTest::newRow("ccf") << QByteArray(" ccf") << 4 << 4;
        QTest::newRow("scf") << QByteArray(" scf") << 4 << 4;
        QTest::newRow("nop") << QByteArray(" nop") << 4 << 4;
        QTest::newRow("halt") << QByteArray(" halt") << 4 << 4;
        QTest::newRow("di") << QByteArray(" di") << 4 << 4;
        QTest::newRow("ei") << QByteArray(" ei") << 4 << 4;
        QTest::newRow("im 0") << QByteArray(" im 0") << 8 << 8;
        QTest::newRow("im 1") << QByteArray(" im 1") << 8 << 8;
        QTest::newRow("im 2") << QByteArray(" im 2") << 8 << 8;
        // add hl,rr is 11. adc hl and sbc hl take 15, and so do add ix and add iy, including add
        // ix,ix and add iy,iy.
        QTest::newRow("add hl,bc") << QByteArray(" add hl,bc") << 11 << 11;
        QTest::newRow("add hl,sp") << QByteArray(" add hl,sp") << 11 << 11;
        QTest::newRow("adc hl,de") << QByteArray(" adc hl,de") << 15 << 15;
        QTest::newRow("sbc hl,hl") << QByteArray(" sbc hl,hl") << 15 << 15;
        QTest::newRow("sbc hl,sp") << QByteArray(" sbc hl,sp") << 15 << 15;
        QTest::newRow("add ix,bc") << QByteArray(" add ix,bc") << 15 << 15;
        QTest::newRow("add ix,ix") << QByteArray(" add ix,ix") << 15 << 15;
        QTest::newRow("add iy,sp") << QByteArray(" add iy,sp") << 15 << 15;
        QTest::newRow("add iy,iy") << QByteArray(" add iy,iy") << 15 << 15;
        // 16-bit inc and dec take 6, not 4, even though they touch no memory.
        QTest::newRow("inc bc") << QByteArray(" inc bc") << 6 << 6;
        QTest::newRow("dec sp") << QByteArray(" dec sp") << 6 << 6;
        QTest::newRow("inc ix") << QByteArray(" inc ix") << 10 << 10;
        QTest::newRow("dec iy") << QByteArray(" dec iy") << 10 << 10;
        // The one-byte accumulator rotates take 4. The general rotate and shift group takes 8 on a
        // register, 15 on (hl) and 23 on (ix+d).
        QTest::newRow("rlca") << QByteArray(" rlca") << 4 << 4;
        QTest::newRow("rla") << QByteArray(" rla") << 4 << 4;
        QTest::newRow("rrca") << QByteArray(" rrca") << 4 << 4;
        QTest::newRow("rra") << QByteArray(" rra") << 4 << 4;
        QTest::newRow("rlc c") << QByteArray(" rlc c") << 8 << 8;
        QTest::newRow("rlc (hl)") << QByteArray(" rlc (hl)") << 15 << 15;
        QTest::newRow("rlc (ix+1)") << QByteArray(" rlc (ix+1)") << 23 << 23;
        QTest::newRow("rl c") << QByteArray(" rl c") << 8 << 8;
        QTest::newRow("rl (hl)") << QByteArray(" rl (hl)") << 15 << 15;
        QTest::newRow("rl (ix+1)") << QByteArray(" rl (ix+1)") << 23 << 23;
        QTest::newRow("rrc c") << QByteArray(" rrc c") << 8 << 8;
        QTest::newRow("rrc (hl)") << QByteArray(" rrc (hl)") << 15 << 15;
        QTest::newRow("rrc (ix+1)") << QByteArray(" rrc (ix+1)") << 23 << 23;
        QTest::newRow("rr c") << QByteArray(" rr c") << 8 << 8;
        QTest::newRow("rr (hl)") << QByteArray(" rr (hl)") << 15 << 15;
        QTest::newRow("rr (ix+1)") << QByteArray(" rr (ix+1)") << 23 << 23;
        QTest::newRow("sla c") << QByteArray(" sla c") << 8 << 8;
        QTest::newRow("sla (hl)") << QByteArray(" sla (hl)") << 15 << 15;
        QTest::newRow("sla (ix+1)") << QByteArray(" sla (ix+1)") << 23 << 23;
        QTest::newRow("sra c") << QByteArray(" sra c") << 8 << 8;
        QTest::newRow("sra (hl)") << QByteArray(" sra (hl)") << 15 << 15;
        QTest::newRow("sra (ix+1)") << QByteArray(" sra (ix+1)") << 23 << 23;
        QTest::newRow("srl c") << QByteArray(" srl c") << 8 << 8;
        QTest::newRow("srl (hl)") << QByteArray(" srl (hl)") << 15 << 15;
        QTest::newRow("srl (ix+1)") << QByteArray(" srl (ix+1)") << 23 << 23;
        // rld and rrd are 18: they read (hl) and write it back, beyond the 15 of a rotate on (hl).
        QTest::newRow("rld") << QByteArray(" rld") << 18 << 18;
        QTest::newRow("rrd") << QByteArray(" rrd") << 18 << 18;
        // bit only reads its operand, so its memory forms are 3 under set and res: 12 against 15
        // on (hl), and 20 against 23 on (ix+d).
        QTest::newRow("bit 0,b") << QByteArray(" bit 0,b") << 8 << 8;
        QTest::newRow("bit 7,(hl)") << QByteArray(" bit 7,(hl)") << 12 << 12;
        QTest::newRow("bit 3,(ix+2)") << QByteArray(" bit 3,(ix+2)") << 20 << 20;
        QTest::newRow("bit 6,(iy-2)") << QByteArray(" bit 6,(iy-2)") << 20 << 20;
        QTest::newRow("set 1,a") << QByteArray(" set 1,a") << 8 << 8;
        QTest::newRow("set 4,(hl)") << QByteArray(" set 4,(hl)") << 15 << 15;
        QTest::newRow("set 5,(ix+0)") << QByteArray(" set 5,(ix+0)") << 23 << 23;
        QTest::newRow("res 2,e") << QByteArray(" res 2,e") << 8 << 8;
        QTest::newRow("res 0,(hl)") << QByteArray(" res 0,(hl)") << 15 << 15;
        QTest::newRow("res 7,(iy+9)") << QByteArray(" res 7,(iy+9)") << 23 << 23;
        // jp cc reads its address whether or not it jumps, so both figures are 10. jp (hl) is 4
        // and jp (ix) is 8.
        QTest::newRow("jp 1234h") << QByteArray(" jp 1234h") << 10 << 10;
        QTest::newRow("jp nz,1234h") << QByteArray(" jp nz,1234h") << 10 << 10;
        QTest::newRow("jp m,1234h") << QByteArray(" jp m,1234h") << 10 << 10;
        QTest::newRow("jp (hl)") << QByteArray(" jp (hl)") << 4 << 4;
        QTest::newRow("jp (ix)") << QByteArray(" jp (ix)") << 8 << 8;
        QTest::newRow("jp (iy)") << QByteArray(" jp (iy)") << 8 << 8;
        // jr $ jumps to itself. A conditional jr costs 12 when it branches and 7 when it falls
        // through, and djnz costs one more either way: 13 and 8.
        QTest::newRow("jr $") << QByteArray(" jr $") << 12 << 12;
        QTest::newRow("jr nz,$") << QByteArray(" jr nz,$") << 12 << 7;
        QTest::newRow("jr z,$") << QByteArray(" jr z,$") << 12 << 7;
        QTest::newRow("jr nc,$") << QByteArray(" jr nc,$") << 12 << 7;
        QTest::newRow("jr c,$") << QByteArray(" jr c,$") << 12 << 7;
        QTest::newRow("djnz $") << QByteArray(" djnz $") << 13 << 8;
        // call cc is 17 when it calls and 10 when it only skips the address. ret cc is 11 when it
        // returns, one more than plain ret's 10, and 5 when it does not.
        QTest::newRow("call 1234h") << QByteArray(" call 1234h") << 17 << 17;
        QTest::newRow("call nz,1234h") << QByteArray(" call nz,1234h") << 17 << 10;
        QTest::newRow("call pe,1234h") << QByteArray(" call pe,1234h") << 17 << 10;
        QTest::newRow("call m,1234h") << QByteArray(" call m,1234h") << 17 << 10;
        QTest::newRow("ret") << QByteArray(" ret") << 10 << 10;
        QTest::newRow("ret z") << QByteArray(" ret z") << 11 << 5;
        QTest::newRow("ret po") << QByteArray(" ret po") << 11 << 5;
        QTest::newRow("ret m") << QByteArray(" ret m") << 11 << 5;
        QTest::newRow("reti") << QByteArray(" reti") << 14 << 14;
        QTest::newRow("retn") << QByteArray(" retn") << 14 << 14;
        // rst costs 11 for any vector, the first and the last alike.
        QTest::newRow("rst 0") << QByteArray(" rst 0") << 11 << 11;
        QTest::newRow("rst 38h") << QByteArray(" rst 38h") << 11 << 11;
        // in a,(n) is 11. The (c) forms take 12 for any register, and out follows the same split.
        QTest::newRow("in a,(12h)") << QByteArray(" in a,(12h)") << 11 << 11;
        QTest::newRow("in b,(c)") << QByteArray(" in b,(c)") << 12 << 12;
        QTest::newRow("in a,(c)") << QByteArray(" in a,(c)") << 12 << 12;
        // The input and output block instructions share the timing of ldi and ldir: 16 for a
        // single step, and 21 or 16 for a repeat.
        QTest::newRow("ini") << QByteArray(" ini") << 16 << 16;
        QTest::newRow("inir") << QByteArray(" inir") << 21 << 16;
        QTest::newRow("ind") << QByteArray(" ind") << 16 << 16;
        QTest::newRow("indr") << QByteArray(" indr") << 21 << 16;
        QTest::newRow("out (12h),a") << QByteArray(" out (12h),a") << 11 << 11;
        QTest::newRow("out (c),d") << QByteArray(" out (c),d") << 12 << 12;
        QTest::newRow("outi") << QByteArray(" outi") << 16 << 16;
        QTest::newRow("otir") << QByteArray(" otir") << 21 << 16;
        QTest::newRow("outd") << QByteArray(" outd") << 16 << 16;
        QTest::newRow("otdr") << QByteArray(" otdr") << 21 << 16;
        // sli is accepted as a second spelling of sll. Both must time like the other shifts: 8, 15
        // and 23.
        QTest::newRow("sll b") << QByteArray(" sll b") << 8 << 8;
        QTest::newRow("sli (hl)") << QByteArray(" sli (hl)") << 15 << 15;
        QTest::newRow("sll (ix+3)") << QByteArray(" sll (ix+3)") << 23 << 23;
        // Index halves cost 4 more than the plain register form: ld ixh,5 is 11 against 7, while
        // ld b,ixl and arithmetic on a half take 8 against 4.
        QTest::newRow("ld ixh,5") << QByteArray(" ld ixh,5") << 11 << 11;
        QTest::newRow("ld b,ixl") << QByteArray(" ld b,ixl") << 8 << 8;
        QTest::newRow("ld iyl,a") << QByteArray(" ld iyl,a") << 8 << 8;
        QTest::newRow("inc ixh") << QByteArray(" inc ixh") << 8 << 8;
        QTest::newRow("dec iyl") << QByteArray(" dec iyl") << 8 << 8;
        QTest::newRow("add a,ixh") << QByteArray(" add a,ixh") << 8 << 8;
        QTest::newRow("cp iyl") << QByteArray(" cp iyl") << 8 << 8;
    }

    // Assembles the row's single instruction with a fresh Assembler, stops with the first error
    // message if it fails, then times the whole image. Each source holds one instruction, so the
    // image is exactly that instruction's bytes.
    void instruction()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, taken);
        QFETCH(int, notTaken);
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult result = assembler.assembleText(source.toStdString());
        // front() is read only when the error list is non-empty, because calling it on an empty
        // vector is undefined.
        QVERIFY2(result.ok(), result.errors.empty() ? "" : result.errors.front().message.c_str());
        // cyclesOf works on raw bytes and a length, not on the assembly result, so the same call
        // serves the byte-string cases below.
        const z80asm::Cycles cycles = z80asm::cyclesOf(result.image.data(), result.image.size());
        QCOMPARE(cycles.taken, taken);
        QCOMPARE(cycles.notTaken, notTaken);
    }

    // Byte strings that the timing decoder cannot complete or does not know; each row's name says
    // which case it is.
    void unknownBytesHaveNoFigure_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Zero bytes: the decoder must report no figure, not a default one.
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("prefix alone") << QByteArray("\xCB", 1);
        QTest::newRow("indexed bit without its opcode") << QByteArray("\xDD\xCB\x05", 3);
        QTest::newRow("undefined ED opcode") << QByteArray("\xED\x00", 2);
        QTest::newRow("two prefixes") << QByteArray("\xDD\xFD\x21", 3);
    }

    // Times the raw bytes directly, with no assembler involved, and requires known() to be false.
    void unknownBytesHaveNoFigure()
    {
        QFETCH(QByteArray, bytes);
        // constData of an empty QByteArray still points at valid data, so the empty row passes a
        // usable pointer with length 0.
        const z80asm::Cycles cycles = z80asm::cyclesOf(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                       size_t(bytes.size()));
        QVERIFY(!cycles.known());
    }
};

// No application object is constructed, because assembling and timing need neither an event loop
// nor the GUI.
QTEST_APPLESS_MAIN(tst_TStates)
#include "tst_tstates.moc"
