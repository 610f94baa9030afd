// dongle_sim: a simulated dongle on a pseudo-terminal, for trying Tessara
// without hardware.
//
//   dongle_sim [--kind zolten|zarvo] [--model zolten|zirel|zuvrel|zandorc|zentok]
//              [--audio-mode usb|i2s|analog] [--link PATH]
//
// --model: the Zolten-family model answered as (default zolten); --audio-mode:
// the audio output path it reports until the program sets another (default
// usb: the PC's sound devices; i2s: a Pellion unit).  Prints the port path;
// point Tessara at it with TESSARA_EXTRA_PORTS=PATH.
// Every command received is printed; each line typed on standard input is
// sent to the program as an unsolicited reply line.  Ctrl-C ends it.

#include "dongle_simulator.h"

#include <QString>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {
std::atomic<bool> g_stop{false};
void on_signal(int)
{
    g_stop = true;
}

void usage()
{
    std::fprintf(stderr, "usage: dongle_sim [--kind zolten|zarvo] [--model zolten|zirel|zuvrel|zandorc|zentok]\n"
                         "                  [--audio-mode usb|i2s|analog] [--link PATH]\n");
}
}  // namespace

int main(int argc, char** argv)
{
    using tessara::sim::DongleKind;
    using tessara::sim::DongleModel;
    DongleKind kind = DongleKind::Zolten;
    DongleModel model = DongleModel::Zolten;
    QString audio_mode;
    QString link;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--kind" && i + 1 < argc) {
            const std::string k = argv[++i];
            if (k == "zolten") {
                kind = DongleKind::Zolten;
            } else if (k == "zarvo") {
                kind = DongleKind::Zarvo;
            } else {
                usage();
                return 2;
            }
        } else if (arg == "--model" && i + 1 < argc) {
            const auto named = tessara::sim::dongle_model_named(QString::fromLocal8Bit(argv[++i]));
            if (!named) {
                usage();
                return 2;
            }
            model = *named;
        } else if (arg == "--audio-mode" && i + 1 < argc) {
            audio_mode = QString::fromLocal8Bit(argv[++i]).toUpper();
            if (audio_mode != "USB" && audio_mode != "I2S" && audio_mode != "ANALOG") {
                usage();
                return 2;
            }
        } else if (arg == "--link" && i + 1 < argc) {
            link = QString::fromLocal8Bit(argv[++i]);
        } else {
            usage();
            return 2;
        }
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    tessara::sim::DongleSimulator sim(kind, link);
    sim.install_default_rules(model);
    if (!audio_mode.isEmpty()) {
        sim.set_setting(QStringLiteral("audio_mode"), audio_mode);
    }
    try {
        sim.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dongle_sim: %s\n", e.what());
        return 1;
    }
    std::printf("%s dongle on %s (terminal %s)\n",
                kind == DongleKind::Zolten ? qPrintable(tessara::sim::dongle_model_word(model)) : "Zarvo",
                qPrintable(sim.port_path()), qPrintable(sim.pty_path()));
    std::printf("start Tessara with: TESSARA_EXTRA_PORTS=%s\n", qPrintable(sim.port_path()));
    std::printf("lines typed here are sent as unsolicited replies; Ctrl-C ends\n");
    std::fflush(stdout);

    std::size_t shown = 0;
    bool stdin_open = true;
    while (!g_stop) {
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        const int ready =
            stdin_open ? ::poll(&pfd, 1, 50) : (std::this_thread::sleep_for(std::chrono::milliseconds(50)), 0);
        if (ready > 0) {
            std::string line;
            if (!std::getline(std::cin, line)) {
                stdin_open = false;
            } else {
                sim.inject_line(QString::fromStdString(line));
            }
        }
        const auto received = sim.received();
        for (; shown < received.size(); ++shown) {
            QByteArray shown_bytes = received[shown].bytes;
            shown_bytes.replace("\r", "\\r").replace("\n", "\\n");
            std::printf("<- %s\n", shown_bytes.constData());
        }
        std::fflush(stdout);
    }
    sim.stop();
    return 0;
}
