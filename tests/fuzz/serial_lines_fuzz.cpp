// The port thread's line cutter and UTF-8 decoder on any received bytes,
// arriving in reads of any size.
//
// Input: 1 byte of choices (the dongle kind, the read size), then the bytes.
// Every line handed on must be exactly what cutting the whole stream at the
// terminator, decoding and trimming each piece gives.

#include "fuzz_support.h"

#include "common/serial/serial_manager.h"
#include "fixtures/fake_port.h"

#include <QStringList>

using namespace tessara;
using tessara::fuzz::FuzzInput;

namespace {

/// Valid UTF-8 of `bytes` kept, every other byte dropped: the decoded text
/// must re-encode to a subsequence of the input.
bool is_subsequence(const QByteArray& part, const QByteArray& whole)
{
    qsizetype i = 0;
    for (const char c : whole) {
        if (i < part.size() && part[i] == c) {
            ++i;
        }
    }
    return i == part.size();
}

void check_decoder(const QByteArray& bytes)
{
    const QString text = SerialManager::decode_line(bytes);
    FUZZ_CHECK(is_subsequence(text.toUtf8(), bytes));
    const QString strict = QString::fromUtf8(bytes);
    if (strict.toUtf8() == bytes) {
        // Valid UTF-8 comes through unchanged.
        FUZZ_CHECK(text == strict);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tessara::fuzz::ensure_core_application();
    FuzzInput in(data, size);
    const std::uint8_t choices = in.byte();
    const bool zarvo = choices & 1;
    const qsizetype read_size = 1 + (choices >> 1);
    const QByteArray stream = in.rest();
    check_decoder(stream);

    auto wire = std::make_shared<test::FakeWire>();
    auto clock = std::make_shared<test::FakeClock>();
    const SerialManagerOptions options = zarvo ? SerialManagerOptions::zarvo() : SerialManagerOptions::zolten();
    std::unique_ptr<SerialManager> manager =
        zarvo ? std::make_unique<ZarvoSerialManager>(test::ScriptedPort::factory(wire), clock, options)
              : std::make_unique<SerialManager>(test::ScriptedPort::factory(wire), clock, options);
    QStringList lines;
    manager->data_distributor().subscribe(DataDistributor::LineConsumer([&](const QString& l) { lines.append(l); }));
    manager->begin_run();
    auto connected = manager->post_connect(QStringLiteral("FUZZ"), 921600);
    manager->run_pass();
    FUZZ_CHECK(connected.get());

    for (qsizetype at = 0; at < stream.size(); at += read_size) {
        wire->feed(stream.mid(at, read_size));
        manager->run_pass();
    }

    QStringList expected;
    const char terminator = options.terminator;
    qsizetype start = 0;
    for (qsizetype end = stream.indexOf(terminator); end >= 0; end = stream.indexOf(terminator, start)) {
        const QByteArray piece = stream.mid(start, end - start);
        check_decoder(piece);
        const QString line = SerialManager::decode_line(piece).trimmed();
        if (!line.isEmpty()) {
            expected.append(line);
        }
        start = end + 1;
    }
    FUZZ_CHECK(lines == expected);
    FUZZ_CHECK(manager->receive_buffer_size() == stream.size() - start);
    manager->finish_run();
    return 0;
}
