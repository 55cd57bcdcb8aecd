// Old-licensee names (header byte 0x14B); the truncated names are stored
// as the cartridge databases of the time had them.
#include "cart/cartridge_info.h"

namespace velnor {

const char* const oldLicenseeNames[256] = {
    "none",  // 00
    "Nintendo",  // 01
    "none",  // 02
    "none",  // 03
    "none",  // 04
    "none",  // 05
    "none",  // 06
    "none",  // 07
    "Capcom",  // 08
    "Hot-b",  // 09
    "Jaleco",  // 0A
    "Coconuts",  // 0B
    "Elite Systems",  // 0C
    "none",  // 0D
    "none",  // 0E
    "none",  // 0F
    "none",  // 10
    "none",  // 11
    "none",  // 12
    "Electronic Arts",  // 13
    "none",  // 14
    "none",  // 15
    "none",  // 16
    "none",  // 17
    "Hudsonsoft",  // 18
    "ITC Entertainment",  // 19
    "Yanoman",  // 1A
    "none",  // 1B
    "none",  // 1C
    "Clary",  // 1D
    "none",  // 1E
    "Virgin",  // 1F
    "none",  // 20
    "none",  // 21
    "none",  // 22
    "none",  // 23
    "PCM Complete",  // 24
    "San-x",  // 25
    "none",  // 26
    "none",  // 27
    "Kotobuki Systems",  // 28
    "Seta",  // 29
    "none",  // 2A
    "none",  // 2B
    "none",  // 2C
    "none",  // 2D
    "none",  // 2E
    "none",  // 2F
    "Infogrames",  // 30
    "Nintendo",  // 31
    "Bandai",  // 32
    "SGB new lic",  // 33
    "Konami",  // 34
    "Hector",  // 35
    "none",  // 36
    "none",  // 37
    "Capcom",  // 38
    "Banpresto",  // 39
    "none",  // 3A
    "none",  // 3B
    "Entertainment i",  // 3C
    "none",  // 3D
    "Gremlin",  // 3E
    "none",  // 3F
    "none",  // 40
    "Ubi Soft",  // 41
    "Atlus",  // 42
    "none",  // 43
    "Malibu",  // 44
    "none",  // 45
    "Angel",  // 46
    "Spectrum Holoby",  // 47
    "none",  // 48
    "Irem",  // 49
    "Virgin",  // 4A
    "none",  // 4B
    "none",  // 4C
    "Malibu",  // 4D
    "none",  // 4E
    "U.S. Gold",  // 4F
    "Absolute",  // 50
    "Acclaim",  // 51
    "Activision",  // 52
    "American Sammy",  // 53
    "Gametek",  // 54
    "Park Place",  // 55
    "LJN",  // 56
    "Matchbox",  // 57
    "none",  // 58
    "Milton Bradley",  // 59
    "Mindscape",  // 5A
    "ROMStar",  // 5B
    "Naxat Soft",  // 5C
    "Tradewest",  // 5D
    "none",  // 5E
    "none",  // 5F
    "Titus",  // 60
    "Virgin",  // 61
    "none",  // 62
    "none",  // 63
    "none",  // 64
    "none",  // 65
    "none",  // 66
    "Ocean",  // 67
    "none",  // 68
    "Electronic Arts",  // 69
    "none",  // 6A
    "none",  // 6B
    "none",  // 6C
    "none",  // 6D
    "Elite Systems",  // 6E
    "Electro Brain",  // 6F
    "Infogrames",  // 70
    "Interplay",  // 71
    "Broderbund",  // 72
    "Sculptered Soft",  // 73
    "none",  // 74
    "The Sales Curve",  // 75
    "none",  // 76
    "none",  // 77
    "T*HQ",  // 78
    "Accolade",  // 79
    "Triffix Entertainment",  // 7A
    "none",  // 7B
    "Microprose",  // 7C
    "none",  // 7D
    "none",  // 7E
    "Kemco",  // 7F
    "Misawa Entertainment",  // 80
    "none",  // 81
    "none",  // 82
    "Lozc",  // 83
    "none",  // 84
    "none",  // 85
    "Tokuma Shoten i",  // 86
    "none",  // 87
    "none",  // 88
    "none",  // 89
    "none",  // 8A
    "Bullet-proof Software",  // 8B
    "Vic Tokai",  // 8C
    "none",  // 8D
    "Ape",  // 8E
    "I'max",  // 8F
    "none",  // 90
    "Chun Soft",  // 91
    "Video System",  // 92
    "Tsuburava",  // 93
    "none",  // 94
    "Varie",  // 95
    "Yonezawa/s'pal",  // 96
    "Kaneko",  // 97
    "none",  // 98
    "Arc",  // 99
    "Nihon Bussan",  // 9A
    "Tecmo",  // 9B
    "Imagineer",  // 9C
    "Banpresto",  // 9D
    "none",  // 9E
    "Nova",  // 9F
    "none",  // A0
    "Hori Electric",  // A1
    "Bandai",  // A2
    "none",  // A3
    "Konami",  // A4
    "none",  // A5
    "Kawada",  // A6
    "Takara",  // A7
    "none",  // A8
    "Technos Japan",  // A9
    "Broderbund",  // AA
    "none",  // AB
    "Toei Animation",  // AC
    "Toho",  // AD
    "none",  // AE
    "Namco",  // AF
    "Acclaim",  // B0
    "Ascii or Nexoft",  // B1
    "Bandai",  // B2
    "none",  // B3
    "Enix",  // B4
    "none",  // B5
    "Hal",  // B6
    "SNK",  // B7
    "none",  // B8
    "Pony Canyon",  // B9
    "Culture Brain o",  // BA
    "Sunsoft",  // BB
    "none",  // BC
    "Sony Imagesoft",  // BD
    "none",  // BE
    "Sammy",  // BF
    "Taito",  // C0
    "none",  // C1
    "Kemco",  // C2
    "Squaresoft",  // C3
    "Tokuma Shoten i",  // C4
    "Data East",  // C5
    "Tonkin House",  // C6
    "none",  // C7
    "Koei",  // C8
    "UFL",  // C9
    "Ultra",  // CA
    "Vap",  // CB
    "Use",  // CC
    "Meldac",  // CD
    "Pony Canyon or",  // CE
    "Angel",  // CF
    "Taito",  // D0
    "Sofel",  // D1
    "Quest",  // D2
    "Sigma Enterprises",  // D3
    "Ask Kodansha",  // D4
    "none",  // D5
    "Naxat Soft",  // D6
    "Copya Systems",  // D7
    "none",  // D8
    "Banpresto",  // D9
    "Tomy",  // DA
    "LJN",  // DB
    "none",  // DC
    "NCS",  // DD
    "Human",  // DE
    "Altron",  // DF
    "Jaleco",  // E0
    "Towachiki",  // E1
    "Uutaka",  // E2
    "Varie",  // E3
    "none",  // E4
    "Epoch",  // E5
    "none",  // E6
    "Athena",  // E7
    "Asmik",  // E8
    "Natsume",  // E9
    "King Records",  // EA
    "Atlus",  // EB
    "Epic/Sony Records",  // EC
    "none",  // ED
    "IGS",  // EE
    "none",  // EF
    "A Wave",  // F0
    "none",  // F1
    "none",  // F2
    "Extreme Entertainment",  // F3
    "none",  // F4
    "none",  // F5
    "none",  // F6
    "none",  // F7
    "none",  // F8
    "none",  // F9
    "none",  // FA
    "none",  // FB
    "none",  // FC
    "none",  // FD
    "none",  // FE
    "LJN",  // FF
};

}  // namespace velnor
