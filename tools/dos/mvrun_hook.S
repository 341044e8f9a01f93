// MVRUN's INT 16h hook: when the program asks for a key (functions 00h,
// 01h, 10h, 11h) and the BIOS keyboard buffer is empty, the next scripted
// key goes into the buffer; then the BIOS does the rest. A Ctrl-Break is
// played as the BIOS plays it: INT 1Bh, then a keystroke of code 0.
// AH is the caller's function number throughout.
        .code16
        .text
        .globl  KeyHook
KeyHook:
        cmpb    $0x00, %ah
        je      .Lfeed
        cmpb    $0x01, %ah
        je      .Lfeed
        cmpb    $0x10, %ah
        je      .Lfeed
        cmpb    $0x11, %ah
        je      .Lfeed
.Lchain:
        ljmp    *%cs:g_old_int16
.Lfeed:
        pushw   %ds
        pushw   %ax
        pushw   %bx
        movw    $0x40, %bx
        movw    %bx, %ds
        movw    0x1a, %bx
        cmpw    0x1c, %bx
        jne     .Ldone                  // the buffer holds a key already
        movw    %cs:g_key_next, %bx
        cmpw    %cs:g_key_count, %bx
        jb      .Lnext
        // The keys ran out: a wait for one more would never end, so the
        // program gets a Ctrl-Break instead, once.
        testb   $1, %ah
        jnz     .Ldone
        cmpb    $0, %cs:g_ran_dry
        jne     .Ldone
        movb    $1, %cs:g_ran_dry
        jmp     .Lbreak
.Lnext:
        shlw    $1, %bx
        movw    %cs:g_keys(%bx), %ax
        incw    %cs:g_key_next
        cmpw    $0xffff, %ax
        jne     .Lstore
.Lbreak:
        int     $0x1b
        xorw    %ax, %ax
.Lstore:
        movw    0x1c, %bx
        movw    %ax, (%bx)
        addw    $2, %bx
        cmpw    0x82, %bx
        jb      .Lnowrap
        movw    0x80, %bx
.Lnowrap:
        movw    %bx, 0x1c
.Ldone:
        popw    %bx
        popw    %ax
        popw    %ds
        jmp     .Lchain

// The sampling profiler's timer hook (option "prof"): timer 0 runs 256
// times faster than the BIOS's 18.2 a second; each interrupt counts the
// interrupted instruction's address, in 16-byte steps, when it lies in the
// program's segment (above MVRUN's own, below video memory), and every
// 256th goes on to the BIOS, so that the clock keeps its rate.
        .globl  TimerHook
TimerHook:
        pushw   %ax
        pushw   %bx
        pushw   %bp
        movw    %sp, %bp
        movw    8(%bp), %bx             // the interrupted CS
        movw    %cs, %ax
        cmpw    %ax, %bx
        jbe     .Lother
        cmpw    $0xa000, %bx
        jae     .Lother
        movw    %bx, %cs:g_prof_cs
        movw    6(%bp), %bx             // the interrupted IP
        shrw    $4, %bx
        shlw    $1, %bx
        incw    %cs:g_prof(%bx)
        jmp     .Lcount
.Lother:
        incl    %cs:g_prof_other
.Lcount:
        decw    %cs:g_prof_chain
        jnz     .Leoi
        movw    $256, %cs:g_prof_chain
        popw    %bp
        popw    %bx
        popw    %ax
        ljmp    *%cs:g_old_int08
.Leoi:
        movb    $0x20, %al
        outb    %al, $0x20
        popw    %bp
        popw    %bx
        popw    %ax
        iret

// MVRUN's INT 21h hook (option "break=N"): right before the N-th write the
// program makes to a file (function 40h on a handle above 4, so not to the
// screen), Ctrl-Break is played as the BIOS plays it: INT 1Bh, then a
// keystroke of code 0 in the keyboard buffer. Then DOS does the write.
        .globl  DosHook
DosHook:
        cmpb    $0x40, %ah
        jne     .Ldos_chain
        cmpw    $4, %bx
        jbe     .Ldos_chain
        cmpw    $0, %cs:g_break_writes
        je      .Ldos_chain
        decw    %cs:g_break_writes
        jnz     .Ldos_chain
        int     $0x1b
        pushw   %ds
        pushw   %ax
        pushw   %bx
        movw    $0x40, %bx
        movw    %bx, %ds
        xorw    %ax, %ax
        movw    0x1c, %bx
        movw    %ax, (%bx)
        addw    $2, %bx
        cmpw    0x82, %bx
        jb      .Ldos_nowrap
        movw    0x80, %bx
.Ldos_nowrap:
        movw    %bx, 0x1c
        popw    %bx
        popw    %ax
        popw    %ds
.Ldos_chain:
        ljmp    *%cs:g_old_int21
