#pragma once
// The advertising parameters confirmed in the advertising dialog.

#include <QMetaType>
#include <QString>

#include <utility>

namespace tessara {

class InitADVVO {
public:
    InitADVVO() = default;
    InitADVVO(QString data_type, int delay_time, int duration_time, QString data)
        : data_type_(std::move(data_type)), delay_time_(delay_time), duration_time_(duration_time),
          data_(std::move(data))
    {}

    /// As entered, trimmed.
    const QString& data_type() const { return data_type_; }
    /// Milliseconds.
    int delay_time() const { return delay_time_; }
    /// Seconds; 0 for no end.
    int duration_time() const { return duration_time_; }
    /// As entered, trimmed.
    const QString& data() const { return data_; }

    bool operator==(const InitADVVO&) const = default;

private:
    QString data_type_;
    int delay_time_ = 0;
    int duration_time_ = 0;
    QString data_;
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::InitADVVO)
