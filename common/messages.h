// The indexed message table and the two ways of showing a message. Texts
// are UTF-8 here; the boxes show them with the caption "velnor".
#pragma once

#include <string>

#include "platform/message_sink.h"

namespace velnor {

constexpr int kMessageCount = 40;
extern const char* const messageTable[kMessageCount];

enum MessageId {
    MsgWritingConfigFailed = 0,
    MsgErrorReadingConfig = 1,
    MsgNotEnoughMemory = 2,
    MsgDirectDrawInitFailed = 3,
    MsgDirectInputInitFailed = 4,
    MsgSoundInitFailed = 5,
    MsgReadingSaveFailed = 6,
    MsgWritingSaveFailed = 7,
    MsgErrorLoadingRom = 8,
    MsgCheatFormat = 9,
    MsgCredits = 10,
    MsgCurrentSlot = 11,
    MsgNotAGbRom = 12,
    MsgSaveSlot = 13,
    MsgFailed = 14,
    MsgOk = 15,
    MsgLoadSlot = 16,
    MsgUnknownRomSize = 17,
    MsgCannotOpenFile = 18,
    MsgFindingFileFromZipFailed = 19,
    MsgBadZipFile = 20,
    MsgNoRomInZip = 21,
    MsgErrorOpeningRomFromZip = 22,
    MsgErrorReadingFile = 23,
    MsgFseekFailed = 24,
    MsgReadRomInfoFailed = 25,
    MsgReadRomIntoMemoryFailed = 26,
    MsgUnknownOpcode = 27,
    MsgOpcode = 28,
    MsgUnidentifiedRomType = 29,
    MsgGbRoms = 30,
    MsgAllFiles = 31,
    MsgRomInfoFormat = 32,
    MsgYes = 33,
    MsgNo = 34,
    MsgGbcOnly = 35,
    MsgJapan = 36,
    MsgNonJapan = 37,
    MsgChecksumOk = 38,
    MsgChecksumWrong = 39,
};

inline const char* message(MessageId id) { return messageTable[id]; }

// Shows a text through the application's message sink and returns when the
// user has seen it (a modal box in the desktop program).
void showMessage(const MessageSink& sink, const std::string& text);
inline void showMessage(const MessageSink& sink, MessageId id) { showMessage(sink, messageTable[id]); }

// An 8-bit text of at most 1000 characters from the current locale.
void showNarrowMessage(const MessageSink& sink, const char* text);

}  // namespace velnor
