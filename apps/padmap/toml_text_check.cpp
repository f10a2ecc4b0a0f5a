#include "toml_text_check.h"

#include <vector>

namespace zav::padmap {
namespace {

bool Ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

bool Whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the reader's scan of a bare value (number, date, true...) stops.
bool EndsValue(char c) {
    return Whitespace(c) || c == ']' || c == '}' || c == ',' || c == '#';
}

// Walks the text as the reader does: keys, values, strings and comments,
// inside arrays and inline tables. Quotes open a string only where a key or
// value starts: within a bare value the reader scans on through them.
class Walk {
public:
    explicit Walk(std::string_view text) : text_(text) {}

    std::optional<TomlTextProblem> Run() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;  // a byte order mark, skipped by the reader
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (!Ascii(c)) return Problem("a character beyond ASCII outside quotes and comments");
            if (Whitespace(c)) {
                Next();
            } else if (c == '#') {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (c == '"' || c == '\'') {
                if (std::optional<TomlTextProblem> problem = String(c)) return problem;
                valueNext_ = false;
            } else if (ValueNext()) {
                if (std::optional<TomlTextProblem> problem = ValueStart(c)) return problem;
            } else {
                KeyPart(c);
            }
        }
        return std::nullopt;
    }

private:
    enum class Nest : std::uint8_t { Array, InlineTable };

    bool ValueNext() const { return valueNext_ || (!nests_.empty() && nests_.back() == Nest::Array); }

    void Next() {
        if (text_[at_] == '\n') ++line_;
        ++at_;
    }

    std::optional<TomlTextProblem> ValueStart(char c) {
        if (c == '[') {
            nests_.push_back(Nest::Array);
            valueNext_ = false;
            ++at_;
        } else if (c == '{') {
            nests_.push_back(Nest::InlineTable);
            valueNext_ = false;
            ++at_;
        } else if (c == ']' || c == '}' || c == ',') {  // the end of an array, or no value where one was due
            Close(c);
            valueNext_ = false;
            ++at_;
        } else {
            while (at_ < text_.size() && !EndsValue(text_[at_])) {
                if (!Ascii(text_[at_])) return Problem("a character beyond ASCII outside quotes and comments");
                ++at_;
            }
            valueNext_ = false;
        }
        return std::nullopt;
    }

    void KeyPart(char c) {
        if (c == '=') valueNext_ = true;
        Close(c);
        ++at_;
    }

    void Close(char c) {
        const Nest closed = c == ']' ? Nest::Array : Nest::InlineTable;
        if ((c == ']' || c == '}') && !nests_.empty() && nests_.back() == closed) nests_.pop_back();
    }

    // How many quote characters start here.
    std::size_t Quotes(char quote) const {
        std::size_t end = at_;
        while (end < text_.size() && text_[end] == quote) ++end;
        return end - at_;
    }

    std::optional<TomlTextProblem> String(char quote) {
        const std::size_t opening = Quotes(quote);
        if (opening == 2) {  // "" or '', empty
            at_ += 2;
            return std::nullopt;
        }
        const bool multiLine = opening >= 3;
        at_ += multiLine ? 3 : 1;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == quote && !multiLine) {
                ++at_;
                return std::nullopt;
            }
            if (c == quote) {
                const std::size_t closing = Quotes(quote);
                at_ += closing;
                if (closing >= 3) return std::nullopt;  // up to two quotes of its own
                continue;
            }
            if (c == '\n' && !multiLine) return std::nullopt;  // unended: the reader stops here
            if (c == '\\' && quote == '"') {
                if (std::optional<TomlTextProblem> problem = Escape(multiLine)) return problem;
                continue;
            }
            Next();
        }
        return std::nullopt;
    }

    // A backslash in a basic string. In a multi-line one the reader tests the
    // next character for whitespace, and after a line-ending backslash every
    // character up to the first that is not.
    std::optional<TomlTextProblem> Escape(bool multiLine) {
        ++at_;
        if (at_ >= text_.size()) return std::nullopt;
        if (!multiLine || !Whitespace(text_[at_])) {
            if (multiLine && !Ascii(text_[at_])) {
                return Problem("a character beyond ASCII right after a backslash in a multi-line string");
            }
            Next();  // the escaped character: a quote here does not end the string
            return std::nullopt;
        }
        while (at_ < text_.size() && Whitespace(text_[at_])) Next();
        if (at_ < text_.size() && !Ascii(text_[at_])) {
            return Problem("a character beyond ASCII first after a line-ending backslash in a multi-line string");
        }
        return std::nullopt;
    }

    TomlTextProblem Problem(const char* what) const { return {line_, what}; }

    std::string_view text_;
    std::size_t at_ = 0;
    std::uint32_t line_ = 1;
    bool valueNext_ = false;  // after '='
    std::vector<Nest> nests_;
};

}  // namespace

std::optional<TomlTextProblem> CheckTomlText(std::string_view text) {
    return Walk(text).Run();
}

}  // namespace zav::padmap
