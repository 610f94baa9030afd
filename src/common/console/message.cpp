#include "common/console/message.h"

#include "common/console/message_converter.h"
#include "cores/errors.h"
#include "utils/hex2text_utils.h"
#include "utils/py_text.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace tessara {
namespace {

DisplayModeEnum detect_mode(const QString& text)
{
    for (const auto& row : MessageConverter::SPECIAL_CHARS()) {
        if (text.contains(row.first)) {
            return DisplayModeEnum::Codes;
        }
    }
    return Hex2TextUtils::is_hex(text) ? DisplayModeEnum::Hex : DisplayModeEnum::Normal;
}

QString span_style(MsgInOrOutTypeEnum type)
{
    switch (type) {
    case MsgInOrOutTypeEnum::Send: return QStringLiteral("background-color:#eff6fc; color:#00188f");
    case MsgInOrOutTypeEnum::System: return QStringLiteral("background-color:#e1dfdd;");
    case MsgInOrOutTypeEnum::Received: break;
    }
    return QStringLiteral("background-color:transparent; color:black");
}

}  // namespace

QString msg_in_or_out_type_value(MsgInOrOutTypeEnum type)
{
    switch (type) {
    case MsgInOrOutTypeEnum::Received: return QStringLiteral("Received");
    case MsgInOrOutTypeEnum::Send: return QStringLiteral("Send");
    case MsgInOrOutTypeEnum::System: return QStringLiteral("System");
    }
    return {};
}

MessageEntry::MessageEntry(QString msg, std::optional<DisplayModeEnum> original_mode, DisplayModeEnum display_mode,
                           MsgInOrOutTypeEnum msg_type)
    // The clock's milliseconds are cut, not rounded, from its finer count.
    : time_(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))), original_msg_(std::move(msg)),
      msg_original_type_(original_mode ? *original_mode : detect_mode(original_msg_)), display_mode_(display_mode),
      msg_in_or_out_type_(msg_type)
{}

QString MessageEntry::get_display_text() const
{
    try {
        return MessageConverter::source2target(original_msg_, msg_original_type_, display_mode_);
    } catch (const InvalidArgumentError&) {
        // Hex digits that are not UTF-8 (a received "FF"): what the device
        // sent is shown as it came.
        return original_msg_;
    }
}

QString MessageEntry::to_string() const
{
    return QStringLiteral("<span style=\"") + span_style(msg_in_or_out_type_) + QStringLiteral("\">[") + time_ +
           QStringLiteral("] ") + msg_in_or_out_type_value(msg_in_or_out_type_) + QStringLiteral(": ") +
           get_display_text().toHtmlEscaped() + QStringLiteral("</span>");
}

Message::Message() : msg_list_(MAX_MESSAGE_NUMBER) {}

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
    QString text = py::strip(msg);
    if (display_mode != DisplayModeEnum::Codes) {
        text = MessageConverter::char2special_char(text);
    }
    const QStringList parts = text.split(QStringLiteral("\r\n"));
    bool added = false;
    {
        std::lock_guard lock(mutex_);
        for (const QString& part : parts) {
            if (!part.isEmpty()) {
                msg_list_.append(MessageEntry(part, original_mode, display_mode, msg_type));
                ++last_number_;
                added = true;
            }
        }
    }
    if (added) {
        appended_.notify_all();
    }
}

void Message::clear()
{
    std::lock_guard lock(mutex_);
    msg_list_.clear();
    cleared_through_ = last_number_;
}

std::uint64_t Message::first_held_number_locked() const
{
    // The ring holds the newest entries, numbered without gaps.
    return last_number_ - static_cast<std::uint64_t>(msg_list_.size()) + 1;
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
    const std::uint64_t lost_from = std::max(number, cleared_through_) + 1;
    if (first_held > lost_from) {
        result.overwritten = first_held - lost_from;
    }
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
    return appended_.wait_for(lock, timeout, [&] { return last_number_ > number; });
}

MessagesAfter MessageReader::read()
{
    MessagesAfter batch = started_ ? log_.messages_after(last_number_) : log_.newest_message();
    started_ = true;
    last_number_ = batch.last_number;
    return batch;
}

bool MessageReader::wait_for_more(std::chrono::milliseconds timeout) const
{
    return log_.wait_for_messages_after(last_number_, timeout);
}

QString Message::to_string() const
{
    std::lock_guard lock(mutex_);
    QStringList lines;
    for (const MessageEntry& entry : msg_list_) {
        lines.append(entry.to_string());
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tessara
