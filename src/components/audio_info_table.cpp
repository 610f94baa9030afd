/*
 * Shows audio analysis results in a read-only table, one row per result. set_data is the path for
 * repeated updates: it rewrites the texts when the number of rows is unchanged and otherwise
 * clears the table and rebuilds it through add_row.
 */
#include "components/audio_info_table.h"

#include "utils/py_format.h"

#include <QHeaderView>

namespace tessara {

const QStringList AudioInfoTable::HEADERS = {QStringLiteral("Frequency"), QStringLiteral("THD(%)"),
                                             QStringLiteral("THD+N(%)"), QStringLiteral("RMS_Signal")};

const QString AudioInfoTable::TABLE_STYLE =
    QStringLiteral("QTableWidget { background-color: transparent; gridline-color: #e0e0e0;"
                   " selection-background-color: #2b88d8; alternate-background-color: #eff6fc; background: #c7e0f4; }"
                   "QTableWidget::item { padding: 5px; border: none; }"
                   "QTableWidget::item:selected { background-color: #2b88d8; color: white; }"
                   "QTableCornerButton::section { background-color: transparent; }");

AudioInfoTable::AudioInfoTable(QWidget* parent) : QTableWidget(parent)
{
    // The column count follows HEADERS, while add_row and set_data fill a fixed four columns, so a
    // new column needs a change in all three places.
    setColumnCount(static_cast<int>(HEADERS.size()));
    setHorizontalHeaderLabels(HEADERS);
    setStyleSheet(TABLE_STYLE);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void AudioInfoTable::add_row(const AnalysisResult& result)
{
    const int row = rowCount();
    insertRow(row);
    // The values must stand in the order of HEADERS, as the position alone decides the column.
    // set_data repeats this list and must stay in step.
    const double values[] = {result.Frequency, result.THD, result.THD_N, result.RMS};
    for (int column = 0; column < 4; ++column) {
        setItem(row, column, new QTableWidgetItem(py::str(values[column])));
    }
}

void AudioInfoTable::set_data(const std::vector<AnalysisResult>& results)
{
    // With three rows shown, three results reuse the cells and two results rebuild the table. An
    // empty list takes the other branch, which leaves no rows.
    if (rowCount() == static_cast<int>(results.size()) && !results.empty()) {
        // The same rows: only their texts change, so the table keeps its
        // size and the window is not laid out again for every capture buffer.
        for (int row = 0; row < rowCount(); ++row) {
            const AnalysisResult& result = results[static_cast<std::size_t>(row)];
            const double values[] = {result.Frequency, result.THD, result.THD_N, result.RMS};
            for (int column = 0; column < 4; ++column) {
                const QString text = py::str(values[column]);
                if (QTableWidgetItem* cell = item(row, column)) {
                    cell->setText(text);
                } else {
                    // A cell without an item has nothing to set text on, so it gets a new one,
                    // which the table then owns.
                    setItem(row, column, new QTableWidgetItem(text));
                }
            }
        }
    } else {
        clear_table();
        for (const AnalysisResult& result : results) {
            add_row(result);
        }
    }
    // Whole numbers readable without eliding; the last column still stretches.
    resizeColumnsToContents();
}

void AudioInfoTable::clear_table()
{
    // Removes the rows and their items but keeps the columns and header labels, so rows can be
    // added again at once.
    setRowCount(0);
}

}  // namespace tessara
