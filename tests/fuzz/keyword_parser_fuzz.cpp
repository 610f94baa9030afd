// The keyword line parser on any keyword list and any line.
//
// Input: the keywords on the first line, separated by "|" (upper-cased; an
// empty one is dropped), then the text.  Every value found belongs to one
// of the keywords, is not empty and carries no white space or trailing
// separator at its ends.

#include "fuzz_support.h"

#include "common/parsing/keyword_state_machine_parser.h"
#include "cores/errors.h"

#include <QStringList>

using namespace tessara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = tessara::fuzz::text_of(data, size);
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString head = newline < 0 ? input : input.left(newline);
    const QString text = newline < 0 ? QString() : input.mid(newline + 1);
    QStringList keywords;
    for (const QString& k : head.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        keywords.append(k.toUpper());
    }
    if (keywords.isEmpty()) {
        keywords = {QStringLiteral("DEVICE"), QStringLiteral("RSSI"), QStringLiteral("NAME"), QStringLiteral("CLASS")};
    }
    std::optional<KeywordStateMachineParser> parser;
    try {
        parser.emplace(keywords);
    } catch (const InvalidArgumentError&) {
        // A keyword that could never match (upper-casing can leave lower-case
        // characters, for example a dotless i).
        return 0;
    }
    const QString separators = QStringLiteral("=:,");
    const QMap<QString, QString> found = parser->parse(text);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        FUZZ_CHECK(keywords.contains(it.key()));
        const QString& v = it.value();
        FUZZ_CHECK(!v.isEmpty());
        FUZZ_CHECK(!separators.contains(v.back()));
        for (const QChar end : {v.front(), v.back()}) {
            FUZZ_CHECK(!QStringLiteral(" \t\n\r").contains(end));
        }
    }
    return 0;
}
