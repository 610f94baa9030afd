/*
 * Looks for dongles by trying baud rates on several ports at once. run gives each port a task on a
 * thread pool, probe opens the port at one rate after another and calls the configured reader, and
 * the reader talks through exchange. An exception at one rate moves the probe to the next rate,
 * while the first label ends it.
 */
#include "models/home/port_probe.h"

#include "cores/errors.h"
#include "tavrelle/qthread_pool_executor.h"
#include "utils/logger.h"

#include <QStringDecoder>

#include <algorithm>

namespace tessara {

PortProbe::PortProbe(Options options) : options_(std::move(options)) {}

QString PortProbe::exchange(SerialPort& port, const QString& command, const QByteArray& terminator) const
{
    port.write(command.toUtf8());
    const QByteArray bytes = port.read_until(terminator, options_.read_timeout);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // A wrong baud rate often produces bytes that are not valid text. Throwing fails this
        // rate, so garbage cannot become a label.
        throw InvalidValueError(QStringLiteral("reply is not UTF-8 text"));
    }
    return text.trimmed();
}

std::optional<PortProbeResult> PortProbe::probe(const QString& name) const
{
    for (const qint32 rate : options_.baudrates) {
        // Each rate starts with a new port object, so no state carries over from a failed attempt.
        const auto port = options_.factory();
        try {
            port->open(
                name,
                {.baudrate = rate, .read_timeout = options_.read_timeout, .write_timeout = options_.write_timeout});
            std::optional<QString> label = options_.reader(*port, *this);
            // Closed before the result is returned, so the port can be opened again for real use.
            port->close();
            if (label) {
                return PortProbeResult{name, *label, rate};
            }
        } catch (const std::exception& e) {
            TLOG_WARNING("探测串口 {} 波特率 {} 失败: {}", name, rate, e.what());
            // A failing close must not end the loop, or the remaining rates would go untried.
            try {
                port->close();
            } catch (...) {}
        }
    }
    return std::nullopt;
}

QList<PortProbeResult> PortProbe::run(const QStringList& ports) const
{
    QList<PortProbeResult> found;
    if (ports.isEmpty()) {
        return found;
    }
    // Three ports with a limit of 32 get 3 threads, 40 ports get 32, and a limit of 0 still gives
    // one.
    const int threads = std::min<int>(static_cast<int>(ports.size()), std::max(1, options_.max_threads));
    auto pool = tavrelle::QThreadPoolExecutor::create(threads, QStringLiteral("PortProbe"));
    using ProbeFuture = tavrelle::Future<std::optional<PortProbeResult>>;
    // Both lists follow the order of ports: typed gives access to the result, futures suits
    // as_completed.
    std::vector<std::shared_ptr<ProbeFuture>> typed;
    std::vector<std::shared_ptr<tavrelle::Tavrelle>> futures;
    for (const QString& port : ports) {
        auto future = pool->submit([this, port] { return probe(port); });
        typed.push_back(future);
        futures.push_back(future);
    }
    try {
        tavrelle::QThreadPoolExecutor::as_completed(futures, [&](const std::shared_ptr<tavrelle::Tavrelle>& done) {
            // The completed future arrives as its base type; its position in typed recovers the
            // result and the port name for the log.
            const auto it = std::find_if(typed.begin(), typed.end(), [&](const auto& f) { return f == done; });
            const qsizetype index = it - typed.begin();
            try {
                if (const std::optional<PortProbeResult>& result = (*it)->result()) {
                    found.push_back(*result);
                }
            } catch (const std::exception& e) {
                TLOG_ERROR("探测串口 {} 出错: {}", ports.at(index), e.what());
            }
        });
    } catch (...) {
        pool->shutdown(false, true);
        throw;
    }
    // Every probe has finished: nothing is left to wait for.
    pool->shutdown();
    return found;
}

}  // namespace tessara
