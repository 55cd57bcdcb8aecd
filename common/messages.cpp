/*
 * Holds the fixed message texts and passes text on to the application's message sink. Both ways of
 * showing a message end in the string form of showMessage, which calls the sink's hook. Text in
 * the locale's encoding is first cut to 1000 bytes, widened and re-encoded as UTF-8.
 */
#include "common/messages.h"

#include <cstdlib>
#include <cwchar>
#include <cstring>

#include "common/text.h"

namespace velnor {

// MessageId values index this array, so entries must keep the enum's order; one left out would
// shift the later texts and leave a null at the end. The adjacent literals from "ROM name" on join
// into the single entry 32.
const char* const messageTable[kMessageCount] = {
    "Writing config file failed!",
    "Error reading config file!",
    "Error: Not enough memory!",
    "DirectDraw Init failed! Quitting...",
    "DirectInput init failed",
    "FSOUND_Init failed!",
    "Reading save file failed!",
    "Writing save file failed!",
    "Error loading rom!",
    "GG cheat format: xxx-xxx-xxx or xxx-xxx",
    "velnor: an emulator of the Game Boy family.\nWritten by the velnor developers.",
    "Current slot:",
    "Not a GB rom!",
    "Save slot",
    "failed!",
    "OK!",
    "Load slot",
    "Unknown ROM size! (Really a Game Boy ROM?)",
    "Cannot open file!",
    "Finding file from zip failed!",
    "Bad zip file!",
    "No ROM image found inside ZIP file!",
    "Error opening rom file from zip",
    "Error reading file!",
    "Error: fseek failed",
    "Error: Read ROM info failed",
    "Error: Read ROM into memory failed! ROM size in header might be wrong.",
    "Unknown opcode!",
    "opcode",
    "Unidentified ROM type!",
    "GB roms",
    "All files",
    "ROM name: \t%s\nGBC feature: \t%s\nNew licensee: \t%s\nSGB feature: \t%s\n"
    "Cartridge type: \t%X\nROM size: \t\t%d KBytes\nRAM size: \t\t%d KBytes\n"
    "Country: \t\t%X (%s)\nOld licensee: \t%X (%s)\nVersion: \t\t%X\n"
    "Complement check:\t%X %s\nChecksum: \t%X",
    "yes",
    "no",
    "GBC only",
    "Japan",
    "non-Japan",
    "(OK)",
    "(Wrong)",
};

// Without a show hook the text is dropped.
void showMessage(const MessageSink& sink, const std::string& text) {
    if (sink.show) sink.show(sink.context, text);
}

void showNarrowMessage(const MessageSink& sink, const char* text) {
    // The text is in the current locale's multibyte encoding; convert it to
    // wide characters and on to UTF-8, as the boxes expect.
    char limited[1001];
    std::strncpy(limited, text, 1000);
    // strncpy adds no terminator when it copies the full 1000 bytes.
    limited[1000] = '\0';
    wchar_t wide[1001];
    std::mbstate_t state{};
    const char* source = limited;
    size_t count = std::mbsrtowcs(wide, &source, 1000, &state);
    if (count == static_cast<size_t>(-1)) {
        showMessage(sink, limited);  // not valid in the locale: show the bytes
        return;
    }
    wide[count] = L'\0';
    std::string utf8;
    for (size_t i = 0; i < count; ++i) appendUtf8(utf8, static_cast<char32_t>(wide[i]));
    showMessage(sink, utf8);
}

}  // namespace velnor
