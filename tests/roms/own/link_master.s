; The side of the link exchange that drives the serial clock.
DRIVES_CLOCK = 1
OWN_FIRST    = 0x41     ; 'A'
PEER_FIRST   = 0x30     ; '0'
        .include "link_exchange.inc"
