/*
 * Emulates a serial dongle: it opens a pseudo-terminal, offers its slave side through a symlink,
 * and answers what a program writes there. start() launches one thread running loop_, which reads
 * bytes, cuts them into commands and passes them to on_command_. That records the command and
 * picks a stream or rule, whose reply goes into pending_ with due times; loop_ later moves due
 * pieces to out_ and writes them. mutex_ guards the queues, rules and descriptors shared with
 * calling threads, and a byte in the wake_ pipe cuts short the loop's wait.
 */
#include "dongle_simulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tessara::sim {
namespace {
// A command without terminator is complete after this much silence.
constexpr double kIdleGap = 0.03;

// Shared by the simulators of one process, which have the same pid, so the counter is what keeps
// their paths apart. Atomic because they may be constructed on different threads.
std::atomic<int> g_counter{0};

void make_raw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}
}  // namespace

// Either exact or pattern is compared, as is_pattern says; the other stays empty. The handler gets
// the command text without its trailing CR and LF.
struct DongleSimulator::Rule {
    QString exact;
    QRegularExpression pattern;
    bool is_pattern = false;
    Handler handler;
};

// The upper fields are fixed by add_stream; active, count and next are the running state, changed
// under mutex_. next is the due time of the coming line, on the clock of now().
struct DongleSimulator::Stream {
    QString start;
    QString stop;
    std::function<QString(int)> line;
    int interval_ms = 100;
    QStringList start_reply;
    QStringList stop_reply;
    bool active = false;
    int count = 0;
    double next = 0.0;
};

struct DongleSimulator::Pending {
    double at = 0.0;
    // Breaks ties between pieces due at the same moment, such as reply lines with a gap of 0, so
    // they leave in the order they were scheduled.
    std::uint64_t sequence = 0;
    QByteArray bytes;
};

QString ReceivedCommand::text() const
{
    QByteArray b = bytes;
    while (b.endsWith('\n') || b.endsWith('\r')) {
        b.chop(1);
    }
    return QString::fromUtf8(b);
}

// Seconds on a monotonic clock with an arbitrary origin: good for differences and due times, not
// for the time of day.
double DongleSimulator::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

DongleSimulator::DongleSimulator(DongleKind kind, QString link_path) : kind_(kind), link_path_(std::move(link_path))
{
    // The counter is taken twice, once for the folder and once for the link: the first simulator
    // of process 500 gets folder tessara-sim-500-0 and link zolten-500-1 in it.
    if (link_path_.isEmpty()) {
        // A unique name: the serial-port lock files are named after it.
        link_dir_ = QDir::temp().filePath(QStringLiteral("tessara-sim-%1-%2").arg(::getpid()).arg(g_counter++));
        QDir().mkpath(link_dir_);
        own_link_dir_ = true;
        link_path_ = QDir(link_dir_).filePath(QStringLiteral("%1-%2-%3")
                                                  .arg(kind_ == DongleKind::Zolten  ? QStringLiteral("zolten")
                                                       : kind_ == DongleKind::Zarvo ? QStringLiteral("zarvo")
                                                                                    : QStringLiteral("a2b"))
                                                  .arg(::getpid())
                                                  .arg(g_counter++));
    }
}

DongleSimulator::~DongleSimulator()
{
    stop();
    QFile::remove(link_path_);
    // rmdir only removes an empty folder, so the link has to go first. The folder of a path given
    // by the caller is left alone.
    if (own_link_dir_) {
        QDir().rmdir(link_dir_);
    }
}

QByteArray DongleSimulator::line_end() const
{
    return kind_ == DongleKind::Zolten ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\r");
}

QString DongleSimulator::port_path() const
{
    return link_path_;
}

// Still names the last terminal after unplug() or stop(); plugged() tells whether one is open.
QString DongleSimulator::pty_path() const
{
    std::lock_guard lock(mutex_);
    return pty_path_;
}

// Call with mutex_ held and no terminal open, since the descriptors are overwritten without being
// closed.
void DongleSimulator::open_terminal_()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    }
    // In the default mode the terminal would echo input and translate line ends, which would alter
    // the exact bytes that framing and the records depend on.
    make_raw(slave);
    make_raw(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    slave_ = slave;
    pty_path_ = QString::fromLocal8Bit(name);
    rx_.clear();
    out_.clear();
}

// Call with mutex_ held. Unsent output and half-received input are dropped and streams stop, but
// rules, stream definitions and received commands stay. After a replug a stream needs its start
// command again. Descriptors are set to -1, so a second call does no harm.
void DongleSimulator::close_terminal_()
{
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
    out_.clear();
    rx_.clear();
    pending_.clear();
    for (auto& s : streams_) {
        s->active = false;
    }
}

void DongleSimulator::point_link_()
{
    // Atomic re-pointing: a new link beside the old one, renamed over it.
    const QByteArray target = pty_path_.toLocal8Bit();
    const QByteArray link = link_path_.toLocal8Bit();
    const QByteArray tmp = link + ".new";
    ::unlink(tmp.constData());
    // symlink refuses a name that exists, hence the unlink of any leftover before it. The
    // temporary name lies in the same folder, which keeps the rename within one file system.
    if (::symlink(target.constData(), tmp.constData()) != 0 || ::rename(tmp.constData(), link.constData()) != 0) {
        throw std::runtime_error(std::string("cannot create the port link: ") + std::strerror(errno));
    }
}

void DongleSimulator::start()
{
    if (running_) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        open_terminal_();
        point_link_();
    }
    // Other threads write here to interrupt poll. Both ends are non-blocking: the loop can drain
    // the pipe until it is empty, and a writer never hangs on a full one.
    if (::pipe(wake_) != 0) {
        throw std::runtime_error("pipe failed");
    }
    ::fcntl(wake_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(wake_[1], F_SETFL, O_NONBLOCK);
    // Set before the thread starts, because loop_ ends as soon as it sees false.
    running_ = true;
    thread_ = std::thread([this] { loop_(); });
}

void DongleSimulator::stop()
{
    if (!running_) {
        return;
    }
    running_ = false;
    if (wake_[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    }
    // Joined before taking mutex_: the loop locks it on each pass, so joining while holding it
    // would deadlock. The descriptors are closed only afterwards, when the loop no longer uses
    // them. For the same reason stop() must not be called from a handler, which runs on that
    // thread.
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    close_terminal_();
    for (int& fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void DongleSimulator::unplug()
{
    std::lock_guard lock(mutex_);
    close_terminal_();
    // The device node goes away with the device: the pty's own number may be
    // handed to another terminal at once, so the port path must not lead there.
    ::unlink(link_path_.toLocal8Bit().constData());
}

void DongleSimulator::replug()
{
    {
        std::lock_guard lock(mutex_);
        close_terminal_();
        open_terminal_();
        point_link_();
    }
    // Without this the loop could go on waiting on its old descriptors until its timeout, up to 50
    // ms, before it listens to the new terminal.
    const char c = 'x';
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
}

bool DongleSimulator::plugged() const
{
    std::lock_guard lock(mutex_);
    return master_ >= 0;
}

// ---------------------------------------------------------------- rules

void DongleSimulator::on(const QString& command, const QStringList& texts, int first_delay_ms, int gap_ms)
{
    on_raw(command, lines(texts, first_delay_ms, gap_ms));
}

void DongleSimulator::on_raw(const QString& command, SimReply reply)
{
    auto rule = std::make_shared<Rule>();
    rule->exact = command;
    rule->handler = [reply = std::move(reply)](const QString&) { return reply; };
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

// The handler runs on the loop thread with mutex_ held, so it must not call methods that lock it,
// such as inject_line() or received(). lines() takes no lock and is fine for building the reply.
// The same holds for the line function of a stream.
void DongleSimulator::on_pattern(const QString& pattern, Handler handler)
{
    auto rule = std::make_shared<Rule>();
    rule->pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    rule->is_pattern = true;
    rule->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

void DongleSimulator::add_stream(const QString& start, const QString& stop, std::function<QString(int)> line,
                                 int interval_ms, const QStringList& start_reply, const QStringList& stop_reply)
{
    auto stream = std::make_shared<Stream>();
    stream->start = start;
    stream->stop = stop;
    stream->line = std::move(line);
    // At least 1 ms: with an interval of 0 the catch-up loop in loop_ would never move past the
    // current time and would not end.
    stream->interval_ms = std::max(1, interval_ms);
    stream->start_reply = start_reply;
    stream->stop_reply = stop_reply;
    std::lock_guard lock(mutex_);
    streams_.push_back(std::move(stream));
}

void DongleSimulator::clear_rules()
{
    std::lock_guard lock(mutex_);
    rules_.clear();
    streams_.clear();
}

SimReply DongleSimulator::lines(const QStringList& texts, int first_delay_ms, int gap_ms) const
{
    SimReply reply;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        reply.push_back({texts[i].toUtf8() + line_end(), i == 0 ? first_delay_ms : gap_ms});
    }
    return reply;
}

// ---------------------------------------------------------------- output

void DongleSimulator::schedule_(const QByteArray& bytes, double at)
{
    // Under mutex_.  A copy of its own: the caller's bytes may be shared
    // with data another thread frees.
    auto p = std::make_shared<Pending>();
    p->at = at;
    p->sequence = sequence_++;
    p->bytes = QByteArray(bytes.constData(), bytes.size());
    pending_.push_back(std::move(p));
}

// Delays add up: pieces with delays 10, 20 and 20 ms are due 10, 30 and 50 ms after base.
void DongleSimulator::schedule_reply_(const SimReply& reply, double base)
{
    double t = base;
    for (const auto& piece : reply) {
        t += piece.delay_ms / 1000.0;
        schedule_(piece.bytes, t);
    }
}

void DongleSimulator::inject_line(const QString& text, int delay_ms)
{
    inject_bytes(text.toUtf8() + line_end(), delay_ms);
}

void DongleSimulator::inject_bytes(const QByteArray& bytes, int delay_ms)
{
    {
        std::lock_guard lock(mutex_);
        schedule_(bytes, now() + delay_ms / 1000.0);
    }
    // There is no pipe before start(), so the piece just waits in pending_ until the loop runs.
    if (wake_[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    }
}

void DongleSimulator::set_silent(bool silent)
{
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void DongleSimulator::set_split_writes(int chunk, int gap_ms)
{
    std::lock_guard lock(mutex_);
    split_chunk_ = chunk;
    split_gap_ms_ = gap_ms;
}

// ---------------------------------------------------------------- records

std::vector<ReceivedCommand> DongleSimulator::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

QList<QByteArray> DongleSimulator::received_bytes() const
{
    std::lock_guard lock(mutex_);
    QList<QByteArray> out;
    for (const auto& r : received_) {
        out.append(r.bytes);
    }
    return out;
}

void DongleSimulator::clear_received()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool DongleSimulator::wait_for_received(std::size_t count, int timeout_ms) const
{
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so commands already recorded count; the result is
    // false on timeout. The count runs from the last clear_received().
    return received_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return received_.size() >= count; });
}

// An earlier identical command satisfies this at once; call clear_received() first to wait for a
// new one. The terminator is part of the comparison.
bool DongleSimulator::wait_for_command(const QByteArray& bytes, int timeout_ms) const
{
    std::unique_lock lock(mutex_);
    return received_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        return std::any_of(received_.begin(), received_.end(),
                           [&](const ReceivedCommand& r) { return r.bytes == bytes; });
    });
}

qint64 DongleSimulator::bytes_sent() const
{
    std::lock_guard lock(mutex_);
    return bytes_sent_;
}

qint64 DongleSimulator::lines_streamed() const
{
    std::lock_guard lock(mutex_);
    return lines_streamed_;
}

// ---------------------------------------------------------------- the loop

void DongleSimulator::set_line_rate(int baudrate)
{
    std::lock_guard lock(mutex_);
    line_rate_ = baudrate;
}

int DongleSimulator::terminal_rate() const
{
    std::lock_guard lock(mutex_);
    return terminal_rate_locked_();
}

int DongleSimulator::terminal_rate_locked_() const
{
    // Settings belong to the terminal, not to a descriptor, so our own slave end shows the rate
    // the program set. Rates outside the list give 0, which on_command_ treats as a mismatch when
    // a line rate is set.
    if (slave_ < 0) {
        return 0;
    }
    termios settings{};
    if (::tcgetattr(slave_, &settings) != 0) {
        return 0;
    }
    switch (::cfgetospeed(&settings)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

void DongleSimulator::on_command_(const QByteArray& bytes)
{
    // Under mutex_.
    const double t = now();
    // Recorded before the fault checks, so the waiting methods also see commands that get no
    // answer or a garbled one.
    received_.push_back({bytes, t});
    received_cv_.notify_all();
    // This also skips stream commands: a stream already running goes on, and its stop command has
    // no effect while silent.
    if (silent_) {
        return;
    }
    if (line_rate_ > 0 && terminal_rate_locked_() != line_rate_) {
        // What a dongle at another rate looks like: bytes that decode to nothing.
        schedule_(QByteArray("\xff\xfe\x80\xc3") + line_end(), t);
        return;
    }
    QByteArray stripped = bytes;
    while (stripped.endsWith('\n') || stripped.endsWith('\r')) {
        stripped.chop(1);
    }
    const QString text = QString::fromUtf8(stripped);
    for (auto& s : streams_) {
        if (text == s->start) {
            s->active = true;
            s->count = 0;
            // The first line comes one full interval after the command, not at once.
            s->next = t + s->interval_ms / 1000.0;
            schedule_reply_(lines(s->start_reply), t);
            return;
        }
        if (text == s->stop) {
            s->active = false;
            schedule_reply_(lines(s->stop_reply), t);
            return;
        }
    }
    // Walking backwards lets a later rule override an earlier one for the same command. A command
    // that matches nothing gets no answer.
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
        const auto& rule = *it;
        const bool match = rule->is_pattern ? rule->pattern.match(text).hasMatch() : rule->exact == text;
        if (match) {
            schedule_reply_(rule->handler(text), t);
            return;
        }
    }
}

// Each pass queues and writes what is due under mutex_, works out when the next thing is due,
// waits in poll without the lock so other threads can get in, then reads and frames input.
void DongleSimulator::loop_()
{
    while (running_) {
        int timeout_ms = 50;
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {-1, 0, 0}};
        {
            std::lock_guard lock(mutex_);
            const double t = now();
            // Due outputs, in time order, go to the write buffer.
            std::stable_sort(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                return a->at != b->at ? a->at < b->at : a->sequence < b->sequence;
            });
            while (!pending_.empty() && pending_.front()->at <= t) {
                out_.append(pending_.front()->bytes);
                pending_.erase(pending_.begin());
            }
            for (auto& s : streams_) {
                // Catches up after a late wake-up: at a 10 ms interval, a pass 35 ms after the
                // start adds the lines due at 10, 20 and 30 ms and leaves next at 40. Advancing
                // next rather than restarting from t keeps the rate from drifting.
                while (s->active && s->next <= t) {
                    out_.append(s->line(s->count++).toUtf8() + line_end());
                    ++lines_streamed_;
                    s->next += s->interval_ms / 1000.0;
                }
            }
            if (master_ >= 0 && !out_.isEmpty() && t >= next_write_at_) {
                // Split writes: a piece at a time, with a gap between pieces.
                const qsizetype size = split_chunk_ > 0 ? std::min<qsizetype>(split_chunk_, out_.size()) : out_.size();
                // The master is non-blocking and may accept fewer bytes than offered; only those
                // accepted leave out_, the rest waits for a later pass.
                const ssize_t n = ::write(master_, out_.constData(), static_cast<size_t>(size));
                if (n > 0) {
                    out_.remove(0, n);
                    bytes_sent_ += n;
                }
                next_write_at_ = split_chunk_ > 0 ? t + split_gap_ms_ / 1000.0 : 0.0;
            }
            // Completes a command that came without a terminator, and is the only framing for the
            // A2B board kind.
            if (master_ >= 0 && !rx_.isEmpty() && t - last_rx_ >= kIdleGap) {
                on_command_(rx_);
                rx_.clear();
            }
            double next = t + 0.05;
            if (!pending_.empty()) {
                next = std::min(next, pending_.front()->at);
            }
            for (auto& s : streams_) {
                if (s->active) {
                    next = std::min(next, s->next);
                }
            }
            if (!rx_.isEmpty()) {
                next = std::min(next, last_rx_ + kIdleGap);
            }
            if (!out_.isEmpty()) {
                next = std::min(next, std::max(t, next_write_at_));
            }
            // Rounded up to whole milliseconds, so poll doesn't return just before the due time
            // and spin: 10.2 ms becomes 11, while 0 stays 0. Overdue work gives 0.
            timeout_ms = std::clamp(static_cast<int>((next - t) * 1000.0 + 0.999), 0, 50);
            if (master_ >= 0) {
                // POLLOUT is requested only when a write is allowed now; during a split gap the
                // terminal would usually be writable and poll would return at once, again and
                // again.
                fds[1] = {master_, static_cast<short>(POLLIN | (out_.isEmpty() || t < next_write_at_ ? 0 : POLLOUT)),
                          0};
                if (!out_.isEmpty() && t >= next_write_at_) {
                    timeout_ms = std::min(timeout_ms, 5);
                }
            }
        }
        const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (::read(wake_[0], buf, sizeof buf) > 0) {}
        }
        if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
            std::lock_guard lock(mutex_);
            if (master_ != fds[1].fd) {
                continue;  // unplugged meanwhile
            }
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) {
                continue;
            }
            // The idle gap counts from the latest bytes, so a command arriving over several reads
            // stays whole if its pauses are shorter than the gap.
            last_rx_ = now();
            if (kind_ == DongleKind::A2bBoard) {
                rx_.append(buf, static_cast<qsizetype>(n));
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buf[i];
                // A new ">" closes the command before it: ">A>B\r\n" gives ">A" and then ">B\r\n".
                // An unfinished rest stays in rx_ for the next read or the idle gap.
                if (c == '>' && !rx_.isEmpty()) {
                    on_command_(rx_);
                    rx_.clear();
                }
                rx_.append(c);
                if (rx_.endsWith("\r\n")) {
                    on_command_(rx_);
                    rx_.clear();
                }
            }
        }
    }
}

}  // namespace tessara::sim
