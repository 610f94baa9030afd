#pragma once
// Reads a dongle's free-form report line ("DEVICE=00BB435B577D RSSI=-65
// NAME=1MORE HQ31, CLASS=240404") into a map from keyword to value.  Keywords
// may come in any order and letter case, with or without separators, and need
// nothing between a value and the next keyword.
//
// A keyword matches where the text, each character in upper case, begins with
// it and the character after it is no letter or digit; the character before
// it is not looked at, so "DEVICE" also matches inside "SCAN_DEVICE".  When
// several keywords match at one place the first in list order wins, so a
// keyword that begins with another must come first ("SERVICE UUID TYPE"
// before "SERVICE UUID").  A value runs up to the next place where another
// keyword matches (the current keyword does not end its own value), and is
// cleaned: white space trimmed, then trailing separators dropped (trimming
// again after each).  A keyword followed by nothing but separators and white
// space before the next keyword or the end has no value.

#include "utils/py_text.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace tessara {

class KeywordStateMachineParser {
public:
    /// Throws InvalidArgumentError for an empty keyword or one that is not
    /// upper case (it could never match).
    explicit KeywordStateMachineParser(const QStringList& keywords, const QString& separators = QStringLiteral("=:,"),
                                       const QString& whitespace = QStringLiteral(" \t\n\r"));

    /// The keywords found with a non-empty value; a keyword found twice keeps
    /// its last value.
    QMap<QString, QString> parse(const QString& text) const;

private:
    /// Whether keyword number `keyword` stands at `pos`; `upper` holds the
    /// text's characters in upper case, `text` the characters themselves.
    bool matches_at(const std::u32string& text, const std::u32string& upper, std::size_t pos,
                    std::size_t keyword) const;
    std::u32string clean(std::u32string value) const;

    QStringList keywords_;
    std::vector<std::u32string> keyword_chars_;
    /// Per keyword, the first keyword of the list with the same text.
    std::vector<std::size_t> same_as_;
    py::CharSet separators_;
    py::CharSet whitespace_;
};

}  // namespace tessara
