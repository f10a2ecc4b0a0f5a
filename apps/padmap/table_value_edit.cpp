/*
 * Sets values in one table of a TOML text and copies the rest of the text through unchanged. The
 * Scanner walks the text once, noting where the wanted table's keys have their values and where
 * its lines end; SetTableValues turns those offsets into replacements and splices them in. Keys
 * the table lacks are added behind its last one. If the text cannot be read, or the table is
 * missing or in a form that is not edited, the result is nullopt with error set, never a
 * half-edited text.
 */
#include "table_value_edit.h"

#include <algorithm>
#include <cstddef>

namespace zav::padmap {
namespace {

using Parts = std::vector<std::string>;

// A value's or a key-value line's place in the text.
struct Entry {
    // As written, without its quotes; escapes are not decoded, so a key with escapes matches only
    // the same spelling.
    std::string key;
    // Offsets into the scanned text, the end one past the value: in "x = 10" they are 4 and 6.
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
    bool simple = true;  // one line: a string, number, boolean or date
};

// A small reader of TOML's shape: tables, keys and where values begin and
// end. It does not check values: the profile loader does.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Reads to the end of the text even when the table is long past, so a line it cannot read
    // anywhere refuses the edit. Call it once per Scanner: position and entries are not reset.
    bool Run(const Parts& table, std::string& error) {
        Parts current;
        while (true) {
            SkipBlankAndComments();
            if (AtEnd()) return true;
            if (Peek() == '[') {
                const bool array = Peek(1) == '[';
                pos_ += array ? 2 : 1;
                Parts name;
                if (!ReadKey(name) || !Expect(array ? "]]" : "]") || !RestOfLine()) return Fail(error);
                current = name;
                if (current == table) {
                    // Its header may occur many times, so there would be no telling which element
                    // to edit.
                    if (array) return Fail(error, "it is an array of tables");
                    found_ = true;
                    tableEnd_ = pos_;
                }
                continue;
            }
            Parts key;
            if (!ReadKey(key)) return Fail(error);
            SkipSpaces();
            if (!Expect("=")) return Fail(error);
            SkipSpaces();
            const std::size_t begin = pos_;
            bool simple = true;
            if (!SkipValue(simple)) return Fail(error);
            // Taken before the rest of the line is skipped, so spaces and a comment after the
            // value survive the edit.
            const std::size_t end = pos_;
            if (!RestOfLine()) return Fail(error);
            Parts full = current;
            full.insert(full.end(), key.begin(), key.end());
            if (current == table && key.size() == 1) {
                entries_.push_back({key.front(), begin, end, simple});
                // Moves only past the table's own keys. Blank lines and comments that follow,
                // which may introduce the next table, stay below an added key.
                tableEnd_ = pos_;
            } else if (full.size() > table.size() ? std::equal(table.begin(), table.end(), full.begin())
                                                  : std::equal(full.begin(), full.end(), table.begin())) {
                // Reached when one path is the beginning of the other. For table a.b, "b.c = 1"
                // under [a] gives a.b.c, which goes into the table from outside its header; "a =
                // {}" at the top gives a, which would contain the table.
                return Fail(error, "it is written inline or with dotted keys");
            }
        }
    }

    bool Found() const { return found_; }
    std::size_t TableEnd() const { return tableEnd_; }
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek(std::size_t ahead = 0) const {
        // Past the end it reads as '\0', so the callers can look ahead without checking bounds.
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool StartsWith(std::string_view what) const { return text_.substr(pos_, what.size()) == what; }

    bool Fail(std::string& error, const std::string& why = {}) const {
        // A backslash as the last character inside a string moves pos_ one past the end, hence the
        // min. The line is the one where reading stopped: with two line ends before pos_ it is 3.
        const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, text_.size())), '\n');
        error = why.empty() ? "cannot read line " + std::to_string(line) : why;
        return false;
    }

    void SkipSpaces() {
        while (Peek() == ' ' || Peek() == '\t') ++pos_;
    }
    void SkipComment() {
        if (Peek() != '#') return;
        while (!AtEnd() && Peek() != '\n') ++pos_;
    }
    void SkipBlankAndComments() {
        while (true) {
            SkipSpaces();
            SkipComment();
            // A '\r' is passed over only as half of a line end; a lone one stays and makes the key
            // that is read next fail.
            if (Peek() == '\r' && Peek(1) == '\n') ++pos_;
            if (Peek() != '\n') return;
            ++pos_;
        }
    }
    // Spaces, a comment, and the line's end.
    bool RestOfLine() {
        SkipSpaces();
        SkipComment();
        if (AtEnd()) return true;
        if (StartsWith("\r\n")) {
            pos_ += 2;
            return true;
        }
        // Anything else left on the line, such as a second value, is an error.
        if (Peek() != '\n') return false;
        ++pos_;
        return true;
    }
    bool Expect(std::string_view what) {
        if (!StartsWith(what)) return false;
        pos_ += what.size();
        return true;
    }

    // A basic ("...") or literal ('...') string on one line; its raw content.
    bool ReadQuoted(std::string& content) {
        const char quote = Peek();
        ++pos_;
        const std::size_t begin = pos_;
        while (!AtEnd() && Peek() != quote && Peek() != '\n') {
            // Steps over the escaped character too, so that \" does not end the string. In a
            // literal string a backslash is an ordinary character.
            if (quote == '"' && Peek() == '\\') ++pos_;
            ++pos_;
        }
        if (Peek() != quote) return false;
        content = std::string(text_.substr(begin, pos_ - begin));
        ++pos_;
        return true;
    }

    static bool BareKeyChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }

    // A dotted key, spaces around the dots allowed.
    bool ReadKey(Parts& parts) {
        while (true) {
            SkipSpaces();
            std::string part;
            if (Peek() == '"' || Peek() == '\'') {
                if (!ReadQuoted(part)) return false;
            } else {
                const std::size_t begin = pos_;
                while (BareKeyChar(Peek())) ++pos_;
                // No character read means no key, as in "a..b" or a line starting with "=".
                if (pos_ == begin) return false;
                part = std::string(text_.substr(begin, pos_ - begin));
            }
            parts.push_back(part);
            SkipSpaces();
            if (Peek() != '.') return true;
            ++pos_;
        }
    }

    bool SkipMultiline(std::string_view quotes) {
        pos_ += 3;
        while (!AtEnd()) {
            // Escapes count only in the """ form; skipping both characters keeps an escaped quote
            // from being taken for part of the closing three.
            if (quotes[0] == '"' && Peek() == '\\') {
                pos_ += 2;
                continue;
            }
            if (StartsWith(quotes)) {
                pos_ += 3;
                // Up to two quotes right before the closing three belong to the string.
                for (int extra = 0; extra < 2 && Peek() == quotes[0]; ++extra) ++pos_;
                return true;
            }
            ++pos_;
        }
        return false;
    }

    // Within an array, values, commas, comments and line ends.
    void SkipArrayFill() {
        while (true) {
            SkipBlankAndComments();
            // Looser than TOML: repeated or missing commas pass, since only the array's end
            // matters here.
            if (Peek() != ',') return;
            ++pos_;
        }
    }

    bool SkipValue(bool& simple) {
        if (StartsWith("\"\"\"") || StartsWith("'''")) {
            simple = false;
            return SkipMultiline(text_.substr(pos_, 3));
        }
        if (Peek() == '"' || Peek() == '\'') {
            std::string ignored;
            return ReadQuoted(ignored);
        }
        if (Peek() == '[') {
            simple = false;
            ++pos_;
            while (true) {
                SkipArrayFill();
                if (AtEnd()) return false;
                if (Peek() == ']') {
                    ++pos_;
                    return true;
                }
                // Recurses for nested arrays and inline tables. simple is only ever set to false,
                // so an inner string cannot make the whole value count as simple again.
                if (!SkipValue(simple)) return false;
            }
        }
        if (Peek() == '{') {
            simple = false;
            ++pos_;
            while (true) {
                // Spaces only: a line end inside an inline table is not skipped, so the key read
                // next fails and the text is refused.
                SkipSpaces();
                if (Peek() == ',') ++pos_;
                SkipSpaces();
                if (Peek() == '}') {
                    ++pos_;
                    return true;
                }
                Parts key;
                if (!ReadKey(key)) return false;
                SkipSpaces();
                if (!Expect("=")) return false;
                SkipSpaces();
                if (!SkipValue(simple)) return false;
            }
        }
        // A number, boolean or date: up to a space, comma, bracket, comment or line end
        // (a date's space before its time included).
        const std::size_t begin = pos_;
        while (!AtEnd() && std::string_view(",]}#\r\n").find(Peek()) == std::string_view::npos &&
               !(Peek() == ' ' || Peek() == '\t')) {
            ++pos_;
        }
        // Ten characters are the length of a date with year, month and day; a space and a digit
        // after them mean its time follows and belongs to the same value.
        if (Peek() == ' ' && pos_ - begin == 10 && Peek(1) >= '0' && Peek(1) <= '9') {
            ++pos_;
            while (!AtEnd() && std::string_view(" \t,]}#\r\n").find(Peek()) == std::string_view::npos) ++pos_;
        }
        // False for a missing value, as in "key =" with nothing behind it.
        return pos_ > begin;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool found_ = false;
    std::size_t tableEnd_ = 0;  // just past the table's header line or its last key's line
    std::vector<Entry> entries_;
};

Parts SplitDotted(std::string_view name) {
    Parts parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t dot = name.find('.', begin);
        // For the last part dot is npos and the length becomes huge, which substr cuts to what is
        // left: "a.b" gives "a", then "b".
        parts.emplace_back(name.substr(begin, dot - begin));
        if (dot == std::string_view::npos) return parts;
        begin = dot + 1;
    }
}

}  // namespace

std::optional<std::string> SetTableValues(std::string_view text, std::string_view table,
                                          const std::vector<KeyValue>& values, std::string& error) {
    Scanner scanner(text);
    std::string why;
    if (!scanner.Run(SplitDotted(table), why)) {
        error = "cannot edit [" + std::string(table) + "]: " + why;
        return std::nullopt;
    }
    if (!scanner.Found()) {
        error = "cannot edit [" + std::string(table) + "]: there is no such table";
        return std::nullopt;
    }
    struct Replacement {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };
    std::vector<Replacement> replacements;
    const std::size_t newline = text.find('\n');
    // Follows the text's first line end, so that added lines match a file written with "\r\n"; a
    // text without one gets "\n".
    const std::string lineEnd = newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
    std::string added;
    for (const KeyValue& value : values) {
        const auto entry = std::find_if(scanner.Entries().begin(), scanner.Entries().end(),
                                        [&](const Entry& e) { return e.key == value.key; });
        if (entry == scanner.Entries().end()) {
            // Key and value go in as given: the caller supplies them already in TOML's notation,
            // quotes included.
            added.append(value.key).append(" = ").append(value.value).append(lineEnd);
        } else if (!entry->simple) {
            error = "cannot edit [" + std::string(table) + "]: " + value.key + " holds no single-line value";
            return std::nullopt;
        } else {
            replacements.push_back({entry->valueBegin, entry->valueEnd, value.value});
        }
    }
    if (!added.empty()) {
        // New keys go in together at this one place, in the order of values.
        const std::size_t end = scanner.TableEnd();
        // The table's last line may end the file without a line end.
        if (end > 0 && text[end - 1] != '\n') added.insert(0, lineEnd);
        replacements.push_back({end, end, added});
    }
    // The offsets all refer to the original text, so the pieces must be joined from front to back,
    // whatever order the caller gave the values in.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.begin < b.begin; });
    std::string result;
    std::size_t from = 0;
    for (const Replacement& r : replacements) {
        // Copies the untouched stretch, then the new text. For "x = 10\n" with 25 as the value: "x
        // = ", "25", and from becomes 6, leaving the line end for the final append.
        result.append(text.substr(from, r.begin - from)).append(r.text);
        from = r.end;
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace zav::padmap
