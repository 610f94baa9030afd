#pragma once
// The port thread of one dongle kind.  It alone opens, reads, writes and
// closes the port.  Each pass it writes at most one queued command, reads
// what waits, cuts it into lines, hands every line to the reply collector and
// to the consoles, checks pending commands for completion every 0.1 s, and
// pauses.  Callers on other threads queue commands, wait on their own reply
// hand-over, and ask for connects and disconnects, which the port thread
// carries out while the caller waits for the result.

#include "common/serial/command.h"
#include "common/serial/data_distributor.h"
#include "common/serial/polling_handler.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/response_collector.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tessara {

/// What tells the two dongle kinds' port threads apart.
struct SerialManagerOptions {
    /// Cuts reply lines: LF for the Zolten family, CR for Zarvo.
    char terminator = '\n';
    /// Pause per pass, seconds.
    double pause = 0.010;
    /// Pause of a pass while no port is open, seconds.
    double idle_pause = 0.1;
    double completion_check_interval = 0.1;
    /// Seconds of silence after which a pending command is complete (1 s;
    /// tests shorten it).
    double response_wait_time = 1.0;
    /// Longest partial line kept while waiting for its terminator, bytes.
    qsizetype max_receive_buffer = 64 * 1024;
    /// Zarvo: reopening tries after a failure of the loop, and the pause before each.
    int reconnect_tries = 3;
    double reconnect_pause = 2.0;
    double read_timeout = 0.05;
    double write_timeout = 1.0;
    /// Name of the thread (shown by debuggers and `ps -L`).
    QString thread_name = QStringLiteral("SerialManager");

    static SerialManagerOptions zolten();
    static SerialManagerOptions zarvo();
};

class SerialManager : public QThread {
    Q_OBJECT
public:
    explicit SerialManager(SerialPortFactory factory = QtSerialPort::factory(),
                           std::shared_ptr<const PipelineClock> clock = PipelineClock::steady(),
                           SerialManagerOptions options = SerialManagerOptions::zolten(), QObject* parent = nullptr);
    /// Stops the thread and closes the port.  A thread that does not end
    /// within the bound of `stop()` is waited for until it ends: it still
    /// uses this object.
    ~SerialManager() override;

    /// Opens `port` at `baudrate` on the port thread, starting the thread
    /// first when it is not running.  The port and rate already open: true,
    /// nothing reopened.  Another port open: it is closed first.
    bool connect_to_device(const QString& port, qint32 baudrate);
    /// Commands queued while another port was the last one asked for are
    /// dropped (with a log line) once this port is open: they were meant for
    /// another dongle.  Reopening the same port keeps them queued.
    ///
    /// Closes the port; false (and a warning) when none is open.  Queued
    /// commands stay queued.
    bool disconnect_device();
    /// True from the moment the port thread gave up on its port (see
    /// `port_given_up`) until the next connect is asked for.
    bool is_port_lost() const;

    /// Queues a command and returns its id; never blocks.  A caller waits
    /// for its reply when `options.read_response`.
    QString add_command(const QString& command, const CommandOptions& options = {});
    /// Queues a command and returns the record.
    CommandPtr queue_command(const QString& command, const CommandOptions& options = {});
    /// Sends a command and waits for its reply lines (see the class comment
    /// of the pipeline); `options.read_response` is implied.  With no port
    /// open it returns no lines at once and the command is not queued.
    QStringList execute_command_sync(const QString& command, const CommandOptions& options = {});

    /// True between a successful open and the next close (any thread).
    bool is_connected() const { return connected_.load(); }
    QString port() const;
    qint32 baudrate() const;

    /// Starts the thread unless it is serving already.
    void ensure_started();
    /// Ends the thread cooperatively and waits (bounded) until it has ended;
    /// a thread still running after the bound is left running (and logged).
    void stop();
    /// True while the thread serves (started and not ended).
    bool is_serving() const;

    ResponseCollector& response_collector() { return response_collector_; }
    DataDistributor& data_distributor() { return data_distributor_; }
    PollingHandler& polling_handler() { return *polling_handler_; }
    const SerialManagerOptions& options() const { return options_; }
    std::size_t queued_count() const;

    // The loop in pieces.  The thread runs them; tests drive them directly
    // with a port and a clock of their own (the thread not started).

    /// Asks the port thread to connect; the answer arrives after its next pass.
    std::future<bool> post_connect(const QString& port, qint32 baudrate);
    std::future<bool> post_disconnect();
    /// Resets the state of a new run (empty receive buffer).
    void begin_run();
    /// One pass.  False when the loop has failed and the run is to end.
    bool run_pass();
    /// What every run does at its end: closes the port, drops the buffer.
    void finish_run();
    /// Bytes of a partial line waiting for its terminator.
    qsizetype receive_buffer_size() const { return receive_buffer_.size(); }

    /// Decodes one line of UTF-8, dropping bytes that do not decode.
    static QString decode_line(const QByteArray& bytes);

signals:
    /// The port thread has given up on `port`: the device vanished (a dongle
    /// unplugged) and, for Zarvo, its reopening tries have failed.  Every
    /// command queued for it has been dropped, the callers still waiting for
    /// replies have their lines, and until the next connect commands queued
    /// are dropped too: none of them ever reaches another dongle.  Emitted on
    /// the port thread just before its run ends.
    void port_given_up(const QString& port);

protected:
    void run() override;
    /// The loop failed with `error` (already logged).  True when the loop is
    /// to go on; the Zolten thread ends.
    virtual bool on_loop_failure(const QString& error);
    /// At the very end of every run.
    virtual void on_run_end() {}
    /// Opens the current port again with the same settings; true on success.
    bool reopen_port();
    void clear_receive_buffer() { receive_buffer_.clear(); }
    /// Sleeps `seconds` by the clock unless a stop is asked; false when it was.
    bool sleep_unless_stopped(double seconds);
    bool running() const { return running_.load(); }
    /// `stop()`, and then, when the thread has not ended within the bound,
    /// waits for its end however long it takes (on the port thread itself
    /// it only asks for the stop).  For destructors: nothing the thread
    /// uses, the overrides of a derived manager included, may go while it runs.
    void stop_and_wait_for_end();
    const PipelineClock& clock() const { return *clock_; }

private:
    struct Request {
        enum class Kind { Connect, Disconnect } kind;
        QString port;
        qint32 baudrate = 0;
        std::promise<bool> result;
    };

    static std::shared_ptr<Request> make_request_(Request::Kind kind, const QString& port = {}, qint32 baudrate = 0);
    void push_request_(std::shared_ptr<Request> request);
    /// Queues the request only while the thread serves; false otherwise.
    bool push_request_while_serving_(std::shared_ptr<Request> request);
    void serve_requests_();
    bool handle_connect_(const QString& port, qint32 baudrate);
    bool handle_disconnect_();
    void close_port_();
    bool open_port_(QString* error);
    /// Drops the queued commands meant for a port other than `port`.
    void drop_commands_for_other_ports_(const QString& port);
    /// The loop has failed for good: the port is lost (see `port_given_up`).
    void give_up_port_();
    /// Under `state_mutex_`: true when `record` is not to be queued because
    /// the port it was meant for is lost (it is then dropped, with a log line).
    bool drop_for_lost_port_(const CommandPtr& record);
    /// Tells a command that will never be written: its write notice, and a
    /// caller waiting for its reply (no lines).
    static void tell_not_written_(const CommandPtr& command);
    void set_requested_port_(const QString& port);
    void write_step_();
    void read_step_();
    void cut_lines_();
    /// The debug record of a cut line; `utf8`: its bytes when they are its
    /// text as the log shows it (empty: made from `line`).
    void log_received_(const QString& line, std::string_view utf8, const ResponseCollector::LineDisplay& display);
    void pause_(double seconds);
    CommandPtr take_command_();
    bool on_port_thread_() const;

    SerialPortFactory factory_;
    std::shared_ptr<const PipelineClock> clock_;
    SerialManagerOptions options_;

    ResponseCollector response_collector_;
    DataDistributor data_distributor_;
    std::unique_ptr<PollingHandler> polling_handler_;

    // Port thread only.
    std::unique_ptr<SerialPort> serial_conn_;
    QByteArray receive_buffer_;
    std::string log_text_;
    double last_completion_check_ = 0.0;

    mutable std::mutex state_mutex_;  // port_, baudrate_
    QString port_;
    qint32 baudrate_ = 0;
    QString requested_port_;  // the port last asked to open
    bool port_lost_ = false;  // given up on, no connect asked since
    std::atomic<bool> connected_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_requested_{false};

    mutable std::mutex queue_mutex_;
    std::deque<CommandPtr> command_queue_;

    mutable std::mutex request_mutex_;
    std::condition_variable request_cv_;
    std::deque<std::shared_ptr<Request>> requests_;
    bool serving_ = false;  // under request_mutex_
    std::mutex start_mutex_;
};

/// The Zarvo port thread: CR lines, 2 ms pause, and reopening tries when its
/// loop fails.  One per process.
class ZarvoSerialManager : public SerialManager {
    Q_OBJECT
public:
    static ZarvoSerialManager& instance();

    explicit ZarvoSerialManager(SerialPortFactory factory = QtSerialPort::factory(),
                                std::shared_ptr<const PipelineClock> clock = PipelineClock::steady(),
                                SerialManagerOptions options = SerialManagerOptions::zarvo(),
                                QObject* parent = nullptr);
    ~ZarvoSerialManager() override;

protected:
    bool on_loop_failure(const QString& error) override;
    void on_run_end() override;
};

}  // namespace tessara
