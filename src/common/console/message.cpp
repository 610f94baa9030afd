/*
 * Turns sent, received and system texts into timestamped log entries, keeps the newest in a ring
 * and renders them as HTML. Both add methods split a text through parts_of before locking, append
 * the parts under the mutex and then wake waiting readers. Each appended part raises last_number_,
 * from which the numbers of the held entries are derived; this lets a MessageReader go on where it
 * stopped and learn how many entries it missed. The two line scopes mark a line as being handed
 * out or sent while they live, so consoles sharing the log can tell that it has been added
 * already.
 */
#include "common/console/message.h"

#include "common/console/message_converter.h"
#include "cores/errors.h"
#include "utils/hex2text_utils.h"
#include "utils/py_text.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <ctime>
#include <limits>

namespace tessara {
namespace {

// Escape texts are looked for before hex digits, so Codes wins where both could apply. The
// backslash test spares ordinary lines the search through the table.
DisplayModeEnum detect_mode(const QString& text)
{
    // Every escape text begins with a backslash.
    if (text.contains(QLatin1Char('\\'))) {
        for (const auto& row : MessageConverter::SPECIAL_CHARS()) {
            if (text.contains(row.first)) {
                return DisplayModeEnum::Codes;
            }
        }
    }
    return Hex2TextUtils::is_hex(text) ? DisplayModeEnum::Hex : DisplayModeEnum::Normal;
}

// The pieces of an entry's text form, their lengths known when compiled.
constexpr QStringView kSendStyle = u"background-color:#eff6fc; color:#00188f";
constexpr QStringView kSystemStyle = u"background-color:#e1dfdd;";
constexpr QStringView kReceivedStyle = u"background-color:transparent; color:black";
constexpr QStringView kReceived = u"Received";
constexpr QStringView kSend = u"Send";
constexpr QStringView kSystem = u"System";
constexpr QStringView kLt = u"&lt;";
constexpr QStringView kGt = u"&gt;";
constexpr QStringView kAmp = u"&amp;";
constexpr QStringView kQuot = u"&quot;";

QStringView span_style(MsgInOrOutTypeEnum type)
{
    switch (type) {
    case MsgInOrOutTypeEnum::Send: return kSendStyle;
    case MsgInOrOutTypeEnum::System: return kSystemStyle;
    case MsgInOrOutTypeEnum::Received: break;
    }
    // Serves Received and also a value outside the enumerators, for which type_value gives an
    // empty text.
    return kReceivedStyle;
}

QStringView type_value(MsgInOrOutTypeEnum type)
{
    switch (type) {
    case MsgInOrOutTypeEnum::Received: return kReceived;
    case MsgInOrOutTypeEnum::Send: return kSend;
    case MsgInOrOutTypeEnum::System: return kSystem;
    }
    return {};
}

/// The local time of day, milliseconds since midnight (the clock's finer
/// count cut, not rounded), as QTime::currentTime() gives it.
std::uint32_t local_time_of_day_ms()
{
    using namespace std::chrono;
    const auto since_epoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    auto second = static_cast<std::time_t>(since_epoch / 1000);
    auto millis = since_epoch % 1000;
    // Division truncates toward zero, so a clock before 1970 needs a step back: -1 ms gives second
    // 0 and millis -1, corrected to second -1 and millis 999.
    if (millis < 0) {
        millis += 1000;
        --second;
    }
    // The local time of day moves by whole seconds far less often than
    // entries are made: the calendar is consulted once a second.
    thread_local std::time_t cached_second = std::numeric_limits<std::time_t>::min();
    thread_local std::uint32_t cached_ms = 0;
    if (second != cached_second) {
        tzset();  // a changed time zone counts from the next second on
        std::tm local{};
        localtime_r(&second, &local);
        // 01:02:03 becomes 3723000. The milliseconds are added on return, so the kept value serves
        // the whole second.
        cached_ms = static_cast<std::uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000);
        cached_second = second;
    }
    return cached_ms + static_cast<std::uint32_t>(millis);
}

/// Writes "HH:mm:ss.zzz" (12 characters) at `out`.
QChar* write_time(QChar* out, std::uint32_t ms)
{
    // 3723045 splits into 1, 2, 3 and 45 and is written as 01:02:03.045. No terminator is written;
    // to_string counts these 12 characters when it sizes its buffer.
    const std::uint32_t h = ms / 3600000;
    const std::uint32_t m = ms / 60000 % 60;
    const std::uint32_t s = ms / 1000 % 60;
    const std::uint32_t z = ms % 1000;
    const auto digit = [](std::uint32_t d) { return QChar(static_cast<char16_t>(u'0' + d)); };
    *out++ = digit(h / 10 % 10);
    *out++ = digit(h % 10);
    *out++ = u':';
    *out++ = digit(m / 10);
    *out++ = digit(m % 10);
    *out++ = u':';
    *out++ = digit(s / 10);
    *out++ = digit(s % 10);
    *out++ = u'.';
    *out++ = digit(z / 100);
    *out++ = digit(z / 10 % 10);
    *out++ = digit(z % 10);
    return out;
}

// Returns the position after the copied text, so that calls can be chained; the caller provides
// the room.
QChar* write_text(QChar* out, QStringView text)
{
    std::copy(text.begin(), text.end(), out);
    return out + text.size();
}

/// How an HTML text form writes a character (QString::toHtmlEscaped's
/// escapes); empty: as it is.
inline QStringView html_escape(QChar c)
{
    // '>' has the highest code of the four escaped characters, so letters and non-ASCII text leave
    // here at once.
    if (c.unicode() > u'>') {
        return {};
    }
    switch (c.unicode()) {
    case u'<': return kLt;
    case u'>': return kGt;
    case u'&': return kAmp;
    case u'"': return kQuot;
    default: return {};
    }
}

/// The entries a text makes: trimmed, escape texts turned into control
/// characters unless shown as Codes, split at every CR LF, empty parts left out.
QVarLengthArray<QString, 2> parts_of(const QString& msg, DisplayModeEnum display_mode)
{
    // The log keeps texts of its own: a text that came from another thread
    // through a queued call shares no memory with its sender's copy (whose
    // hand-over, inside Qt, the thread sanitizer cannot see).
    QString text = py::strip(QString(msg.constData(), msg.size()));
    if (display_mode != DisplayModeEnum::Codes) {
        // Comes before the split, so a CR LF produced here splits the text as well. It comes after
        // the trimming, so control characters produced at either end stay.
        text = MessageConverter::char2special_char(text);
    }
    QVarLengthArray<QString, 2> parts;
    // Only the pair splits; a lone CR or LF stays inside its entry. Of a text "a", CR LF, CR LF,
    // "b", the parts "a" and "b" remain, as the empty middle one is dropped.
    if (!text.contains(QLatin1Char('\r')) || !text.contains(QStringView(u"\r\n"))) {
        if (!text.isEmpty()) {
            parts.append(std::move(text));
        }
        return parts;
    }
    for (const QString& part : text.split(QStringLiteral("\r\n"))) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts;
}

}  // namespace

QString msg_in_or_out_type_value(MsgInOrOutTypeEnum type)
{
    return type_value(type).toString();
}

// detect_mode reads original_msg_, since msg has been moved from by then. Members are initialised
// in the order of their declaration, so original_msg_ has to be declared before
// msg_original_type_.
MessageEntry::MessageEntry(QString msg, std::optional<DisplayModeEnum> original_mode, DisplayModeEnum display_mode,
                           MsgInOrOutTypeEnum msg_type)
    : time_ms_(local_time_of_day_ms()), original_msg_(std::move(msg)),
      msg_original_type_(original_mode ? *original_mode : detect_mode(original_msg_)), display_mode_(display_mode),
      msg_in_or_out_type_(msg_type)
{}

// Converts from the original text at each call, so switching the display mode back and forth loses
// nothing.
QString MessageEntry::get_display_text() const
{
    // Hex digits that are not UTF-8 (a received "FF"): what the device sent
    // is shown as it came.
    return MessageConverter::try_source2target(original_msg_, msg_original_type_, display_mode_)
        .value_or(original_msg_);
}

QString MessageEntry::to_string() const
{
    // Made at the line rate by every console: measured first, then written
    // in one piece.
    const QString shown = get_display_text();
    const QStringView style = span_style(msg_in_or_out_type_);
    const QStringView direction = type_value(msg_in_or_out_type_);
    constexpr QStringView head = u"<span style=\"";
    constexpr QStringView open = u"\">[";
    constexpr QStringView after_time = u"] ";
    constexpr QStringView after_direction = u": ";
    constexpr QStringView tail = u"</span>";
    // Starts at one unit a character and adds what each escape needs beyond that: "a<b" counts 3 +
    // 3 = 6. For a plain character the empty escape gives -1, which the max turns into 0.
    qsizetype escaped = shown.size();
    for (const QChar c : shown) {
        escaped += std::max<qsizetype>(html_escape(c).size() - 1, 0);
    }
    // The storage is uninitialised, so the writes below must fill exactly this length. A piece
    // changed in only one of the two places would overrun the buffer or leave garbage at its end.
    QString out(head.size() + style.size() + open.size() + 12 + after_time.size() + direction.size() +
                    after_direction.size() + escaped + tail.size(),
                Qt::Uninitialized);
    QChar* p = out.data();
    p = write_text(p, head);
    p = write_text(p, style);
    p = write_text(p, open);
    p = write_time(p, time_ms_);
    p = write_text(p, after_time);
    p = write_text(p, direction);
    p = write_text(p, after_direction);
    for (const QChar c : shown) {
        const QStringView escape = html_escape(c);
        if (escape.isEmpty()) {
            *p++ = c;
        } else {
            p = write_text(p, escape);
        }
    }
    write_text(p, tail);
    return out;
}

Message::Message() : msg_list_(MAX_MESSAGE_NUMBER) {}

// Hands out a copy made under the lock, so the caller can walk it while other threads go on
// appending.
CircularQueue<MessageEntry> Message::msg_list() const
{
    std::lock_guard lock(mutex_);
    return msg_list_;
}

std::optional<MessageEntry> Message::lastest_msg() const
{
    std::lock_guard lock(mutex_);
    if (msg_list_.is_empty()) {
        return std::nullopt;
    }
    return msg_list_[-1];
}

// Gives the newest first, and only matching entries use up the count: for Received, Send, Received
// in order of arrival, asking for 2 Received gives the third, then the first. Without a type every
// entry matches.
QList<MessageEntry> Message::get_recent_messages(qsizetype count, std::optional<MsgInOrOutTypeEnum> msg_typs) const
{
    if (count < 0) {
        throw InvalidArgumentError(QStringLiteral("count must not be negative: ") + QString::number(count));
    }
    std::lock_guard lock(mutex_);
    QList<MessageEntry> recent;
    for (qsizetype i = msg_list_.size() - 1; i >= 0 && recent.size() < count; --i) {
        const MessageEntry& entry = msg_list_[i];
        if (!msg_typs || entry.msg_in_or_out_type() == *msg_typs) {
            recent.append(entry);
        }
    }
    return recent;
}

// Changes the entries held now; later ones bring their own mode. The split made by parts_of when
// they were added stays as it was.
void Message::set_display_mode(DisplayModeEnum mode)
{
    std::lock_guard lock(mutex_);
    for (MessageEntry& entry : msg_list_) {
        entry.set_display_mode(mode);
    }
}

void Message::reset_display_mode()
{
    std::lock_guard lock(mutex_);
    for (MessageEntry& entry : msg_list_) {
        entry.reset_display_mode();
    }
}

void Message::add_message(const QString& msg, std::optional<DisplayModeEnum> original_mode,
                          DisplayModeEnum display_mode, MsgInOrOutTypeEnum msg_type)
{
    const QVarLengthArray<QString, 2> parts = parts_of(msg, display_mode);
    if (parts.isEmpty()) {
        return;
    }
    {
        // One lock for all parts keeps another thread's entries from landing between them, so
        // their numbers are consecutive.
        std::lock_guard lock(mutex_);
        for (const QString& part : parts) {
            msg_list_.append(MessageEntry(part, original_mode, display_mode, msg_type));
            ++last_number_;
        }
    }
    // Done after the lock is released, so a woken reader does not run straight into a held mutex.
    appended_.notify_all();
}

// The first console to add the line being handed out records its number in publication_; the next
// ones find that number and append nothing. They get true only if the entry is still held, as it
// may have been cleared or overwritten in between.
bool Message::add_received_message(const QString& msg, DisplayModeEnum display_mode)
{
    {
        std::lock_guard lock(mutex_);
        if (publication_.open && publication_.number != 0 && publication_.line == msg) {
            // Another console has added the line being handed out.
            return holds_locked(publication_.number);
        }
    }
    const QVarLengthArray<QString, 2> parts = parts_of(msg, display_mode);
    if (parts.isEmpty()) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        for (const QString& part : parts) {
            msg_list_.append(MessageEntry(part, std::nullopt, display_mode, MsgInOrOutTypeEnum::Received));
            ++last_number_;
        }
        // 0 stands for "not added yet". The number of the last part represents the whole line:
        // parts numbered 10 to 12 record 12.
        if (publication_.open && publication_.number == 0 && publication_.line == msg) {
            publication_.number = last_number_;
        }
    }
    appended_.notify_all();
    return true;
}

// Compares numbers, not the texts of entries: with number_before at 7, an append that raises
// last_number_ to 8 makes this true while the scope is open.
bool Message::sent_line_logged(const QString& msg) const
{
    std::lock_guard lock(mutex_);
    return sending_.open && sending_.line == msg && last_number_ > sending_.number_before;
}

// Builds the entry that add_message would append last for the same arguments, without touching the
// log. Its time is that of this call.
std::optional<MessageEntry> Message::entry_of(const QString& msg, std::optional<DisplayModeEnum> original_mode,
                                              DisplayModeEnum display_mode, MsgInOrOutTypeEnum msg_type)
{
    const QVarLengthArray<QString, 2> parts = parts_of(msg, display_mode);
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return MessageEntry(parts.back(), original_mode, display_mode, msg_type);
}

void Message::clear()
{
    std::lock_guard lock(mutex_);
    msg_list_.clear();
    // last_number_ is not reset, so the positions readers hold stay meaningful; this mark lets
    // messages_after tell cleared entries from overwritten ones.
    cleared_through_ = last_number_;
}

// The caller holds mutex_. With last_number_ at 10 and 3 entries held this is 8; with none held it
// is 11, one past the last number given out.
std::uint64_t Message::first_held_number_locked() const
{
    // The ring holds the newest entries, numbered without gaps.
    return last_number_ - static_cast<std::uint64_t>(msg_list_.size()) + 1;
}

bool Message::holds_locked(std::uint64_t number) const
{
    return number > cleared_through_ && number <= last_number_ && number >= first_held_number_locked();
}

std::uint64_t Message::last_number() const
{
    std::lock_guard lock(mutex_);
    return last_number_;
}

MessagesAfter Message::newest_message() const
{
    std::lock_guard lock(mutex_);
    MessagesAfter result;
    // Filled in even when nothing is held, so a reader that starts on an empty log still goes on
    // from the right number.
    result.last_number = last_number_;
    if (!msg_list_.is_empty()) {
        result.entries.append(NumberedMessage{last_number_, msg_list_[-1]});
    }
    return result;
}

MessagesAfter Message::messages_after(std::uint64_t number) const
{
    std::lock_guard lock(mutex_);
    MessagesAfter result;
    result.last_number = last_number_;
    if (number >= last_number_) {
        return result;
    }
    const std::uint64_t first_held = first_held_number_locked();
    // A reader at 4, with 8 to 10 held, has lost 5, 6 and 7: overwritten is 8 - 5 = 3. Had the log
    // been cleared through 6, lost_from would be 7 and only one entry would count. The comparison
    // below also keeps the unsigned subtraction from wrapping.
    const std::uint64_t lost_from = std::max(number, cleared_through_) + 1;
    if (first_held > lost_from) {
        result.overwritten = first_held - lost_from;
    }
    // With nothing held, first_held is last_number_ + 1 and the loop does not run.
    const std::uint64_t from = std::max(number + 1, first_held);
    for (std::uint64_t n = from; n <= last_number_; ++n) {
        const auto index = static_cast<qsizetype>(n - first_held);
        result.entries.append(NumberedMessage{n, msg_list_[index]});
    }
    return result;
}

bool Message::wait_for_messages_after(std::uint64_t number, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting and after each wake-up, so an entry that is already
    // there returns at once and a spurious wake-up does not end the wait. A timeout gives false.
    return appended_.wait_for(lock, timeout, [&] { return last_number_ > number; });
}

ReceivedLineScope::ReceivedLineScope(Message& log, const QString& line) : log_(log)
{
    std::lock_guard lock(log_.mutex_);
    // The previous publication is put back by the destructor, so scopes on one log can nest,
    // provided they close in the reverse order of opening.
    outer_ = std::exchange(log_.publication_, Message::Publication{line, 0, true});
}

ReceivedLineScope::~ReceivedLineScope()
{
    std::lock_guard lock(log_.mutex_);
    log_.publication_ = std::move(outer_);
}

SentLineScope::SentLineScope(Message& log, const QString& line) : log_(log)
{
    std::lock_guard lock(log_.mutex_);
    // The current number is taken under the same lock as the exchange, so entries added before the
    // scope do not count as the sent line.
    outer_ = std::exchange(log_.sending_, Message::Sending{line, log_.last_number_, true});
}

SentLineScope::~SentLineScope()
{
    std::lock_guard lock(log_.mutex_);
    log_.sending_ = std::move(outer_);
}

MessagesAfter MessageReader::read()
{
    // The first read gives at most the newest entry, not the backlog; later ones give everything
    // still held after the last number seen.
    MessagesAfter batch = started_ ? log_.messages_after(last_number_) : log_.newest_message();
    started_ = true;
    // This number comes from the same locked look at the log as the entries, so nothing appended
    // between two reads is skipped or given twice.
    last_number_ = batch.last_number;
    return batch;
}

bool MessageReader::wait_for_more(std::chrono::milliseconds timeout) const
{
    return log_.wait_for_messages_after(last_number_, timeout);
}

QString Message::to_string() const
{
    // Held through the rendering, so the text shows one state of the log; appends wait until it is
    // done.
    std::lock_guard lock(mutex_);
    QStringList lines;
    for (const MessageEntry& entry : msg_list_) {
        lines.append(entry.to_string());
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tessara
