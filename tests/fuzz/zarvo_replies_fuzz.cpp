// The readers of Zarvo replies on any reply (its lines, as the command
// interface hands them on).

#include "fuzz_support.h"

#include "apis/zarvo_replies.h"

#include <QStringList>

using namespace tessara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList lines;
    // Zarvo lines are cut at CR and trimmed; blank ones never arrive.
    for (const QString& line : tessara::fuzz::text_of(data, size).split(QLatin1Char('\r'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) {
            lines.append(t);
        }
    }
    const QString version = zarvo_reply::firmware_version(lines);
    FUZZ_CHECK(version == version.trimmed());
    (void)zarvo_reply::rssi(lines);
    return 0;
}
