// The main window's console options, send modes, AVRCP key counters, the
// sample rate the dongle reports on its own, and the quick-command files.

#include "presenters/home_presenter.h"

#include "common/console/message.h"
#include "presenters/console_dock.h"
#include "presenters/quick_command_dock.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/hex2text_utils.h"
#include "utils/logger.h"
#include "views/home_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/message_widget.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <array>
#include <limits>
#include <optional>

namespace tessara {
namespace {

/// The AVRCP counter of a keyword, in the order the keywords are tried.
struct AvrcpCounter {
    const char* keyword;
    QLabel* (HomeView::*label)() const;
};

constexpr std::array<AvrcpCounter, 9> kAvrcpCounters{{
    {"KEY=PLAY", &HomeView::get_avrcp_play_lb},
    {"KEY=PAUSE", &HomeView::get_avrcp_pause_lb},
    {"KEY=VOL+", &HomeView::get_avrcp_vol_plus_lb},
    {"KEY=VOL-", &HomeView::get_avrcp_vol_minus_lb},
    {"KEY=PREV", &HomeView::get_avrcp_previous_lb},
    {"KEY=NEXT", &HomeView::get_avrcp_next_lb},
    {"ANSWER CALL", &HomeView::get_avrcp_answer_call_lb},
    {"HAND UP", &HomeView::get_avrcp_hang_up_call_lb},
    {"48K", &HomeView::get_avrcp_voice_assistant_lb},
}};

/// A sample-rate report: the pattern (its one group holds the digits) and
/// what the digits are multiplied by.
struct SampleRatePattern {
    QRegularExpression pattern;
    qint64 multiplier;
};

const QList<SampleRatePattern>& sample_rate_patterns()
{
    // Word boundaries and white space as the dongle's own reports use them,
    // Unicode-aware, in any letter case.
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const QList<SampleRatePattern> patterns{
        {QRegularExpression(QStringLiteral(R"(SAMPLE_RATE\s*=\s*(\d+))"), options), 1},
        {QRegularExpression(QStringLiteral(R"(\bCVSD\s*(\d+)\s*K\b)"), options), 1000},
        {QRegularExpression(QStringLiteral(R"(\bmSBC\s*(\d+)\s*K\b)"), options), 1000},
        {QRegularExpression(QStringLiteral(R"(\bAPTX\s*Voice\s*(\d+)\s*K\b)"), options), 1000},
    };
    return patterns;
}

/// The decimal value of `digits` times `multiplier`; nothing when it does
/// not fit the number type.
std::optional<qint64> scaled_number(QStringView digits, qint64 multiplier)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : digits) {
        const int digit = c.digitValue();
        if (digit < 0 || value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (value > max / multiplier) {
        return std::nullopt;
    }
    return value * multiplier;
}

}  // namespace

void HomePresenter::_connect_console_signals()
{
    HomeView* v = _view.get();
    connect(v->get_avrcp_clear_btn(), &QPushButton::clicked, this, [this] { _clear_avrcp(); });
    // The button's current mode decides; the signal's argument is not used.
    connect(v->get_send_cmd_mode_btn(), &DisplayModeButton::mode_selected, this,
            [this] { _interaction_send_cmd_mode_changed(); });
    connect(v->get_scroll_to_latest_log_cb(), &QCheckBox::toggled, this,
            &HomePresenter::_scroll_to_latest_status_changed);
    connect(v->get_interaction_textedit_hex_cb(), &QCheckBox::toggled, this,
            &HomePresenter::_interaction_textedit_hex_cb_changed);
    connect(v->get_interaction_wrap_cb(), &QCheckBox::toggled, this,
            &HomePresenter::_interaction_textedit_wrap_cb_changed);
    connect(v->get_interaction_textedit_clear_btn(), &QPushButton::clicked, this,
            [this] { _interaction_textedit_clear_btn_clicked(); });
    connect(v->get_quick_cmd_table(), &CMDBtnTable::clicked_signal, this, &HomePresenter::_on_quick_table_btn_clicked);
    connect(v->get_quick_cmd_open_btn(), &QToolButton::clicked, this, [this] { _open_quick_cmd_json_btn_clicked(); });
    connect(v->get_quick_cmd_save_btn(), &QToolButton::clicked, this, [this] { _save_quick_cmd_btn_clicked(); });
    connect(v->get_quick_cmd_save_as_btn(), &QToolButton::clicked, this,
            [this] { _save_as_quick_cmd_json_btn_clicked(); });
}

// ---------------------------------------------------------------- AVRCP counters

void HomePresenter::_avrcp_message_received(const QString& text, DisplayModeEnum /*mode*/)
{
    for (const AvrcpCounter& counter : kAvrcpCounters) {
        if (text.contains(QLatin1String(counter.keyword))) {
            QLabel* label = (_view.get()->*counter.label)();
            // The label only ever holds a count; anything else counts from 0.
            const qlonglong count = label->text().toLongLong();
            label->setText(QString::number(count + 1));
            return;
        }
    }
}

void HomePresenter::_clear_avrcp()
{
    for (const AvrcpCounter& counter : kAvrcpCounters) {
        (_view.get()->*counter.label)()->setText(QStringLiteral("0"));
    }
    TLOG_DEBUG("User cleared the AVRCP counters");
}

// ---------------------------------------------------------------- sample rate

void HomePresenter::_samplerate_received(const QString& text, DisplayModeEnum /*mode*/)
{
    const QString line = text.trimmed();
    for (const SampleRatePattern& p : sample_rate_patterns()) {
        const QRegularExpressionMatch match = p.pattern.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        const std::optional<qint64> rate = scaled_number(match.capturedView(1), p.multiplier);
        if (!rate || *rate <= 0) {
            TLOG_DEBUG("Sample rate report ignored (no usable rate): {}", line);
            return;
        }
        _view->get_sample_rate_lineedit()->setText(QString::number(*rate));
        TLOG_DEBUG("Sample rate reported by the dongle: {}", *rate);
        return;
    }
    TLOG_DEBUG("Not a sample rate report: {}", line);
}

// ---------------------------------------------------------------- console options

void HomePresenter::_interaction_textedit_hex_cb_changed(bool new_status)
{
    _console_dock->hex_changed(new_status);
}

void HomePresenter::_interaction_textedit_wrap_cb_changed(bool new_status)
{
    _console_dock->wrap_changed(new_status);
}

void HomePresenter::_scroll_to_latest_status_changed(bool new_status)
{
    _console_dock->follow_newest_changed(new_status);
}

void HomePresenter::_interaction_textedit_clear_btn_clicked()
{
    _console_dock->clear();
}

void HomePresenter::_interaction_send_cmd_mode_changed()
{
    _console_dock->send_mode_changed(
        &HomeModel::get_text_original_mode,
        [model = _model.get()](const QString& text, DisplayModeEnum source, DisplayModeEnum target) {
            return model->transform_text(text, source, target);
        });
}

// ---------------------------------------------------------------- quick commands

void HomePresenter::_on_quick_table_btn_clicked(const QString& text)
{
    const DisplayModeEnum mode = Hex2TextUtils::is_hex(text) ? DisplayModeEnum::Hex : DisplayModeEnum::Codes;
    // This window logs the line; the ENC console only shows it.
    const SentLineScope sending(*_message, text);
    emit NormalWidgetSignalBus::instance().send_msg_signal(text, mode);
}

QuickCommandDock HomePresenter::_quick_command_dock()
{
    return {_message_widget, _view->get_quick_cmd_table(), _view->get_quick_cmd_current_json_file_lb(),
            &_current_json_file_path};
}

void HomePresenter::_open_quick_cmd_json_btn_clicked()
{
    // The main window takes an array of command objects only.
    _quick_command_dock().open(&QuickCommandFile::read_array);
}

void HomePresenter::_save_quick_cmd_btn_clicked()
{
    _quick_command_dock().save();
}

void HomePresenter::_save_as_quick_cmd_json_btn_clicked()
{
    _quick_command_dock().save_as();
}

}  // namespace tessara
