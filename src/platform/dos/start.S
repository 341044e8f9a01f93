// Entry of a .COM program of this project. DOS loads the image at offset
// 0x100 of one segment; CS, DS, ES and SS all hold it, the PSP lies below.
// The compiled code is 32-bit code with size prefixes: it needs a 386, the
// upper half of ESP clear, and all its data in this one segment.
        .code16
        .section .startup, "ax", @progbits
        .globl  _start
_start:
        // Only 8086 instructions until the processor is known.
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      .Lno386                 // 8086, 80186: flag bits 12-15 stay set
        mov     %cx, %ax
        or      $0xf000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0xf000, %ax
        jz      .Lno386                 // 80286 in real mode: they stay clear

        // The whole segment is the program's: the stack at its top, the copy
        // buffer below the stack. PSP:0002 is the first paragraph past the
        // memory DOS gave.
        mov     0x2, %ax
        mov     %cs, %bx
        sub     %bx, %ax
        cmp     $0x1000, %ax
        jb      .Lnomem

        cli
        mov     %cs, %ax
        mov     %ax, %ss
        movl    $0xfffc, %esp
        sti
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
#ifdef MORVANE_MEASURE_STACK
        // Everything between the heap and the stack gets a known byte, so
        // that the deepest stack can be found at exit.
        movw    $__heap_start, %di
        movw    %sp, %cx
        subw    $16, %cx
        subw    %di, %cx
        movb    $0x5a, %al
        rep stosb
#endif
        calll   DosMain                 // never returns

.Lno386:
        mov     $.Lmsg386, %dx
        jmp     .Lrefuse
.Lnomem:
        mov     $.Lmsgmem, %dx
.Lrefuse:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4cff, %ax
        int     $0x21

.Lmsg386:
        .ascii  "This program needs a 386 or later processor.\r\n$"
.Lmsgmem:
        .ascii  "This program needs 64 KB of free memory.\r\n$"

        .text
        // INT 1Bh, Ctrl-Break: only noted; the next key read acts on it.
        .globl  BreakHandler
BreakHandler:
        movb    $1, %cs:g_break_noted
        iret

        // INT 23h, Ctrl-C: an ordinary key, no reason for DOS to stop us.
        .globl  CtrlCHandler
CtrlCHandler:
        iret

        // INT 24h, a critical disk error: the call fails with an error
        // number instead of DOS asking Abort, Retry, Fail and perhaps ending
        // the program behind its back.
        .globl  CriticalHandler
CriticalHandler:
        movb    $3, %al
        iret
