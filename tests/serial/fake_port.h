/*
 * Replaces the device and the passing of time for code that talks to a serial port. A test keeps a
 * FakeWire, hands its factory to the code, then queues input and sets failures on the wire; each
 * port made by the factory works on that same wire, so the record survives closing and making
 * ports anew. Waiting on the clock returns at once and only adds to its time.
 */
#pragma once
// A scripted serial port and a hand-driven clock, so the pipeline's timing
// rules run deterministically in one thread.

#include "common/serial/command.h"
#include "common/serial/serial_port.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

namespace tessara::test {

/// Time moves only when the code under test waits, or when the test says so.
class FakeClock final : public PipelineClock {
public:
    double now() const override
    {
        std::lock_guard lock(mutex_);
        return t_;
    }
    // The caller's lock and condition variable aren't used: the lock isn't released and no
    // notification is needed. A wait of 0.5 moves the time from 1000.0 to 1000.5, and zero or less
    // leaves it alone.
    void wait(std::unique_lock<std::mutex>&, std::condition_variable&, double seconds) const override
    {
        std::lock_guard lock(mutex_);
        if (seconds > 0) {
            t_ += seconds;
        }
    }
    void advance(double seconds)
    {
        std::lock_guard lock(mutex_);
        t_ += seconds;
    }
    void set(double t)
    {
        std::lock_guard lock(mutex_);
        t_ = t;
    }

private:
    mutable std::mutex mutex_;
    // Mutable because wait is const in the interface but has to move the time.
    mutable double t_ = 1000.0;
};

/// What the fake device does, shared by every port object the factory makes.
struct FakeWire {
    // The port methods hold this while they use the wire. A test that touches the fields while
    // another thread runs the port must hold it too.
    std::mutex mutex;
    /// Reads hand out one chunk per pass.
    std::deque<QByteArray> incoming;
    QList<QByteArray> written;
    QStringList opened;  // port names, one per successful open
    int open_attempts = 0;
    int close_count = 0;
    // Fails each open until it is cleared, while fail_next_opens counts down by one per failed
    // open.
    bool fail_open = false;
    int fail_next_opens = 0;
    // Makes bytes_waiting and write throw until a later open succeeds, which clears it.
    bool gone = false;
    bool fail_next_read = false;
    bool fail_next_write = false;

    void feed(const QByteArray& bytes)
    {
        std::lock_guard lock(mutex);
        incoming.push_back(bytes);
    }
};

class ScriptedPort final : public SerialPort {
public:
    explicit ScriptedPort(std::shared_ptr<FakeWire> wire) : wire_(std::move(wire)) {}

    void open(const QString& name, const SerialPortSettings&) override
    {
        std::lock_guard lock(wire_->mutex);
        // Counted before the failure check, so failed attempts are included.
        ++wire_->open_attempts;
        if (wire_->fail_open || wire_->fail_next_opens > 0) {
            if (wire_->fail_next_opens > 0) {
                --wire_->fail_next_opens;
            }
            throw SerialPortError(QStringLiteral("No such file or directory"), false);
        }
        wire_->gone = false;
        wire_->opened.append(name);
        open_ = true;
    }
    bool is_open() const override { return open_; }
    qint64 bytes_waiting() override
    {
        std::lock_guard lock(wire_->mutex);
        if (wire_->gone) {
            throw SerialPortError(QStringLiteral("Resource temporarily unavailable"), true);
        }
        // Only the front chunk counts: with chunks of 3 and 5 bytes waiting, this gives 3 first
        // and 5 after a read.
        return wire_->incoming.empty() ? 0 : wire_->incoming.front().size();
    }
    QByteArray read(qint64) override
    {
        std::lock_guard lock(wire_->mutex);
        if (wire_->fail_next_read) {
            wire_->fail_next_read = false;
            throw SerialPortError(QStringLiteral("read failed"), false);
        }
        if (wire_->incoming.empty()) {
            return {};
        }
        // The requested size is ignored and the chunk is handed out whole.
        QByteArray chunk = wire_->incoming.front();
        wire_->incoming.pop_front();
        return chunk;
    }
    void write(const QByteArray& bytes) override
    {
        std::lock_guard lock(wire_->mutex);
        if (wire_->gone) {
            throw SerialPortError(QStringLiteral("device gone"), true);
        }
        if (wire_->fail_next_write) {
            // Cleared before the throw, so only one write fails, and its bytes aren't recorded.
            wire_->fail_next_write = false;
            throw SerialPortError(QStringLiteral("write timed out"), false);
        }
        wire_->written.append(bytes);
    }
    void flush() override {}
    void close() override
    {
        // Closing a port that isn't open isn't counted.
        if (open_) {
            std::lock_guard lock(wire_->mutex);
            ++wire_->close_count;
        }
        open_ = false;
    }

    static SerialPortFactory factory(std::shared_ptr<FakeWire> wire)
    {
        // The lambda holds its own reference, which keeps the wire alive as long as the factory.
        return [wire] { return std::make_unique<ScriptedPort>(wire); };
    }

private:
    std::shared_ptr<FakeWire> wire_;
    bool open_ = false;
};

}  // namespace tessara::test
