/*
 * Shows codecs as table rows and lets the user enable, edit and reorder them. The cells hold the
 * current state: get_row_data reads a record back from them and set_row_data writes one, and
 * editing, swapping, sorting and compacting all work through this pair. Rows themselves stay in
 * place while their contents move, because the widgets' handlers remember their row number. loads
 * rebuilds the rows and stores the snapshot that is_order_changed and get_diff_data compare with.
 * Changes made in the cells leave the snapshot alone until loads or update_original_data runs.
 */
#include "components/a2dp_codec_table.h"

#include "cores/paths.h"
#include "dialog/codec_dialog_factory.h"
#include "utils/codec_key.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessara {

// ------------------------------------------------------------ cells

_TableCheckBox::_TableCheckBox(bool checked, QWidget* parent) : QWidget(parent), check_box_(new QCheckBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    check_box_->setFixedSize(20, 20);
    check_box_->setChecked(checked);
    layout->addWidget(check_box_);
    connect(check_box_, &QCheckBox::toggled, this, &_TableCheckBox::toggled);
}

bool _TableCheckBox::isChecked() const
{
    return check_box_->isChecked();
}

void _TableCheckBox::setChecked(bool checked)
{
    // QCheckBox emits toggled only on a real change, so writing the state it already has notifies
    // nobody.
    check_box_->setChecked(checked);
}

_TableButton::_TableButton(const QString& text, QWidget* parent) : TableButton(text, parent)
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: white; border: 1px solid #d1d1d1;"
                                 " border-radius: 3px; padding: 5px; }"
                                 "QPushButton:hover { background-color: #eff6fc; border: 1px solid #0078d4; }"
                                 "QPushButton:pressed { background-color: #c7e0f4; }"));
}

// ------------------------------------------------------------ table

namespace {

// Tall enough for the Edit button, which append_row fixes at a height of 30.
constexpr int kRowHeight = 40;
constexpr int kEnableWidth = 35;
constexpr int kSettingsWidth = 70;

// Turns the description cell's text back into options. Line breaks count as commas, pieces are
// trimmed and blank ones dropped: "a\nb, ,c" becomes a, b, c. An option must therefore hold no
// comma itself, or it would come back as two.
QStringList read_options(const QString& text)
{
    QStringList options;
    for (const QString& piece :
         QString(text).replace(QLatin1Char('\n'), QStringLiteral(", ")).split(QLatin1Char(','))) {
        const QString option = piece.trimmed();
        if (!option.isEmpty()) {
            options.append(option);
        }
    }
    return options;
}

QTableWidgetItem* text_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

// As a set, options compare equal whatever their order or repetition.
QSet<QString> option_set(const QStringList& options)
{
    return QSet<QString>(options.begin(), options.end());
}

}  // namespace

A2DPCodecTable::A2DPCodecTable(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(4);
    setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Settings")});
    verticalHeader()->setVisible(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);

    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(EnableColumn, QHeaderView::Fixed);
    // The user may drag this column, but the next resize or load puts its width back to what
    // apply_width_rule gives.
    header->setSectionResizeMode(NameColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(DescriptionColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(SettingsColumn, QHeaderView::Fixed);
    setColumnWidth(EnableColumn, kEnableWidth);
    setColumnWidth(SettingsColumn, kSettingsWidth);

    setStyleSheet(QStringLiteral("QTableWidget { background-color: transparent; gridline-color: #e0e0e0; }"
                                 "QTableWidget::item { padding: 5px; border: none; }"
                                 "QTableWidget::item:alternate { background-color: #c7e0f4; }"
                                 "QTableWidget::item:!alternate { background-color: #eff6fc; }"
                                 "QTableWidget::item:selected { background-color: #2b88d8; color: white; }"
                                 "QTableWidget { outline: 0; }"));
    setWindowIcon(QIcon(paths::LOGO_FILE()));
    setWindowTitle(QStringLiteral("A2DPCodeTable"));
}

int A2DPCodecTable::get_row_index_by_name(const QString& name) const
{
    // Both sides pass through codec_key, so two spellings that give the same key count as the same
    // codec.
    const QString key = codec_key(name);
    for (int row = 0; row < rowCount(); ++row) {
        if (codec_key(get_row_data(row).name) == key) {
            return row;
        }
    }
    return -1;
}

void A2DPCodecTable::loads(const QList<CodecTypeDict>& rows)
{
    // Dropping all rows also deletes their cell widgets, and with them the handlers bound to the
    // old row numbers.
    setRowCount(0);
    snapshot_ = rows;
    for (const CodecTypeDict& data : rows) {
        append_row(data);
    }
    apply_width_rule();
}

void A2DPCodecTable::append_row(const CodecTypeDict& data)
{
    const int row = rowCount();
    insertRow(row);
    auto* check = new _TableCheckBox(data.is_enabled);
    // The row number is captured by value. It stays right because rows are only appended or all
    // removed; inserting, deleting or sorting rows in the middle would make the handlers report
    // the wrong row.
    connect(check, &_TableCheckBox::toggled, this, [this, row](bool enabled) { emit row_enabled(row, enabled); });
    setCellWidget(row, EnableColumn, check);
    setItem(row, NameColumn, text_item(data.name));
    setItem(row, DescriptionColumn, text_item(data.description.join(QLatin1Char(','))));
    auto* edit = new _TableButton(QStringLiteral("Edit"));
    edit->setFixedHeight(30);
    // The signal goes out before the dialog opens, so a directly connected listener still finds
    // the row's old options.
    connect(edit, &QPushButton::clicked, this, [this, row] {
        emit edit_btn_clicked(row);
        edit_row(row);
    });
    setCellWidget(row, SettingsColumn, edit);
}

QList<CodecTypeDict> A2DPCodecTable::dumps() const
{
    QList<CodecTypeDict> rows;
    for (int row = 0; row < rowCount(); ++row) {
        rows.append(get_row_data(row));
    }
    return rows;
}

CodecTypeDict A2DPCodecTable::get_row_data(int row) const
{
    CodecTypeDict data;
    if (!in_table(row)) {
        return data;
    }
    if (const auto* check = qobject_cast<const _TableCheckBox*>(cellWidget(row, EnableColumn))) {
        data.is_enabled = check->isChecked();
    }
    if (const QTableWidgetItem* name = item(row, NameColumn)) {
        data.name = name->text();
    }
    if (const QTableWidgetItem* description = item(row, DescriptionColumn)) {
        // The options are kept nowhere but in the cell's text, so both separators in use, "," from
        // append_row and ", " from set_row_data, must read back alike.
        data.description = read_options(description->text());
    }
    return data;
}

void A2DPCodecTable::set_row_data(int row, const CodecTypeDict& data)
{
    if (!in_table(row)) {
        return;
    }
    // Name and options first, so a row_enabled notice raised by the check
    // box names the codec the row now shows.
    if (QTableWidgetItem* name = item(row, NameColumn)) {
        name->setText(data.name);
    }
    if (QTableWidgetItem* description = item(row, DescriptionColumn)) {
        description->setText(data.description.join(QStringLiteral(", ")));
    }
    if (auto* check = qobject_cast<_TableCheckBox*>(cellWidget(row, EnableColumn))) {
        check->setChecked(data.is_enabled);
    }
}

DiffTypeDict A2DPCodecTable::get_row_full_data(int row) const
{
    const CodecTypeDict data = get_row_data(row);
    DiffTypeDict full{.is_enabled = data.is_enabled, .name = data.name, .description = {}};
    const auto dialog = _CodecDialogFactory::create_dialog(data.name);
    // The dialog is never shown here; it only supplies the full option list. An option that the
    // row has but the dialog doesn't know is left out of the result.
    for (const CodecOptionGroup& group : dialog->configuration().groups) {
        for (const QString& option : group.options) {
            full.description.append({option, data.description.contains(option)});
        }
    }
    return full;
}

void A2DPCodecTable::edit_row(int row)
{
    const CodecTypeDict data = get_row_data(row);
    const auto dialog = _CodecDialogFactory::create_dialog(data.name, std::nullopt, this);
    dialog->loads(data.description);
    const auto [accepted, result] = dialog->exec_with_result();
    if (!accepted) {
        return;
    }
    // Only the options come from the dialog; the name and enable state are those read before it
    // opened. The row is written in place, and the snapshot stays as it was, so the edit shows up
    // in get_diff_data.
    set_row_data(row, {.is_enabled = data.is_enabled,
                       .name = data.name,
                       .description = result.split(QLatin1Char(','), Qt::SkipEmptyParts)});
}

void A2DPCodecTable::swap_rows(int row, int neighbour)
{
    // Both records are read before either row is written, since the first write overwrites one of
    // them. The callers check that both rows exist.
    const CodecTypeDict here = get_row_data(row);
    const CodecTypeDict there = get_row_data(neighbour);
    set_row_data(neighbour, here);
    set_row_data(row, there);
    // The selection follows the moved codec, so repeated moves carry the same one along.
    selectRow(neighbour);
}

void A2DPCodecTable::move_selected_item_up()
{
    const int row = currentRow();
    // Covers the top row, which has nothing above it, and -1, which currentRow gives when no cell
    // is current.
    if (row <= 0 || row >= rowCount()) {
        return;
    }
    swap_rows(row, row - 1);
}

void A2DPCodecTable::move_selected_item_down()
{
    const int row = currentRow();
    if (row < 0 || row >= rowCount() - 1) {
        return;
    }
    swap_rows(row, row + 1);
}

void A2DPCodecTable::exchange_item_with_index(int source, int target)
{
    if (!in_table(source) || !in_table(target) || source == target) {
        return;
    }
    const CodecTypeDict from = get_row_data(source);
    const CodecTypeDict to = get_row_data(target);
    set_row_data(target, from);
    set_row_data(source, to);
    compact();
    selectRow(target);
}

void A2DPCodecTable::sort_by_name(const QStringList& names)
{
    if (names.isEmpty() || rowCount() == 0) {
        return;
    }
    QStringList keys;
    for (const QString& name : names) {
        keys.append(codec_key(name));
    }
    // A copy of all rows, so writing the sorted records below can't disturb those still to be
    // read.
    const QList<CodecTypeDict> rows = dumps();
    QList<qsizetype> rank(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const qsizetype position = keys.indexOf(codec_key(rows[row].name));
        // A named row ranks by its place in the names, any other behind them all by its present
        // row. With rows A, B, C of different keys and names C, A, the ranks are 1, 2 + 1 = 3 and
        // 0, which gives C, A, B.
        rank[row] = position >= 0 ? position : keys.size() + row;
    }
    QList<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Rows with the same key share a rank, and the stable sort keeps them in their present order.
    std::stable_sort(order.begin(), order.end(), [&rank](qsizetype a, qsizetype b) { return rank[a] < rank[b]; });
    for (qsizetype row = 0; row < order.size(); ++row) {
        set_row_data(static_cast<int>(row), rows[order[row]]);
    }
    compact();
}

void A2DPCodecTable::compact()
{
    // Splits the rows into named and blank ones, each group keeping its order: B, blank, A becomes
    // B, A, blank. The row count doesn't change, so every record has a row to go to.
    const QList<CodecTypeDict> rows = dumps();
    QList<CodecTypeDict> ordered;
    QList<CodecTypeDict> blank;
    for (const CodecTypeDict& data : rows) {
        (data.name.trimmed().isEmpty() ? blank : ordered).append(data);
    }
    ordered.append(blank);
    for (qsizetype row = 0; row < ordered.size(); ++row) {
        set_row_data(static_cast<int>(row), ordered[row]);
    }
}

bool A2DPCodecTable::is_order_changed() const
{
    // Compares exact names position by position; enable states and options play no part. A
    // different number of rows counts as a changed order, and this test also keeps the index into
    // the snapshot within range.
    if (rowCount() != snapshot_.size()) {
        return true;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (get_row_data(row).name != snapshot_[row].name) {
            return true;
        }
    }
    return false;
}

QList<DiffTypeDict> A2DPCodecTable::get_diff_data() const
{
    const QList<CodecTypeDict> shown = dumps();
    QList<DiffTypeDict> changed;
    const auto sorted_names = [](const QList<CodecTypeDict>& rows) {
        QStringList names;
        for (const CodecTypeDict& data : rows) {
            names.append(data.name);
        }
        names.sort();
        return names;
    };
    // Sorting both name lists makes this test blind to order, so a mere reordering isn't reported
    // as a change of codecs.
    if (sorted_names(shown) != sorted_names(snapshot_)) {
        // Not the same codecs as the snapshot: every row counts as changed.
        for (int row = 0; row < shown.size(); ++row) {
            changed.append(get_row_full_data(row));
        }
        return changed;
    }
    for (int row = 0; row < shown.size(); ++row) {
        const CodecTypeDict& now = shown[row];
        // The equal name lists guarantee a match, so the result can be used without testing for
        // the end. The search goes by name because the row may have moved since the snapshot.
        const auto before = std::find_if(snapshot_.begin(), snapshot_.end(),
                                         [&now](const CodecTypeDict& data) { return data.name == now.name; });
        const bool options_differ = option_set(now.description) != option_set(before->description);
        if (now.is_enabled == before->is_enabled && !options_differ) {
            continue;
        }
        DiffTypeDict diff{.is_enabled = now.is_enabled, .name = now.name, .description = {}};
        // When only the enable state changed, the description stays empty; otherwise it lists
        // every option of the dialog with its state.
        if (options_differ) {
            diff.description = get_row_full_data(row).description;
        }
        changed.append(diff);
    }
    return changed;
}

void A2DPCodecTable::update_original_data()
{
    // dumps returns its own copy before loads clears the table, so the records survive the
    // rebuild. Afterwards the shown rows are the new baseline for both comparisons.
    loads(dumps());
    compact();
}

void A2DPCodecTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    apply_width_rule();
}

void A2DPCodecTable::apply_width_rule()
{
    if (rowCount() == 0) {
        return;
    }
    // The name column gets its widest text plus 20, at least 100, or 30 % of the free width if
    // that is more. At a table width of 800 with side columns of 35 and 70, 645 is free and 30 %
    // gives 193; a widest name of 60 needs only 100, so the column becomes 193 wide.
    const int available = width() - columnWidth(EnableColumn) - columnWidth(SettingsColumn) - 50;
    int widest = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (const QTableWidgetItem* name = item(row, NameColumn)) {
            widest = std::max(widest, fontMetrics().horizontalAdvance(name->text()));
        }
    }
    const int need = std::max(widest + 20, 100);
    setColumnWidth(NameColumn, std::max(need, static_cast<int>(std::floor(0.3 * available))));
}

}  // namespace tessara
