// DOS text lines and numbers, and the memory-image format.
#include "platform/files/files.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace {
// Reads text in DOS form from a source of bytes, and packs and unpacks memory images. A TextReader
// pulls chunks from its source through fill, and readLine and readNumber see them only through
// peek and get, so the end of the data and Ctrl-Z are handled in one place. readNumber cuts out a
// field and leaves its conversion to fieldNumber, which also settles values outside the range of a
// float. The image functions are separate and share no state with the reader.
constexpr int kCtrlZ = 26;
constexpr std::size_t kChunk = 16384;

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the leading digit of a number in from_chars form ("-0.00012e5" gives 1).
long decimalExponent(std::string_view text) {
    std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t k = e + 1;
        bool negative = k < text.size() && text[k] == '-';
        if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
        // Capped, so that a long row of exponent digits cannot overflow.
        for (; k < text.size(); ++k) exponent = std::min(exponent * 10 + (text[k] - '0'), 1000000L);
        if (negative) exponent = -exponent;
    }
    std::size_t point = mantissa.find('.');
    if (point == std::string_view::npos) point = mantissa.size();
    std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return -1000000;  // zero
    // For "-0.00012e5" the point is at 2 and the first nonzero digit at 6, so place is -4 and the
    // result -4 + 5 = 1. For "123" the point counts as 3 and place is 2.
    long place = first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
    return place + exponent;
}
}  // namespace

TextReader::TextReader(Source source) : source_(std::move(source)) {}

// The bytes and the count already given live in shared pointers, so copies of the source go on
// from the same position. Once all is given it returns 0, which fill takes as the end.
TextReader TextReader::fromBytes(std::string bytes) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto given = std::make_shared<std::size_t>(0);
    return TextReader([data, given](char* out, std::size_t n) {
        std::size_t count = std::min(n, data->size() - *given);
        std::copy_n(data->data() + *given, count, out);
        *given += count;
        return count;
    });
}

// Drops the bytes already read before adding a chunk, so the buffer does not grow with the file.
// The source may give fewer bytes than asked; only 0 means the end, and it is not called again
// after that.
bool TextReader::fill() {
    if (ended_) return false;
    buffer_.erase(0, position_);
    position_ = 0;
    std::size_t had = buffer_.size();
    buffer_.resize(had + kChunk);
    std::size_t got = source_(buffer_.data() + had, kChunk);
    buffer_.resize(had + got);
    if (got == 0) ended_ = true;
    return got > 0;
}

int TextReader::peek() {
    while (position_ >= buffer_.size())
        if (!fill()) return -1;
    // Without the cast a byte from 128 up could turn negative and pass for the end.
    int c = static_cast<unsigned char>(buffer_[position_]);
    if (c == kCtrlZ) {
        // Nothing after a Ctrl-Z counts.
        ended_ = true;
        // With ended_ set and the buffer empty each later peek returns -1 too, so the end is
        // lasting.
        buffer_.clear();
        position_ = 0;
        return -1;
    }
    return c;
}

int TextReader::get() {
    int c = peek();
    if (c >= 0) ++position_;
    return c;
}

bool TextReader::atEnd() { return peek() < 0; }

// CR, LF and CR LF each end a line. A last line without an ending is still returned, while an
// ending at the very end adds no empty line.
std::optional<std::string> TextReader::readLine() {
    if (atEnd()) return std::nullopt;
    std::string line;
    for (;;) {
        int c = get();
        if (c < 0) break;
        if (c == '\n') break;
        if (c == '\r') {
            // peek fetches the next chunk if need be, so a CR LF split between two chunks is still
            // one ending.
            if (peek() == '\n') get();
            break;
        }
        line.push_back(static_cast<char>(c));
        // An overlong line is handed out in pieces, the rest coming with the next call, so memory
        // stays bounded.
        if (line.size() == kMaxLine) break;
    }
    return line;
}

// Skips blanks and line ends before a field but not a comma: "1,,2" gives 1, then an empty field
// worth 0, then 2.
std::optional<NumberField> TextReader::readNumber() {
    int c;
    while ((c = peek()) >= 0 && (isBlank(c) || isLineEnd(c))) get();
    if (c < 0) return std::nullopt;

    NumberField field;
    bool tooLong = false;
    while ((c = peek()) >= 0 && c != ',' && !isBlank(c) && !isLineEnd(c)) {
        // Characters beyond the limit are read and dropped, so the next call starts at the next
        // field; this one is left without a value.
        if (field.text.size() < kMaxField)
            field.text.push_back(static_cast<char>(c));
        else
            tooLong = true;
        get();
    }
    while ((c = peek()) >= 0 && isBlank(c)) get();
    // Takes one separator after any blanks, so "5 , 6" is two fields with no empty one between
    // them.
    if (c == ',') {
        get();
    } else if (c == '\r') {
        get();
        if (peek() == '\n') get();
    } else if (c == '\n') {
        get();
    }
    if (!tooLong) field.value = fieldNumber(field.text);
    return field;
}

// Rewrites the field into the form from_chars reads, with "e" for any exponent letter, and checks
// it on the way. Text that is not a number gives nullopt, but an empty field is 0.
std::optional<float> fieldNumber(std::string_view field) {
    if (field.empty()) return 0.0f;
    std::string text;
    std::size_t i = 0;
    // Gives a zero byte past the end, so the tests below need no bounds checks.
    auto at = [&](std::size_t k) { return k < field.size() ? field[k] : '\0'; };
    if (at(i) == '+' || at(i) == '-') text.push_back(field[i++]);
    std::size_t digits = 0;
    while (isDigit(at(i))) text.push_back(field[i++]), ++digits;
    if (at(i) == '.') {
        text.push_back(field[i++]);
        while (isDigit(at(i))) text.push_back(field[i++]), ++digits;
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." and "-" do not.
    if (digits == 0) return std::nullopt;
    if (char e = at(i); e == 'E' || e == 'e' || e == 'D' || e == 'd') {
        text.push_back('e');
        ++i;
        if (at(i) == '+' || at(i) == '-') text.push_back(field[i++]);
        std::size_t exponentDigits = 0;
        while (isDigit(at(i))) text.push_back(field[i++]), ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    // Anything left over refuses the whole field, such as "12abc".
    if (i != field.size()) return std::nullopt;
    // from_chars does not accept a leading plus.
    if (text[0] == '+') text.erase(0, 1);
    float value = 0.0f;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // from_chars stores no value here, so the side is worked out from the text: "1e60" has
    // exponent 60 and gives the largest value, "1e-60" gives 0.
    if (error == std::errc::result_out_of_range) {
        // Too large becomes the largest single-precision value, too small becomes 0.
        float magnitude = decimalExponent(text) < 0 ? 0.0f : 3.402823466e38f;
        return text[0] == '-' ? -magnitude : magnitude;
    }
    return value;
}

// Writes the signature, then segment, offset and length with the low byte first, then the data.
// The length field has 16 bits, so the caller must keep data within 65535 bytes, as saveImage
// does.
std::string encodeImage(std::string_view data, uint16_t segment, uint16_t offset) {
    std::string file;
    file.reserve(kImageHeaderSize + data.size());
    file.push_back(static_cast<char>(kImageSignature));
    for (uint16_t field : {segment, offset, static_cast<uint16_t>(data.size())}) {
        file.push_back(static_cast<char>(field & 0xFF));
        file.push_back(static_cast<char>(field >> 8));
    }
    file.append(data);
    return file;
}

std::optional<std::size_t> decodeImage(std::string_view file, std::string& buffer) {
    if (file.size() < kImageHeaderSize || static_cast<unsigned char>(file[0]) != kImageSignature)
        return std::nullopt;
    // The length follows the signature at 0, the segment at 1 and the offset at 3.
    std::size_t length = static_cast<unsigned char>(file[5]) | static_cast<unsigned char>(file[6]) << 8;
    // The smallest of the three wins: a header claiming 100 bytes, 60 present in the file and a
    // buffer of 80 copy 60. The buffer keeps its size, and its bytes past the count stay as they
    // were.
    std::size_t count = std::min({length, file.size() - kImageHeaderSize, buffer.size()});
    std::copy_n(file.data() + kImageHeaderSize, count, buffer.begin());
    return count;
}
