#pragma once
// Readable failure output for the Qt texts of the console tests.

#include <QByteArray>
#include <QList>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

template <typename T>
void print_list(const QList<T>& items, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < items.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(items[i], os);
    }
    *os << '}';
}

inline void PrintTo(const QList<QString>& texts, std::ostream* os)
{
    print_list(texts, os);
}

inline void PrintTo(const QList<QByteArray>& texts, std::ostream* os)
{
    print_list(texts, os);
}
