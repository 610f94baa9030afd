#pragma once
// A service to add to the dongle's GATT server, confirmed in its dialog.

#include <QMetaType>
#include <QString>

#include <utility>

namespace tessara {

class AddServiceVo {
public:
    AddServiceVo() = default;
    explicit AddServiceVo(QString service_uuid) : service_uuid_(std::move(service_uuid)) {}

    /// As entered, trimmed.
    const QString& service_uuid() const { return service_uuid_; }

    bool operator==(const AddServiceVo&) const = default;

private:
    QString service_uuid_;
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::AddServiceVo)
