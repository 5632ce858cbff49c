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
  if (!a || !b) return !a && b;
  return *a < *b;
}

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

bool IsCount(PassColumn column) {
  return column != PassColumn::kFile && column != PassColumn::kFirstRxUtc &&
         column != PassColumn::kLastRxUtc && column != PassColumn::kFirstOnboardUtc &&
         column != PassColumn::kLastOnboardUtc;
}

}  // namespace

PassTableModel::PassTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int PassTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(passes_.size());
}

int PassTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kPassColumnCount;
}

QVariant PassTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const PassSummary& p = pass(index.row());
  const auto column = static_cast<PassColumn>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      // The folder stands above the table: a row shows the file's name.
      if (column == PassColumn::kFile) return QFileInfo(QString::fromStdString(p.file)).fileName();
      return QString::fromStdString(PassFieldText(p, column));
    case Qt::ToolTipRole:
      if (column == PassColumn::kFile) return QString::fromStdString(p.file);
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (IsCount(column) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole:
      // Passes with records out of limits stand out in the limits' colours.
      if (column == PassColumn::kRedRecords && p.red_records.value_or(0) > 0)
        return QBrush(QColor(0x9c, 0, 0));
      if (column == PassColumn::kYellowRecords && p.yellow_records.value_or(0) > 0)
        return QBrush(QColor(0x8a, 0x5a, 0));
      return {};
    default:
      return {};
  }
}

QVariant PassTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= kPassColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const std::string_view name = PassColumnName(static_cast<PassColumn>(section));
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

bool PassTableModel::Less(const PassSummary& a, const PassSummary& b, PassColumn column) {
  switch (column) {
    case PassColumn::kFile:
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
    default:
      return LessOptional(Counted(a, column), Counted(b, column));
  }
}

bool PassTableModel::Before(const PassSummary& a, const PassSummary& b) const {
  const auto column = static_cast<PassColumn>(sort_column_);
  // Rows without the value go last either way: a file without receive times
  // is not the newest pass, nor the oldest.
  const bool a_empty = !HasValue(a, column);
  if (a_empty != !HasValue(b, column)) return !a_empty;
  return sort_order_ == Qt::AscendingOrder ? Less(a, b, column) : Less(b, a, column);
}

void PassTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kPassColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> old_row(passes_.size());
  for (std::size_t i = 0; i < old_row.size(); ++i) old_row[i] = static_cast<int>(i);
  sort_column_ = column;
  sort_order_ = order;
  std::stable_sort(old_row.begin(), old_row.end(), [this](int a, int b) {
    return Before(passes_[static_cast<std::size_t>(a)], passes_[static_cast<std::size_t>(b)]);
  });
  std::vector<PassSummary> sorted;
  sorted.reserve(passes_.size());
  std::vector<int> new_row(passes_.size());
  for (std::size_t i = 0; i < old_row.size(); ++i) {
    sorted.push_back(std::move(passes_[static_cast<std::size_t>(old_row[i])]));
    new_row[static_cast<std::size_t>(old_row[i])] = static_cast<int>(i);
  }
  passes_ = std::move(sorted);
  // The selection and the current cell follow their rows.
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before)
    after.append(index(new_row[static_cast<std::size_t>(i.row())], i.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PassTableModel::AddPass(PassSummary pass) {
  // After every row equal to it, so rows that tie keep the order they came in.
  const auto at =
      std::upper_bound(passes_.begin(), passes_.end(), pass,
                       [this](const PassSummary& a, const PassSummary& b) { return Before(a, b); });
  const int row = static_cast<int>(at - passes_.begin());
  beginInsertRows(QModelIndex(), row, row);
  passes_.insert(at, std::move(pass));
  endInsertRows();
}

void PassTableModel::Clear() {
  beginResetModel();
  passes_.clear();
  endResetModel();
}

}  // namespace quorvel
