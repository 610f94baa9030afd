#pragma once
// The Class of Device picker: a small modal dialog in which the tester ticks
// major service classes and picks a major and a minor device class, and reads
// the 24-bit value as six upper-case hex digits (service byte, major byte,
// minor byte).  OK emits the value; closing only hides the dialog, so the
// next opening shows the last state.  It talks to no device.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace ui_device_class_component {
class Ui_Dialog;
}

namespace tessara {

class DeviceClassWidget : public QDialog {
    Q_OBJECT

public:
    /// Label and value, in list order.
    using Table = QList<QPair<QString, int>>;
    static const Table& SERVICE_CLASSES();
    static const Table& MAJOR_CLASSES();
    /// Minor entries of a major class label; empty for "Uncategorized".
    static const Table& minor_classes(const QString& major);

    explicit DeviceClassWidget(QWidget* parent = nullptr);
    ~DeviceClassWidget() override;

    QListWidget* get_first_level_listwidget() const;
    QListWidget* get_second_level_listwidget() const;
    QListWidget* get_third_level_listwidget() const;
    QLineEdit* get_device_class_lineedit() const;
    QPushButton* get_ok_btn() const;
    QPushButton* get_cancel_btn() const;

signals:
    void device_class_result(const QString& value);

private:
    void _setup_widget();
    void _connect_signal();
    void _first_level_list_clicked();
    void _second_level_list_clicked(QListWidgetItem* current);
    void _third_level_list_clicked(QListWidgetItem* current);
    void _calculate_result();
    QStringList _checked_services() const;

    std::unique_ptr<ui_device_class_component::Ui_Dialog> ui_;
    int service_number_ = 0;
    int major_number_ = 0;
    int minor_number_ = 0;
};

}  // namespace tessara
