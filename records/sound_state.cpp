/*
 * Copies sound state to and from a flat int32 array; both directions walk one field list, so their
 * order cannot differ.
 */
#include "records/sound_state.h"

#include <type_traits>

namespace velnor {

namespace {

template <class Square, class F>
void forEachSquareField(Square& c, F&& f) {
    f(c.on), f(c.length), f(c.step), f(c.lengthEnabled), f(c.sweepCountdown), f(c.sweepPeriod);
    f(c.sweepDown), f(c.sweepShift), f(c.volume), f(c.envelopeCountdown), f(c.envelopePeriod);
    f(c.envelopeUp), f(c.phase);
}

// The visiting order is the array layout: 6 general fields, 13 per square, 7 wave and 12 noise
// make 51, which kSavedSoundFieldCount must match.
template <class State, class F>
void forEachSavedField(State& s, F&& f) {
    f(s.soundMasterOn), f(s.channelSamplePos), f(s.outputPos), f(s.nr51), f(s.so1Volume);
    f(s.so2Volume);
    forEachSquareField(s.square1, f);
    forEachSquareField(s.square2, f);
    auto& w = s.wave;
    f(w.on), f(w.lengthEnabled), f(w.length), f(w.step), f(w.phase), f(w.lastSample);
    f(w.outputLevel);
    auto& n = s.noise;
    f(n.on), f(n.shiftClock), f(n.length), f(n.lfsr), f(n.step), f(n.accumulator), f(n.narrow);
    f(n.lengthEnabled), f(n.volume), f(n.envelopeCountdown), f(n.envelopeUp), f(n.envelopePeriod);
}

}  // namespace

void saveSoundFields(const SoundState& sound, int32_t fields[kSavedSoundFieldCount]) {
    int i = 0;
    forEachSavedField(sound, [&](const auto& field) { fields[i++] = static_cast<int32_t>(field); });
}

// Sample buffers, low-pass histories and each square's duty keep their previous contents.
void loadSoundFields(SoundState& sound, const int32_t fields[kSavedSoundFieldCount]) {
    int i = 0;
    forEachSavedField(sound, [&](auto& field) {
        // Casting back to the field's own type restores the unsigned phases bit for bit.
        field = static_cast<std::remove_reference_t<decltype(field)>>(fields[i++]);
    });
}

}  // namespace velnor
