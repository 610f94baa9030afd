#pragma once
// The error kinds that Tessara raises.  Each carries the text the user or the
// log sees; callers catch the kind they handle and let the rest travel.

#include <stdexcept>
#include <string>

#include <QString>

namespace tessara {

class TessaraError : public std::runtime_error {
public:
    explicit TessaraError(const std::string& text) : std::runtime_error(text) {}
    explicit TessaraError(const QString& text) : std::runtime_error(text.toStdString()) {}
    explicit TessaraError(const char* text) : std::runtime_error(text) {}
    QString text() const { return QString::fromUtf8(what()); }
};

#define TESSARA_DECLARE_ERROR(Name)                                                                                    \
    class Name : public TessaraError {                                                                                 \
    public:                                                                                                            \
        using TessaraError::TessaraError;                                                                              \
    }

/// A bad argument given by the caller.
TESSARA_DECLARE_ERROR(InvalidArgumentError);
/// A value that is missing or malformed (a dongle reply without the expected part).
TESSARA_DECLARE_ERROR(InvalidValueError);
/// A reply line whose layout lacks the piece a query extracts.
TESSARA_DECLARE_ERROR(ReplyFormatError);
/// A key or number that a table does not hold.
TESSARA_DECLARE_ERROR(LookupError);
/// An argument of the wrong kind.
TESSARA_DECLARE_ERROR(TypeError);
/// A port or device that cannot be opened or has gone away.
TESSARA_DECLARE_ERROR(ConnectionError);
/// A wait that ran out of time.
TESSARA_DECLARE_ERROR(TimeoutError);
/// An operation asked in a state that does not allow it.
TESSARA_DECLARE_ERROR(StateError);

#undef TESSARA_DECLARE_ERROR

}  // namespace tessara
