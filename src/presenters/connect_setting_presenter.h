#pragma once
// The connection-settings window's flow: fetching the dongle's general
// settings (on a GetGeneralSetThread under a time limit) and its A2DP codec
// table (three chained futures), editing them, and applying only what changed.
// The codec command variant and the controls that stay disabled follow the
// equipment version (the model word of the chosen dongle).  Every step is
// reported in the window's log pane.

#include "cores/types.h"
#include "models/connect_setting_model.h"
#include "models/get_general_set_thread.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QTimer;
class QWidget;

namespace tavrelle {
class Tavrelle;
}

namespace tessara {

class ConnectSettingView;
class DeviceClassWidget;
class ZoltenQAPI;

/// Items of the input-mode and audio-mode combo boxes.
inline const QStringList INPUT_MODES{QStringLiteral("USB"), QStringLiteral("Spdif")};
inline const QStringList OUTPUT_MODES{QStringLiteral("WDM"), QStringLiteral("Pellion"), QStringLiteral("Analog"),
                                      QStringLiteral("I2S")};

class ConnectSettingPresenter : public QObject {
    Q_OBJECT

public:
    /// How long a general fetch may take before it is abandoned.
    static constexpr int GENERAL_FETCH_LIMIT_MS = 10000;
    /// How long closing the window waits for a general fetch still inside a
    /// read: one read's time-out and its settling pause.  A fetch that has
    /// not ended by then is left to end by itself.
    static constexpr int CLOSE_WAIT_MS = 6000;

    /// `api` may be null: every dongle call then fails and is reported.
    ConnectSettingPresenter(const QString& equipment_version, ZoltenQAPI* api, QObject* parent = nullptr);
    ~ConnectSettingPresenter() override;

    ConnectSettingView* view() const { return view_.get(); }
    ConnectSettingModel* model() const { return model_.get(); }

    /// The general fetch's time limit, and a call on the GUI thread each
    /// time one of its workers has ended and been deleted (one given up on
    /// too): what the tests of the limits set.
    struct Timing {
        int general_fetch_limit_ms = GENERAL_FETCH_LIMIT_MS;
        /// How long closing the window waits for a fetch still inside a read.
        int close_wait_ms = CLOSE_WAIT_MS;
        std::function<void()> general_worker_gone;
    };
    /// For the fetches started from now on.
    void set_timing(Timing timing) { timing_ = std::move(timing); }

private:
    /// " (" + short error kind + ")", the ending of every failure line.
    static QString error_kind(const std::exception_ptr& error);

    struct Variant {
        std::function<QList<bool>(ConnectSettingModel&, const QStringList&)> read_enabled;
        std::function<QStringList(ConnectSettingModel&)> read_order;
        std::function<void(ConnectSettingModel&, const QStringList&)> write_order;
        std::function<QList<CodecSampleRecord>(ConnectSettingModel&)> read_samples;
        std::function<void(ConnectSettingModel&, const QList<DiffTypeDict>&)> write_changed;
    };

    bool _is_zolten_equipment() const;
    bool _is_zirel_equipment() const;
    void choose_variant();
    QList<QWidget*> general_controls() const;
    QList<QWidget*> kept_disabled_controls() const;

    void _connect_signals();
    void _append_log(const QString& text);
    void _apply_fetch_state();
    void _set_running_state(bool running);
    void _take_applied_values();

    void _sync_general_set();
    void _general_set_received(const GeneralSetDict& record);
    void _abandon_general_fetch(int fetch);

    void _sync_table_data();
    void _codec_chain_failed(const char* log_text, const char* pane_text, const std::exception_ptr& error);
    void _enabled_fetched(const QList<bool>& states);
    void _order_fetched(const QStringList& keys);
    void _samples_fetched(const QList<CodecSampleRecord>& records);

    /// One general write of an apply, prepared on the GUI thread and run on
    /// the apply's worker: `writing` goes to the pane before it, `run` sends
    /// and reports its own lines; a failure is logged with `log_text` and
    /// shown as `pane_text`, the values the command takes (`accepted`) when
    /// it refused one, and `controls` are disabled afterwards.
    struct ApplyStep {
        using Report = std::function<void(const QString&)>;
        std::function<void(ConnectSettingModel&, const Report&)> run;
        const char* log_text = "";
        const char* pane_text = "";
        QString accepted;
        QList<QWidget*> controls;
    };
    /// What an apply writes, taken from the controls and the table.
    struct ApplyPlan {
        QList<ApplyStep> general;
        bool codecs = false;
        QStringList names;
        bool order_changed = false;
        QList<DiffTypeDict> changed;
    };
    /// How the codec part of an apply ended.
    struct ApplyOutcome {
        bool codecs_written = false;
        std::exception_ptr codec_error;
    };

    void _apply_settings();
    QList<ApplyStep> _general_writes();
    static ApplyOutcome _run_apply(const std::shared_ptr<ConnectSettingModel>& model, const Variant& variant,
                                   const ApplyPlan& plan, const ApplyStep::Report& report,
                                   const std::function<void(const QList<QWidget*>&)>& failed);
    void _apply_done(const ApplyPlan& plan, const ApplyOutcome& outcome);
    /// Shows what the apply's worker has reported so far.
    void _show_apply_reports();

    void _move_selected_item_up();
    void _move_selected_item_down();
    void _codec_edit_clicked(int row);
    void _codec_enabled_changed(int row, bool enabled);
    void _show_device_class_dialog();
    void _device_class_selected(const QString& value);
    void _close_view();

    ZoltenQAPI* api_;
    std::unique_ptr<ConnectSettingView> view_;
    std::shared_ptr<ConnectSettingModel> model_;  // shared with running tasks
    std::unique_ptr<DeviceClassWidget> device_class_widget_;
    QString equipment_version_;
    Variant variant_;

    bool _general_settings_fetched = false;
    bool _table_data_fetched = false;
    QSet<QString> _general_settings_unavailable;

    struct Applied {
        int vol = 0;
        int avrcp_index = 0;
        QString device_class;
        bool a2dp = false;
        bool hfp = false;
        bool avrcp = false;
        int delay = 0;
        QString output_mode;
        QString input_mode;
    } applied_;

    Timing timing_;
    int fetch_number_ = 0;
    bool fetch_completed_ = false;
    QPointer<GetGeneralSetThread> worker_;
    QList<QPointer<GetGeneralSetThread>> workers_;  // every worker not yet finished

    /// What the apply's worker tells the window: its lines and the controls
    /// of failed writes, handed over under the lock (the worker keeps its
    /// share, so it may outlive this presenter).
    struct ApplyReports {
        std::mutex mutex;
        QStringList lines;
        QList<QWidget*> failed_controls;  // never dereferenced off the GUI thread
    };
    bool applying_ = false;
    std::shared_ptr<tavrelle::Tavrelle> apply_task_;
    std::shared_ptr<ApplyReports> apply_reports_;
    QTimer* apply_reports_timer_ = nullptr;  // shows the reports while the apply runs

    QStringList codec_names_;
    std::shared_ptr<tavrelle::Tavrelle> enable_task_;
    std::shared_ptr<tavrelle::Tavrelle> order_task_;
    std::shared_ptr<tavrelle::Tavrelle> sample_task_;
};

}  // namespace tessara
