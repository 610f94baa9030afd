/*
 * Turns console text from one display mode into another by composing a few small string steps. The
 * public conversions strip or add the ">" prompt and the escaped line end, swap escape texts with
 * control characters, and pass hex through Hex2TextUtils. source2target picks the conversion for a
 * pair of modes; try_source2target does the same but reports undecodable hex as an absent result.
 * Nothing is kept between calls except the constant escape table.
 */
#include "common/console/message_converter.h"

#include "utils/hex2text_utils.h"

#include <algorithm>

namespace tessara {
namespace {

const QString prompt = QStringLiteral(">");
const QString crlf_escape = QStringLiteral("\\r\\n");

QString remove_control_chars(const QString& text)
{
    // The test runs on UTF-16 units; both halves of a surrogate pair lie far above 0x1F, so
    // characters outside the basic plane survive.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0x1F && u != 0x7F) {
            out += c;
        }
    }
    return out;
}

QString special_char2char(QString text)
{
    // Looks for the five tabled control characters first, so that text without them is returned
    // with no replacement passes. A row added to SPECIAL_CHARS must be added to this test too, or
    // text holding only that character would be returned unconverted.
    const bool has_control = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\r' || u == u'\n' || u == u'\t' || u == u'\b' || u == u'\f';
    });
    if (!has_control) {
        return text;
    }
    for (const auto& [escape, control] : MessageConverter::SPECIAL_CHARS()) {
        text.replace(control, escape);
    }
    return text;
}

QString with_prompt_and_line_end(const QString& text)
{
    // The prompt is added only when missing, the line end unconditionally: both "AT" and ">AT"
    // give ">AT\r\n", with the last four characters as escape text.
    return (text.startsWith(prompt) ? text : prompt + text) + crlf_escape;
}

QString without_prompt_and_line_end(QString text)
{
    // Each end is handled on its own and at most once, so text lacking either part passes through
    // with the other removed.
    if (text.startsWith(prompt)) {
        text.remove(0, prompt.size());
    }
    if (text.endsWith(crlf_escape)) {
        text.chop(crlf_escape.size());
    }
    return text;
}

/// The steps of hex_to_normal and hex_to_code after the hex digits are decoded.
QString decoded_hex_to_normal(const QString& decoded)
{
    return with_prompt_and_line_end(remove_control_chars(decoded));
}

QString decoded_hex_to_code(const QString& decoded)
{
    return special_char2char(decoded);
}

}  // namespace

const QList<QPair<QString, QChar>>& MessageConverter::SPECIAL_CHARS()
{
    static const QList<QPair<QString, QChar>> table{
        {QStringLiteral("\\r"), QChar(u'\r')}, {QStringLiteral("\\n"), QChar(u'\n')},
        {QStringLiteral("\\t"), QChar(u'\t')}, {QStringLiteral("\\b"), QChar(u'\b')},
        {QStringLiteral("\\f"), QChar(u'\f')},
    };
    return table;
}

QString MessageConverter::char2special_char(const QString& text)
{
    QString out = text;
    for (const auto& [escape, control] : SPECIAL_CHARS()) {
        out.replace(escape, QString(control));
    }
    return out;
}

QString MessageConverter::normal_to_normal(const QString& text)
{
    return with_prompt_and_line_end(remove_control_chars(text));
}

QString MessageConverter::normal_to_code(const QString& text)
{
    return special_char2char(without_prompt_and_line_end(text));
}

QString MessageConverter::normal_to_hex(const QString& text)
{
    // The prompt and line end are display dressing and never reach the hex; escapes typed inside
    // the command do, as one character each. ">A\tB\r\n" is cut to "A\tB" and gives "410942".
    return Hex2TextUtils::text2hex(char2special_char(without_prompt_and_line_end(text)));
}

QString MessageConverter::code_to_hex(const QString& text)
{
    return Hex2TextUtils::text2hex(char2special_char(text));
}

QString MessageConverter::code_to_normal(const QString& text)
{
    // Escapes must become control characters before the removal, which then drops them. The Codes
    // text "AT\r\n" thus shrinks to "AT" and ends as ">AT\r\n" with a single line end.
    return with_prompt_and_line_end(remove_control_chars(char2special_char(text)));
}

QString MessageConverter::hex_to_normal(const QString& text)
{
    return decoded_hex_to_normal(Hex2TextUtils::hex2text(text));
}

QString MessageConverter::hex_to_code(const QString& text)
{
    return decoded_hex_to_code(Hex2TextUtils::hex2text(text));
}

QString MessageConverter::source2target(const QString& text, DisplayModeEnum source_mode, DisplayModeEnum target_mode)
{
    using M = DisplayModeEnum;
    switch (source_mode) {
    case M::Normal:
        switch (target_mode) {
        case M::Normal: return normal_to_normal(text);
        case M::Codes: return normal_to_code(text);
        case M::Hex: return normal_to_hex(text);
        }
        break;
    case M::Codes:
        switch (target_mode) {
        case M::Normal: return code_to_normal(text);
        case M::Hex: return code_to_hex(text);
        case M::Codes: break;
        }
        break;
    case M::Hex:
        switch (target_mode) {
        case M::Normal: return hex_to_normal(text);
        case M::Codes: return hex_to_code(text);
        case M::Hex: break;
        }
        break;
    }
    // Reached by the pairs that need no work, Codes to Codes and Hex to Hex.
    return text;
}

std::optional<QString> MessageConverter::try_source2target(const QString& text, DisplayModeEnum source_mode,
                                                           DisplayModeEnum target_mode)
{
    // Only decoding hex digits can fail for want of valid text, so every other pair goes through
    // the plain conversion.
    if (source_mode != DisplayModeEnum::Hex || target_mode == DisplayModeEnum::Hex) {
        return source2target(text, source_mode, target_mode);
    }
    const std::optional<QString> decoded = Hex2TextUtils::try_hex2text(text);
    if (!decoded) {
        return std::nullopt;
    }
    // Uses the same helpers as hex_to_normal and hex_to_code, so both routes give the same text
    // for digits that decode.
    return target_mode == DisplayModeEnum::Normal ? decoded_hex_to_normal(*decoded) : decoded_hex_to_code(*decoded);
}

}  // namespace tessara
