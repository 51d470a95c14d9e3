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
// Reads DOS text from a source of bytes. A line ends at CR LF, LF or a lone CR; the last line
// needs no ending; a Ctrl-Z (code 26) ends the text, as DOS editors left it there.
class TextReader {
public:
    // `source` fills up to n bytes and returns how many it gave; 0 means the end.
    using Source = std::function<std::size_t(char* bytes, std::size_t n)>;
    static constexpr std::size_t kMaxLine = 32767;  // a longer line comes out in pieces of this size
    static constexpr std::size_t kMaxField = 255;   // bytes of a number field that are looked at

    explicit TextReader(Source source);
    static TextReader fromBytes(std::string bytes);

    bool atEnd();
    // One whole line without its ending; nullopt when nothing is left.
    std::optional<std::string> readLine();
    // The next number: blanks and line ends before it are skipped, and it ends at a comma, a blank
    // or a line end; one comma or line end after it (and the blanks before that) is taken with it.
    // Like DOS, an empty field reads as 0 and a field that is not a number reads as the number
    // its beginning makes ("12abc" is 12, "abc" is 0). nullopt when only blanks and line ends
    // are left.
    std::optional<float> readNumber();

private:
    int peek();   // the next byte, or -1 at the end
    int get();
    bool fill();

    Source source_;
    std::string buffer_;
    std::size_t position_ = 0;
    bool ended_ = false;
};

// The number that the beginning of `field` makes, as a numeric read takes it: an optional sign,
// digits with an optional decimal point, an optional exponent (E or D). 0 when there is none.
float leadingNumber(std::string_view field);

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
