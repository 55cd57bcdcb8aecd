; velnor demo: a titled screen with background, window and a sprite. The
; D-pad moves the sprite, A plays a short tune, and a boot counter kept in
; battery-backed cartridge RAM (MBC1+RAM+BATTERY) shows on the window, one
; higher at every start. B adds one to a second counter in battery RAM, so
; a test or a benchmark can make the game save whenever it likes.
;
; Built with sdasgb / sdldgb / makebin -Z; makebin writes the cartridge
; header and its checksums.

        .area   DEMO (ABS)

; I/O registers (offsets from 0xFF00 for ldh)
P1      = 0x00
NR10    = 0x10
NR11    = 0x11
NR12    = 0x12
NR13    = 0x13
NR14    = 0x14
NR50    = 0x24
NR51    = 0x25
NR52    = 0x26
LCDC    = 0x40
SCY     = 0x42
SCX     = 0x43
LY      = 0x44
BGP     = 0x47
OBP0    = 0x48
WY      = 0x4A
WX      = 0x4B
IE      = 0xFF

; Work RAM variables
sprite_x    = 0xC000
sprite_y    = 0xC001
prev_keys   = 0xC002
tune_pos    = 0xC003   ; 0 idle, else index of the next note + 1
tune_timer  = 0xC004   ; frames until the next note
boots_lo    = 0xC005
boots_hi    = 0xC006
saves_lo    = 0xC007
saves_hi    = 0xC008

; Cartridge RAM layout
SRAM_MAGIC  = 0xA000   ; 'V', 'D' once the counter exists
SRAM_BOOTS  = 0xA002   ; 16-bit boot count, little-endian
SRAM_SAVES  = 0xA004   ; 16-bit count of B presses, little-endian

TILE_BG     = 1
TILE_WIN    = 2
TILE_BALL   = 3

        .org    0x40            ; vertical blank: only wakes the HALT
        reti

        .org    0x100
        nop
        jp      start

        .org    0x150
start:
        di
        ld      sp, #0xDFFF
        call    lcd_off

        ; tiles 0-3, then the font from tile 0x20
        ld      hl, #0x8000
        ld      de, #base_tiles
        ld      bc, #base_tiles_end - base_tiles
        call    copy
        ld      hl, #0x8200
        ld      de, #font_tiles
        ld      bc, #font_tiles_end - font_tiles
        call    copy

        ; background: the pattern tile everywhere, then the texts
        ld      hl, #0x9800
        ld      bc, #0x0400
        ld      a, #TILE_BG
        call    fill
        ld      hl, #0x9800 + 2 * 32 + 4
        ld      de, #text_title
        call    print
        ld      hl, #0x9800 + 5 * 32 + 4
        ld      de, #text_move
        call    print
        ld      hl, #0x9800 + 7 * 32 + 4
        ld      de, #text_tune
        call    print
        ld      hl, #0x9800 + 9 * 32 + 4
        ld      de, #text_b
        call    print

        ; window: a solid strip with the boot counter
        ld      hl, #0x9C00
        ld      bc, #0x0400
        ld      a, #TILE_WIN
        call    fill
        ld      hl, #0x9C00 + 1 * 32 + 2
        ld      de, #text_boots
        call    print
        ld      hl, #0x9C00 + 2 * 32 + 2
        ld      de, #text_saves
        call    print

        call    count_boot
        call    show_boots
        call    show_saves

        ; object attribute memory: one sprite, the rest off screen
        ld      hl, #0xFE00
        ld      bc, #0x00A0
        xor     a
        call    fill
        ld      a, #80
        ld      (sprite_x), a
        ld      a, #104
        ld      (sprite_y), a
        xor     a
        ld      (prev_keys), a
        ld      (tune_pos), a
        call    place_sprite

        ; palettes, scroll, window position
        ld      a, #0xE4
        ldh     (BGP), a
        ldh     (OBP0), a
        xor     a
        ldh     (SCX), a
        ldh     (SCY), a
        ld      a, #112
        ldh     (WY), a
        ld      a, #7
        ldh     (WX), a

        ; sound on, both sides, full volume
        ld      a, #0x80
        ldh     (NR52), a
        ld      a, #0x77
        ldh     (NR50), a
        ld      a, #0xFF
        ldh     (NR51), a

        ; LCD on: window map 9C00, window on, tiles at 8000, sprites, BG
        ld      a, #0xF3
        ldh     (LCDC), a
        ld      a, #0x01
        ldh     (IE), a
        ei

main_loop:
        halt
        nop
        call    read_keys
        call    move_sprite
        call    place_sprite
        call    step_tune
        call    count_save
        jr      main_loop

; Wait for the vertical blank, then switch the LCD off.
lcd_off:
        ldh     a, (LY)
        cp      #144
        jr      c, lcd_off
        xor     a
        ldh     (LCDC), a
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

; Tile indices from de to hl until a 0xFF byte.
print:
        ld      a, (de)
        cp      #0xFF
        ret     z
        ld      (hl+), a
        inc     de
        jr      print

; Boot counter in battery RAM: created at 0 with its magic, then raised.
count_boot:
        ld      a, #0x0A
        ld      (0x0000), a          ; enable cartridge RAM
        ld      a, (SRAM_MAGIC)
        cp      #'V'
        jr      nz, count_new
        ld      a, (SRAM_MAGIC + 1)
        cp      #'D'
        jr      z, count_up
count_new:
        ld      a, #'V'
        ld      (SRAM_MAGIC), a
        ld      a, #'D'
        ld      (SRAM_MAGIC + 1), a
        xor     a
        ld      (SRAM_BOOTS), a
        ld      (SRAM_BOOTS + 1), a
        ld      (SRAM_SAVES), a
        ld      (SRAM_SAVES + 1), a
count_up:
        ld      hl, #SRAM_BOOTS
        ld      a, (hl+)
        ld      h, (hl)
        ld      l, a
        inc     hl
        ld      a, l
        ld      (SRAM_BOOTS), a
        ld      (boots_lo), a
        ld      a, h
        ld      (SRAM_BOOTS + 1), a
        ld      (boots_hi), a
        ld      a, (SRAM_SAVES)
        ld      (saves_lo), a
        ld      a, (SRAM_SAVES + 1)
        ld      (saves_hi), a
        xor     a
        ld      (0x0000), a          ; disable cartridge RAM
        ret

; B newly pressed (bit 1 of c): one more in the battery RAM counter, shown
; on the window.
count_save:
        bit     1, c
        ret     z
        ld      a, #0x0A
        ld      (0x0000), a          ; enable cartridge RAM
        ld      hl, #SRAM_SAVES
        ld      a, (hl+)
        ld      h, (hl)
        ld      l, a
        inc     hl
        ld      a, l
        ld      (SRAM_SAVES), a
        ld      (saves_lo), a
        ld      a, h
        ld      (SRAM_SAVES + 1), a
        ld      (saves_hi), a
        xor     a
        ld      (0x0000), a          ; disable cartridge RAM
        ; fall through: show the new count

; The B counter as four hex digits on the window, after "SAVES ".
show_saves:
        ld      hl, #0x9C00 + 2 * 32 + 8
        ld      a, (saves_hi)
        call    put_hex
        ld      a, (saves_lo)
        call    put_hex
        ret

; The count as four hex digits on the window, after "BOOTS ".
show_boots:
        ld      hl, #0x9C00 + 1 * 32 + 8
        ld      a, (boots_hi)
        call    put_hex
        ld      a, (boots_lo)
        call    put_hex
        ret

put_hex:
        ld      b, a
        swap    a
        and     #0x0F
        add     a, #0x20
        ld      (hl+), a
        ld      a, b
        and     #0x0F
        add     a, #0x20
        ld      (hl+), a
        ret

; b := keys held (bit 7 down, 6 up, 5 left, 4 right, 3 start, 2 select,
; 1 B, 0 A); c := keys newly pressed this frame.
read_keys:
        ld      a, #0x20
        ldh     (P1), a
        ldh     a, (P1)
        ldh     a, (P1)
        cpl
        and     #0x0F
        swap    a
        ld      b, a
        ld      a, #0x10
        ldh     (P1), a
        ldh     a, (P1)
        ldh     a, (P1)
        ldh     a, (P1)
        ldh     a, (P1)
        cpl
        and     #0x0F
        or      b
        ld      b, a
        ld      a, #0x30
        ldh     (P1), a
        ld      a, (prev_keys)
        cpl
        and     b
        ld      c, a
        ld      a, b
        ld      (prev_keys), a
        ret

; One pixel per frame in each held direction, kept on screen.
move_sprite:
        ld      hl, #sprite_x
        bit     4, b
        jr      z, no_right
        ld      a, (hl)
        cp      #160
        jr      nc, no_right
        inc     (hl)
no_right:
        bit     5, b
        jr      z, no_left
        ld      a, (hl)
        cp      #9
        jr      c, no_left
        dec     (hl)
no_left:
        ld      hl, #sprite_y
        bit     6, b
        jr      z, no_up
        ld      a, (hl)
        cp      #17
        jr      c, no_up
        dec     (hl)
no_up:
        bit     7, b
        jr      z, no_down
        ld      a, (hl)
        cp      #152
        jr      nc, no_down
        inc     (hl)
no_down:
        bit     0, c
        ret     z
        ld      a, #1                ; A pressed: start the tune
        ld      (tune_pos), a
        ld      a, #1
        ld      (tune_timer), a
        ret

place_sprite:
        ld      hl, #0xFE00
        ld      a, (sprite_y)
        ld      (hl+), a
        ld      a, (sprite_x)
        ld      (hl+), a
        ld      a, #TILE_BALL
        ld      (hl+), a
        xor     a
        ld      (hl), a
        ret

; Square channel 1 plays the note table, one note every 8 frames.
step_tune:
        ld      a, (tune_pos)
        or      a
        ret     z
        ld      hl, #tune_timer
        dec     (hl)
        ret     nz
        ld      (hl), #8
        ld      a, (tune_pos)
        dec     a
        add     a, a
        ld      e, a
        ld      d, #0
        ld      hl, #tune_notes
        add     hl, de
        ld      a, (hl+)
        ld      e, a
        ld      a, (hl)
        cp      #0xFF
        jr      z, tune_end
        ld      d, a
        xor     a
        ldh     (NR10), a
        ld      a, #0x80             ; 50% duty
        ldh     (NR11), a
        ld      a, #0xF3             ; volume 15, fading
        ldh     (NR12), a
        ld      a, e
        ldh     (NR13), a
        ld      a, d
        or      #0x80                ; start the note
        ldh     (NR14), a
        ld      hl, #tune_pos
        inc     (hl)
        ret
tune_end:
        xor     a
        ld      (tune_pos), a
        ret

; Frequency register values (2048 - 131072 / Hz): C5 E5 G5 C6 G5 C6, end.
tune_notes:
        .dw     1798, 1849, 1881, 1923, 1881, 1923
        .db     0x00, 0xFF

; Texts as font tile indices (0x20 + position in the font), 0xFF ends.
text_title:     .db 0x39, 0x2E, 0x30, 0x32, 0x33, 0x35, 0x00, 0x2D, 0x2E, 0x31, 0x33, 0xFF ; VELNOR DEMO
text_move:      .db 0x2D, 0x3B, 0x34, 0x2A, 0x2D, 0x00, 0x31, 0x33, 0x39, 0x2E, 0x36, 0xFF ; D-PAD MOVES
text_tune:      .db 0x2A, 0x00, 0x34, 0x30, 0x2A, 0x3A, 0x36, 0x00, 0x37, 0x38, 0x32, 0x2E, 0xFF ; A PLAYS TUNE
text_boots:     .db 0x2B, 0x33, 0x33, 0x37, 0x36, 0xFF ; BOOTS
text_saves:     .db 0x36, 0x2A, 0x39, 0x2E, 0x36, 0xFF ; SAVES
text_b:         .db 0x2B, 0x00, 0x36, 0x2A, 0x39, 0x2E, 0x36, 0xFF ; B SAVES

base_tiles:
        ; 0: blank
        .db 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0
        ; 1: background pattern, shade 1 dots on shade 0
        .db 0x88,0x00, 0x00,0x00, 0x22,0x00, 0x00,0x00, 0x88,0x00, 0x00,0x00, 0x22,0x00, 0x00,0x00
        ; 2: window, solid shade 2
        .db 0x00,0xFF, 0x00,0xFF, 0x00,0xFF, 0x00,0xFF, 0x00,0xFF, 0x00,0xFF, 0x00,0xFF, 0x00,0xFF
        ; 3: the ball, shade 3 with a shade 1 rim
        .db 0x3C,0x3C, 0x42,0x7E, 0x81,0xFF, 0x81,0xFF, 0x81,0xFF, 0x81,0xFF, 0x42,0x7E, 0x3C,0x3C
base_tiles_end:

        .include "font.inc"
