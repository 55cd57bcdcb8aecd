; An interrupt dispatch whose own push lands on IE or IF. The CPU takes the
; pending bits (IF AND IE) right after pushing the high byte of PC: a
; high-byte push can cancel the interrupt (no bit left: the CPU jumps to
; 0x0000) or turn it into another, while the low-byte push comes too late
; to change the choice and is a plain write.
;
; Four rounds, each with the LCD off, IF and IE set, then EI and NOP:
;   1  SP 0x0000: the high byte 0x01 replaces IE 0x04: cancelled
;   2  SP 0x0001: the low byte 0x02 replaces IE 0x04: timer still taken
;   3  SP 0xFF10: the high byte 0x01 replaces IF 0x04 with IE 0x05:
;      vertical blank taken
;   4  SP 0xFF11: the low byte 0x14 lands in IF after the timer bit was
;      cleared: timer taken, IF keeps 0x14
; For round n, 0xC100 + 4 (n - 1) holds the vector reached (0x00, 0x40,
; 0x50; 0xEE: none), then IF and IE as the handler read them. After the
; last round the ROM executes LD B,B.
;
; Built with sdasgb / sdldgb / makebin -Z.

        .area   IEPUSH (ABS)

IF      = 0x0F
LCDC    = 0x40
LY      = 0x44
IE      = 0xFF

round   = 0xC000
results = 0xC100

        .org    0x00
        ld      sp, #0xDFFF
        ld      a, #0x00
        jp      record

        .org    0x40
        ld      sp, #0xDFFF
        ld      a, #0x40
        jp      record

        .org    0x50
        ld      sp, #0xDFFF
        ld      a, #0x50
        jp      record

        .org    0x100
        nop
        jp      start

; Triggers 1 and 3 push a return address of 0x01xx.
        .org    0x150
trigger1:
        ei
        nop
        ld      a, #0xEE
        jp      record

        .org    0x160
trigger3:
        ei
        nop
        ld      a, #0xEE
        jp      record

        .org    0x200
start:
        di
        ld      sp, #0xDFFF
wait_vblank:
        ldh     a, (LY)
        cp      #144
        jr      c, wait_vblank
        xor     a
        ldh     (LCDC), a
        ld      (round), a
        ld      hl, #results
        ld      b, #16
        ld      a, #0xFF
clear:
        ld      (hl+), a
        dec     b
        jr      nz, clear
        jp      round1

; a = the vector reached; store it with IF and IE, then go on with the
; next round.
record:
        ld      b, a
        ldh     a, (IF)
        ld      c, a
        ldh     a, (IE)
        ld      d, a
        ld      a, (round)
        add     a, a
        add     a, a
        ld      l, a
        ld      h, #>results
        ld      (hl), b
        inc     hl
        ld      (hl), c
        inc     hl
        ld      (hl), d
        ld      a, (round)
        inc     a
        ld      (round), a
        add     a, a
        ld      e, a
        ld      d, #0
        ld      hl, #rounds
        add     hl, de
        ld      a, (hl+)
        ld      h, (hl)
        ld      l, a
        jp      (hl)

rounds:
        .dw     round1, round2, round3, round4, done

round1:
        ld      a, #0x04
        ldh     (IE), a
        ldh     (IF), a
        ld      sp, #0x0000
        jp      trigger1

round2:
        ld      a, #0x04
        ldh     (IE), a
        ldh     (IF), a
        ld      sp, #0x0001
        jp      trigger2

round3:
        ld      a, #0x05
        ldh     (IE), a
        ld      a, #0x04
        ldh     (IF), a
        ld      sp, #0xFF10
        jp      trigger3

round4:
        ld      a, #0x04
        ldh     (IE), a
        ldh     (IF), a
        ld      sp, #0xFF11
        jp      trigger4

done:
        xor     a
        ldh     (IE), a
        ld      b, b
idle:
        jr      idle

; Trigger 2 pushes 0x0302, trigger 4 0x0314.
        .org    0x300
trigger2:
        ei
        nop
        ld      a, #0xEE
        jp      record

        .org    0x312
trigger4:
        ei
        nop
        ld      a, #0xEE
        jp      record
