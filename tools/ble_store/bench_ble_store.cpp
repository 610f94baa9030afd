// Benchmark of the BLE device store and scan worker.  Prints:
//   - at 1 000, 5 000 and 10 000 rows: median and p99 of an insert, an
//     unchanged sighting, a replacement and both ordered reads;
//   - the GUI side's wait for the store while a writer makes 1 000 changes a
//     second;
//   - the scan worker fed 500 and then 2 500 log entries a second over 5 000
//     devices: entries and devices lost (must be 0) and the worker thread's
//     share of one core, with the machine's load average.
// Aims: writes and lookups under 1 ms at p99, a 5 000-row read under 10 ms;
// the worker at most 3 % of one core at 500 entries a second, and nothing
// lost at 2 500.
//
//   bench_ble_store [--worker-only] [worker-seconds=30]

#include "common/console/message.h"
#include "models/ble_scan/ble_device_storage.h"
#include "models/ble_scan/search_ble_blue_thread.h"
#include "utils/logger.h"
#include "utils/singleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

using tessara::BLEBlueVO;
using tessara::BLEDeviceStorage;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figures(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) {
        return {};
    }
    return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

std::vector<double> time_each(int count, const std::function<void(int)>& operation)
{
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        operation(i);
        samples.push_back(ms_since(start));
    }
    return samples;
}

void print(const char* what, const Figures& f)
{
    std::printf("  %-28s median %8.3f ms   p99 %8.3f ms\n", what, f.median, f.p99);
}

QString address(int n)
{
    return QStringLiteral("B0%1").arg(n, 10, 10, QLatin1Char('0'));
}

void bench_rows(const QString& folder, int rows)
{
    const QString path = folder + QStringLiteral("/rows_%1.db").arg(rows);
    BLEDeviceStorage store(path);
    for (int i = 0; i < rows; ++i) {
        store.add_or_update_device(BLEBlueVO(address(i), "0x0", "0x0", -40 - i % 60, {}));
    }
    std::printf("%d rows:\n", rows);
    print("insert", figures(time_each(500, [&](int i) {
              store.add_or_update_device(BLEBlueVO(address(rows + i), "0x0", "0x0", -50, {}));
          })));
    print("unchanged sighting", figures(time_each(1000, [&](int i) {
              const int n = (i * 7919) % rows;
              store.add_or_update_device(BLEBlueVO(address(n), "0x0", "0x0", -40 - n % 60, {}));
          })));
    print("replacement", figures(time_each(500, [&](int i) {
              const int n = (i * 7919) % rows;
              store.add_or_update_device(BLEBlueVO(address(n), "0x0", "0x0", -40, QStringLiteral("Named")));
          })));
    print("get_all_devices_sorted", figures(time_each(30, [&](int) { (void)store.get_all_devices_sorted(); })));
    print("get_devices_by_rssi_threshold",
          figures(time_each(30, [&](int) { (void)store.get_devices_by_rssi_threshold(-70); })));
}

void bench_lock_wait(const QString& folder)
{
    BLEDeviceStorage store(folder + QStringLiteral("/lock.db"));
    for (int i = 0; i < 5000; ++i) {
        store.add_or_update_device(BLEBlueVO(address(i), "0x0", "0x0", -40 - i % 60, {}));
    }
    const Figures idle = figures(time_each(500, [&](int) { (void)store.get_device_count(); }));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto next = Clock::now();
        for (int i = 0; !done; ++i) {
            store.add_or_update_device(BLEBlueVO(address(100000 + i), "0x0", "0x0", -50, {}));
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
    const std::vector<double> loaded = time_each(2000, [&](int) {
        (void)store.get_device_count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    });
    done = true;
    writer.join();
    std::vector<double> waits;
    for (double sample : loaded) {
        waits.push_back(std::max(0.0, sample - 0.5 - idle.median));
    }
    std::printf("GUI-side wait while a writer makes 1000 changes/s (count query, idle median %.3f ms):\n", idle.median);
    print("wait for the store", figures(waits));
}

/// The machine's load average over 1, 5 and 15 minutes.
std::string load_average()
{
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (file == nullptr) {
        return "unknown";
    }
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!read) {
        return "unknown";
    }
    std::string fields(text);
    std::size_t cut = 0;
    for (int i = 0; i < 3 && cut != std::string::npos; ++i) {
        cut = fields.find(' ', cut + 1);
    }
    return fields.substr(0, cut);
}

/// Seconds the scan worker's threads (its loop and its log reader) have run
/// on a processor, as the kernel counts them.
double worker_cpu_seconds()
{
    double seconds = 0.0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray name = comm.readAll().trimmed();
        if (name == "BLEScanWorker" || name == "BLEScanLogRead") {
            seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
        }
    }
    return seconds;
}

/// The worker fed `rate` log entries a second over 5 000 devices for
/// `seconds`; prints what it lost and its share of one core, and returns the
/// share (a negative share: something was lost).
double bench_worker(const QString& folder, int seconds, int rate)
{
    auto store = std::make_shared<BLEDeviceStorage>(folder + QStringLiteral("/worker_%1.db").arg(rate));
    auto& log = tessara::singleton<tessara::Message>();
    log.clear();
    tessara::ble_model::SearchBlueThread worker(nullptr, store);
    const std::string load_before = load_average();
    worker.start();
    // The worker's first read takes the newest entry alone: one line first,
    // and the count begins once the worker has read it.
    log.add_message(QStringLiteral("Bench start"));
    while (worker.get_performance_stats().total_received < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    constexpr int kDevices = 5000;
    const int entries = rate * seconds;
    const auto interval = std::chrono::nanoseconds(1000000000LL / rate);
    const auto began = Clock::now();
    auto next = began;
    for (int i = 0; i < entries; ++i) {
        const int n = i % kDevices;
        log.add_message(QStringLiteral("Advertising Report: Device Address: %1, Addr Type: 0x0, Addr ID Peer: 0x0, "
                                       "Device Rssi: %2, Device Name: Bench %3")
                            .arg(address(n))
                            .arg(-40 - (i * 13) % 50)
                            .arg(n));
        next += interval;
        std::this_thread::sleep_until(next);
        if (i % 500 == 0) {
            QCoreApplication::processEvents();
        }
    }
    const auto fed = Clock::now();
    // Let the worker examine the last entries (or give up on those it lost).
    const auto deadline = fed + std::chrono::seconds(5);
    while (worker.get_performance_stats().total_received < entries + 1 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Over the feeding and the catching up; a lost entry leaves the worker
    // idle while the bench waits, so then over the feeding alone.
    const auto until = worker.get_performance_stats().total_received < entries + 1 ? fed : Clock::now();
    const double wall = std::chrono::duration<double>(until - began).count();
    const double cpu = worker_cpu_seconds();
    worker.force_stop();
    const int seen = std::min(entries, kDevices);
    const int lost_devices = seen - store->get_device_count();
    const auto stats = worker.get_performance_stats();
    const long long lost_entries = entries + 1 - stats.total_received;
    const double share = 100.0 * cpu / wall;
    std::printf("Scan worker, %d entries/s over %d devices for %d s:\n", rate, kDevices, seconds);
    std::printf("  entries lost %lld (of %d), devices lost %d (of %d); stored changes %lld, signals %lld\n",
                lost_entries, entries, lost_devices, seen, static_cast<long long>(stats.total_processed),
                static_cast<long long>(stats.signals_sent));
    std::printf("  worker CPU time (loop and log reader) %.3f s in %.2f s (%.1f %% of one core); load average %s / "
                "%s, %ld cores\n",
                cpu, wall, share, load_before.c_str(), load_average().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    return lost_entries == 0 && lost_devices == 0 ? share : -1.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool worker_only = false;
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--worker-only") == 0) {
            worker_only = true;
        } else {
            seconds = std::max(1, std::atoi(argv[i]));
        }
    }
    QTemporaryDir dir;
    // The log at debug level to a file, as in the program: the store's and
    // the worker's records are made as they are there.
    if (!tessara::logging::open_file_log((dir.path() + QStringLiteral("/log.log")).toStdString())) {
        return 1;
    }
    if (!worker_only) {
        for (int rows : {1000, 5000, 10000}) {
            bench_rows(dir.path(), rows);
        }
        bench_lock_wait(dir.path());
    }
    const double at_500 = bench_worker(dir.path(), seconds, 500);
    const double at_2500 = bench_worker(dir.path(), seconds, 2500);
    std::printf("%s: at 500 entries/s the worker takes at most 3 %% of one core, none lost (%.1f %%)\n",
                at_500 >= 0 && at_500 <= 3.0 ? "met" : "MISSED", at_500);
    std::printf("%s: at 2500 entries/s over 5000 devices none lost (worker %.1f %% of one core)\n",
                at_2500 >= 0 ? "met" : "MISSED", at_2500);
    tessara::logging::close_file_log();
    return 0;
}
