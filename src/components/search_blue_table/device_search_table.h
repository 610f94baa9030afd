#pragma once
// What the classic and the LE Audio search result tables share: four columns
// (name, address, RSSI, a fourth text), one row per found device in the order
// given, an editable Address column so an address can be typed in, and the
// reading of rows back into texts.  The rows are the only store.

#include <QStringList>
#include <QTableWidget>

#include <array>
#include <optional>
#include <vector>

namespace tessara {

class DeviceSearchTable : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int name_column = 0;
    static constexpr int address_column = 1;
    static constexpr int rssi_column = 2;
    static constexpr int fourth_column = 3;

    /// Leaves one placeholder row whose Address cell reads "Enter Address";
    /// the other cells hold no item.
    void clear_blue();

    /// The RSSI text as a decimal integer: white space around it, an optional
    /// sign, digits.  Past the int range it saturates.
    static std::optional<int> parse_rssi(const QString& text);

protected:
    /// The cell texts of one device: name, address, RSSI, fourth column.
    using RowTexts = std::array<QString, 4>;
    /// The cells of a row: the text of each item, or nothing for a cell
    /// without one.
    using RowCells = std::array<std::optional<QString>, 4>;

    DeviceSearchTable(const QString& fourth_header, QWidget* parent);

    /// Replaces every row by `rows`, signals blocked; an empty list changes
    /// nothing.
    void set_rows(const std::vector<RowTexts>& rows);
    RowCells row_cells(int row) const;
    /// The first selected row, or nothing.
    std::optional<int> selected_row() const;

    /// Rows that hold all four items and an RSSI that parses, in row order.
    template <typename VO>
    QList<VO> complete_rows() const
    {
        QList<VO> devices;
        for (int row = 0; row < rowCount(); ++row) {
            if (auto vo = complete_row<VO>(row)) {
                devices.append(*vo);
            }
        }
        return devices;
    }

    template <typename VO>
    std::optional<VO> complete_row(int row) const
    {
        const RowCells cells = row_cells(row);
        for (const auto& cell : cells) {
            if (!cell) {
                return std::nullopt;
            }
        }
        const std::optional<int> rssi = parse_rssi(*cells[rssi_column]);
        if (!rssi) {
            return std::nullopt;
        }
        return VO(*cells[address_column], *rssi, *cells[name_column], *cells[fourth_column]);
    }

private:
    void on_item_changed(QTableWidgetItem* item);
};

}  // namespace tessara
