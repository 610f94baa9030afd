#pragma once
// A connection-settings presenter over a ZoltenQAPI connected to the pty
// dongle simulator, with helpers to read the log pane and the wire.

#include "api_fixture.h"
#include "top_level_windows.h"

#include "components/a2dp_codec_table.h"
#include "dialog/device_class_widget.h"
#include "presenters/connect_setting_presenter.h"
#include "views/connect_setting_view.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace tessara::test {

class ConnectSettingWindow : public ConnectedZolten {
protected:
    explicit ConnectSettingWindow(std::optional<double> quiet_time = 0.25) : ConnectedZolten(quiet_time) {}
    void TearDown() override
    {
        presenter.reset();
        ConnectedZolten::TearDown();
    }

    void open(const QString& equipment_version, ZoltenQAPI* with = nullptr, bool use_api = true)
    {
        presenter =
            std::make_unique<ConnectSettingPresenter>(equipment_version, use_api ? (with ? with : api.get()) : nullptr);
        view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view()));
    }
    ConnectSettingView* view() const { return presenter->view(); }
    A2DPCodecTable* table() const { return view()->get_a2dp_table_widget(); }
    /// The window's Class of Device picker (a window of its own).
    static DeviceClassWidget* picker() { return the_window<DeviceClassWidget>(); }
    /// The general part counts as fetched: its controls are enabled (the
    /// volume is never kept disabled nor refused by a fetch).
    bool general_fetched() const { return view()->isEnabled() && view()->get_vol_spinbox()->isEnabled(); }
    /// The codec part counts as fetched: the table and its move buttons are enabled.
    bool codecs_fetched() const
    {
        return table()->isEnabled() && view()->get_table_item_up_btn()->isEnabled() &&
               view()->get_table_item_down_btn()->isEnabled();
    }

    QStringList pane() const
    {
        const QString text = view()->get_log_textedit()->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
    }
    bool pane_has(const QString& line) const { return pane().contains(line); }
    static bool wait_until(const std::function<bool()>& condition, int timeout_ms = 15000)
    {
        return QTest::qWaitFor(condition, timeout_ms);
    }
    bool wait_for_line(const QString& line, int timeout_ms = 15000) const
    {
        return wait_until([&] { return pane_has(line); }, timeout_ms);
    }
    /// The commands the dongle received, without CR LF.
    QStringList commands() const
    {
        QStringList out;
        for (const QByteArray& bytes : sim.received_bytes()) {
            out.append(QString::fromUtf8(bytes).trimmed());
        }
        return out;
    }

    void fetch_general()
    {
        QTest::mouseClick(view()->get_general_set_refresh_btn(), Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return general_fetched(); })) << pane().join('\n').toStdString();
    }
    void fetch_codecs()
    {
        QTest::mouseClick(view()->get_a2dp_table_sync_btn(), Qt::LeftButton);
        ASSERT_TRUE(wait_for_line("A2DP codec settings synced")) << pane().join('\n').toStdString();
        ASSERT_TRUE(wait_until([&] { return view()->isEnabled(); }));
    }
    /// Presses "Apply" and waits until its writes have ended (the window is
    /// disabled while they run).
    void apply()
    {
        QTest::mouseClick(view()->get_apply_btn(), Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return view()->isEnabled(); })) << pane().join('\n').toStdString();
    }

    std::unique_ptr<ConnectSettingPresenter> presenter;
};

}  // namespace tessara::test
