/*
 * Converts names between cases and answers two small questions about texts. to_snake_case() does
 * the real work of finding word boundaries; the other three conversions start from its result, so
 * a change to its rules changes them all.
 */
#include "utils/text_utils.h"

#include <QStringList>

#include <string>

namespace tessara {
namespace {

bool is_separator(char32_t c)
{
    return c == U'_' || c == U' ' || c == U'-';
}

bool is_upper(char32_t c)
{
    return QChar::isUpper(c);
}

QString lower(char32_t c)
{
    return QString::fromUcs4(&c, 1).toLower();
}

}  // namespace

QString TextUtils::to_snake_case(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    const std::u32string chars = text.toStdU32String();
    QString out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (is_upper(c)) {
            if (i > 0) {
                const char32_t prev = chars[i - 1];
                const bool next_lower = i + 1 < chars.size() && QChar::isLower(chars[i + 1]);
                // In "XMLParser" the M follows an upper-case X and precedes an upper-case L, so
                // nothing is added; the P also follows an upper-case letter but precedes "a", so
                // it starts a word. A digit before a capital also splits: "abc1D" gives "abc1_d".
                if (!is_separator(prev) && (!is_upper(prev) || next_lower)) {
                    out += QLatin1Char('_');
                }
            }
            out += lower(c);
        } else if (is_separator(c)) {
            // A run of separators gives one underscore, but one at the start or end stays: "-a"
            // becomes "_a".
            if (out.isEmpty() || !out.endsWith(QLatin1Char('_'))) {
                out += QLatin1Char('_');
            }
        } else {
            out += lower(c);
        }
    }
    return out;
}

QString TextUtils::to_screaming_snake_case(const QString& text)
{
    return to_snake_case(text).toUpper();
}

QString TextUtils::to_pascal_case(const QString& text)
{
    QString out;
    // Skipping empty parts drops the underscores left at the ends, so "-my name" gives "MyName".
    for (const QString& piece : to_snake_case(text).split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        const std::u32string ucs4 = piece.toStdU32String();
        out += QString::fromStdU32String(ucs4.substr(0, 1)).toUpper();
        out += QString::fromStdU32String(ucs4.substr(1)).toLower();
    }
    return out;
}

QString TextUtils::to_constant_case(const QString& text)
{
    // The words are joined without a mark: "aptX HD" goes through "APT_X_HD" to "APTXHD".
    return to_screaming_snake_case(text).remove(QLatin1Char('_'));
}

bool TextUtils::is_equal_ignore_case(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Two missing values do not count as equal either.
    if (!a || !b) {
        return false;
    }
    return a->toLower() == b->toLower();
}

bool TextUtils::contains_chinese(const QString& text)
{
    for (char32_t c : text.toStdU32String()) {
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)) {
            return true;
        }
    }
    return false;
}

}  // namespace tessara
