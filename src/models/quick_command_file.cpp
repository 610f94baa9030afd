/*
 * Converts between the bytes of a quick-command file and a list of records. Reading goes from
 * file_bytes through parse, which checks the encoding and the JSON syntax, to records_from_json,
 * which checks the shape and fills the rows. Writing builds the whole text in serialize and hands
 * it to replace_regular_file. The functions share no state beyond the constant member names, and a
 * refusal at any step is thrown as QuickCommandFileError, so the caller never gets part of a list.
 */
#include "models/quick_command_file.h"

#include "utils/regular_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace tessara {
namespace {

// Reader and writer both use these keys, so changing one makes the member of existing files count
// as missing.
const QString cmd_key = QStringLiteral("CMD List");
const QString btn_key = QStringLiteral("Send Button");
const QString hex_key = QStringLiteral("Hex");
const QString editable_key = QStringLiteral("editable");

// The four characters JSON allows as white space; parse skips them to find the first significant
// byte.
bool is_json_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// The value of a text member: the string as it is, empty when missing.
QString text_member(const QJsonObject& record, const QString& key, qsizetype index)
{
    const QJsonValue value = record.value(key);
    // Only an absent member counts as empty. An explicit null is a value that is not a string, so
    // it is refused below.
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString()) {
        throw QuickCommandFileError(QStringLiteral("record %1: \"%2\" is not a string").arg(index).arg(key));
    }
    return value.toString();
}

/// The top-level value of a text that Qt's reader refused: a scalar (Qt reads
/// only arrays and objects at the top) is read inside an array of its own.
std::optional<QJsonValue> top_level_scalar(const QByteArray& bytes)
{
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']');
    // The size check refuses text that becomes several elements once wrapped: 1,2 turns into [1,2]
    // and gives nothing, while 42 turns into [42] and gives 42.
    if (!wrapped.isArray() || wrapped.array().size() != 1) {
        return std::nullopt;
    }
    return wrapped.array().at(0);
}

// Appends the text as a quoted JSON string. It walks the source and not the output, so a backslash
// it has just written is not escaped again.
void append_escaped(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

QByteArray file_bytes(const QString& path)
{
    // Only a regular file is read: a folder, a FIFO, a device node or a
    // broken link is refused at once, as a file that cannot be opened.
    QFile file(path);
    QString reason;
    if (!open_regular_file(file, reason)) {
        // Both arguments go in with one arg call, so a "%2" inside the path stays as it is.
        throw QuickCommandFileError(QStringLiteral("cannot open %1: %2").arg(path, reason));
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a cut-off
    // read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        throw QuickCommandFileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return bytes;
}

}  // namespace

bool QuickCommandFile::truth(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: return value.toDouble() != 0.0;
    case QJsonValue::String: return !value.toString().isEmpty();
    case QJsonValue::Array: return !value.toArray().isEmpty();
    case QJsonValue::Object: return !value.toObject().isEmpty();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return false;
    }
    return false;
}

bool QuickCommandFile::hex_flag(const QJsonValue& value)
{
    // Strings are compared without trimming, so "YES" is true but " yes" is false. The number 1 is
    // no string and is true through truth.
    if (value.isString()) {
        const QString lower = value.toString().toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
    }
    return truth(value);
}

QList<QuickCommandRecord> QuickCommandFile::records_from_json(const QJsonValue& value)
{
    if (!value.isArray()) {
        // These two values stand for an empty table; other values that are not arrays, null
        // included, are refused.
        const bool empty_object = value.isObject() && value.toObject().isEmpty();
        const bool empty_string = value.isString() && value.toString().isEmpty();
        if (empty_object || empty_string) {
            return {};
        }
        throw QuickCommandFileError(QStringLiteral("the top-level value is not an array"));
    }
    const QJsonArray array = value.toArray();
    QList<QuickCommandRecord> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The index in the error texts counts from 0. Throwing here discards the rows already
        // collected.
        if (!array.at(i).isObject()) {
            throw QuickCommandFileError(QStringLiteral("element %1 is not an object").arg(i));
        }
        const QJsonObject record = array.at(i).toObject();
        QuickCommandRecord row;
        row.cmd = text_member(record, cmd_key, i);
        row.btn = text_member(record, btn_key, i);
        row.hex = hex_flag(record.value(hex_key));
        // Absence and falsity differ here: a record without the key is editable, while one with
        // "editable": null is read-only.
        row.editable = !record.contains(editable_key) || truth(record.value(editable_key));
        records.append(row);
    }
    return records;
}

QList<QuickCommandRecord> QuickCommandFile::parse(const QByteArray& bytes)
{
    // Needs a check of its own, since the mark is valid UTF-8 and the decoder below would raise no
    // error for it.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        throw QuickCommandFileError(QStringLiteral("the file begins with a byte-order mark"));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() is lazy: the conversion to QString does the work and sets the error state, so it
    // must come before hasError() even though the text is not used.
    const QString text = decoder.decode(bytes);
    (void)text;
    if (decoder.hasError()) {
        throw QuickCommandFileError(QStringLiteral("the file is not valid UTF-8"));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        return records_from_json(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    }
    // A top-level scalar: only the empty string loads (as no records).
    qsizetype first = 0;
    while (first < bytes.size() && is_json_blank(bytes.at(first))) ++first;
    // Text that opens an array or object and still failed keeps its syntax error. A scalar goes on
    // to records_from_json, so 42 is reported as not being an array and not as bad JSON. An empty
    // or blank file has no first character and falls through to the throw.
    if (first < bytes.size() && bytes.at(first) != '[' && bytes.at(first) != '{') {
        if (const std::optional<QJsonValue> scalar = top_level_scalar(bytes)) {
            return records_from_json(*scalar);
        }
    }
    throw QuickCommandFileError(
        QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
}

QList<QuickCommandRecord> QuickCommandFile::read(const QString& path)
{
    return parse(file_bytes(path));
}

QList<QuickCommandRecord> QuickCommandFile::read_array(const QString& path)
{
    const QByteArray bytes = file_bytes(path);
    // Parsing comes first so that malformed bytes are reported with parse's own reason. Only an
    // empty result is ambiguous, and the second parse then tells [] from {} and "".
    QList<QuickCommandRecord> records = parse(bytes);
    // parse() takes an empty object or string as no records; a non-empty
    // result came from an array already.
    if (records.isEmpty() && !QJsonDocument::fromJson(bytes).isArray()) {
        throw QuickCommandFileError(QStringLiteral("the top-level value is not an array"));
    }
    return records;
}

// Members go out in a fixed order, "CMD List", "Send Button", "Hex", "editable", where a
// QJsonObject would sort them by key. An empty list is written as a bare [], which both read and
// read_array accept.
QByteArray QuickCommandFile::serialize(const QList<QuickCommandRecord>& records)
{
    if (records.isEmpty()) {
        return QByteArrayLiteral("[]");
    }
    const QString eol = QStringLiteral("\r\n");
    QString out = QStringLiteral("[") + eol;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QuickCommandRecord& r = records.at(i);
        // Writes the indent, the quoted key and the colon; the caller appends the value and the
        // line end.
        const auto member = [&out](const QString& key) {
            out += QStringLiteral("        ");
            append_escaped(out, key);
            out += QStringLiteral(": ");
        };
        out += QStringLiteral("    {") + eol;
        member(cmd_key);
        append_escaped(out, r.cmd);
        out += QLatin1Char(',') + eol;
        member(btn_key);
        append_escaped(out, r.btn);
        out += QLatin1Char(',') + eol;
        member(hex_key);
        out += (r.hex ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(',') + eol;
        member(editable_key);
        out += (r.editable ? QStringLiteral("true") : QStringLiteral("false")) + eol;
        // JSON allows no comma after the last element, so only records with a successor get one.
        out += QStringLiteral("    }") + (i + 1 < records.size() ? QStringLiteral(",") : QString()) + eol;
    }
    out += QLatin1Char(']');
    return out.toUtf8();
}

void QuickCommandFile::write(const QString& path, const QList<QuickCommandRecord>& records)
{
    QString reason;
    // The bytes are complete before the replacement starts.
    if (!replace_regular_file(path, serialize(records), reason)) {
        throw QuickCommandFileError(QStringLiteral("cannot write %1: %2").arg(path, reason));
    }
}

}  // namespace tessara
