// A process that works on a BLE device store until it is killed, for the
// crash tests and the crash soak:
//
//   ble_store_writer write <db> <first>   sightings of new devices from number
//                                         <first> on, each followed by its
//                                         named sighting; every committed
//                                         change is printed ("I <address>",
//                                         "N <address>") after its commit
//   ble_store_writer migrate <db>         opens the store (migrating an old
//                                         file), prints "DONE"
//
// Exit 2 on bad arguments, 1 when the store cannot be opened.

#include "models/ble_scan/ble_device_storage.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

namespace {

void say(const std::string& line)
{
    const std::string text = line + "\n";
    // Unbuffered: a line printed is a change committed before it.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using tessara::BLEBlueVO;
    using tessara::BLEDeviceStorage;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s write <db> <first> | migrate <db>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    try {
        if (std::strcmp(argv[1], "migrate") == 0) {
            BLEDeviceStorage store(path);
            say("DONE");
            return 0;
        }
        if (std::strcmp(argv[1], "write") != 0 || argc < 4) {
            return 2;
        }
        BLEDeviceStorage store(path);
        for (long long n = std::stoll(argv[3]);; ++n) {
            const QString address = QStringLiteral("CR%1").arg(n, 10, 10, QLatin1Char('0'));
            if (store.add_or_update_device(BLEBlueVO(address, "0x0", "0x0", -90, {}))) {
                say("I " + address.toStdString());
            }
            if (store.add_or_update_device(BLEBlueVO(address, "0x0", "0x0", -90, "N" + address))) {
                say("N " + address.toStdString());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
