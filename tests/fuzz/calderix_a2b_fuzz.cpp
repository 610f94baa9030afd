// Calderix's A2B loader: the search for the configuration's declaration
// line in a header file and the evaluation of the board's replies.
//
// Input: 2 bytes the header's length, the header, then the replies.

#include "fuzz_support.h"

#include "core/a2b_loader.h"

#include <sstream>
#include <string>

using tessara::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::size_t headerSize = in.u16();
    const QByteArray rest = in.rest();
    const std::string header = rest.left(static_cast<qsizetype>(headerSize)).toStdString();
    const std::string replies =
        rest.mid(static_cast<qsizetype>(std::min<std::size_t>(headerSize, rest.size()))).toStdString();

    std::istringstream file(header);
    const std::optional<long long> start = calderix::FindA2bPayload(file);
    const std::size_t key = header.find(calderix::kA2bKey);
    FUZZ_CHECK(start.has_value() == (key != std::string::npos));
    if (start) {
        // Sending begins inside the key's line, never before it.
        FUZZ_CHECK(*start >= 0 && *start <= static_cast<long long>(header.size()));
        const std::size_t lineStart = header.rfind('\n', key) == std::string::npos ? 0 : header.rfind('\n', key) + 1;
        FUZZ_CHECK(*start >= static_cast<long long>(lineStart));
    }

    const std::vector<bool> nodes = calderix::EvaluateA2bNodes(replies);
    std::size_t marks = 0;
    for (std::size_t at = replies.find("0x17:"); at != std::string::npos; at = replies.find("0x17:", at + 5)) ++marks;
    FUZZ_CHECK(nodes.size() == marks);
    (void)calderix::IsA2bAcknowledgement(replies);
    return 0;
}
