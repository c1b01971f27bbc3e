// SPDX-License-Identifier: MIT
// Text written where people look at it: a terminal (every control character and invalid byte escaped)
// and a spreadsheet (no formula run).
#include "TerminalText.h"

#include "CsvField.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalTextTest, EscapesControlsAndInvalidBytesAndKeepsTheRest) {
    const struct {
        std::string_view text, kept, cell;
    } cases[] = {
        {"TJ 42.5 ps, 95 % 42\xC2\xB0", "TJ 42.5 ps, 95 % 42\xC2\xB0", "TJ 42.5 ps, 95 % 42\xC2\xB0"},
        {"a\r\nb\nc\rd", "a\r\nb\nc\\x0Dd", "a\\x0D\\x0Ab\\x0Ac\\x0Dd"},
        {"\x1B[2J\x07\b\t\x7F", "\\x1B[2J\\x07\\x08\\x09\\x7F", "\\x1B[2J\\x07\\x08\\x09\\x7F"},
        // C1 controls as UTF-8 (CSI, NEL), then a lone C1 byte, an overlong slash, a surrogate, a cut
        // sequence, then a four-byte character kept whole.
        {"\xC2\x9B"
         "1m\xC2\x85\x9B\xC0\xAF\xED\xA0\x80\xE2\x82",
         "\\u009B1m\\u0085\\x9B\\xC0\\xAF\\xED\\xA0\\x80\\xE2\\x82",
         "\\u009B1m\\u0085\\x9B\\xC0\\xAF\\xED\\xA0\\x80\\xE2\\x82"},
        {"\xF0\x9F\x98\x80\xE2\x82\xAC", "\xF0\x9F\x98\x80\xE2\x82\xAC", "\xF0\x9F\x98\x80\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalSafe(c.text), c.kept) << c.text;
        EXPECT_EQ(terminalSafe(c.text, LineEnds::Escape), c.cell) << c.text;
        EXPECT_EQ(terminalSafe(terminalSafe(c.text)), terminalSafe(c.text)) << "escaping twice";
    }
    EXPECT_EQ(terminalWidth("\xE2\x82\xAC 5"), 3u);
}

} // namespace

namespace {

// A field a spreadsheet would run as a formula is shown as text; a number stays a number.
TEST(CsvFieldTest, NeutralisesFormulasAndKeepsNumbers) {
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"@SUM(1+1)", "'@SUM(1+1)"},
        {"-2+3", "'-2+3"},
        {"\tlead", "'\tlead"},
        {"\r\nx", "\"'\r\nx\""},
        {"-2.5", "-2.5"},
        {"+1E-12", "+1E-12"},
        {"-1,234.50", "\"-1,234.50\""},
        {"lane 0, 25 C", "\"lane 0, 25 C\""},
        {"", ""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csvField(text), field) << text;
}

} // namespace
