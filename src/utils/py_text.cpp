/*
 * Classifies single code points through Qt's Unicode tables and builds the text operations on top:
 * both strip() forms move two bounds inwards from the ends, and repr() walks the text once and
 * decides for each character whether it is copied or escaped. The functions share no state; the
 * helpers prints() and hex_escape() serve repr() alone.
 */
#include "utils/py_text.h"

#include <QChar>

namespace tessara::py {

bool is_space(char32_t c)
{
    if (c <= 0x20) {
        // 0x0E to 0x1B lie between the two ranges and are not white space, though they are control
        // characters too.
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    }
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_alnum(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

bool is_decimal(char32_t c)
{
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

int decimal_value(char32_t c)
{
    // The category is tested first, so a number outside Nd, such as superscript two, gives -1
    // whatever digitValue() would say of it.
    return is_decimal(c) ? QChar::digitValue(c) : -1;
}

char32_t upper(char32_t c)
{
    return QChar::toUpper(c);
}

bool upper_starts_with_at(std::u32string_view text, std::size_t pos, std::u32string_view word)
{
    // The order matters: text.size() - pos is unsigned and would wrap to a huge number for a pos
    // past the end. An empty word matches at each pos up to and including text.size().
    if (pos > text.size() || text.size() - pos < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (upper(text[pos + k]) != word[k]) {
            return false;
        }
    }
    return true;
}

// Held as code points, so a member written as a surrogate pair is found as one character and its
// halves never match alone.
CharSet::CharSet(QStringView chars) : chars_(chars.toString().toStdU32String()) {}

QString strip(const QString& text)
{
    // Every white-space character lies in the Basic Multilingual Plane, and
    // no half of a surrogate pair is white space: the UTF-16 units are read
    // as the characters they are.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && is_space(text[first].unicode())) {
        ++first;
    }
    // The bound against first stops a text of nothing but white space at first == last, which
    // gives an empty text.
    while (last > first && is_space(text[last - 1].unicode())) {
        --last;
    }
    if (first == 0 && last == text.size()) {
        return text;
    }
    return text.mid(first, last - first);
}

std::u32string strip(std::u32string_view text, const CharSet& chars)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && chars.contains(text[first])) {
        ++first;
    }
    while (last > first && chars.contains(text[last - 1])) {
        --last;
    }
    return std::u32string(text.substr(first, last - first));
}

namespace {

bool prints(char32_t c)
{
    // The blank is itself a Separator_Space, so without this test the switch below would have it
    // escaped.
    if (c == U' ') {
        return true;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
}

QString hex_escape(char32_t c)
{
    if (c <= 0xFF) {
        return QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0'));
    }
    if (c <= 0xFFFF) {
        return QStringLiteral("\\u") + QString::number(c, 16).rightJustified(4, QLatin1Char('0'));
    }
    return QStringLiteral("\\U") + QString::number(c, 16).rightJustified(8, QLatin1Char('0'));
}

}  // namespace

QString repr(const QString& text)
{
    // With both kinds of quote in the text the single quote stays the delimiter and is escaped
    // inside: a'b"c becomes 'a\'b"c'.
    const char16_t quote = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"')) ? u'"' : u'\'';
    QString out(QChar{quote});
    for (char32_t c : text.toStdU32String()) {
        if (c == quote || c == U'\\') {
            out += QLatin1Char('\\');
            out += QChar(static_cast<char16_t>(c));
        } else if (c == U'\t') {
            out += QStringLiteral("\\t");
        } else if (c == U'\n') {
            out += QStringLiteral("\\n");
        } else if (c == U'\r') {
            out += QStringLiteral("\\r");
        } else if (!prints(c)) {
            out += hex_escape(c);
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    out += QChar{quote};
    return out;
}

}  // namespace tessara::py
