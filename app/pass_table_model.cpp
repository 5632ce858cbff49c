// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pass_table_model.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace quorvel {

namespace {

// An empty field sorts before every value.
template <class T>
bool LessOptional(const std::optional<T>& a, const std::optional<T>& b) {
  // Two empty fields compare equal, false both ways, so a sort that uses this keeps the order of
  // rows without a value; otherwise the empty one is the smaller.
  if (!a || !b) return !a && b;
  return *a < *b;
}

// Gives a count column's value for LessOptional. Any other column gives nothing, so two rows then
// compare equal.
std::optional<std::uint64_t> Counted(const PassSummary& p, PassColumn column) {
  switch (column) {
    case PassColumn::kFrames:
      return p.frames;
    case PassColumn::kBlocks:
      return p.blocks;
    case PassColumn::kRecords:
      return p.records;
    case PassColumn::kShortFrames:
      return p.short_frames;
    case PassColumn::kForeignFrames:
      return p.foreign_frames;
    case PassColumn::kMcGaps:
      return p.mc_gaps;
    case PassColumn::kFramesLost:
      return p.frames_lost;
    case PassColumn::kRedRecords:
      return p.red_records;
    case PassColumn::kYellowRecords:
      return p.yellow_records;
    default:
      return std::nullopt;
  }
}

// Says whether the column has anything to sort by; Before puts rows without it last. The end time
// and the duration follow the first receive time, the last onboard time the first, and Yellow
// follows Red. Every other column always counts as having a value.
bool HasValue(const PassSummary& p, PassColumn column) {
  switch (column) {
    case PassColumn::kFirstRxUtc:
    case PassColumn::kLastRxUtc:
    case PassColumn::kDurationS:
      return p.first_rx_ms.has_value();
    case PassColumn::kFirstOnboardUtc:
    case PassColumn::kLastOnboardUtc:
      return p.first_onboard_s.has_value();
    case PassColumn::kRedRecords:
    case PassColumn::kYellowRecords:
      return p.red_records.has_value();
    default:
      return true;
  }
}

// The column's heading in the table: short words, on two lines where one
// would make the column wider than its values; the tooltip says the rest
// (the CSV keeps its field names).
QString Heading(PassColumn column) {
  switch (column) {
    case PassColumn::kFile:
      return QStringLiteral("File");
    case PassColumn::kFirstRxUtc:
      return QStringLiteral("Received\n(UTC)");
    case PassColumn::kLastRxUtc:
      return QStringLiteral("until");
    case PassColumn::kDurationS:
      return QStringLiteral("Duration\n(s)");
    case PassColumn::kFrames:
      return QStringLiteral("Frames");
    case PassColumn::kBlocks:
      return QStringLiteral("Blocks");
    case PassColumn::kRecords:
      return QStringLiteral("Records");
    case PassColumn::kShortFrames:
      return QStringLiteral("Short");
    case PassColumn::kForeignFrames:
      return QStringLiteral("Foreign");
    case PassColumn::kMcGaps:
      return QStringLiteral("Gaps");
    case PassColumn::kFramesLost:
      return QStringLiteral("Lost");
    case PassColumn::kFirstOnboardUtc:
      return QStringLiteral("Onboard\n(UTC)");
    case PassColumn::kLastOnboardUtc:
      return QStringLiteral("until");
    case PassColumn::kRedRecords:
      return QStringLiteral("Red");
    case PassColumn::kYellowRecords:
      return QStringLiteral("Yellow");
  }
  return {};
}

// What the column counts, for the heading's tooltip.
QString Meaning(PassColumn column) {
  switch (column) {
    case PassColumn::kFile:
      return QStringLiteral("The recording");
    case PassColumn::kFirstRxUtc:
      return QStringLiteral("The first receive time in the file");
    case PassColumn::kLastRxUtc:
      return QStringLiteral("Received until: the last receive time in the file");
    case PassColumn::kDurationS:
      return QStringLiteral("From the first receive time to the last, in whole seconds");
    case PassColumn::kFrames:
      return QStringLiteral("Data frames read: KISS frames, frame-list lines or log packets");
    case PassColumn::kBlocks:
      return QStringLiteral("Frames that gave a 600-byte block");
    case PassColumn::kRecords:
      return QStringLiteral("Housekeeping records decoded");
    case PassColumn::kShortFrames:
      return QStringLiteral(
          "Short frames: shorter than 600 bytes (for a log, packets skipped as incomplete)");
    case PassColumn::kForeignFrames:
      return QStringLiteral("Foreign frames: blocks that open with 9, not decoded");
    case PassColumn::kMcGaps:
      return QStringLiteral("Gaps in the master-channel count of the transfer frames");
    case PassColumn::kFramesLost:
      return QStringLiteral("Transfer frames lost: missing from the master-channel count");
    case PassColumn::kFirstOnboardUtc:
      return QStringLiteral("The earliest onboard time among the records");
    case PassColumn::kLastOnboardUtc:
      return QStringLiteral("Onboard until: the latest onboard time among the records");
    case PassColumn::kRedRecords:
      return QStringLiteral("Red records: a value out of the red limits");
    case PassColumn::kYellowRecords:
      return QStringLiteral("Yellow records: a value out of the yellow limits and none out of the red");
  }
  return {};
}

bool IsTime(PassColumn column) {
  return column == PassColumn::kFirstRxUtc || column == PassColumn::kLastRxUtc ||
         column == PassColumn::kFirstOnboardUtc || column == PassColumn::kLastOnboardUtc;
}

// A time as the table shows it: "YYYY-MM-DD HH:MM:SS" (the heading says UTC),
// the end of a pass as the time of day alone when it falls on the day the
// pass began. The cell's tooltip keeps the CSV's whole text, milliseconds
// and all.
QString ShortTime(const PassSummary& p, PassColumn column) {
  const std::string text = PassFieldText(p, column);
  // A time too short to hold a date and a time of day, such as an empty field for a missing time,
  // is shown as it stands.
  if (text.size() < 19) return QString::fromStdString(text);
  const bool is_end = column == PassColumn::kLastRxUtc || column == PassColumn::kLastOnboardUtc;
  if (is_end) {
    const PassColumn start =
        column == PassColumn::kLastRxUtc ? PassColumn::kFirstRxUtc : PassColumn::kFirstOnboardUtc;
    // The first ten characters are the date. When the end's date equals the start's, only
    // characters 11 to 18, the time of day, are shown.
    if (PassFieldText(p, start).compare(0, 10, text, 0, 10) == 0)
      return QString::fromStdString(text.substr(11, 8));
  }
  // Date and time of day are joined by a space, dropping the separator at character 10 and
  // anything after the seconds.
  return QString::fromStdString(text.substr(0, 10) + ' ' + text.substr(11, 8));
}

// Duration counts here too, so it is right-aligned like the other numbers; the file and the four
// times are left-aligned.
bool IsCount(PassColumn column) {
  return column != PassColumn::kFile && column != PassColumn::kFirstRxUtc &&
         column != PassColumn::kLastRxUtc && column != PassColumn::kFirstOnboardUtc &&
         column != PassColumn::kLastOnboardUtc;
}

}  // namespace

PassTableModel::PassTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The table is flat: no index has children.
int PassTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(passes_.size());
}

int PassTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kPassColumnCount;
}

QVariant PassTableModel::data(const QModelIndex& index, int role) const {
  // Guards against a stale index after the rows shrank.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const PassSummary& p = pass(index.row());
  // The view's column number is the PassColumn in enum order, 0 to kPassColumnCount - 1.
  const auto column = static_cast<PassColumn>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      // The folder stands above the table: a row shows the file's name.
      if (column == PassColumn::kFile) return QFileInfo(QString::fromStdString(p.file)).fileName();
      if (IsTime(column)) return ShortTime(p, column);
      return QString::fromStdString(PassFieldText(p, column));
    case Qt::ToolTipRole:
      // The name alone is shown, so the tooltip gives the whole path.
      if (column == PassColumn::kFile) return QString::fromStdString(p.file);
      // The cell shows the shortened time; the tooltip gives the full text, milliseconds included.
      if (IsTime(column)) return QString::fromStdString(PassFieldText(p, column));
      // Count columns have no tooltip.
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (IsCount(column) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole:
      // Passes with records out of limits stand out in the limits' colours.
      if (column == PassColumn::kRedRecords && p.red_records.value_or(0) > 0)
        return QBrush(QColor(0x9c, 0, 0));
      // value_or(0) keeps an empty count (no limits) and a zero count in the default colour.
      if (column == PassColumn::kYellowRecords && p.yellow_records.value_or(0) > 0)
        return QBrush(QColor(0x8a, 0x5a, 0));
      return {};
    default:
      return {};
  }
}

QVariant PassTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the column headings' text and tooltip are made here; row headers and other roles go to
  // the base class.
  if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || orientation != Qt::Horizontal || section < 0 ||
      section >= kPassColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const auto column = static_cast<PassColumn>(section);
  if (role == Qt::DisplayRole) return Heading(column);
  // The meaning, and the field's name in `quorvel-tlm passes`' CSV.
  const std::string_view name = PassColumnName(column);
  // The tooltip reads as the meaning, then the CSV field name in parentheses.
  return Meaning(column) + QStringLiteral(" (") +
         QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(")");
}

bool PassTableModel::Less(const PassSummary& a, const PassSummary& b, PassColumn column) {
  switch (column) {
    case PassColumn::kFile:
      // Compares the whole path, not the file name the cell shows, so files of the same name sort
      // by folder.
      return a.file < b.file;
    case PassColumn::kFirstRxUtc:
      return LessOptional(a.first_rx_ms, b.first_rx_ms);
    case PassColumn::kLastRxUtc:
      return LessOptional(a.last_rx_ms, b.last_rx_ms);
    case PassColumn::kDurationS:
      return LessOptional(a.duration_s(), b.duration_s());
    case PassColumn::kFirstOnboardUtc:
      return LessOptional(a.first_onboard_s, b.first_onboard_s);
    case PassColumn::kLastOnboardUtc:
      return LessOptional(a.last_onboard_s, b.last_onboard_s);
    // The count columns, and any column Counted does not map, where every row compares equal.
    default:
      return LessOptional(Counted(a, column), Counted(b, column));
  }
}

bool PassTableModel::Before(const PassSummary& a, const PassSummary& b) const {
  const auto column = static_cast<PassColumn>(sort_column_);
  // Rows without the value go last either way: a file without receive times
  // is not the newest pass, nor the oldest.
  const bool a_empty = !HasValue(a, column);
  // When exactly one row lacks the value, the one with it goes first in either order. With a empty
  // and b filled, the flags differ and the result is false, so a never goes before b.
  if (a_empty != !HasValue(b, column)) return !a_empty;
  // Descending swaps the arguments rather than negating the result, so equal rows still compare
  // false both ways and std::stable_sort leaves them as they were.
  return sort_order_ == Qt::AscendingOrder ? Less(a, b, column) : Less(b, a, column);
}

void PassTableModel::sort(int column, Qt::SortOrder order) {
  // A column out of range changes nothing and emits no signal.
  if (column < 0 || column >= kPassColumnCount) return;
  // Persistent indexes must be read after layoutAboutToBeChanged, while they still point at the
  // old rows.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Row numbers are sorted rather than the summaries, so the move of each row is known for the
  // persistent indexes.
  std::vector<int> old_row(passes_.size());
  for (std::size_t i = 0; i < old_row.size(); ++i) old_row[i] = static_cast<int>(i);
  // Set before sorting because Before reads them; AddPass then keeps new rows in this same order.
  sort_column_ = column;
  sort_order_ = order;
  std::stable_sort(old_row.begin(), old_row.end(), [this](int a, int b) {
    return Before(passes_[static_cast<std::size_t>(a)], passes_[static_cast<std::size_t>(b)]);
  });
  std::vector<PassSummary> sorted;
  sorted.reserve(passes_.size());
  std::vector<int> new_row(passes_.size());
  // new_row inverts the permutation. With old_row [2,0,1], new row 0 holds old row 2, so
  // new_row[2]=0, new_row[0]=1, new_row[1]=2.
  for (std::size_t i = 0; i < old_row.size(); ++i) {
    sorted.push_back(std::move(passes_[static_cast<std::size_t>(old_row[i])]));
    new_row[static_cast<std::size_t>(old_row[i])] = static_cast<int>(i);
  }
  passes_ = std::move(sorted);
  // The selection and the current cell follow their rows.
  QModelIndexList after;
  after.reserve(before.size());
  // A persistent index on old row r moves to row new_row[r], same column.
  for (const QModelIndex& i : before)
    after.append(index(new_row[static_cast<std::size_t>(i.row())], i.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// upper_bound needs passes_ already ordered by Before, which holds because rows change only
// through sort, AddPass and Clear. Descending first receive times 30, 20, 10 plus a new 20: Before
// is false against 30 and 20 and true against 10, so it lands at row 2, after the old 20.
void PassTableModel::AddPass(PassSummary pass) {
  // After every row equal to it, so rows that tie keep the order they came in.
  const auto at =
      std::upper_bound(passes_.begin(), passes_.end(), pass,
                       [this](const PassSummary& a, const PassSummary& b) { return Before(a, b); });
  const int row = static_cast<int>(at - passes_.begin());
  // Inserting within begin/endInsertRows lets views shift the selection and current cell below the
  // new row.
  beginInsertRows(QModelIndex(), row, row);
  passes_.insert(at, std::move(pass));
  endInsertRows();
}

void PassTableModel::Clear() {
  // A reset drops every row but keeps the sort column and order for the next scan.
  beginResetModel();
  passes_.clear();
  endResetModel();
}

}  // namespace quorvel
