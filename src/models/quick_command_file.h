#pragma once
// Quick-command files: a JSON array of records, one per row of a
// quick-command table, with "CMD List", "Send Button", "Hex" and "editable".
// One reader and one writer serve every window that holds such a table.
//
// Reading refuses, with a text that says why: bytes that are not UTF-8, a
// byte-order mark, text that is not JSON, a top-level value that is not an
// array (an empty object or an empty string load as no records), an element
// that is not an object, and a "CMD List" or "Send Button" that is not a
// string.  A refused file gives no records at all.
//
// Writing gives the layout the delivered files have: indent 4, CR LF line
// ends, no line end after the closing bracket, characters outside ASCII as
// they are, UTF-8 without a byte-order mark.  The file is replaced
// atomically: a failed write leaves the old file whole.
//
// Only regular files are read and replaced: a folder, a FIFO, a device node
// or a link loop is refused at once with the reader's or writer's error.

#include "cores/errors.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace tessara {

/// One row of a quick-command table.
struct QuickCommandRecord {
    QString cmd;           ///< "CMD List": what is sent
    QString btn;           ///< "Send Button": the send button's caption
    bool hex = false;      ///< "Hex": send the command as hex digits of its UTF-8 bytes
    bool editable = true;  ///< "editable": false makes the row read-only

    bool operator==(const QuickCommandRecord&) const = default;
};

/// A quick-command file that cannot be read or written; the text says why.
class QuickCommandFileError : public TessaraError {
public:
    using TessaraError::TessaraError;
};

class QuickCommandFile {
public:
    /// The records of the file at `path`.  Throws QuickCommandFileError.
    static QList<QuickCommandRecord> read(const QString& path);
    /// As `read`, but only an array is a list of records: an empty object or
    /// an empty string at the top is refused too, as a file the user opens
    /// must hold one.  Throws QuickCommandFileError.
    static QList<QuickCommandRecord> read_array(const QString& path);
    /// The records held in a file's bytes.  Throws QuickCommandFileError.
    static QList<QuickCommandRecord> parse(const QByteArray& bytes);
    /// The records of a parsed top-level value.  Throws QuickCommandFileError.
    static QList<QuickCommandRecord> records_from_json(const QJsonValue& value);

    /// Replaces the file at `path` by `records`.  Throws QuickCommandFileError.
    static void write(const QString& path, const QList<QuickCommandRecord>& records);
    /// The bytes of a file holding `records`.
    static QByteArray serialize(const QList<QuickCommandRecord>& records);

    /// "Hex": a string is true when its lower case is "true", "1" or "yes";
    /// any other value by its truth.  Missing: false.
    static bool hex_flag(const QJsonValue& value);
    /// The truth of a JSON value as the original language reads it: false,
    /// null, 0, "", [] and {} are false.  "editable" is read this way
    /// (missing: true), so the string "false" is true.
    static bool truth(const QJsonValue& value);
};

}  // namespace tessara
