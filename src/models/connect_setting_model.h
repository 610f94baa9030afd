#pragma once
// The work of the connection-settings window: reads and writes the dongle's
// general connection settings (AVRCP version, search Class of Device, audio
// mode, profiles, default volume) and its A2DP codec table (enable states,
// priority order, options) through the ZoltenQAPI object it is handed.  The
// dongle families speak three variants of the codec commands: the Zolten one
// (order as a table of positions), the Zirel one (its own numbering) and a
// generic one (order as a list of codec numbers); there is one operation per
// variant.  The model keeps no state besides the interface object, so the
// fetch worker, the codec tasks and the GUI thread may share one instance.
//
// Without an interface object every operation throws ConnectionError.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "cores/types.h"

#include <optional>

namespace tessara {

class ZoltenQAPI;

/// Options read for one codec: its name as in the codec tree and the labels.
struct CodecSampleRecord {
    QString name;
    QStringList options;

    bool operator==(const CodecSampleRecord&) const = default;
};

class ConnectSettingModel {
public:
    /// `api` is shared with the main window and never opened or closed here;
    /// it may be null (every call then fails).
    explicit ConnectSettingModel(ZoltenQAPI* api);

    ZoltenQAPI* api() const { return api_; }

    /// Profile number of "a2dp", "hfp" or "avrcp" (any case).
    static int profile_number(const QString& profile);

    // ------------------------------------------------------------ general settings
    /// The version (1.6, 1.5, ...), or -1 when the reply holds none.
    double get_avrcp_version();
    /// The reply after its last "=", upper-cased.
    QString get_device_class();
    /// The text after ">MODE_GET=", or empty.
    QString get_mode();
    std::optional<bool> get_profile_status(const QString& profile);
    void set_vol(int volume);
    void set_avrcp_version(int index);
    void set_search_device(const QString& text);
    void set_profile_status(const QString& profile, bool enable = true);
    /// Sends ">MODE_SET=" + `mode` without waiting.
    void send_mode(int mode);

    // ------------------------------------------------------------ codec table
    QList<bool> get_a2dp_codec_enabled(const QStringList& names);
    QList<bool> get_zirel_a2dp_codec_enabled(const QStringList& names);
    QList<CodecSampleRecord> get_a2dp_codec_sample();
    QList<CodecSampleRecord> get_zolten_a2dp_codec_sample();
    QList<CodecSampleRecord> get_zirel_a2dp_codec_sample();
    QStringList get_a2dp_codec_order();
    QStringList get_zirel_a2dp_codec_order();
    QStringList get_zolten_a2dp_codec_order();
    void set_a2dp_codec_order(const QStringList& names);
    void set_zirel_a2dp_codec_order(const QStringList& names);
    void set_zolten_a2dp_codec_order(const QStringList& names);
    void set_zolten_a2dp_codec_changed(const QList<DiffTypeDict>& rows);
    void set_zirel_a2dp_codec_changed(const QList<DiffTypeDict>& rows);
    void set_a2dp_codec_changed(const QList<DiffTypeDict>& rows);

private:
    enum class Variant { Generic, Zolten, Zirel };

    ZoltenQAPI& api_or_throw() const;
    QList<CodecSampleRecord> read_samples(Variant variant);
    void write_changed(Variant variant, const QList<DiffTypeDict>& rows);

    ZoltenQAPI* api_;
};

}  // namespace tessara
