/*
 * Builds the ENC window and afterwards only hands out its widgets. The constructor sizes the
 * vendor list to its names and attaches choice numbers to the microphone entries of the BES combo
 * box. Both steps read items that setupUi() creates, so they must follow it. The getters map
 * readable names to the form's numbered widgets, whose numbers do not always follow the order of
 * the buttons; the window owns these widgets.
 */
#include "views/enc_view.h"

#include "components/status_btn.h"
#include "cores/enc_command.h"
#include "cores/paths.h"
#include "resource_bundle.h"

#include "ui_enc.h"

#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace tessara {

ENCView::ENCView(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<ui_enc::Ui_MainWindow>())
{
    init_resources();
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("ENC Toolkit"));
    const QString logo = paths::LOGO_FILE();
    if (QFileInfo::exists(logo)) {
        setWindowIcon(QIcon(logo));
    }
    // The vendor list is as wide as its names need, within the form's
    // limit, and leaves the pages their room.
    QListWidget* vendors = ui_->listWidget_2;
    const int style_margin = vendors->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vendors);
    // The size hint covers only the text column, so margins, both frame edges and a scroll bar are
    // added. For example, a 90 pixel column with a margin of 3, a frame of 1 and a 17 pixel bar
    // gives 90 + 6 + 2 + 17 = 115; a form limit of 100 would cut that to 100. The limit is read
    // first because setFixedWidth() replaces it. Names added later do not widen the list.
    vendors->setFixedWidth(std::min(vendors->maximumWidth(), vendors->sizeHintForColumn(0) + 2 * style_margin +
                                                                 2 * vendors->frameWidth() +
                                                                 vendors->verticalScrollBar()->sizeHint().width()));
    // Each BES microphone entry carries its choice: the frames number them
    // in another order than the list shows them.
    namespace BES = ENCCommand::BES;
    // The labels must equal the form's texts letter for letter, since findText() matches exactly
    // and with case.
    const std::pair<const char*, int> choices[] = {{"Mic1", BES::MIC1_CHOICE},
                                                   {"Mic2", BES::MIC2_CHOICE},
                                                   {"Mic3", BES::MIC3_CHOICE},
                                                   {"Dual Microphone", BES::DUAL_MIC_CHOICE},
                                                   {"Three Microphones", BES::THREE_MIC_CHOICE}};
    QComboBox* bes = ui_->comboBox_3;
    for (const auto& [label, choice] : choices) {
        const int index = bes->findText(QString::fromLatin1(label));
        // findText() gives -1 for a label the form lacks; that label is skipped and its choice is
        // stored nowhere.
        if (index >= 0) {
            // Stored under Qt::UserRole, the default role, where currentData() finds it. The list
            // index cannot stand in for it.
            bes->setItemData(index, choice);
        }
    }
}

ENCView::~ENCView() = default;

StatusBtn* ENCView::get_airoha_enc_on_btn() const
{
    return ui_->pushButton_2;
}

StatusBtn* ENCView::get_airoha_enc_off_btn() const
{
    return ui_->pushButton_5;
}

StatusBtn* ENCView::get_airoha_main_mic_on_btn() const
{
    return ui_->pushButton;
}

StatusBtn* ENCView::get_airoha_ff_mic_on_btn() const
{
    return ui_->pushButton_3;
}

StatusBtn* ENCView::get_airoha_fb_mic_on_btn() const
{
    return ui_->pushButton_4;
}

StatusBtn* ENCView::get_audiowise_main_mic_on_btn() const
{
    return ui_->pushButton_6;
}

StatusBtn* ENCView::get_audiowise_assistant_mic_on_btn() const
{
    return ui_->pushButton_7;
}

StatusBtn* ENCView::get_audiowise_all_mic_on_btn() const
{
    return ui_->pushButton_8;
}

StatusBtn* ENCView::get_bluetrum_main_mic_on_btn() const
{
    return ui_->pushButton_9;
}

StatusBtn* ENCView::get_bluetrum_assistant_mic_on_btn() const
{
    return ui_->pushButton_10;
}

StatusBtn* ENCView::get_bluetrum_all_mic_on_btn() const
{
    return ui_->pushButton_11;
}

StatusBtn* ENCView::get_jieli_main_mic_on_btn() const
{
    return ui_->pushButton_12;
}

StatusBtn* ENCView::get_jieli_assistant_mic_on_btn() const
{
    return ui_->pushButton_13;
}

StatusBtn* ENCView::get_jieli_enc_on_btn() const
{
    return ui_->pushButton_14;
}

StatusBtn* ENCView::get_wuqimicro_enc_on_btn() const
{
    return ui_->pushButton_18;
}

StatusBtn* ENCView::get_wuqimicro_enc_off_btn() const
{
    return ui_->pushButton_19;
}

StatusBtn* ENCView::get_wuqimicro_main_mic_on_btn() const
{
    return ui_->pushButton_15;
}

StatusBtn* ENCView::get_wuqimicro_ff_mic_on_btn() const
{
    return ui_->pushButton_16;
}

StatusBtn* ENCView::get_wuqimicro_fb_mic_on_btn() const
{
    return ui_->pushButton_17;
}

StatusBtn* ENCView::realtek_enc_on_btn() const
{
    return ui_->pushButton_21;
}

StatusBtn* ENCView::realtek_enc_off_btn() const
{
    return ui_->pushButton_22;
}

// A plain QPushButton, unlike the StatusBtn that get_bes_mic_confirm_btn() returns.
QPushButton* ENCView::realtek_confirm_mic_btn() const
{
    return ui_->pushButton_20;
}

StatusBtn* ENCView::get_bes_handshark_btn() const
{
    return ui_->pushButton_23;
}

StatusBtn* ENCView::get_bes_mic_confirm_btn() const
{
    return ui_->pushButton_24;
}

QComboBox* ENCView::realtek_mic_sel_combobox() const
{
    return ui_->comboBox;
}

QComboBox* ENCView::realtek_mic_type_combobox() const
{
    return ui_->comboBox_2;
}

QComboBox* ENCView::get_bes_mic_select_combobox() const
{
    return ui_->comboBox_3;
}

// The list whose width the constructor fixes. Nothing in this class connects its current row to
// the page of get_stack_widget(), so the caller has to.
QListWidget* ENCView::get_stack_chang_listwidget() const
{
    return ui_->listWidget_2;
}

QStackedWidget* ENCView::get_stack_widget() const
{
    return ui_->stackedWidget;
}

QTextEdit* ENCView::get_output_textedit() const
{
    return ui_->textEdit;
}

}  // namespace tessara
