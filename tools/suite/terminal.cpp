// Standard output and standard error in the terminal's character set: each stream becomes one of
// the C library's cookie streams, whose writes are converted and go on to the stream it replaces.
#include "tools/suite/terminal.h"

#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <optional>

#include "platform/text/cp852.h"

namespace {

// The Croatian letters without their marks, for a set that lacks them.
constexpr std::pair<char32_t, const char*> kUnmarked[] = {
    {U'č', "c"}, {U'ć', "c"}, {U'đ', "dj"}, {U'š', "s"}, {U'ž', "z"},
    {U'Č', "C"}, {U'Ć', "C"}, {U'Đ', "Dj"}, {U'Š', "S"}, {U'Ž', "Z"},
};

bool isUtf8(const std::string& charset) {
    std::string name;
    for (char c : charset)
        if (c != '-' && c != '_') name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return name == "utf8";
}

// One converter to a character set, a character at a time.
class Converter {
public:
    explicit Converter(const std::string& charset) : cd_(iconv_open(charset.c_str(), "UTF-8")) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole UTF-8 characters of `utf8`, converted; an incomplete one at the end is left in
    // `rest` for the next piece.
    std::string convert(std::string_view utf8, std::string* rest = nullptr) {
        std::string out;
        for (std::size_t at = 0; at < utf8.size();) {
            auto lead = static_cast<unsigned char>(utf8[at]);
            if (lead < 0x80) {
                out.push_back(static_cast<char>(lead));
                ++at;
                continue;
            }
            std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (at + length > utf8.size() && rest) {
                *rest = std::string(utf8.substr(at));
                return out;
            }
            std::size_t next = at;
            char32_t u = cp852::decodeUtf8(utf8, next);
            out += character(utf8.substr(at, next - at), u);
            at = next;
        }
        if (rest) rest->clear();
        return out;
    }

private:
    std::string character(std::string_view utf8, char32_t u) {
        if (cd_ != reinterpret_cast<iconv_t>(-1) && u != 0xFFFD) {
            char in[8], out[16];
            std::size_t inLeft = utf8.size(), outLeft = sizeof out;
            std::copy(utf8.begin(), utf8.end(), in);
            char* from = in;
            char* to = out;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd_, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0)
                return std::string(out, static_cast<std::size_t>(to - out));
        }
        for (auto [letter, plain] : kUnmarked)
            if (letter == u) return plain;
        return "?";
    }

    iconv_t cd_;
};

// A stream that converts what is written to it and hands it on to `to`.
struct Converting {
    Converting(FILE* to, const std::string& charset) : to(to), converter(charset) {}
    FILE* to;
    Converter converter;
    std::string rest;  // the start of a character cut between two writes
};

ssize_t writeConverted(void* cookie, const char* bytes, std::size_t size) {
    auto* stream = static_cast<Converting*>(cookie);
    std::string text = stream->rest + std::string(bytes, size);
    std::string out = stream->converter.convert(text, &stream->rest);
    std::fwrite(out.data(), 1, out.size(), stream->to);
    std::fflush(stream->to);
    return static_cast<ssize_t>(size);
}

// The converting streams live as long as the process: they are written until its very end.
std::optional<Converting> converters[2];

FILE* converting(std::optional<Converting>& stream, FILE* to, const std::string& charset, int buffering) {
    cookie_io_functions_t functions{};
    functions.write = writeConverted;
    stream.emplace(to, charset);
    FILE* file = fopencookie(&*stream, "w", functions);
    if (!file) return to;
    setvbuf(file, nullptr, buffering, 0);
    return file;
}

}  // namespace

std::string inCharset(std::string_view utf8, const std::string& charset) {
    if (isUtf8(charset)) return std::string(utf8);
    return Converter(charset).convert(utf8);
}

void useTerminalCharset() {
    // The character set the environment chooses; the locale is put back as it was.
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = before ? before : "C";
    if (!std::setlocale(LC_CTYPE, "")) return;
    std::string charset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
    if (isUtf8(charset)) return;
    std::fflush(stdout);
    std::fflush(stderr);
    stdout = converting(converters[0], stdout, charset, _IOLBF);
    stderr = converting(converters[1], stderr, charset, _IONBF);
}
