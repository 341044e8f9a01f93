/* A .COM image: one segment, loaded at offset 0x100 behind the PSP. The
   image holds code, constants and initialised data; .bss follows it in
   memory (zeroed by the start-up code), then the heap of the one copy
   buffer, and the stack comes down from the top of the segment. */
ENTRY(_start)

/* Room kept for the stack below 64 KB: the copy buffer is refused rather
   than placed where the stack may reach. */
__stack_reserve = 0x1C00;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.startup)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.* .data.rel.ro .data.rel.ro.*) }
  .data : { *(.data .data.*) }
  /* Nothing runs constructors here: any static initialiser is an error. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  __heap_start = ALIGN(2);
  /DISCARD/ : { *(.eh_frame .eh_frame_hdr .comment .note .note.* .got .got.plt) }
}

ASSERT(SIZEOF(.init_array) == 0, "static initialisers are never run in the .COM")
ASSERT(__heap_start + 20001 + __stack_reserve <= 0x10000,
       "program, copy buffer and stack do not fit in the 64 KB segment")
