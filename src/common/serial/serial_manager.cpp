/*
 * Runs one serial port on a thread of its own. Other threads leave connect and disconnect requests
 * in one queue and commands in another; each pass of run() serves the requests, writes at most one
 * command and reads what has arrived. Received bytes are cut into lines, which go to the response
 * collector and then to the polling handler. request_mutex_ covers the requests and serving_,
 * queue_mutex_ the commands, and state_mutex_ the port names and the lost flag; where the last two
 * are held together, state_mutex_ is taken first. A port failure that on_loop_failure() cannot
 * repair ends the run.
 */
#include "common/serial/serial_manager.h"

#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/py_format.h"
#include "utils/singleton.h"
#include "utils/utf8_text.h"

#include <QDeadlineTimer>

#include <exception>

namespace tessara {

using pipeline_text::command_for_log;
using pipeline_text::line_for_log;
using pipeline_text::lines_for_log;

SerialManagerOptions SerialManagerOptions::zolten()
{
    SerialManagerOptions o;
    // A '\r' sent before the '\n' is trimmed off in cut_lines_().
    o.terminator = '\n';
    // With one command written per pass, a pause of 10 ms limits sending to roughly 100 commands a
    // second.
    o.pause = 0.010;
    o.thread_name = QStringLiteral("SerialManager");
    return o;
}

SerialManagerOptions SerialManagerOptions::zarvo()
{
    SerialManagerOptions o;
    // A '\n' following the '\r' ends up at the head of the next line and is trimmed there.
    o.terminator = '\r';
    o.pause = 0.002;
    o.thread_name = QStringLiteral("ZarvoSerialManager");
    return o;
}

SerialManager::SerialManager(SerialPortFactory factory, std::shared_ptr<const PipelineClock> clock,
                             SerialManagerOptions options, QObject* parent)
    : QThread(parent), factory_(std::move(factory)), clock_(std::move(clock)), options_(std::move(options)),
      response_collector_(clock_, options_.response_wait_time), polling_handler_(std::make_unique<PollingHandler>())
{
    setObjectName(options_.thread_name);
    // The collector always sees a line before it is published.
    data_distributor_.subscribe(
        DataDistributor::LineConsumer([this](const QString& line) { response_collector_.process_data(line); }));
    data_distributor_.subscribe(DataDistributor::LineAndVisibilityConsumer(
        [this](const DistributedLine& line) { polling_handler_->process_data_with_flag(line); }));
}

SerialManager::~SerialManager()
{
    // The thread has to end first: until then the port object belongs to it, and the check below
    // would race with it.
    stop_and_wait_for_end();
    if (serial_conn_) {
        close_port_();
    }
}

QString SerialManager::port() const
{
    std::lock_guard lock(state_mutex_);
    return port_;
}

qint32 SerialManager::baudrate() const
{
    std::lock_guard lock(state_mutex_);
    return baudrate_;
}

bool SerialManager::on_port_thread_() const
{
    return QThread::currentThread() == this;
}

// ---------------------------------------------------------------- requests

void SerialManager::ensure_started()
{
    // Serialises the starters, so that two threads finding no run in service cannot both start
    // one.
    std::lock_guard start_lock(start_mutex_);
    {
        std::lock_guard lock(request_mutex_);
        if (serving_) {
            return;
        }
    }
    if (isRunning() && !on_port_thread_()) {
        // A run that has just ended is still leaving the thread.
        wait();
    }
    {
        std::lock_guard lock(request_mutex_);
        // Set before start(), so requests are accepted at once and wait in the queue for the first
        // pass.
        serving_ = true;
    }
    stop_requested_ = false;
    running_ = true;
    start();
}

bool SerialManager::is_serving() const
{
    std::lock_guard lock(request_mutex_);
    return serving_;
}

std::shared_ptr<SerialManager::Request> SerialManager::make_request_(Request::Kind kind, const QString& port,
                                                                     qint32 baudrate)
{
    auto request = std::make_shared<Request>();
    request->kind = kind;
    request->port = port;
    request->baudrate = baudrate;
    return request;
}

void SerialManager::push_request_(std::shared_ptr<Request> request)
{
    {
        std::lock_guard lock(request_mutex_);
        requests_.push_back(std::move(request));
    }
    request_cv_.notify_all();
}

bool SerialManager::push_request_while_serving_(std::shared_ptr<Request> request)
{
    {
        // Under the lock with which an ending run gives up serving, so a
        // request is either served (or refused by a stop) or not taken.
        std::lock_guard lock(request_mutex_);
        if (!serving_) {
            return false;
        }
        requests_.push_back(std::move(request));
    }
    request_cv_.notify_all();
    return true;
}

// Only queues the request and does not start the thread. With no run in service, the future stays
// unready until one is started.
std::future<bool> SerialManager::post_connect(const QString& port, qint32 baudrate)
{
    auto request = make_request_(Request::Kind::Connect, port, baudrate);
    // Taken before the push, which moves the request away and lets the port thread answer it
    // immediately.
    auto future = request->result.get_future();
    push_request_(std::move(request));
    return future;
}

std::future<bool> SerialManager::post_disconnect()
{
    auto request = make_request_(Request::Kind::Disconnect);
    auto future = request->result.get_future();
    push_request_(std::move(request));
    return future;
}

void SerialManager::set_requested_port_(const QString& port)
{
    std::lock_guard lock(state_mutex_);
    // Commands queued from now on carry this name as their target, even though the port may not be
    // open yet.
    requested_port_ = port;
    // A connect asked for ends what a lost port's give-up kept back.
    port_lost_ = false;
}

bool SerialManager::is_port_lost() const
{
    std::lock_guard lock(state_mutex_);
    return port_lost_;
}

// Answers both parties that may be waiting on a command: the sender through the notice, if it can
// still be claimed, and the reader through an empty list, which ends its wait early.
void SerialManager::tell_not_written_(const CommandPtr& command)
{
    if (command->write_notice && command->write_notice->claim()) {
        command->write_notice->done(false);
    }
    if (command->response_queue) {
        command->response_queue->put({});
    }
}

// Call with state_mutex_ held, since the flag and the name are read without locking. True means
// the command has already been answered and must not be queued.
bool SerialManager::drop_for_lost_port_(const CommandPtr& record)
{
    if (!port_lost_) {
        return false;
    }
    TLOG_WARNING("串口 {} 已丢失,命令丢弃: '{}'", requested_port_, command_for_log(record->command, record->sensitive));
    tell_not_written_(record);
    return true;
}

void SerialManager::give_up_port_()
{
    const QString lost = port();
    {
        std::lock_guard lock(state_mutex_);
        port_lost_ = true;
    }
    // From here on nothing is queued for the lost port; what waits goes.
    std::deque<CommandPtr> dropped;
    {
        std::lock_guard lock(queue_mutex_);
        // Swapped out whole, so the notices are called without queue_mutex_ held.
        dropped.swap(command_queue_);
    }
    TLOG_ERROR("串口 {} 已丢失,放弃该串口,丢弃 {} 条排队命令", lost, dropped.size());
    for (const CommandPtr& command : dropped) {
        TLOG_WARNING("串口 {} 已丢失,命令丢弃: '{}'", lost, command_for_log(command->command, command->sensitive));
        tell_not_written_(command);
    }
    // Commands already written are no longer in the queue; their callers get the lines collected
    // so far.
    response_collector_.complete_all();
    // Emitted last, when the port is marked lost and the waiting commands have been answered.
    emit port_given_up(lost);
}

void SerialManager::drop_commands_for_other_ports_(const QString& port)
{
    std::deque<CommandPtr> dropped;
    {
        std::lock_guard lock(queue_mutex_);
        for (auto it = command_queue_.begin(); it != command_queue_.end();) {
            // A command without a target was queued before a port was asked for and goes to
            // whichever one opens. With targets A, B and none queued, opening B drops the first
            // and keeps the other two in order.
            if (!(*it)->target_port.isEmpty() && (*it)->target_port != port) {
                dropped.push_back(std::move(*it));
                it = command_queue_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const CommandPtr& command : dropped) {
        TLOG_WARNING("命令是发给 {} 的,已打开 {},命令丢弃: '{}'", command->target_port, port,
                     command_for_log(command->command, command->sensitive));
        if (command->write_notice && command->write_notice->claim()) {
            command->write_notice->done(false);
        }
    }
}

bool SerialManager::connect_to_device(const QString& port, qint32 baudrate)
{
    // Done before the thread is started or asked, so commands queued while the connect is under
    // way are addressed to the new port and not dropped as lost.
    set_requested_port_(port);
    // The port thread handles the connect directly: waiting for a future that only it can fulfil
    // would block forever.
    if (on_port_thread_()) {
        return handle_connect_(port, baudrate);
    }
    for (;;) {
        ensure_started();
        // Made anew on each turn, because the refused request has been moved from.
        auto request = make_request_(Request::Kind::Connect, port, baudrate);
        auto future = request->result.get_future();
        if (push_request_while_serving_(std::move(request))) {
            return future.get();
        }
        // The run ended between the start and the request: start it again.
    }
}

bool SerialManager::disconnect_device()
{
    if (on_port_thread_()) {
        return handle_disconnect_();
    }
    auto request = make_request_(Request::Kind::Disconnect);
    auto future = request->result.get_future();
    if (!push_request_while_serving_(std::move(request))) {
        // An ended thread holds no port.
        TLOG_WARNING("警告: 当前没有设备连接");
        return false;
    }
    return future.get();
}

void SerialManager::serve_requests_()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            // Held just long enough to take one request, so others can still post while a port is
            // being opened.
            std::lock_guard lock(request_mutex_);
            if (requests_.empty()) {
                return;
            }
            request = std::move(requests_.front());
            requests_.pop_front();
        }
        // Stays false when the handler throws, so the thread waiting on the future still gets an
        // answer.
        bool ok = false;
        try {
            ok = request->kind == Request::Kind::Connect ? handle_connect_(request->port, request->baudrate)
                                                         : handle_disconnect_();
        } catch (const std::exception& e) {
            TLOG_ERROR("串口连接失败: {}", e.what());
        }
        request->result.set_value(ok);
    }
}

bool SerialManager::handle_connect_(const QString& port, qint32 baudrate)
{
    set_requested_port_(port);
    // The same port at another baud rate does not count as connected; it is closed and opened
    // again below.
    if (connected_ && serial_conn_ && serial_conn_->is_open() && this->port() == port && this->baudrate() == baudrate) {
        TLOG_DEBUG("设备已连接: {}@{}", port, baudrate);
        drop_commands_for_other_ports_(port);
        return true;
    }
    close_port_();
    {
        std::lock_guard lock(state_mutex_);
        // Stored before the open, because open_port_() reads both values back. They stay set when
        // it fails, and reopen_port() uses them again.
        port_ = port;
        baudrate_ = baudrate;
    }
    QString error;
    if (!open_port_(&error)) {
        TLOG_ERROR("串口连接失败: {}", error);
        return false;
    }
    TLOG_DEBUG("串口连接成功: {}@{}", port, baudrate);
    drop_commands_for_other_ports_(port);
    return true;
}

bool SerialManager::handle_disconnect_()
{
    if (!connected_) {
        TLOG_WARNING("警告: 当前没有设备连接");
        return false;
    }
    close_port_();
    TLOG_DEBUG("设备连接已断开");
    return true;
}

void SerialManager::close_port_()
{
    // Cleared first, so execute_command_sync() on another thread stops queueing before the port
    // goes away.
    connected_ = false;
    if (serial_conn_) {
        try {
            serial_conn_->close();
        } catch (const std::exception& e) {
            TLOG_ERROR("串口关闭错误: {}", e.what());
        }
        serial_conn_.reset();
    }
}

bool SerialManager::open_port_(QString* error)
{
    try {
        auto port = factory_();
        SerialPortSettings settings;
        settings.baudrate = baudrate();
        settings.read_timeout = options_.read_timeout;
        settings.write_timeout = options_.write_timeout;
        port->open(this->port(), settings);
        // Stored only after a successful open, with connected_ set last: a true flag therefore
        // comes with a port object in place.
        serial_conn_ = std::move(port);
        connected_ = true;
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = QString::fromUtf8(e.what());
        }
        serial_conn_.reset();
        connected_ = false;
        return false;
    }
}

// Opens the port and baud rate of the latest connect again. The reason for a failure is not passed
// on; the caller sees only false.
bool SerialManager::reopen_port()
{
    close_port_();
    return open_port_(nullptr);
}

// ---------------------------------------------------------------- commands

CommandPtr SerialManager::queue_command(const QString& command, const CommandOptions& options)
{
    CommandPtr record = Command::make(command, options, clock_->now());
    // Held while the command is queued: a give-up either finds it queued or
    // has marked the port lost before it is looked at.
    std::lock_guard state_lock(state_mutex_);
    record->target_port = requested_port_;
    // The caller still gets a record. Its response queue, if it has one, already holds an empty
    // list, so waiting on it returns at once.
    if (drop_for_lost_port_(record)) {
        return record;
    }
    std::lock_guard lock(queue_mutex_);
    command_queue_.push_back(record);
    return record;
}

QString SerialManager::add_command(const QString& command, const CommandOptions& options)
{
    return queue_command(command, options)->id;
}

// Blocks the calling thread, so it is not for the port thread: nothing would write the command or
// read its reply until the wait ran out. With a time-out of 1.5 the wait lasts up to 1.7 s.
QStringList SerialManager::execute_command_sync(const QString& command, const CommandOptions& options)
{
    const bool sensitive = options.sensitive;
    TLOG_DEBUG("准备执行同步命令: '{}' (显示: {})", command_for_log(command, sensitive), py::str(options.show_cmd));
    QStringList lines;
    bool secret = sensitive;
    if (!connected_) {
        // Kept back, a query meant for this dongle would reach the next one opened.
        TLOG_DEBUG("串口未连接,同步命令未发送: '{}'", command_for_log(command, sensitive));
    } else {
        CommandOptions waiting = options;
        // Set whatever the caller passed, because the wait below goes through the record's
        // response queue.
        waiting.read_response = true;
        const CommandPtr record = queue_command(command, waiting);
        // The caller waits the settling pause of 0.2 s and then the command's
        // own time-out, also while the command is still queued.
        lines = response_collector_.get_response(record, 0.2 + options.timeout);
        // Read after the wait, since the flag arrives together with the lines. It covers a plain
        // query whose reply was collected while a secret one was pending.
        secret = secret || record->response_queue->holds_secret();
    }
    TLOG_DEBUG("同步命令执行完成,结果: {}", lines_for_log(lines, secret));
    return lines;
}

std::size_t SerialManager::queued_count() const
{
    std::lock_guard lock(queue_mutex_);
    return command_queue_.size();
}

CommandPtr SerialManager::take_command_()
{
    std::lock_guard lock(queue_mutex_);
    if (command_queue_.empty()) {
        return nullptr;
    }
    CommandPtr command = std::move(command_queue_.front());
    command_queue_.pop_front();
    return command;
}

// ---------------------------------------------------------------- the loop

void SerialManager::run()
{
    for (;;) {
        begin_run();
        // Ends when stop() clears running_ or when run_pass() reports a port that could not be
        // recovered.
        while (running_ && run_pass()) {}
        finish_run();
        // The look at the queue and the end of serving share one hold of the lock, so no request
        // is accepted in between and then forgotten.
        std::lock_guard lock(request_mutex_);
        if (!stop_requested_ && !requests_.empty()) {
            // A connect asked while this run ended: serve it in a new run.
            continue;
        }
        serving_ = false;
        break;
    }
    // Requests left after a stop get their answer.
    std::deque<std::shared_ptr<Request>> left;
    {
        std::lock_guard lock(request_mutex_);
        left.swap(requests_);
    }
    for (auto& request : left) {
        request->result.set_value(false);
    }
}

void SerialManager::begin_run()
{
    {
        // A stop asked between the start and this point still counts.
        std::lock_guard lock(request_mutex_);
        running_ = !stop_requested_;
    }
    // Half a line from an earlier run must not be joined to the first line of this one.
    receive_buffer_.clear();
    last_completion_check_ = 0.0;
}

void SerialManager::finish_run()
{
    close_port_();
    receive_buffer_.clear();
    on_run_end();
}

// Requests come first, so a connect or disconnect takes effect before the next command is written.
// Returns false only when the port has been given up.
bool SerialManager::run_pass()
{
    serve_requests_();
    const double pass_start = clock_->now();
    // Without a port, commands stay queued and the thread idles at the slower pace set by
    // idle_pause.
    if (!connected_ || !serial_conn_) {
        pause_(options_.idle_pause);
        return true;
    }
    try {
        write_step_();
        read_step_();
    } catch (const SerialPortError& e) {
        TLOG_ERROR("串口管理器运行错误: {}", e.text());
        // True means the port works again and the loop goes on; false gives the port up and ends
        // the run.
        if (!on_loop_failure(e.text())) {
            give_up_port_();
            return false;
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("串口管理器运行错误: {}", e.what());
        if (!on_loop_failure(QString::fromUtf8(e.what()))) {
            give_up_port_();
            return false;
        }
    }
    // Completion is checked at intervals rather than on each pass, so a silent command may finish
    // about one interval later than its silence limit.
    if (pass_start - last_completion_check_ >= options_.completion_check_interval) {
        response_collector_.check_completion();
        last_completion_check_ = pass_start;
    }
    pause_(options_.pause);
    return true;
}

void SerialManager::pause_(double seconds)
{
    std::unique_lock lock(request_mutex_);
    // Tested under the lock that push_request_() and stop() take, so a request or stop made just
    // before the wait is not slept through. A queued command does not wake this wait; it is picked
    // up on the next pass.
    if (!requests_.empty() || !running_) {
        return;
    }
    clock_->wait(lock, request_cv_, seconds);
}

// Returns true after the full time and false as soon as a stop is asked. A wait may end early, for
// instance when a request is posted, so the rest is computed again: woken 0.5 s into 2.0 s, it
// waits another 1.5 s.
bool SerialManager::sleep_unless_stopped(double seconds)
{
    const double deadline = clock_->now() + seconds;
    std::unique_lock lock(request_mutex_);
    while (running_ && !stop_requested_) {
        const double left = deadline - clock_->now();
        if (left <= 0) {
            return true;
        }
        clock_->wait(lock, request_cv_, left);
    }
    return false;
}

// Takes at most one command per pass, so reading gets its turn between writes.
void SerialManager::write_step_()
{
    CommandPtr command = take_command_();
    if (!command) {
        return;
    }
    WriteNotice* notice = command->write_notice.get();
    // Not written: the sender waiting for the notice learns it at once.
    const auto not_written = [notice] {
        if (notice != nullptr && notice->claim()) {
            notice->done(false);
        }
    };
    if (!serial_conn_ || !serial_conn_->is_open()) {
        not_written();
        return;
    }
    if (command->response_queue && command->response_queue->abandoned()) {
        TLOG_DEBUG("调用方已不再等待,命令不再发送: '{}'", command_for_log(command->command, command->sensitive));
        not_written();
        return;
    }
    // From here on the notice is claimed, so the code below calls done() directly instead of going
    // through not_written().
    if (notice != nullptr && !notice->claim()) {
        TLOG_DEBUG("命令已被撤回,不再发送: '{}'", command_for_log(command->command, command->sensitive));
        return;
    }
    // Registered before the write, so even an immediate reply finds its command waiting. False
    // means the caller gave up after the check above.
    if (command->need_response && !response_collector_.add_command(command)) {
        TLOG_DEBUG("调用方已不再等待,命令不再发送: '{}'", command_for_log(command->command, command->sensitive));
        if (notice != nullptr) {
            notice->done(false);
        }
        return;
    }
    try {
        serial_conn_->write(command->command.toUtf8());
        serial_conn_->flush();
    } catch (const SerialPortError& e) {
        TLOG_ERROR("发送命令失败: {}", e.text());
        // Takes back the registration, which also wakes the caller with no lines.
        response_collector_.cancel_command(command->id);
        if (notice != nullptr) {
            notice->done(false);
        }
        // A vanished device is passed on to run_pass() for recovery; other errors cost just this
        // command.
        if (e.device_gone()) {
            throw;
        }
        return;
    }
    if (notice != nullptr) {
        notice->done(true);
    }
    // A command that expects a reply masks the lines while it is pending. This one was never
    // registered, so the masking window has to be opened here.
    if (command->sensitive && !command->need_response) {
        response_collector_.note_sensitive_written();
    }
    TLOG_DEBUG("命令已发送: '{}' (显示: {})", command_for_log(command->command, command->sensitive),
               py::str(command->show_cmd));
}

void SerialManager::read_step_()
{
    if (!serial_conn_ || !serial_conn_->is_open()) {
        return;
    }
    // A vanished device shows here and fails the loop.
    const qint64 waiting = serial_conn_->bytes_waiting();
    if (waiting <= 0) {
        return;
    }
    try {
        receive_buffer_.append(serial_conn_->read(waiting));
    } catch (const SerialPortError& e) {
        // As with writing, a vanished device fails the loop, while a single failed read is logged
        // and tried again on the next pass.
        if (e.device_gone()) {
            throw;
        }
        TLOG_ERROR("读取数据错误: {}", e.text());
        return;
    }
    cut_lines_();
}

namespace {

/// White space as QString::trimmed sees it, among ASCII characters.
bool is_ascii_space(char c)
{
    // The range runs from 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

void SerialManager::cut_lines_()
{
    // The shown lines of this read reach the GUI thread together.
    struct BatchScope {
        explicit BatchScope(PollingHandler& handler) : handler(handler) { handler.begin_batch(); }
        // Closing in the destructor sends the batch even when a line's handling throws.
        ~BatchScope() { handler.end_batch(); }
        PollingHandler& handler;
    } batch(*polling_handler_);
    // Walks the buffer without changing it and removes the used part once at the end. With '\n' as
    // terminator, "ab\r\ncd\r\nef" yields "ab" (end 3, start 4) and "cd" (end 7, start 8), and
    // "ef" stays for the next read.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = receive_buffer_.indexOf(options_.terminator, start);
        if (end < 0) {
            break;
        }
        // Points into receive_buffer_, which therefore must not change until the loop is over.
        const char* bytes = receive_buffer_.constData() + start;
        qsizetype from = 0;
        qsizetype to = end - start;
        // Moved on before the blank-line checks, whose continue would otherwise find the same
        // terminator again.
        start = end + 1;
        bool ascii = true;
        for (qsizetype i = from; i < to && ascii; ++i) {
            // One byte with its high bit set, as in any non-ASCII UTF-8 character, sends the line
            // through the decoder.
            ascii = (static_cast<unsigned char>(bytes[i]) & 0x80) == 0;
        }
        QString line;
        if (ascii) {
            // The usual reply: its bytes are its text, with nothing to decode.
            while (from < to && is_ascii_space(bytes[from])) {
                ++from;
            }
            while (to > from && is_ascii_space(bytes[to - 1])) {
                --to;
            }
            if (from == to) {
                continue;
            }
            line = QString::fromLatin1(bytes + from, to - from);
        } else {
            line = decode_line(QByteArray::fromRawData(bytes, to)).trimmed();
            if (line.isEmpty()) {
                continue;
            }
        }
        // Asked before the line is distributed: the collector may complete a timed-out command on
        // receiving it, which would change the answer.
        const auto display = response_collector_.line_display();
        // The raw bytes are passed only for an unmasked ASCII line; an empty view makes
        // log_received_() convert the text and apply the mask.
        log_received_(line, ascii && !display.mask ? std::string_view(bytes + from, to - from) : std::string_view(),
                      display);
        data_distributor_.distribute(line, display.show, display.mask);
    }
    if (start > 0) {
        receive_buffer_.remove(0, start);
    }
    // Complete lines are gone by now, so only an unterminated rest counts. After a drop, the bytes
    // up to the next terminator are treated as a line of their own.
    if (receive_buffer_.size() > options_.max_receive_buffer) {
        TLOG_WARNING("接收缓冲区超过 {} 字节仍无行结束符,丢弃 {} 字节", options_.max_receive_buffer,
                     receive_buffer_.size());
        receive_buffer_.clear();
    }
}

void SerialManager::log_received_(const QString& line, std::string_view utf8,
                                  const ResponseCollector::LineDisplay& display)
{
    // One record per line, at the line rate: the text is put together here
    // without a formatting pass, and not at all when no sink would take it.
    if (!logging::enabled(logging::Level::Debug)) {
        return;
    }
    // Declared outside the branch because utf8 may point into it until the text has been put
    // together.
    QByteArray converted;
    if (utf8.empty()) {
        converted = line_for_log(line, display.mask).toUtf8();
        utf8 = std::string_view(converted.constData(), static_cast<std::size_t>(converted.size()));
    }
    static constexpr std::string_view head = "接收到数据: '";
    static constexpr std::string_view shown = "' (显示: True)";
    static constexpr std::string_view hidden = "' (显示: False)";
    std::string& text = log_text_;  // kept from line to line: no allocation per line
    text.clear();
    text.append(head).append(utf8).append(display.show ? shown : hidden);
    TLOG_DEBUG_TEXT(text);
}

// By default there is no recovery, so the first failure that reaches run_pass() gives the port up.
bool SerialManager::on_loop_failure(const QString& /*error*/)
{
    return false;
}

void SerialManager::stop()
{
    {
        std::lock_guard lock(request_mutex_);
        // Clearing running_ ends the current run; this flag also keeps run() from starting another
        // for requests still queued, and lasts until ensure_started() resets it.
        stop_requested_ = true;
        running_ = false;
    }
    request_cv_.notify_all();
    // Called on the port thread, this only sets the flags, as a thread cannot wait for its own
    // end. Elsewhere the wait is bounded: a write time-out of 1 s and a reconnect pause of 2 s
    // give 1 + 2 + 2 = 5 s, after which the thread may still be running.
    if (isRunning() && !on_port_thread_()) {
        // A pass ends within its pause, or the write time-out during a write.
        if (!wait(QDeadlineTimer(
                static_cast<qint64>((options_.write_timeout + options_.reconnect_pause + 2.0) * 1000)))) {
            TLOG_ERROR("串口线程未能及时结束: {}", objectName());
        }
    }
}

void SerialManager::stop_and_wait_for_end()
{
    stop();
    if (on_port_thread_()) {
        return;
    }
    if (isRunning()) {
        // The thread is still inside a port call or the end of its run, on
        // this object's members: it has to end before any of them goes.
        wait();
        TLOG_WARNING("串口线程已结束: {}", objectName());
    }
    // A run touches this object last under this lock (see run()): taking it
    // once the thread has ended hands all it did over to this thread, also
    // for the thread sanitizer, which does not see the join inside Qt.
    std::lock_guard lock(request_mutex_);
}

QString SerialManager::decode_line(const QByteArray& bytes)
{
    return decode_utf8_dropping_invalid(bytes);
}

// ---------------------------------------------------------------- Zarvo

ZarvoSerialManager& ZarvoSerialManager::instance()
{
    return singleton<ZarvoSerialManager>();
}

ZarvoSerialManager::ZarvoSerialManager(SerialPortFactory factory, std::shared_ptr<const PipelineClock> clock,
                                       SerialManagerOptions options, QObject* parent)
    : SerialManager(std::move(factory), std::move(clock), std::move(options), parent)
{
    // The bus outlives this manager (made first, destroyed last).
    NormalBLEWidgetSignalBus::instance();
}

ZarvoSerialManager::~ZarvoSerialManager()
{
    // Stopped, and its end waited for, here: the thread's last steps call
    // the Zarvo overrides.
    stop_and_wait_for_end();
}

// Runs on the port thread and holds up the loop, so requests posted meanwhile are served only
// afterwards. Listeners get is_running_signal(true) at the start and false again on either way
// out.
bool ZarvoSerialManager::on_loop_failure(const QString& /*error*/)
{
    auto& bus = NormalBLEWidgetSignalBus::instance();
    emit bus.system_msg_signal(QStringLiteral("Error: Zarvo Serial Manager encountered an error and stopped."));
    emit bus.system_msg_signal(QStringLiteral("Try to reconnect the device."));
    emit bus.is_running_signal(true);
    const int tries = options().reconnect_tries;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        // The pause comes before each attempt, the first included: 5 tries at 2 s take at least 10
        // s. A stop ends the attempts, and the port is then given up.
        if (!sleep_unless_stopped(options().reconnect_pause)) {
            break;
        }
        if (reopen_port()) {
            const QString text = QStringLiteral("Zarvo Serial Manager reconnected successfully.");
            emit bus.system_msg_signal(text);
            TLOG_DEBUG("{}", text);
            emit bus.is_running_signal(false);
            // The reopened port serves on; what was half received is gone.
            clear_receive_buffer();
            return true;
        }
        TLOG_DEBUG("Zarvo Serial Manager reconnect attempt [{}/{}] failed.", attempt, tries);
    }
    emit bus.is_running_signal(false);
    return false;
}

void ZarvoSerialManager::on_run_end()
{
    // Sent at the end of each run, including one that was simply stopped, so listeners do not stay
    // in the running state.
    emit NormalBLEWidgetSignalBus::instance().is_running_signal(false);
}

}  // namespace tessara
