// The quick-command file reader on any bytes: the user opens files of any
// kind with it.  Reading either gives records or refuses with a
// QuickCommandFileError; records that were read, written and read again
// come back the same.

#include "fuzz_support.h"

#include "models/quick_command_file.h"

using namespace tessara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QList<QuickCommandRecord> records;
    try {
        records = QuickCommandFile::parse(tessara::fuzz::bytes_of(data, size));
    } catch (const QuickCommandFileError&) {
        return 0;
    }
    for (const QuickCommandRecord& r : records) {
        // A lone surrogate escaped in the JSON has no UTF-8 form to write.
        if (!QStringView(r.cmd).isValidUtf16() || !QStringView(r.btn).isValidUtf16()) {
            return 0;
        }
    }
    const QByteArray written = QuickCommandFile::serialize(records);
    FUZZ_CHECK(QuickCommandFile::parse(written) == records);
    FUZZ_CHECK(QuickCommandFile::serialize(QuickCommandFile::parse(written)) == written);
    return 0;
}
