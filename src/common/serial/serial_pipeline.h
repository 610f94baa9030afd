#pragma once
// The serial pipeline: the transport under the dongle command interfaces.
//
// `SerialPipeline::instance()` is the one pipeline of the Zolten family; a
// `ZarvoSerialPipeline` is made per Zarvo interface object, all over the one
// `ZarvoSerialManager`.  Any thread may call any operation.
//
// Replies are matched to commands by time: a caller that waits gets every
// line that arrives after its command was written, until the dongle has been
// silent for 1 s or the command's time-out (counted from queueing) has
// passed; its own wait ends 0.2 s + time-out after the call at the latest,
// with the lines collected so far.  While no port is open a waiting command
// gives no lines at once and is not sent later; commands that do not wait
// are queued and written after the next connect.

#include "common/serial/serial_manager.h"
#include "utils/singleton.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessara {

class SerialPipeline : public QObject {
    Q_OBJECT
public:
    /// The Zolten family's pipeline (made, and its thread started, on first use).
    static SerialPipeline& instance();

    /// A pipeline over a manager of the caller's (kept by the caller);
    /// starts its thread when it is not serving.
    explicit SerialPipeline(SerialManager& manager, QObject* parent = nullptr);
    ~SerialPipeline() override;

    bool connect_equip(const QString& port, qint32 baudrate);
    bool disconnect_equip();
    /// True while the port is open.
    bool is_open() const;
    /// With `options.read_response`, waits for the reply lines (trimmed, none
    /// blank, in arrival order); otherwise queues the command and returns no
    /// lines at once.  `options.sensitive` masks the text and its reply lines
    /// in the log.
    QStringList execute(const QString& command, const CommandOptions& options = {});
    /// Queues the command; the caller does not wait (`read_response` is ignored).
    void send_command_async(const QString& command, const CommandOptions& options = {});
    /// Ends the port thread and closes the port.
    void close();

    SerialManager& serial_manager() { return *serial_manager_; }

protected:
    /// The Zolten pipeline, owning its manager.
    SerialPipeline();

private:
    template <typename T>
    friend T& tessara::singleton();

    std::unique_ptr<SerialManager> owned_manager_;
    SerialManager* serial_manager_;
};

/// A Zarvo pipeline; every one shares the one Zarvo port thread.
class ZarvoSerialPipeline : public SerialPipeline {
    Q_OBJECT
public:
    explicit ZarvoSerialPipeline(QObject* parent = nullptr);
};

}  // namespace tessara
