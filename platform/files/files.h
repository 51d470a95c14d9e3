// The byte formats of the files the programs keep, apart from the host file system: DOS text
// (lines and the numbers read from them) and memory images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- Text
// One field of a numeric read: its first bytes (at most TextReader::kMaxField of them) and the
// number it holds, which is nullopt when the field is not a number. A field longer than
// TextReader::kMaxField bytes is not a number.
struct NumberField {
    std::string text;
    std::optional<float> value;
};

// Reads DOS text from a source of bytes. A line ends at CR LF, LF or a lone CR; the last line
// needs no ending; a Ctrl-Z (code 26) ends the text, as DOS editors left it there.
class TextReader {
public:
    // `source` fills up to n bytes and returns how many it gave; 0 means the end.
    using Source = std::function<std::size_t(char* bytes, std::size_t n)>;
    static constexpr std::size_t kMaxLine = 32767;  // a longer line comes out in pieces of this size
    static constexpr std::size_t kMaxField = 255;   // bytes of a number field that are kept

    explicit TextReader(Source source);
    static TextReader fromBytes(std::string bytes);

    bool atEnd();
    // One whole line without its ending; nullopt when nothing is left.
    std::optional<std::string> readLine();
    // The next number field: blanks and line ends before it are skipped, and it ends at a comma, a
    // blank or a line end; one comma or line end after it (and the blanks before that) is taken
    // with it. nullopt when only blanks and line ends are left.
    std::optional<NumberField> readNumber();

private:
    int peek();   // the next byte, or -1 at the end
    int get();
    bool fill();

    Source source_;
    std::string buffer_;
    std::size_t position_ = 0;
    bool ended_ = false;
};

// The number a numeric field holds: the whole field is an optional sign, digits with an optional
// decimal point and an optional exponent (E or D and its digits), as in "-.25" or "1.5E3". An empty
// field is 0, as DOS reads it; anything else ("abc", "12abc", "3E", "-") is not a number. A value
// too large for single precision becomes the largest one, a value too small becomes 0.
std::optional<float> fieldNumber(std::string_view field);

// ---------------------------------------------------------------- Memory images
// A memory image: the byte 0xFD, then the segment, the offset and the length of the data as 16-bit
// little-endian numbers, then the data.
inline constexpr unsigned char kImageSignature = 0xFD;
inline constexpr std::size_t kImageHeaderSize = 7;
inline constexpr std::size_t kImageMaxLength = 0xFFFF;

// The file's bytes for `data` (at most kImageMaxLength bytes).
std::string encodeImage(std::string_view data, uint16_t segment, uint16_t offset);
// Copies the image's data into `buffer` from its start, never past buffer.size(): as many bytes as
// the length field says, as the file holds and as the buffer has room for, whichever is fewest; the
// rest of the buffer keeps what it held. Returns the bytes copied, or nullopt when `file` is not a
// memory image (too short for its header, or without the signature).
std::optional<std::size_t> decodeImage(std::string_view file, std::string& buffer);
