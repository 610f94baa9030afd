// Benchmark of the BLE device store and scan worker.  Prints:
//   - at 1 000, 5 000 and 10 000 rows: median and p99 of an insert, an
//     unchanged sighting, a replacement and both ordered reads;
//   - the GUI side's wait for the store while a writer makes 1 000 changes a
//     second;
//   - the scan worker fed 500 log entries a second over 5 000 devices: devices
//     lost (must be 0) and the worker thread's CPU time.
// Aims: writes and lookups under 1 ms at p99, a 5 000-row read under 10 ms.
//
//   bench_ble_store [worker-seconds=30]

#include "common/console/message.h"
#include "models/ble_scan/ble_device_storage.h"
#include "models/ble_scan/search_blue_thread.h"
#include "utils/singleton.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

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

void bench_worker(const QString& folder, int seconds)
{
    auto store = std::make_shared<BLEDeviceStorage>(folder + QStringLiteral("/worker.db"));
    tessara::ble_model::SearchBlueThread worker(nullptr, store);
    // The worker thread's CPU clock, taken on that thread as it starts.
    std::atomic<clockid_t> worker_clock{CLOCK_MONOTONIC};
    QObject::connect(
        &worker, &QThread::started, &worker,
        [&] {
            clockid_t clock;
            if (pthread_getcpuclockid(pthread_self(), &clock) == 0) {
                worker_clock = clock;
            }
        },
        Qt::DirectConnection);
    worker.start();
    auto& log = tessara::singleton<tessara::Message>();
    constexpr int kDevices = 5000;
    const int entries = 500 * seconds;
    auto next = Clock::now();
    for (int i = 0; i < entries; ++i) {
        const int n = i % kDevices;
        log.add_message(QStringLiteral("Advertising Report: Device Address: %1, Addr Type: 0x0, Addr ID Peer: 0x0, "
                                       "Device Rssi: %2, Device Name: Bench %3")
                            .arg(address(n))
                            .arg(-40 - (i * 13) % 50)
                            .arg(n));
        next += std::chrono::milliseconds(2);
        std::this_thread::sleep_until(next);
        if (i % 500 == 0) {
            QCoreApplication::processEvents();
        }
    }
    // Let the worker examine the last entries, then read its CPU time.
    while (worker.get_performance_stats().total_received < entries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    timespec cpu_time{};
    clock_gettime(worker_clock.load(), &cpu_time);
    const double cpu = static_cast<double>(cpu_time.tv_sec) + static_cast<double>(cpu_time.tv_nsec) / 1e9;
    worker.force_stop();
    const int seen = std::min(entries, kDevices);
    const int lost = seen - store->get_device_count();
    const auto stats = worker.get_performance_stats();
    std::printf("Scan worker, 500 entries/s over %d devices for %d s:\n", kDevices, seconds);
    std::printf("  devices lost %d (of %d), received %lld, stored changes %lld, signals %lld\n", lost, seen,
                static_cast<long long>(stats.total_received), static_cast<long long>(stats.total_processed),
                static_cast<long long>(stats.signals_sent));
    std::printf("  worker CPU time %.3f s (%.1f %% of one core)\n", cpu, 100.0 * cpu / seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir dir;
    for (int rows : {1000, 5000, 10000}) {
        bench_rows(dir.path(), rows);
    }
    bench_lock_wait(dir.path());
    bench_worker(dir.path(), seconds);
    return 0;
}
