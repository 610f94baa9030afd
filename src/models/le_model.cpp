/*
 * Translates between LE Audio settings and the dongle's text commands. Getters send through query_
 * and pick the value out of the reply, throwing InvalidValueError when its form is not the
 * expected one; the broadcast name alone is returned as it came. Setters check their argument
 * first and then use send_, so a bad value is reported before a missing dongle is. Both ways go
 * through api_(), which throws while there is no dongle interface.
 */
#include "models/le_model.h"

#include "apis/command_arguments.h"
#include "apis/zolten_api.h"
#include "cores/errors.h"
#include "utils/text_utils.h"

namespace tessara {
namespace {

const QString kEnd = QStringLiteral("\r\n");

/// The reply as an error text shows it: a silent dongle says so.
QString reply_in_error(const QString& reply)
{
    return reply.isEmpty() ? QStringLiteral("no reply came from the dongle") : reply;
}

/// The text after "=" of a one-"=" reply, trimmed.
QString after_single_equals(const QString& reply)
{
    // "SID=5" gives two pieces and the result "5". An empty reply gives one piece and a second "="
    // gives three, and both throw.
    const QStringList pieces = reply.split(QLatin1Char('='));
    if (pieces.size() != 2) {
        throw InvalidValueError(QStringLiteral("Unexpected response format: ") + reply_in_error(reply));
    }
    return pieces[1].trimmed();
}

/// `text` without a leading lower-case "0x".
QString without_hex_prefix(const QString& text)
{
    // Only the prefix is cut, nothing is converted. "0X5" keeps its prefix and so fails the digit
    // checks of the callers.
    return text.startsWith(QLatin1String("0x")) ? text.mid(2) : text;
}

bool all_decimal_digits(const QString& text)
{
    // Without this an empty text would pass, as the loop would find nothing wrong; a bare "0x"
    // reaches this point as empty.
    if (text.isEmpty()) {
        return false;
    }
    // Compared by range because QChar::isDigit() would also accept digits of other scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool is_hex_digit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

}  // namespace

// The pointer is not owned and may be null; that is noticed at the first command, not here.
LEModel::LEModel(ZoltenQAPI* api) : _api(api) {}

ZoltenQAPI& LEModel::api_() const
{
    if (_api == nullptr) {
        throw ConnectionError(QStringLiteral("No dongle interface: select a dongle in the main window first."));
    }
    return *_api;
}

QString LEModel::query_(const QString& command, bool sensitive) const
{
    // Differs from send_ in the second argument, true here, and in handing back the reply.
    // `sensitive` is true only for the broadcast code.
    return api_().execute_command(command + kEnd, true, 5.0, std::nullopt, true, sensitive);
}

void LEModel::send_(const QString& command, bool sensitive) const
{
    // The result is dropped, so a setter that returns normally does not prove that the dongle
    // accepted the value.
    api_().execute_command(command + kEnd, false, 5.0, std::nullopt, true, sensitive);
}

QString LEModel::get_le_mode() const
{
    const QString reply = query_(QStringLiteral(">CHECK_MODE")).toLower();
    // The order decides when a reply holds several of these words: one with both "gaming" and
    // "unicast" counts as "game".
    if (reply.contains(QLatin1String("gaming"))) {
        return QStringLiteral("game");
    }
    if (reply.contains(QLatin1String("broadcast")) || reply.contains(QLatin1String("auracast"))) {
        return QStringLiteral("broadcast");
    }
    if (reply.contains(QLatin1String("unicast"))) {
        return QStringLiteral("normal");
    }
    throw InvalidValueError(QStringLiteral("Unknown LE mode response: ") + reply_in_error(reply));
}

void LEModel::set_le_mode(const QString& mode) const
{
    const QString lower = mode.toLower();
    if (lower == QLatin1String("game")) {
        send_(QStringLiteral(">OPEN_GAME_MODE"));
    } else if (lower == QLatin1String("broadcast")) {
        send_(QStringLiteral(">OPEN_AURACAST"));
    } else if (lower == QLatin1String("normal")) {
        // "normal" means neither special mode, so both are closed, whichever was open.
        send_(QStringLiteral(">CLOSE_AURACAST"));
        send_(QStringLiteral(">CLOSE_GAME_MODE"));
    } else {
        throw InvalidArgumentError(QStringLiteral("Invalid mode. Choose from 'normal', 'game', or 'broadcast'"));
    }
}

QString LEModel::get_broadcast_id() const
{
    const QString reply = query_(QStringLiteral(">GET_BROADCAST_ID=?"));
    // Tested first, since a reply such as "broadcast_id: null" would match the next case as well.
    // The caller gets the text "null", not an empty string.
    if (reply.contains(QLatin1String("null"), Qt::CaseInsensitive)) {
        return QStringLiteral("null");
    }
    if (reply.contains(QLatin1String("broadcast_id"), Qt::CaseInsensitive)) {
        const QStringList pieces = reply.split(QLatin1Char(':'));
        // Exactly one colon is accepted, so "broadcast_id: 123" gives "123".
        if (pieces.size() != 2) {
            throw InvalidValueError(QStringLiteral("Unexpected response format: ") + reply);
        }
        return pieces[1].trimmed();
    }
    throw InvalidValueError(QStringLiteral("Unknown response: ") + reply_in_error(reply));
}

void LEModel::set_broadcast_id(const QString& broadcast_id) const
{
    // "0x123" is sent as "123", while "0x12AB" is refused because of its letters.
    const QString digits = without_hex_prefix(broadcast_id);
    if (!all_decimal_digits(digits)) {
        throw InvalidArgumentError(QStringLiteral("Broadcast ID must be a digit string (0-9)'"));
    }
    send_(QStringLiteral(">SET_BROADCAST_ID=") + digits);
}

QString LEModel::get_broadcast_name() const
{
    // The whole reply is returned, neither trimmed nor checked; an empty one comes back empty
    // instead of throwing.
    return query_(QStringLiteral(">GET_BROADCAST_NAME=?"));
}

void LEModel::set_broadcast_name(const QString& name) const
{
    if (name.isEmpty()) {
        throw InvalidArgumentError(QStringLiteral("Broadcast name cannot be empty"));
    }
    // A line end inside the name would reach the dongle as a second command.
    command_arguments::require_single_line(name);
    send_(QStringLiteral(">SET_BROADCAST_NAME=") + TextUtils::to_snake_case(name) + QLatin1Char(' '));
}

QString LEModel::get_broadcast_code() const
{
    // Marked sensitive, as in the setter, because the reply carries the code itself.
    return after_single_equals(query_(QStringLiteral(">GET_BROADCAST_CODE=?"), true));
}

void LEModel::set_broadcast_code(const QString& code) const
{
    // 16 characters pass and 17 throw; an empty code passes this check too. The size counts UTF-16
    // units, not bytes.
    if (code.size() > 16) {
        throw InvalidArgumentError(QStringLiteral("Max Length must less than 16, current: ") +
                                   QString::number(code.size()));
    }
    command_arguments::require_single_line(code);
    send_(QStringLiteral(">SET_BROADCAST_CODE=") + code, true);
}

QString LEModel::get_adv_sid() const
{
    return after_single_equals(query_(QStringLiteral(">GET_ADV_SID=?")));
}

void LEModel::set_adv_sid(const QString& sid) const
{
    const QString digit = without_hex_prefix(sid);
    // The size is tested first, so an empty text is never indexed. "0xA" becomes "A" and passes;
    // "1F" is too long.
    if (digit.size() != 1 || !is_hex_digit(digit[0])) {
        throw InvalidArgumentError(QStringLiteral("Adv SID must be a single hexadecimal digit (0-9, A-F)"));
    }
    send_(QStringLiteral(">SET_ADV_SID=") + digit);
}

void LEModel::set_unicast_volume(int volume) const
{
    // Both ends are allowed: 0 and 15 are sent, -1 and 16 throw.
    if (volume < 0 || volume > 15) {
        throw InvalidArgumentError(QStringLiteral("Unicast volume must be between 0 and 15"));
    }
    send_(QStringLiteral(">SET_UNICAST_VOL=") + QString::number(volume));
}

}  // namespace tessara
