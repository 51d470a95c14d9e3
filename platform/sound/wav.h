// WAV files of the speaker's samples: 44100 Hz, mono, 16-bit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes the samples as a RIFF WAVE file; a failure to write throws std::runtime_error.
void writeWav(const std::filesystem::path& file, const std::vector<int16_t>& samples);
