/*
 * Composes a Class of Device value from three lists and shows it as hex text. Label tables map
 * list texts to numbers, so the texts in the lists act as lookup keys. Each list handler updates
 * its own part of the shared state (`service_number_`, `major_number_`, `minor_number_`) and then
 * calls `_calculate_result()`, which rewrites the line edit and decides whether OK becomes
 * available. Choosing a major class also refills the minor list and drops the earlier minor
 * choice. The constructor fills and measures the lists before it connects the signals, so the
 * setup does not run the handlers.
 */
#include "dialog/device_class_widget.h"

#include "cores/paths.h"
#include "ui_device_class_component.h"

#include <QIcon>
#include <QListWidget>
#include <QScrollBar>

namespace tessara {

namespace {
// Linear search by exact, case-sensitive label. An unknown label gives 0, which cannot be told
// apart from an entry whose value is 0.
int value_of(const DeviceClassWidget::Table& table, const QString& label)
{
    for (const auto& [name, value] : table) {
        if (name == label) {
            return value;
        }
    }
    return 0;
}

QString two_hex(int value)
{
    // Pads to two digits but never shortens: 5 gives "05" and 0x1F gives "1F", while a value above
    // 0xFF would give three digits and break the six-digit result.
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

const DeviceClassWidget::Table& DeviceClassWidget::SERVICE_CLASSES()
{
    // Each value is a separate bit, so ticked classes can be summed without carries: Audio and
    // Telephony give 0x20 + 0x40 = 0x60, and all eight together give 0xFF, which still fits two
    // hex digits.
    static const Table t{{"Positioning", 0x01},     {"Networking", 0x02}, {"Rendering", 0x04}, {"Capturing", 0x08},
                         {"Object Transfer", 0x10}, {"Audio", 0x20},      {"Telephony", 0x40}, {"Information", 0x80}};
    return t;
}

const DeviceClassWidget::Table& DeviceClassWidget::MAJOR_CLASSES()
{
    // The labels are also the keys of `minor_classes()` and must match the texts of the major
    // list, which `_setup_widget()` measures but does not fill. A label changed in one place only
    // would look up as 0 with no minor entries.
    static const Table t{{"Computer", 0x01},   {"Phone", 0x02},        {"Lan/Network", 0x03}, {"Audio/Video", 0x04},
                         {"Peripheral", 0x05}, {"Imaging", 0x06},      {"Wearable", 0x07},    {"Toy", 0x08},
                         {"Health", 0x09},     {"Uncategorized", 0x1F}};
    return t;
}

const DeviceClassWidget::Table& DeviceClassWidget::minor_classes(const QString& major)
{
    // The minor values are already in their final position in the lowest byte, with the two lowest
    // bits zero, so they are printed without shifting. Built once, on the first call; the returned
    // references stay valid because the list is static and const.
    static const QList<QPair<QString, Table>> minors{
        {"Computer",
         {{"Uncategorized", 0x00},
          {"Desktop", 0x04},
          {"Server", 0x08},
          {"Laptop", 0x0C},
          {"Handheld/Clamshell", 0x10},
          {"Palm Sized PDA", 0x14},
          {"Wearable", 0x18},
          {"Tablet", 0x1C}}},
        {"Phone",
         {{"Uncategorized", 0x00},
          {"Cellular", 0x04},
          {"Cordless", 0x08},
          {"Smartphone", 0x0C},
          {"Wired modem or voice gateway", 0x10},
          {"Common ISDN Access", 0x14}}},
        {"Lan/Network",
         {{"Fully Available", 0x00},
          {"1%% to 17% utilized", 0x20},
          {"17% to 33% utilized", 0x40},
          {"33% to 50% utilized", 0x60},
          {"50% to 67% utilized", 0x80},
          {"67% to 83% utilized", 0xA0},
          {"83% to 99% utilized", 0xC0},
          {"No service available", 0xE0}}},
        {"Audio/Video",
         {{"Uncategorized", 0x00},
          {"Wearable Headset", 0x04},
          {"Hands-free Device", 0x08},
          {"Reserved1", 0x0C},
          {"Microphone", 0x10},
          {"Loudspeaker", 0x14},
          {"Headphones", 0x18},
          {"Portable Audio", 0x1C},
          {"Car Audio", 0x20},
          {"Set Top Box", 0x24},
          {"Hifi Audio", 0x28},
          {"Vcr", 0x2C},
          {"Video Camera", 0x30},
          {"Camcorder", 0x34},
          {"Video Monitor", 0x38},
          {"Video Display And Loudspeaker", 0x3C},
          {"Video Conferencing", 0x40},
          {"Reserved2", 0x44},
          {"Gaming/Toy", 0x48}}},
        {"Peripheral",
         {{"Not Keyboard/Not Pointing Device", 0x00},
          {"Joystick", 0x04},
          {"Gamepad", 0x08},
          {"Remote Control", 0x0C},
          {"Sensing Device", 0x10},
          {"Digitizer Tablet", 0x14},
          {"Card Reader", 0x18},
          {"Digital Pen", 0x1C},
          {"Handheld Scanner", 0x20},
          {"Handheld Gestural Input Device", 0x24},
          {"Keyboard", 0x40},
          {"Pointing Device", 0x80},
          {"Combo Keyboard/Pointing Device", 0xC0}}},
        {"Imaging", {{"Glasses", 0x00}, {"Camera", 0x20}, {"Scanner", 0x40}, {"Printer", 0x80}}},
        {"Wearable", {{"Wristwatch", 0x04}, {"Pager", 0x08}, {"Jacket", 0x0C}, {"Helmet", 0x10}, {"Glasses", 0x14}}},
        {"Toy",
         {{"Robot", 0x04}, {"Vehicle", 0x08}, {"Doll/Action Figure", 0x0C}, {"Controller", 0x10}, {"Game", 0x14}}},
        {"Health",
         {{"Undefined", 0x00},
          {"Blood Pressure Monitor", 0x04},
          {"Thermometer", 0x08},
          {"Weight Scale", 0x0C},
          {"Glucose Meter", 0x10},
          {"Pulse Oximeter", 0x14},
          {"Heart Pulse Rate Monitor", 0x18},
          {"Health Data Display", 0x1C},
          {"Step Counter", 0x20},
          {"Body Composition Analyzer", 0x24},
          {"Peak Flow Monitor", 0x28},
          {"Medication Monitor", 0x2C},
          {"Knee Prosthesis", 0x30},
          {"Ankle Prosthesis", 0x34},
          {"Generic Health Manager", 0x38},
          {"Personal Mobility Device", 0x3C}}},
        {"Uncategorized", {}},
    };
    // Gives unknown labels an empty table to refer to, as the function returns a reference.
    static const Table none;
    for (const auto& [name, table] : minors) {
        if (name == major) {
            return table;
        }
    }
    return none;
}

DeviceClassWidget::DeviceClassWidget(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<ui_device_class_component::Ui_Dialog>())
{
    // Creates the child widgets; the getters used by the setup and connect steps return them, so
    // this has to come first.
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Class Of Device"));
    setWindowIcon(QIcon(paths::LOGO_FILE()));
    setModal(true);
    _setup_widget();
    _connect_signal();
}

// Defined here, where `Ui_Dialog` is a complete type; the header only forward-declares it, and
// `unique_ptr` needs the full type to delete it.
DeviceClassWidget::~DeviceClassWidget() = default;

QListWidget* DeviceClassWidget::get_first_level_listwidget() const
{
    return ui_->listWidget;
}
QListWidget* DeviceClassWidget::get_second_level_listwidget() const
{
    return ui_->listWidget_2;
}
QListWidget* DeviceClassWidget::get_third_level_listwidget() const
{
    return ui_->listWidget_3;
}
QLineEdit* DeviceClassWidget::get_device_class_lineedit() const
{
    return ui_->lineEdit;
}
QPushButton* DeviceClassWidget::get_ok_btn() const
{
    return ui_->pushButton;
}
QPushButton* DeviceClassWidget::get_cancel_btn() const
{
    return ui_->pushButton_2;
}

void DeviceClassWidget::_setup_widget()
{
    QListWidget* list = get_first_level_listwidget();
    list->clear();
    for (const auto& [label, value] : SERVICE_CLASSES()) {
        auto* item = new QListWidgetItem(label, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Setting a state is what makes the check box appear; the user-checkable flag alone does
        // not draw one.
        item->setCheckState(Qt::Unchecked);
    }

    // Each list is at least as wide as its longest entry, with room for a
    // scroll bar, so that no label is cut; the minor list as wide as the
    // longest entry of any major class.
    const auto fit = [](QListWidget* widget, int content) {
        // For example, content 120, a frame of 1 and a scroll bar of 16 give a minimum of 120 + 2
        // + 16 = 138.
        widget->setMinimumWidth(content + 2 * widget->frameWidth() + widget->verticalScrollBar()->sizeHint().width());
    };
    fit(list, list->sizeHintForColumn(0));
    QListWidget* majors = get_second_level_listwidget();
    fit(majors, majors->sizeHintForColumn(0));
    QListWidget* minors = get_third_level_listwidget();
    // The minor list is borrowed for measuring: its present texts are saved, the entries of all
    // major classes are loaded to get the widest one, and the saved texts are put back. Without
    // this the width would suit only the entries shown at the start.
    QStringList shown;
    for (int i = 0; i < minors->count(); ++i) {
        shown.append(minors->item(i)->text());
    }
    minors->clear();
    for (const auto& [major, code] : MAJOR_CLASSES()) {
        for (const auto& [label, value] : minor_classes(major)) {
            minors->addItem(label);
        }
    }
    const int widest = minors->sizeHintForColumn(0);
    minors->clear();
    minors->addItems(shown);
    fit(minors, widest);
}

void DeviceClassWidget::_connect_signal()
{
    connect(get_first_level_listwidget(), &QListWidget::itemClicked, this, [this] { _first_level_list_clicked(); });
    connect(get_second_level_listwidget(), &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { _second_level_list_clicked(current); });
    connect(get_third_level_listwidget(), &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { _third_level_list_clicked(current); });
    // The text is emitted before closing, exactly as the line edit holds it at that moment.
    connect(get_ok_btn(), &QPushButton::clicked, this, [this] {
        emit device_class_result(get_device_class_lineedit()->text());
        close();
    });
    connect(get_cancel_btn(), &QPushButton::clicked, this, &QDialog::close);
}

QStringList DeviceClassWidget::_checked_services() const
{
    QStringList labels;
    const QListWidget* list = get_first_level_listwidget();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            labels.append(list->item(i)->text());
        }
    }
    return labels;
}

void DeviceClassWidget::_first_level_list_clicked()
{
    // Rebuilt from all ticked rows instead of adjusted by the clicked one, so a click on a row
    // that leaves its tick unchanged does not alter the sum.
    service_number_ = 0;
    for (const QString& label : _checked_services()) {
        service_number_ += value_of(SERVICE_CLASSES(), label);
    }
    _calculate_result();
}

void DeviceClassWidget::_second_level_list_clicked(QListWidgetItem* current)
{
    // The current item turns null when the list loses its selection; the last major class is then
    // kept.
    if (current == nullptr) {
        return;
    }
    major_number_ = value_of(MAJOR_CLASSES(), current->text());
    // A minor value has meaning only within its major class, so the old one is dropped before the
    // list is refilled.
    minor_number_ = 0;
    QListWidget* minors = get_third_level_listwidget();
    minors->clear();
    for (const auto& [label, value] : minor_classes(current->text())) {
        minors->addItem(label);
    }
    // Leaves no minor entry current, so the result counts as incomplete until one is picked.
    minors->setCurrentItem(nullptr);
    _calculate_result();
}

void DeviceClassWidget::_third_level_list_clicked(QListWidgetItem* current)
{
    // Also reached when the major handler clears this list while an entry is current; the null
    // item must not be read.
    if (current == nullptr) {
        return;
    }
    minor_number_ = 0;
    const QListWidgetItem* major = get_second_level_listwidget()->currentItem();
    if (major == nullptr) {
        return;
    }
    // The major class is needed because labels repeat: "Glasses" is 0x00 under Imaging but 0x14
    // under Wearable.
    minor_number_ = value_of(minor_classes(major->text()), current->text());
    _calculate_result();
}

// Writes the six digits even for a partial choice. Audio ticked with Audio/Video and Headphones
// gives 0x20, 0x04 and 0x18, shown as "200418". A full choice is a ticked service, a major and a
// minor entry.
void DeviceClassWidget::_calculate_result()
{
    const QListWidget* majors = get_second_level_listwidget();
    const bool ticked = !_checked_services().isEmpty();
    const bool complete =
        ticked && majors->currentItem() != nullptr && get_third_level_listwidget()->currentItem() != nullptr;
    bool forced_minor = false;
    // Handles the last major row, relying on it being the class without minor entries, where no
    // third choice is possible. The minor byte is then set to 4: with Networking ticked and
    // Uncategorized in that row, the text is "021F04". It has to be set before the text is
    // composed below.
    if (!complete && ticked && majors->currentRow() == majors->count() - 1) {
        minor_number_ = 4;
        forced_minor = true;
    }
    if (complete || forced_minor) {
        get_ok_btn()->setEnabled(true);
    }
    get_device_class_lineedit()->setText(two_hex(service_number_) + two_hex(major_number_) + two_hex(minor_number_));
}

}  // namespace tessara
