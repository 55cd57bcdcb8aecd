// The four sound generators, driven by the sound registers, and the mixer
// that turns their samples into 1/60 s stereo blocks for the stream.
#pragma once

#include <cstdint>

namespace velnor {

struct MachineShared;
struct Machine;

// Duty tables: 32 entries of +1 / -1 per square period.
extern const int8_t dutyTables[4][32];
// Noise base frequency by NR43 bits 0-2 (524288 / r, r = 0 read as 0.5).
extern const int32_t noiseBaseFrequency[8];

void resetSound(Machine& machine);
// NR10-NR14, NR21-NR34, NR41-NR52; stores the byte in memory (NR52 keeps
// only the master bit and the status bits).
void writeSoundRegister(Machine& machine, uint16_t address, uint8_t value);
// The wave RAM reads 0xFF while channel 3 plays.
bool waveChannelOn(const Machine& machine);

// One sample of each generator at channelSamplePos, counters advanced.
void stepSquare1(Machine& machine);
void stepSquare2(Machine& machine);
void stepWave(Machine& machine);
void stepNoise(Machine& machine);
// The four in turn.
void stepChannels(Machine& machine);
// `count` samples of the four from channelSamplePos on (channelSamplePos
// itself stays), as `count` calls of stepChannels with the position moving.
void stepChannelsRun(Machine& machine, int count);

// Called every cyclesPerSample clocks; only the first machine is heard.
void soundSampleStep(Machine& machine);
// `count` sample steps in a row, for the samples due inside a run of halted
// steps (nothing else changes between them).
void soundSampleSteps(Machine& machine, int32_t count);
void mixSample(Machine& machine);
void flushSoundBlock(Machine& machine);

// Start-up of the sound output once the back end was tried: without it the
// run is silent (soundOn -1, "FSOUND_Init failed!"); with it, playback
// starts unless sound is off.
void startSoundOutput(MachineShared& shared, bool backendOpened);

}  // namespace velnor
