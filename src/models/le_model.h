#pragma once
// The LE Audio settings of a Zolten dongle: its LE mode, the broadcast
// source's ID, name, code and advertising SID, and the unicast volume.
// Queries wait for their reply on the calling thread (the settings window
// runs them on its sync thread); setters only queue their command and return
// at once.  Every command goes out with CR LF and with its reply shown in the
// consoles.  A bad argument throws InvalidArgumentError before anything is
// sent; a reply of an unexpected form throws InvalidValueError.

#include <QString>

namespace tessara {

class ZoltenQAPI;

class LEModel {
public:
    /// `api` is shared with the main window and outlives the model; a null
    /// `api` makes every operation throw ConnectionError.
    explicit LEModel(ZoltenQAPI* api);

    ZoltenQAPI* api() const { return _api; }

    /// "game", "broadcast" or "normal".
    QString get_le_mode() const;
    /// "normal", "game" or "broadcast", in any letter case.
    void set_le_mode(const QString& mode) const;
    /// The ID text after ":", or "null".
    QString get_broadcast_id() const;
    /// Decimal digits, optionally after a lower-case "0x".
    void set_broadcast_id(const QString& broadcast_id) const;
    /// The whole reply.
    QString get_broadcast_name() const;
    /// Sent snake-cased, with one blank after it.
    void set_broadcast_name(const QString& name) const;
    QString get_broadcast_code() const;
    /// At most 16 characters; the empty text clears the code.
    void set_broadcast_code(const QString& code) const;
    QString get_adv_sid() const;
    /// One hex digit, optionally after a lower-case "0x".
    void set_adv_sid(const QString& sid) const;
    /// 0 to 15.
    void set_unicast_volume(int volume) const;

private:
    ZoltenQAPI& api_() const;
    QString query_(const QString& command, bool sensitive = false) const;
    void send_(const QString& command, bool sensitive = false) const;

    ZoltenQAPI* _api;
};

}  // namespace tessara
