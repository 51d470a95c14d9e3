// Fuzzes the memory-image loader: whatever the file and its length field say, nothing is written
// past the caller's buffer, the bytes after those loaded keep their value, and the bytes loaded
// are the file's data.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::size_t capacity = (data[0] | data[1] << 8) % 1024;
    std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string buffer(capacity, '\x5A');
    auto loaded = decodeImage(file, buffer);
    if (buffer.size() != capacity) std::abort();
    if (!loaded) {
        if (file.size() >= kImageHeaderSize && static_cast<unsigned char>(file[0]) == kImageSignature) std::abort();
        for (char c : buffer)
            if (c != '\x5A') std::abort();
        return 0;
    }
    std::size_t length = static_cast<unsigned char>(file[5]) | static_cast<unsigned char>(file[6]) << 8;
    if (*loaded > capacity || *loaded > length || *loaded > file.size() - kImageHeaderSize) std::abort();
    if (buffer.compare(0, *loaded, file.substr(kImageHeaderSize, *loaded)) != 0) std::abort();
    for (std::size_t i = *loaded; i < capacity; ++i)
        if (buffer[i] != '\x5A') std::abort();

    // The data saved as an image loads back whole into a buffer of its size.
    std::string_view payload = file.substr(0, std::min<std::size_t>(file.size(), kImageMaxLength));
    std::string image = encodeImage(payload, 0x1234, 40000);
    std::string back(payload.size(), '\0');
    if (decodeImage(image, back) != payload.size() || back != payload) std::abort();
    return 0;
}
