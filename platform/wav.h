// Writing the speaker's samples as a WAV file: 44100 Hz, mono, 16-bit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

void writeWav(const std::filesystem::path& file, const std::vector<int16_t>& samples);
