// Benchmark of the BLE tool's port probe: 32 silent pseudo-terminals and one
// answering Zarvo simulator, probed in parallel.  Aim: about one 0.3 s read
// time-out in all, not one per port.
//
//   bench_ble_probe [repeats=3]

#include "dongle_simulator.h"
#include "models/ble_model.h"
#include "models/ble_scan/ble_device_storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using tessara::sim::DongleKind;
using tessara::sim::DongleSimulator;

// The simulators and the port list are set up once, and each round probes the same ports through
// the same model, so the timer covers get_all_sn alone.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so seconds holds at
    // least one entry when the median and front() are read.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Declared before the model, so it is destroyed after it and the folder of bench.db outlives
    // the model.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<DongleSimulator>> sims;
    QStringList ports;
    for (int i = 0; i < 33; ++i) {
        auto sim = std::make_unique<DongleSimulator>(DongleKind::Zarvo);
        sim->install_default_rules();
        sim->set_silent(i > 0);
        sim->start();
        ports << sim->port_path();
        sims.push_back(std::move(sim));
    }
    tessara::BLEModel model(std::make_shared<tessara::BLEDeviceStorage>(dir.filePath("bench.db")));
    std::vector<double> seconds;
    qsizetype found = 0;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        found = model.get_all_sn(ports).size();
        seconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    // Ascending order puts the best time first; with 4 repeats the median is index 2, the slower
    // of the middle two.
    std::sort(seconds.begin(), seconds.end());
    std::printf("Zarvo probe over 32 silent ports and one dongle: median %.3f s, best %.3f s, %lld answering "
                "(aim: about one 0.3 s read time-out)\n",
                seconds[seconds.size() / 2], seconds.front(), static_cast<long long>(found));
    for (auto& sim : sims) {
        sim->stop();
    }
    return 0;
}
