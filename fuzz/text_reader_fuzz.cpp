// Fuzzes the DOS text reader: lines and numbers from any bytes, delivered in chunks of any size.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the chunk size, the second the mix of reads.
    std::size_t chunk = data[0] % 17 + 1;
    uint8_t plan = data[1];
    auto text = std::make_shared<std::string>(reinterpret_cast<const char*>(data + 2), size - 2);
    auto given = std::make_shared<std::size_t>(0);
    TextReader reader([=](char* out, std::size_t n) {
        std::size_t count = std::min({n, chunk, text->size() - *given});
        std::memcpy(out, text->data() + *given, count);
        *given += count;
        return count;
    });

    for (int step = 0; step < 100000; ++step) {
        bool ended = reader.atEnd();
        int choice = (plan >> (step % 8)) & 1;
        if (choice == 0) {
            auto line = reader.readLine();
            if (ended != !line) std::abort();
            if (!line) break;
            if (line->size() > TextReader::kMaxLine) std::abort();
            if (line->find_first_of("\r\n") != std::string::npos) std::abort();
        } else {
            auto number = reader.readNumber();
            if (ended && number) std::abort();
            if (!number) {
                if (!reader.atEnd()) std::abort();
                break;
            }
            if (number->text.size() > TextReader::kMaxField) std::abort();
            if (number->value && std::isnan(*number->value)) std::abort();
            if (number->value != fieldNumber(number->text) && number->text.size() < TextReader::kMaxField) std::abort();
        }
    }
    // Any bytes as one field: a number or not, never NaN.
    std::string field(reinterpret_cast<const char*>(data + 2), std::min<std::size_t>(size - 2, 300));
    auto whole = fieldNumber(field);
    if (whole && std::isnan(*whole)) std::abort();
    return 0;
}
