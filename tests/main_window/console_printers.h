#pragma once
// Readable failure output for the bytes of the console tests (the presenter
// fixture prints texts).

#include <QByteArray>
#include <QList>

#include <ostream>

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QList<QByteArray>& items, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < items.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(items[i], os);
    }
    *os << '}';
}
