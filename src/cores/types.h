#pragma once
// Rows of the A2DP codec table and of its pending changes.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tessara {

/// One row of the A2DP codec table.
struct CodecTypeDict {
    bool is_enabled = false;
    QString name;
    /// Option labels: sample rates, then for SBC the channel modes, then for LDAC and LHDC the bit rate.
    QStringList description;

    bool operator==(const CodecTypeDict&) const = default;
};

/// One changed row of the codec table.
struct DiffTypeDict {
    bool is_enabled = false;
    QString name;
    /// Every option the codec's editor offers, each with whether it is selected;
    /// empty when only the enabled state changed.
    QList<QPair<QString, bool>> description;

    bool operator==(const DiffTypeDict&) const = default;
};

}  // namespace tessara
