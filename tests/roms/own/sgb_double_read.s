; Super GB packets sent the way a common development kit's routine sends
; them: every write to P1 is followed by two reads of P1. The reads must
; not disturb the packet. The ROM sends PAL01 and shows colours 1, 2, 3
; and 0 of palette 0 in bands of 40 pixels, then sets the stage byte to 1
; and executes LD B,B.
;
; Built with sdasgb / sdldgb / makebin -Z -ys.

        .area   SGBREAD (ABS)

P1      = 0x00
LCDC    = 0x40
LY      = 0x44
BGP     = 0x47

stage   = 0xC000

        .org    0x100
        nop
        jp      start

        .org    0x150
start:
        di
        ld      sp, #0xDFFF
        xor     a
        ld      (stage), a
        ; Wait for the vertical blank, then switch the LCD off.
wait_vblank:
        ldh     a, (LY)
        cp      #144
        jr      c, wait_vblank
        xor     a
        ldh     (LCDC), a

        ld      hl, #pkt_pal01
        call    send_packet

        ; Tiles 1-3 solid colours 1-3; every map row 1, 2, 3, 0 in blocks
        ; of five columns.
        ld      hl, #0x8010
        ld      de, #solid_tiles
        ld      b, #48
copy_tiles:
        ld      a, (de)
        ld      (hl+), a
        inc     de
        dec     b
        jr      nz, copy_tiles
        ld      hl, #0x9800
        ld      c, #18
map_row:
        ld      de, #row_tiles
        ld      b, #32
map_column:
        ld      a, (de)
        ld      (hl+), a
        inc     de
        dec     b
        jr      nz, map_column
        dec     c
        jr      nz, map_row
        ld      a, #0xE4
        ldh     (BGP), a
        ld      a, #0x91
        ldh     (LCDC), a
        ld      a, #1
        ld      (stage), a
        ld      b, b
idle:
        jr      idle

; One write of a to P1, then the two reads.
write_p1:
        ldh     (P1), a
        ldh     a, (P1)
        ldh     a, (P1)
        ret

; The 16 bytes at hl as one packet: reset pulse, 128 bits least
; significant first, a 0 stop bit.
send_packet:
        xor     a
        call    write_p1
        ld      a, #0x30
        call    write_p1
        ld      b, #16
packet_byte:
        ld      a, (hl+)
        ld      d, a
        ld      e, #8
packet_bit:
        bit     0, d
        ld      a, #0x10             ; P15 low: a 1
        jr      nz, packet_pulse
        ld      a, #0x20             ; P14 low: a 0
packet_pulse:
        call    write_p1
        ld      a, #0x30
        call    write_p1
        srl     d
        dec     e
        jr      nz, packet_bit
        dec     b
        jr      nz, packet_byte
        ld      a, #0x20             ; the stop bit
        call    write_p1
        ld      a, #0x30
        call    write_p1
        ret

; PAL01: colour 0 red; palette 0 green, blue, white; palette 1 yellow,
; magenta, cyan.
pkt_pal01:
        .db     0x00 * 8 + 1
        .dw     0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x03FF, 0x7C1F, 0x7FE0
        .db     0

solid_tiles:
        .db     0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0
        .db     0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF
        .db     0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF
        .db     0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF

row_tiles:
        .db     1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 0
        .db     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
