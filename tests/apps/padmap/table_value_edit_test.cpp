/*
 * Feeds profile text to SetTableValues and compares the whole result, so a change to a comment, a
 * line ending or another table fails as surely as a wrong value. The cases share one test, which
 * always edits the table right_stick.mouse. An empty expected text turns a case into a refusal,
 * where the error message is checked instead.
 */
#include "table_value_edit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace zav::padmap {
namespace {

const std::vector<KeyValue> kSensitivity = {{"sensitivity", "2.5"}};
// Values are raw TOML source, so a string carries its own quotes. The second key is there to be
// added or replaced beside the first.
const std::vector<KeyValue> kTwo = {{"sensitivity", "2.5"}, {"offset_type", "\"per_axis\""}};

struct EditCase {
    const char* what;
    std::string text;
    std::vector<KeyValue> values;
    // No successful case may expect an empty text, since the test would take it for a refusal.
    std::string expected;  // empty: refused
    // A fragment that the error must contain; left empty it would match any error.
    const char* because = "";
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its description
// instead of dumping the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.what;
}

class EditTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditTest, EditsOnlyTheValues) {
    const EditCase& c = GetParam();
    std::string error;
    const std::optional<std::string> edited = SetTableValues(c.text, "right_stick.mouse", c.values, error);
    if (c.expected.empty()) {
        // The streamed *edited is evaluated only when the assertion fails, which is when the
        // optional holds a value.
        ASSERT_FALSE(edited) << *edited;
        EXPECT_NE(error.find(c.because), std::string::npos) << error;
    } else {
        // Must be an ASSERT: the next line dereferences the optional.
        ASSERT_TRUE(edited) << error;
        EXPECT_EQ(*edited, c.expected);
    }
}

// Replaced values keep their place in the text, while missing keys go in after the table's last
// key, in the order given: with kTwo, sensitivity then offset_type.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTest,
    testing::Values(
        EditCase{"value replaced, comment after it kept",
                 "[right_stick.mouse]\nsensitivity = 1.0   # fast\nexponent = 1.5\n", kSensitivity,
                 "[right_stick.mouse]\nsensitivity = 2.5   # fast\nexponent = 1.5\n"},
        EditCase{"no spaces, integer value, no newline at the end",
                 "[right_stick.mouse]\nsensitivity=3", kSensitivity, "[right_stick.mouse]\nsensitivity=2.5"},
        EditCase{"missing key added after the table's last key, before the next table's comments",
                 "a = 1\n[right_stick.mouse]\nexponent = 1.5 # curve\n\n# buttons next\n[buttons]\nSPACE = 0\n",
                 kTwo,
                 "a = 1\n[right_stick.mouse]\nexponent = 1.5 # curve\nsensitivity = 2.5\noffset_type = \"per_axis\"\n\n"
                 "# buttons next\n[buttons]\nSPACE = 0\n"},
        EditCase{"empty table at the end of the file without a newline", "[buttons]\nA = 1\n[right_stick.mouse]",
                 kSensitivity, "[buttons]\nA = 1\n[right_stick.mouse]\nsensitivity = 2.5\n"},
        EditCase{"CRLF kept, added lines too", "[right_stick.mouse]\r\noffset_type = \"radial\" # r\r\n[buttons]\r\n",
                 kTwo,
                 "[right_stick.mouse]\r\noffset_type = \"per_axis\" # r\r\nsensitivity = 2.5\r\n[buttons]\r\n"},
        EditCase{"the same key in another table untouched",
                 "[left_stick]\n[left_stick.mouse]\nsensitivity = 9.0\n[ right_stick . mouse ]\nsensitivity = 1.0\n",
                 kSensitivity,
                 "[left_stick]\n[left_stick.mouse]\nsensitivity = 9.0\n[ right_stick . mouse ]\nsensitivity = 2.5\n"},
        EditCase{"quoted table name, strings and arrays with brackets and hashes elsewhere",
                 "name = \"a [b] # c\"\nlist = [\n  [1, 2], # x\n  [3],\n]\ntext = '''\n[right_stick.mouse]\nsensitivity = 7\n'''\n"
                 "[\"right_stick\".mouse]\nsensitivity = 1.0\n",
                 kSensitivity,
                 "name = \"a [b] # c\"\nlist = [\n  [1, 2], # x\n  [3],\n]\ntext = '''\n[right_stick.mouse]\nsensitivity = 7\n'''\n"
                 "[\"right_stick\".mouse]\nsensitivity = 2.5\n"},
        EditCase{"a string value with an escaped quote", "[right_stick.mouse]\noffset_type = \"a\\\"b\" # c\n",
                 {{"offset_type", "\"radial\""}}, "[right_stick.mouse]\noffset_type = \"radial\" # c\n"},
        EditCase{"inline table under [right_stick]", "[right_stick]\nmouse = { sensitivity = 1.0 }\n", kSensitivity,
                 "", "inline"},
        EditCase{"dotted keys from the root", "right_stick.mouse.sensitivity = 1.0\n", kSensitivity, "", "dotted"},
        EditCase{"no such table", "[left_stick.mouse]\nsensitivity = 1.0\n", kSensitivity, "", "no such table"},
        EditCase{"a value that is no single-line value", "[right_stick.mouse]\nsensitivity = [1, 2]\n", kSensitivity,
                 "", "single-line"},
        EditCase{"an unterminated string", "[right_stick.mouse]\nsensitivity = \"1.0\n", kSensitivity, "",
                 "cannot read line 2"}),
    [](const testing::TestParamInfo<EditCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a case name, so other
        // characters become underscores; two descriptions must not become equal that way. The cast
        // is needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
}  // namespace zav::padmap
