// Fuzz target for the quick-command file reader, which reads files the user
// picks.  Whatever the bytes, reading either gives records or refuses with a
// QuickCommandFileError; records written and read again come back the same.
//
// Built as a libFuzzer program with clang (TESSARA_FUZZ=ON); the test command
// replays the regression corpus in corpus/ through the same entry point.
#include "widgets/quick_command_file.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool valid_text(const tessara::QuickCommandRecord& r)
{
    return QStringView(r.cmd).isValidUtf16() && QStringView(r.btn).isValidUtf16();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tessara::QuickCommandFile;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<tessara::QuickCommandRecord> records;
    try {
        records = QuickCommandFile::parse(bytes);
    } catch (const tessara::QuickCommandFileError&) {
        return 0;
    }
    for (const auto& r : records) {
        // A lone surrogate escaped in the JSON cannot be written as UTF-8.
        if (!valid_text(r)) return 0;
    }
    const QByteArray written = QuickCommandFile::serialize(records);
    if (QuickCommandFile::parse(written) != records) {
        std::abort();
    }
    return 0;
}
