#pragma once
// A write to a characteristic of the connected device, confirmed in the
// write dialog.

#include <QMetaType>
#include <QString>

#include <utility>

namespace tessara {

class WriteGATTVO {
public:
    WriteGATTVO() = default;
    WriteGATTVO(int write_type, QString data, bool is_hex)
        : write_type_(write_type), data_(std::move(data)), is_hex_(is_hex)
    {}

    /// 1 for a request, 2 for a command.
    int write_type() const { return write_type_; }
    /// As entered, trimmed.
    const QString& data() const { return data_; }
    bool is_hex() const { return is_hex_; }

    bool operator==(const WriteGATTVO&) const = default;

private:
    int write_type_ = 1;
    QString data_;
    bool is_hex_ = false;
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::WriteGATTVO)
