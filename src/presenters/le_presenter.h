#pragma once
// The LE Audio settings window: "Sync" reads the dongle's settings on a
// SyncThread into the fields, "Apply" sends the settings whose field differs
// from the baseline (the last value read or applied), in a fixed order, and
// "Cancel" hides the window.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace tessara {

class LEModel;
class LEView;
class SyncThread;
class ZoltenQAPI;

class LEPresenter : public QObject {
    Q_OBJECT
public:
    /// `api`: the main window's interface object, which outlives the presenter.
    explicit LEPresenter(ZoltenQAPI* api, QObject* parent = nullptr);
    ~LEPresenter() override;

    LEView* view() const { return _view.get(); }
    LEModel* model() const { return _model.get(); }
    /// Whether the newest sync's thread is still there (the shell destroys
    /// a closed window only once it has gone).
    bool sync_running() const;

private:
    /// "normal", "game" or "broadcast" after the selected radio button.
    QString _get_gui_current_mode() const;
    /// Selects the radio button of `mode`; throws InvalidArgumentError for
    /// another text.
    void _set_gui_current_mode(const QString& mode);
    /// The baseline from the current fields, spin box and mode.
    void _update_default_value();
    void _sync_data();
    void _apply_changes();

    void _connect_signal();
    void _end_sync(SyncThread* thread);
    void report_error_(const QString& what, const QString& text);

    struct Baseline {
        QString broadcast_id;
        QString broadcast_name;
        QString broadcast_code;
        QString adv_sid;
        int unicast_volume = 0;
        QString mode;
    };

    std::unique_ptr<LEView> _view;
    std::shared_ptr<LEModel> _model;
    QPointer<SyncThread> _sync_thread;
    Baseline _default;
};

}  // namespace tessara
