// WAV files of the speaker's samples: 44100 Hz, mono, 16-bit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes the samples as a RIFF WAVE file; a failure to write throws std::runtime_error.
void writeWav(const std::filesystem::path& file, const std::vector<int16_t>& samples);
// The 44-byte header of a file of `count` samples, and how many of them the format can hold.
std::string wavHeader(std::size_t count);
std::size_t wavSamplesHeld(std::size_t count);
// The samples' bytes in the file, appended to `out`.
void appendWavSamples(std::string& out, const int16_t* samples, std::size_t count);
