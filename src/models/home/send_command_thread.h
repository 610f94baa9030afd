#pragma once
// Queues one typed console line to the dongle, its escape texts (backslash
// r, n, t, b, f) turned into the control characters.  A thread that is given
// its predecessor queues only after the predecessor has, so quick sends
// reach the dongle in the order they were typed.

#include <QString>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>

namespace tessara {

class ZoltenQAPI;

class SendCommandThread : public QThread {
    Q_OBJECT
public:
    /// Longest wait for the predecessor to have queued its line.
    static constexpr int PREDECESSOR_WAIT_MSEC = 2000;

    SendCommandThread(const QString& command, std::shared_ptr<ZoltenQAPI> api,
                      const SendCommandThread* predecessor = nullptr, QObject* parent = nullptr);
    ~SendCommandThread() override;

    const QString& command() const { return command_; }
    /// Ready once this thread has queued its line (or given up).
    std::shared_future<void> queued() const { return queued_future_; }

protected:
    void run() override;

private:
    QString command_;
    std::shared_ptr<ZoltenQAPI> api_;
    std::shared_future<void> predecessor_;
    std::promise<void> queued_;
    std::shared_future<void> queued_future_;
    std::atomic<bool> ran_{false};
};

}  // namespace tessara
