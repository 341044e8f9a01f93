// MVRUN's INT 16h hook: when the program asks for a key (functions 00h,
// 01h, 10h, 11h) and the BIOS keyboard buffer is empty, the next scripted
// key goes into the buffer; then the BIOS does the rest. A Ctrl-Break is
// played as the BIOS plays it: INT 1Bh, then a keystroke of code 0.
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
        movw    %cs:g_key_next, %bx
        cmpw    %cs:g_key_count, %bx
        jae     .Ldone
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    0x1a, %ax
        cmpw    0x1c, %ax
        jne     .Ldone                  // the buffer holds a key already
        shlw    $1, %bx
        movw    %cs:g_keys(%bx), %ax
        incw    %cs:g_key_next
        cmpw    $0xffff, %ax
        jne     .Lstore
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
