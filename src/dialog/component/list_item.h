#pragma once
// One card of the GATT lists: a title, a subtitle and a description, placed
// by the card itself on every resize (no layout).  Texts come from the air
// and are shown as plain text; longer texts are cut at the label's edge.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace tessara {

class ListItem : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* TITLE_FONT_WEIGHT = "bold";
    static constexpr const char* TITLE_FONT_SIZE = "16px";
    static constexpr const char* TITLE_COLOR = "#343a40";
    static constexpr const char* SUBTITLE_FONT_SIZE = "12px";
    static constexpr const char* SUBTITLE_COLOR = "#6c757d";
    static constexpr const char* DESC_FONT_SIZE = "8px";
    static constexpr const char* DESC_COLOR = "#6c757d";

    explicit ListItem(const QString& title = {}, const QString& subtitle = {}, const QString& desc = {},
                      QWidget* parent = nullptr);

    QString get_title() const { return title_label->text(); }
    QString get_subtitle() const { return subtitle_label->text(); }
    QString get_desc() const { return desc_label->text(); }
    void set_title(const QString& text) { title_label->setText(text); }
    void set_subtitle(const QString& text) { subtitle_label->setText(text); }
    void set_desc(const QString& text) { desc_label->setText(text); }

    /// 400 x 90.
    QSize sizeHint() const override;

    QLabel* title_label;
    QLabel* subtitle_label;
    QLabel* desc_label;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tessara
