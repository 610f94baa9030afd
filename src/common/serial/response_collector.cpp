/*
 * Assigns received lines to waiting commands by time alone. An entry joins the pending list in
 * add_command(), gathers lines in process_data(), and leaves through _complete_command() or
 * cancel_command(), which fill the response queue that get_response() waits on. One recursive
 * mutex guards the list and the masking window; it has to be recursive because methods holding it
 * call others that lock it again. Silence is noticed only when check_completion() is called, so
 * the owner must call it regularly.
 */
#include "common/serial/response_collector.h"

#include "utils/logger.h"

#include <algorithm>

namespace tessara {

using pipeline_text::command_for_log;
using pipeline_text::id8;
using pipeline_text::line_for_log;
using pipeline_text::lines_for_log;

ResponseCollector::ResponseCollector(std::shared_ptr<const PipelineClock> clock, double response_wait_time)
    : clock_(std::move(clock)), response_wait_time_(response_wait_time)
{}

// Call with the lock held. The iterator is good only until pending_ changes.
std::vector<ResponseCollector::Pending>::iterator ResponseCollector::find_(const QString& id)
{
    return std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.command->id == id; });
}

bool ResponseCollector::any_pending_sensitive_() const
{
    return std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.command->sensitive; });
}

bool ResponseCollector::add_command(const CommandPtr& command)
{
    std::lock_guard lock(lock_);
    // get_response() abandons the queue under this same lock. Either the entry is registered first
    // and is completed there, or the abandonment is seen here and the command is refused.
    if (command->response_queue && command->response_queue->abandoned()) {
        return false;
    }
    // Silence counts from registration, so a command that gets no reply at all still completes,
    // with an empty list.
    pending_.push_back({command, {}, clock_->now()});
    TLOG_DEBUG("添加命令等待响应: {} (ID: {})", command_for_log(command->command, command->sensitive),
               id8(command->id));
    return true;
}

void ResponseCollector::process_data(const QString& line)
{
    std::lock_guard lock(lock_);
    if (pending_.empty()) {
        return;
    }
    // Decided once for the whole line, before a completion in the loop can remove the secret
    // command that calls for the mask.
    const bool mask = should_mask_lines();
    std::vector<QString> ids;
    ids.reserve(pending_.size());
    for (const auto& p : pending_) {
        ids.push_back(p.command->id);
    }
    // Works on copied ids, because _complete_command() erases from pending_ and would invalidate
    // an iterator over it.
    for (const QString& id : ids) {
        auto it = find_(id);
        if (it == pending_.end()) {
            continue;
        }
        const double now = clock_->now();
        // Measured from the command's timestamp, not from its last line, so a steady stream of
        // lines cannot keep a command open. The line that finds the command expired is not added
        // to it.
        if (now - it->command->timestamp > it->command->timeout) {
            TLOG_WARNING("命令超时: {} (ID: {})", command_for_log(it->command->command, it->command->sensitive),
                         id8(id));
            _complete_command(id, true);
            continue;
        }
        it->buffer.append(line);
        it->last_activity = now;
        it->masked = it->masked || mask;
        TLOG_DEBUG("命令 {} 收到响应: '{}'", id8(id), line_for_log(line, mask));
    }
}

bool ResponseCollector::should_show_to_user() const
{
    std::lock_guard lock(lock_);
    return should_show_locked_();
}

ResponseCollector::LineDisplay ResponseCollector::line_display() const
{
    std::lock_guard lock(lock_);
    return {should_show_locked_(), should_mask_locked_()};
}

bool ResponseCollector::should_mask_lines() const
{
    std::lock_guard lock(lock_);
    return should_mask_locked_();
}

// One pending command that shows its replies is enough: a line arriving while a hidden and a shown
// command both wait is shown.
bool ResponseCollector::should_show_locked_() const
{
    return pending_.empty() ||
           std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.command->show_cmd; });
}

bool ResponseCollector::should_mask_locked_() const
{
    // No secret written yet: no clock to read.
    return any_pending_sensitive_() || (sensitive_window_set_ && clock_->now() < sensitive_until_);
}

void ResponseCollector::note_sensitive_written()
{
    std::lock_guard lock(lock_);
    sensitive_until_ = clock_->now() + sensitive_window;
    sensitive_window_set_ = true;
}

void ResponseCollector::check_completion()
{
    std::lock_guard lock(lock_);
    const double now = clock_->now();
    std::vector<QString> done;
    for (const auto& p : pending_) {
        // The comparison is strict. With a wait of 1.0 and the last line at 10.0, a check at 11.0
        // leaves the command pending and one at 11.5 completes it.
        if (now - p.last_activity > response_wait_time_) {
            done.push_back(p.command->id);
        }
    }
    for (const QString& id : done) {
        _complete_command(id, false);
    }
}

// An id no longer pending is ignored, so competing completions do no harm. The entry is moved out
// before the erase, since its command and buffer are still needed for the log and the hand-over.
void ResponseCollector::_complete_command(const QString& id, bool timed_out)
{
    std::lock_guard lock(lock_);
    auto it = find_(id);
    if (it == pending_.end()) {
        return;
    }
    Pending entry = std::move(*it);
    pending_.erase(it);
    const QString text = command_for_log(entry.command->command, entry.command->sensitive);
    if (timed_out) {
        TLOG_WARNING("命令 '{}' 超时,返回已收集的 {} 行响应", text, entry.buffer.size());
    } else {
        TLOG_DEBUG("命令响应完成: {} (ID: {}) - 收到 {} 行响应", text, id8(id), entry.buffer.size());
    }
    if (entry.command->sensitive) {
        // Lines that trail a secret reply stay masked a moment longer.
        sensitive_until_ = sensitive_window_set_ ? std::max(sensitive_until_, clock_->now() + sensitive_window)
                                                 : clock_->now() + sensitive_window;
        sensitive_window_set_ = true;
    }
    if (entry.command->response_queue) {
        // A secret collected by a query beside the secret one stays masked too.
        entry.command->response_queue->put(entry.buffer, entry.command->sensitive || entry.masked);
    }
}

void ResponseCollector::cancel_command(const QString& id)
{
    std::lock_guard lock(lock_);
    auto it = find_(id);
    if (it == pending_.end()) {
        return;
    }
    CommandPtr command = it->command;
    pending_.erase(it);
    if (command->response_queue) {
        // The empty list wakes the waiting caller now instead of letting it sit out its time-out.
        command->response_queue->put({});
    }
}

void ResponseCollector::complete_all()
{
    std::lock_guard lock(lock_);
    std::vector<QString> ids;
    ids.reserve(pending_.size());
    for (const auto& p : pending_) {
        ids.push_back(p.command->id);
    }
    for (const QString& id : ids) {
        TLOG_WARNING("串口已丢失,命令不再等待响应 (ID: {})", id8(id));
        _complete_command(id, false);
    }
}

QStringList ResponseCollector::get_response(const CommandPtr& command, double timeout)
{
    if (!command->response_queue) {
        return {};
    }
    // Waits without holding lock_; otherwise process_data() could not deliver the lines being
    // waited for.
    if (auto lines = command->response_queue->wait(timeout)) {
        TLOG_DEBUG("获取到命令响应: {}",
                   lines_for_log(*lines, command->sensitive || command->response_queue->holds_secret()));
        return *lines;
    }
    TLOG_WARNING("等待响应超时: {}", id8(command->id));
    std::optional<QStringList> collected;
    {
        std::lock_guard lock(lock_);
        // A command still queued is not to be written any more.
        command->response_queue->abandon();
        // A command that was registered is completed here, which puts its partial lines in the
        // queue for take(). One that never was leaves the queue empty, and the result is an empty
        // list. If a completion slipped in after the wait expired, take() returns its lines.
        if (find_(command->id) != pending_.end()) {
            _complete_command(command->id, true);
        }
        collected = command->response_queue->take();
    }
    const QStringList valid = collected.value_or(QStringList());
    if (!valid.isEmpty()) {
        TLOG_INFO("超时返回已积累的 {} 行有效响应: {}", valid.size(), id8(command->id));
    } else {
        TLOG_INFO("超时但无有效响应: {}", id8(command->id));
    }
    return valid;
}

bool ResponseCollector::is_pending(const QString& id) const
{
    std::lock_guard lock(lock_);
    return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.command->id == id; });
}

std::vector<CommandPtr> ResponseCollector::pending_commands() const
{
    std::lock_guard lock(lock_);
    std::vector<CommandPtr> out;
    out.reserve(pending_.size());
    for (const auto& p : pending_) {
        out.push_back(p.command);
    }
    return out;
}

std::size_t ResponseCollector::pending_count() const
{
    std::lock_guard lock(lock_);
    return pending_.size();
}

}  // namespace tessara
