#pragma once
// The strip across the top of the main window: the product logo, the product
// name and the maker's logo on a dark blue ground.

#include <QString>
#include <QWidget>

class QLabel;

namespace tessara {

class Banner : public QWidget {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 48;
    static inline const QString BACKGROUND_COLOR = QStringLiteral("#0a447f");
    static inline const QString COMPANY_LOGO = QStringLiteral(":/icons/images/QuorlixLogo.png");
    static inline const QString SOFTWARE_LOGO = QStringLiteral(":/icons/images/TessaraLogo.png");

    explicit Banner(QWidget* parent = nullptr);

    QLabel* software_logo = nullptr;
    QLabel* software_name = nullptr;
    QLabel* company_logo = nullptr;

private:
    /// A label showing the image scaled to the banner's height less twice
    /// `vertical_margin`; 0 x 0 when the image does not load.
    QLabel* _create_logo_label(const QString& path, int vertical_margin = 0);
};

}  // namespace tessara
