#pragma once
// A dongle on a pseudo-terminal, for tests and for trying Tessara by hand.
//
// The simulator opens a pseudo-terminal in raw mode, keeps a descriptor of
// its slave side open (so the terminal survives the program closing and
// reopening the port), and offers the slave under a stable symlink path that
// `QSerialPort` opens.  It answers one dongle kind from a rule table (the
// Zolten family ends reply lines with CR LF, Zarvo with CR), records every
// command it receives with its time, and fakes faults on demand.
//
// Commands are framed by CR LF, by the start of the next ">", or by a short
// idle gap (commands sent with no terminator).  The A2B board kind frames by
// the idle gap alone: what it receives are chunks of a configuration file,
// CR LF lines included.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessara::sim {

enum class DongleKind { Zolten, Zarvo, A2bBoard };

/// The models of the Zolten family the default rules answer as.  They differ
/// in the model word of the system information, the serial number and the
/// codec settings: Zirel numbers its own four codecs and reads its order as
/// places, Zolten reads the order of its seven codecs as places, the others
/// answer the generic form (the order as a list of codec numbers).
enum class DongleModel { Zolten, Zirel, Zuvrel, ZandorC, Zentok };

/// The model of a lower-case name ("zolten", "zirel", "zuvrel", "zandorc",
/// "zentok"); nothing for another name.
std::optional<DongleModel> dongle_model_named(const QString& name);
/// The model word the dongle reports ("Zolten", "ZandorC", ...).
QString dongle_model_word(DongleModel model);

/// Bytes the simulator writes, `delay_ms` after the previous piece of the
/// same reply (the first piece: after the command arrived).
struct SimOutput {
    QByteArray bytes;
    int delay_ms = 0;
};
using SimReply = std::vector<SimOutput>;

/// One command as it arrived: the exact bytes (terminator included) and the
/// steady-clock time in seconds (the clock of the serial pipeline).
struct ReceivedCommand {
    QByteArray bytes;
    double time = 0.0;
    /// The bytes without CR LF.
    QString text() const;
};

class DongleSimulator {
public:
    /// `link_path`: where the port is offered; empty for a fresh path in the
    /// temporary folder.
    explicit DongleSimulator(DongleKind kind, QString link_path = {});
    ~DongleSimulator();
    DongleSimulator(const DongleSimulator&) = delete;
    DongleSimulator& operator=(const DongleSimulator&) = delete;

    /// Opens the pseudo-terminal and starts answering; throws std::runtime_error.
    void start();
    void stop();

    /// The stable path the program opens (a symlink to the current terminal).
    QString port_path() const;
    /// The current terminal's slave device.
    QString pty_path() const;
    DongleKind kind() const { return kind_; }
    /// "\r\n" (Zolten) or "\r" (Zarvo).
    QByteArray line_end() const;

    // ------------------------------------------------------------ rules
    // Rules are tried newest first; the first that matches answers.

    using Handler = std::function<SimReply(const QString& command)>;
    /// `command` exactly (without CR LF) answers `lines`, each with the line
    /// end: the first after `first_delay_ms`, the others `gap_ms` apart.
    void on(const QString& command, const QStringList& lines, int first_delay_ms = 0, int gap_ms = 0);
    /// Any command matching `pattern` (anchored to the whole text) is answered
    /// by what `handler` returns.
    void on_pattern(const QString& pattern, Handler handler);
    /// `command` exactly is answered by raw pieces.
    void on_raw(const QString& command, SimReply reply);
    /// A stream: `start` begins lines `line(n)` (n = 0, 1, ...) every
    /// `interval_ms` until `stop` arrives.  Each command may have an answer of its own.
    void add_stream(const QString& start, const QString& stop, std::function<QString(int)> line, int interval_ms,
                    const QStringList& start_reply = {}, const QStringList& stop_reply = {});
    void clear_rules();
    /// The reply families of the kind's dongle (those Tessara sends); a
    /// Zolten-family simulator answers as `model`.
    void install_default_rules(DongleModel model = DongleModel::Zolten);

    // ------------------------------------------------------------ settings
    // What the default rules keep between a command that sets a value and
    // the query that reads it back, by key (empty: never set, the model's
    // default answers).  Zolten family: "cod", "spp_channel", "profile0" to
    // "profile2" (ENABLE or DISABLE), "avrcp_version" (1.6 ...), "audio_mode"
    // (USB, I2S or ANALOG), "codec<N>" (setting N of >SET_CODEC_INFO),
    // "ldac_bitrate" and "lhdc_bitrate" (0 to 2), "default_volume",
    // "speaker_volume", "mic_gain", "unicast_volume", "le_mode" (normal, game
    // or broadcast), "broadcast_id", "broadcast_name", "broadcast_code",
    // "adv_sid", "bis", "connected" (address and name, "|" between; "none"
    // once disconnected).

    QString setting(const QString& key) const;
    void set_setting(const QString& key, const QString& value);

    /// Makes a reply from texts, adding the line end.
    SimReply lines(const QStringList& texts, int first_delay_ms = 0, int gap_ms = 0) const;

    // ------------------------------------------------------------ output

    /// An unsolicited line (the line end added).
    void inject_line(const QString& text, int delay_ms = 0);
    /// Unsolicited raw bytes (invalid UTF-8, blank lines, half lines...).
    void inject_bytes(const QByteArray& bytes, int delay_ms = 0);

    // ------------------------------------------------------------ faults

    /// Answers nothing while set (commands are still recorded).
    void set_silent(bool silent);
    /// Answers only while the program has the terminal at `baudrate` (9600,
    /// 115200, 921600 ...), as read from the terminal's settings; at any other
    /// rate every command gets bytes that are not UTF-8.  0: every rate.
    void set_line_rate(int baudrate);
    /// The rate the program has set on the terminal (0 when unknown).
    int terminal_rate() const;
    /// Writes every output in pieces of `chunk` bytes, `gap_ms` apart (0: whole).
    void set_split_writes(int chunk, int gap_ms = 5);
    /// Closes the terminal: the device vanishes for the program.
    void unplug();
    /// A fresh terminal under the same path.
    void replug();
    bool plugged() const;

    // ------------------------------------------------------------ records

    std::vector<ReceivedCommand> received() const;
    /// The bytes of every received command, in order.
    QList<QByteArray> received_bytes() const;
    void clear_received();
    /// Waits until at least `count` commands have arrived.
    bool wait_for_received(std::size_t count, int timeout_ms) const;
    /// Waits until a command with exactly these bytes has arrived.
    bool wait_for_command(const QByteArray& bytes, int timeout_ms) const;
    /// Bytes written to the program so far.
    qint64 bytes_sent() const;
    /// Lines that streams have produced so far.
    qint64 lines_streamed() const;

    /// Steady-clock seconds (the pipeline's clock).
    static double now();

private:
    struct Rule;
    struct Stream;
    struct Pending;

    void open_terminal_();
    void close_terminal_();
    void point_link_();
    void loop_();
    void on_command_(const QByteArray& bytes);
    void schedule_(const QByteArray& bytes, double at);
    void schedule_reply_(const SimReply& reply, double base);
    int terminal_rate_locked_() const;

    DongleKind kind_;
    QString link_path_;
    bool own_link_dir_ = false;
    QString link_dir_;

    mutable std::mutex mutex_;
    mutable std::condition_variable received_cv_;
    int master_ = -1;
    int slave_ = -1;
    QString pty_path_;
    std::vector<std::shared_ptr<Rule>> rules_;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::vector<std::shared_ptr<Pending>> pending_;  // scheduled outputs
    QByteArray out_;                                 // being written now
    QByteArray rx_;
    double last_rx_ = 0.0;
    std::vector<ReceivedCommand> received_;
    bool silent_ = false;
    int line_rate_ = 0;
    int split_chunk_ = 0;
    int split_gap_ms_ = 5;
    double next_write_at_ = 0.0;
    qint64 bytes_sent_ = 0;
    qint64 lines_streamed_ = 0;
    std::uint64_t sequence_ = 0;

    mutable std::mutex settings_mutex_;  // apart: the rules run under mutex_
    QHash<QString, QString> settings_;

    std::atomic<bool> running_{false};
    std::thread thread_;
    int wake_[2] = {-1, -1};
};

}  // namespace tessara::sim
