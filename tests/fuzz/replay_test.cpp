// Replays a fuzz target's corpora on the normal build: the seed inputs and
// every input that once crashed it, from the folders FUZZ_REPLAY_DIRS names
// ("|" between them; the test command sets it).  A crash of the target is a
// crash of this test; the name of the input is printed before each run.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(FUZZ_REPLAY_SUITE, EveryCorpusInput)
{
    const QString folders = qEnvironmentVariable("FUZZ_REPLAY_DIRS");
    ASSERT_FALSE(folders.isEmpty()) << "FUZZ_REPLAY_DIRS names no corpus folder";
    int replayed = 0;
    for (const QString& folder : folders.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QDir dir(folder);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(entry.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(entry.filePath());
            const QByteArray input = file.readAll();
            std::fprintf(stderr, "replaying %s\n", qPrintable(entry.filePath()));
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                             static_cast<std::size_t>(input.size())),
                      0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "no corpus inputs in " << qPrintable(folders);
}
