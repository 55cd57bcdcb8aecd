; The side of the link exchange that waits for the other machine's clock.
DRIVES_CLOCK = 0
OWN_FIRST    = 0x30     ; '0'
PEER_FIRST   = 0x41     ; 'A'
        .include "link_exchange.inc"
