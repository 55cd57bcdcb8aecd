; Super GB test ROM: sends packets through P1 the way games do (reset
; pulse, 128 bits least significant first, a 0 stop bit) and holds each
; result on screen for a while. The stage byte tells a test what it sees:
;   1  MASK_EN 3: colour 0 of PAL01 over the whole picture, no border yet
;   2  border (CHR_TRN both halves, PCT_TRN) around the game picture in
;      the PAL01 colours, ATTR_BLK palette 1 in the lower left quarter
;   3  MASK_EN 2: black picture
;   4  MASK_EN 1: the stage 2 picture frozen while the map changes
;   5  MASK_EN 0: the new map, every tile colour 3
;   6  MLT_REQ: the player ids read are at player_ids; LD B,B, then idle
;
; Built with sdasgb / sdldgb / makebin -Z -ys.

        .area   SGBTEST (ABS)

P1      = 0x00
LCDC    = 0x40
LY      = 0x44
BGP     = 0x47
IE      = 0xFF

stage       = 0xC000
player_ids  = 0xC010   ; three reads of P1 with no line selected

        .org    0x40
        reti

        .org    0x100
        nop
        jp      start

        .org    0x150
start:
        di
        ld      sp, #0xDFFF
        xor     a
        ld      (stage), a
        call    lcd_off
        ld      a, #0x01
        ldh     (IE), a

        ld      hl, #pkt_pal01
        call    send_packet
        ld      hl, #pkt_mask3
        call    send_packet
        ld      a, #0x91
        ldh     (LCDC), a
        ei
        ld      a, #1
        call    show_stage

        ; The transfer area: map 0x9C00, tiles 0, 1, 2, ... in 13 rows of 20.
        call    lcd_off
        ld      hl, #0x9C00
        ld      c, #13
        ld      e, #0
map_row:
        ld      b, #20
map_column:
        ld      a, e
        ld      (hl+), a
        inc     e
        dec     b
        jr      nz, map_column
        ld      a, l
        add     a, #12
        ld      l, a
        ld      a, h
        adc     a, #0
        ld      h, a
        dec     c
        jr      nz, map_row

        ; Border tiles 0x00-0x7F: 1 solid colour 1, 2 solid colour 7.
        call    clear_tiles
        ld      hl, #0x8020
        ld      de, #border_tile1
        ld      bc, #32
        call    copy
        ld      hl, #0x8040
        ld      de, #border_tile2
        ld      bc, #32
        call    copy
        ld      hl, #pkt_chr_low
        call    send_transfer

        ; Border tiles 0x80-0xFF: 0x81 colour 15 left, colour 0 right.
        call    clear_tiles
        ld      hl, #0x8020
        ld      de, #border_tile81
        ld      bc, #32
        call    copy
        ld      hl, #pkt_chr_high
        call    send_transfer

        ; Border map: tile 1 in palette 4 everywhere, tile 2 in palette 5
        ; top left, tile 0x81 flipped in palette 6 bottom right; then the
        ; colours of palettes 4-7.
        call    clear_tiles
        ld      hl, #0x8000
        ld      bc, #1024
map_entry:
        ld      a, #1
        ld      (hl+), a
        xor     a
        ld      (hl+), a
        dec     bc
        ld      a, b
        or      c
        jr      nz, map_entry
        ld      hl, #0x8000
        ld      (hl), #2
        inc     hl
        ld      (hl), #0x04
        ld      hl, #0x8000 + (27 * 32 + 31) * 2
        ld      (hl), #0x81
        inc     hl
        ld      (hl), #0x48
        ld      hl, #0x8800 + 1 * 2            ; palette 4 colour 1
        ld      (hl), #0x10
        ld      hl, #0x8800 + (16 + 7) * 2     ; palette 5 colour 7
        inc     hl
        ld      (hl), #0x02
        ld      hl, #0x8800 + (32 + 15) * 2    ; palette 6 colour 15
        inc     hl
        ld      (hl), #0x40
        ld      hl, #pkt_pct
        call    send_transfer

        ; The game picture: tiles 0-3 solid colours 0-3; every map row
        ; colours 1, 2, 3, 0 in blocks of five columns.
        call    lcd_off
        call    clear_tiles
        ld      hl, #0x8010
        ld      de, #solid_tiles
        ld      bc, #48
        call    copy
        ld      hl, #0x9800
        ld      c, #18
picture_row:
        ld      de, #row_tiles
        ld      b, #32
picture_column:
        ld      a, (de)
        ld      (hl+), a
        inc     de
        dec     b
        jr      nz, picture_column
        dec     c
        jr      nz, picture_row
        ld      a, #0xE4
        ldh     (BGP), a
        ld      hl, #pkt_attr_blk
        call    send_packet
        ld      a, #0x91
        ldh     (LCDC), a
        ld      hl, #pkt_mask0
        call    send_packet
        ld      a, #2
        call    show_stage

        ld      hl, #pkt_mask2
        call    send_packet
        ld      a, #3
        call    show_stage

        ld      hl, #pkt_mask0
        call    send_packet
        ld      b, #4
        call    wait_frames
        ld      hl, #pkt_mask1
        call    send_packet
        call    lcd_off
        ld      hl, #0x9800
        ld      bc, #0x0400
        ld      a, #3
        call    fill
        ld      a, #0x91
        ldh     (LCDC), a
        ld      a, #4
        call    show_stage

        ld      hl, #pkt_mask0
        call    send_packet
        ld      a, #5
        call    show_stage

        ; Two players: the first id after the reset is 14, then each pad
        ; read hands on to the other player.
        ld      hl, #pkt_mlt_req
        call    send_packet
        ldh     a, (P1)
        ld      (player_ids), a
        call    read_pads
        ldh     a, (P1)
        ld      (player_ids + 1), a
        call    read_pads
        ldh     a, (P1)
        ld      (player_ids + 2), a
        ld      a, #6
        ld      (stage), a
        ld      b, b
idle:
        halt
        nop
        jr      idle

; Stage a, then eight frames to look at it.
show_stage:
        ld      (stage), a
        ld      b, #8
        ; fall through
wait_frames:
        halt
        nop
        dec     b
        jr      nz, wait_frames
        ret

; Both button groups in turn, then none: what a game's pad read does.
read_pads:
        ld      a, #0x20
        ldh     (P1), a
        ldh     a, (P1)
        ld      a, #0x10
        ldh     (P1), a
        ldh     a, (P1)
        ld      a, #0x30
        ldh     (P1), a
        ret

; The transfer area shown on the LCD (map 0x9C00, tiles at 0x8000), then
; the command in hl; the LCD goes off again for the next block.
send_transfer:
        ld      a, #0x99
        ldh     (LCDC), a
        call    send_packet
        jp      lcd_off

; The 16 bytes at hl as one packet.
send_packet:
        xor     a
        ldh     (P1), a              ; reset pulse
        ld      a, #0x30
        ldh     (P1), a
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
        ldh     (P1), a
        ld      a, #0x30
        ldh     (P1), a
        srl     d
        dec     e
        jr      nz, packet_bit
        dec     b
        jr      nz, packet_byte
        ld      a, #0x20             ; the stop bit
        ldh     (P1), a
        ld      a, #0x30
        ldh     (P1), a
        ret

; With the LCD on, wait for the vertical blank; then switch it off.
lcd_off:
        ldh     a, (LCDC)
        bit     7, a
        jr      z, lcd_is_off
lcd_wait:
        ldh     a, (LY)
        cp      #144
        jr      c, lcd_wait
lcd_is_off:
        xor     a
        ldh     (LCDC), a
        ret

clear_tiles:
        ld      hl, #0x8000
        ld      bc, #0x1000
        xor     a
        ; fall through
; Fill bc bytes at hl with a.
fill:
        ld      d, a
fill_loop:
        ld      a, d
        ld      (hl+), a
        dec     bc
        ld      a, b
        or      c
        jr      nz, fill_loop
        ret

; Copy bc bytes from de to hl.
copy:
        ld      a, (de)
        ld      (hl+), a
        inc     de
        dec     bc
        ld      a, b
        or      c
        jr      nz, copy
        ret

; PAL01: colour 0 red; palette 0 green, blue, white; palette 1 yellow,
; magenta, cyan.
pkt_pal01:
        .db     0x00 * 8 + 1
        .dw     0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x03FF, 0x7C1F, 0x7FE0
        .db     0
; ATTR_BLK, one set: inside and edge palette 1 from (0, 9) to (9, 17).
pkt_attr_blk:
        .db     0x04 * 8 + 1, 1, 0x01, 0x01, 0, 9, 9, 17
        .db     0, 0, 0, 0, 0, 0, 0, 0
pkt_mask0:
        .db     0x17 * 8 + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
pkt_mask1:
        .db     0x17 * 8 + 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
pkt_mask2:
        .db     0x17 * 8 + 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
pkt_mask3:
        .db     0x17 * 8 + 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
pkt_chr_low:
        .db     0x13 * 8 + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
pkt_chr_high:
        .db     0x13 * 8 + 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
pkt_pct:
        .db     0x14 * 8 + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
pkt_mlt_req:
        .db     0x11 * 8 + 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

; Border tiles: planes 0 and 1 of each row, then planes 2 and 3.
border_tile1:
        .db     0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0
        .db     0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0
border_tile2:
        .db     0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF
        .db     0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF
        .db     0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0
border_tile81:
        .db     0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0
        .db     0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0
        .db     0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0
        .db     0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0, 0xF0,0xF0

; Game tiles 1-3, solid colours 1, 2 and 3.
solid_tiles:
        .db     0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0, 0xFF,0
        .db     0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF
        .db     0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF
        .db     0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF, 0xFF,0xFF

row_tiles:
        .db     1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 0
        .db     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
