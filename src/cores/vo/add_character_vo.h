#pragma once
// A characteristic to add to a service of the dongle's GATT server,
// confirmed in its dialog.  Every field is text as the dongle takes it.

#include <QMetaType>
#include <QString>

#include <utility>

namespace tessara {

class AddCharacterVo {
public:
    AddCharacterVo() = default;
    AddCharacterVo(QString character_uuid, QString read_permission, QString write_permission, QString properties,
                   QString encrypt_1, QString encrypt_2)
        : character_uuid_(std::move(character_uuid)), read_permission_(std::move(read_permission)),
          write_permission_(std::move(write_permission)), properties_(std::move(properties)),
          encrypt_1_(std::move(encrypt_1)), encrypt_2_(std::move(encrypt_2))
    {}

    const QString& character_uuid() const { return character_uuid_; }
    /// The spin box value in decimal.
    const QString& read_permission() const { return read_permission_; }
    const QString& write_permission() const { return write_permission_; }
    /// "0", or "0x" and two upper-case hex digits.
    const QString& properties() const { return properties_; }
    const QString& encrypt_1() const { return encrypt_1_; }
    const QString& encrypt_2() const { return encrypt_2_; }

    bool operator==(const AddCharacterVo&) const = default;

private:
    QString character_uuid_;
    QString read_permission_;
    QString write_permission_;
    QString properties_;
    QString encrypt_1_;
    QString encrypt_2_;
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::AddCharacterVo)
