#pragma once
// What both dongle command interfaces share: the port they talk to, the
// pipeline they talk through, opening and closing that port, the list of the
// system's ports, and the general command path.
//
// The pipeline is handed in; an interface made without one uses its
// family's process-wide pipeline.  Tests and model tests hand it a pipeline
// over a scripted port.

#include "common/serial/command_options.h"
#include "common/serial/serial_port_list.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessara {

class SerialPipeline;

class DongleAPI {
public:
    virtual ~DongleAPI();
    DongleAPI(const DongleAPI&) = delete;
    DongleAPI& operator=(const DongleAPI&) = delete;

    const QString& port() const { return port_; }
    qint32 baudrate() const { return baudrate_; }
    /// The pipeline this interface talks through.
    SerialPipeline& pipeline() const { return *pipeline_; }

    bool is_open() const;
    /// Opens the pipeline's port; throws ConnectionError "无法连接到串口: " + port.
    bool connect();
    /// Closes the pipeline's port; never throws.
    void close();
    static QList<SerialPortInfo> get_all_ports();
    static QStringList get_all_ports_name();
    static QStringList get_all_ports_serial_number();

protected:
    /// Talks through `pipeline`, which outlives this object.
    DongleAPI(SerialPipeline& pipeline, QString port, qint32 baudrate);
    /// Talks through a pipeline of its own.
    DongleAPI(std::unique_ptr<SerialPipeline> pipeline, QString port, qint32 baudrate);

    /// The general command path: sends `command` exactly as given and, with
    /// `options.read_response`, returns its reply lines (trimmed, none
    /// blank).  Closes the port afterwards when `close_after_run` is true
    /// (a warning is logged whenever it is given).  Errors are logged;
    /// nothing when one happened.  Never throws.
    std::optional<QStringList> run_command(const QString& command, const CommandOptions& options,
                                           std::optional<bool> close_after_run);
    /// Called on the way, before anything is written.
    virtual void before_send(const QString& command);

private:
    QString port_;
    qint32 baudrate_;
    std::unique_ptr<SerialPipeline> owned_pipeline_;
    SerialPipeline* pipeline_;
};

}  // namespace tessara
