#pragma once
// Publishes the received lines that are shown to the user on both console
// buses, in Codes mode.
//
// The buses live on the GUI thread, where every console listens.  A line cut
// on another thread is not emitted there line by line (each emission would
// make one queued call per receiver): the lines of one batch (one read of the
// port thread) travel to the GUI thread together and are emitted there, each
// on NormalWidgetSignalBus and then on NormalBLEWidgetSignalBus, in the order
// they were received, inside one ConsoleBatch, so that each console adds the
// batch's lines to its view in one edit.  On the GUI thread itself a line is
// emitted at once.

#include "common/serial/data_distributor.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessara {

class NormalWidgetSignalBus;
class NormalBLEWidgetSignalBus;

class PollingHandler : public QObject {
    Q_OBJECT
public:
    explicit PollingHandler(QObject* parent = nullptr);
    /// A batch still open is handed over first.
    ~PollingHandler() override;

    /// Shown: emitted as a received line on NormalWidgetSignalBus, then on
    /// NormalBLEWidgetSignalBus (with a batch open, when the batch ends).
    /// Hidden: only logged at debug level.
    void process_data_with_flag(const DistributedLine& line);
    void process_data_with_flag(const QString& line, bool show_to_user = true);
    /// The same with `default_show`.
    void process_data(const QString& line);

    /// Between the two, shown lines handed over on a thread other than the
    /// buses' are kept and then sent to the GUI thread together.  For one
    /// thread at a time (the port thread, around each read).
    void begin_batch();
    void end_batch();

    /// Lines sent towards the GUI thread and not yet emitted there: now, and
    /// the most there ever were.
    struct Backlog {
        qint64 waiting = 0;
        qint64 largest = 0;
    };
    Backlog gui_backlog() const;

    bool default_show = true;

    struct Shared;

private:
    /// Emits `line` on both buses here and now (the buses' thread).
    void publish_now_(const QString& line);
    void send_batch_();

    NormalWidgetSignalBus& normal_bus_;
    NormalBLEWidgetSignalBus& ble_bus_;
    std::shared_ptr<Shared> shared_;
    QObject* delivery_ = nullptr;  // on the buses' thread
    QStringList batch_;
    bool batch_open_ = false;
};

}  // namespace tessara
