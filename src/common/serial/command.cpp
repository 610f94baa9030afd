/*
 * Builds the records of queued commands, settles between sender and port thread whether a command
 * is written or withdrawn, and masks secrets for the log. A record shares the caller's
 * WriteNotice, on which the port thread calls claim() and then done() while the sender sits in
 * wait_written(). One mutex guards the state, so a claim and a withdrawal cannot both succeed.
 */
#include "common/serial/command.h"

#include <QUuid>

namespace tessara {

std::shared_ptr<Command> Command::make(const QString& text, const CommandOptions& options, double timestamp)
{
    auto record = std::make_shared<Command>();
    record->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record->command = text;
    record->need_response = options.read_response;
    record->show_cmd = options.show_cmd;
    record->timeout = options.timeout;
    record->sensitive = options.sensitive;
    record->write_notice = options.write_notice;
    if (options.read_response) {
        record->response_queue = std::make_shared<ResponseQueue>();
    }
    record->timestamp = timestamp;
    return record;
}

bool WriteNotice::claim()
{
    std::lock_guard lock(mutex_);
    if (state_ != State::Queued) {
        return false;
    }
    // No notify is needed: a waiter still in its timed wait looks at the state again when done()
    // wakes it or its time runs out.
    state_ = State::Claimed;
    return true;
}

void WriteNotice::done(bool written)
{
    {
        std::lock_guard lock(mutex_);
        state_ = written ? State::Written : State::Failed;
    }
    cv_.notify_all();
}

bool WriteNotice::wait_written(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // This is false only if the state is still Queued at the time-out. The lock is held from that
    // test to the withdrawal, so a later claim() finds Withdrawn and refuses.
    if (!cv_.wait_for(lock, timeout, [this] { return state_ != State::Queued; })) {
        state_ = State::Withdrawn;
        return false;
    }
    // Taken for writing: the write ends within the port's write time-out.
    cv_.wait(lock, [this] { return state_ != State::Claimed; });
    // False here means the write failed; withdrawn() tells that apart from a time-out.
    return state_ == State::Written;
}

bool WriteNotice::written() const
{
    std::lock_guard lock(mutex_);
    return state_ == State::Written;
}

bool WriteNotice::withdrawn() const
{
    std::lock_guard lock(mutex_);
    return state_ == State::Withdrawn;
}

}  // namespace tessara

namespace tessara::pipeline_text {
namespace {
// The fixed length does not show how long the secret is.
const QString kMask = QStringLiteral("******");

QString mask_after_equals(const QString& text, bool whole_without_equals)
{
    const auto eq = text.indexOf(QLatin1Char('='));
    if (eq < 0) {
        return whole_without_equals ? kMask : text;
    }
    return text.left(eq + 1) + kMask;
}
}  // namespace

QString command_for_log(const QString& command, bool sensitive)
{
    const QString trimmed = command.trimmed();
    // A bare query word carries no secret; its reply does.
    return sensitive ? mask_after_equals(trimmed, false) : trimmed;
}

QString line_for_log(const QString& line, bool sensitive)
{
    return sensitive ? mask_after_equals(line, true) : line;
}

QString lines_for_log(const QStringList& lines, bool sensitive)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += QStringLiteral(", ");
        }
        QString item = line_for_log(lines[i], sensitive);
        // Backslashes go first; otherwise those added before quotes would be doubled as well.
        item.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        out += QLatin1Char('\'') + item + QLatin1Char('\'');
    }
    out += QLatin1Char(']');
    return out;
}

}  // namespace tessara::pipeline_text
