// Table views: a scroll view showing rows in one or more sections, stacked from the top between an
// optional table header view and table footer view, each row a cell that the data source makes.
//
// Rows are as high as `rowHeight` unless the delegate gives a height per row. Only the rows in
// view have cells; a cell that leaves the view goes into a pool by its reuse identifier, and
// dequeueReusableCellWithIdentifier hands it out again for another row (cells without an
// identifier are dropped). Pooled cells stay subviews of the table, hidden, so that a drag that
// began on a cell goes on when the cell scrolls away. reloadData asks the data source again for everything. The first load
// happens at the first layout pass after the data source is set (or at the first question about
// rows), so a data source may be set before its data is ready.
//
// A touch that begins on a row highlights its cell; lifting on the same row selects it (one row
// at a time) and tells the delegate; a drag (the scroll view's) or a cancel takes the highlight
// away. Selected rows stay selected until deselected.
//
// Main thread only.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/color.h"
#include "kit/ui/label.h"
#include "kit/ui/nib.h"
#include "kit/ui/scroll_view.h"

namespace kit {

struct IndexPath {
    long section = 0;
    long row = 0;

    static IndexPath forRow(long row, long section) { return IndexPath{section, row}; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellSeparatorStyle { None, SingleLine };
// How rows leave or arrive (the numbering is the conventional one: Top is 3).
enum class TableViewRowAnimation {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100,
};

class TableView;
class TableViewCell;
using TableViewPtr = std::shared_ptr<TableView>;
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

// ---- Cells ----

// One row. Its content goes into contentView. The selected background shows while the cell is
// selected or highlighted (unless the selection style is None).
class TableViewCell : public View, public NibObject {
  public:
    static constexpr double kSelectionFadeDuration = 0.3;

    explicit TableViewCell(MakeKey key, TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});
    ~TableViewCell() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Nib loaders give a cell its identifier after building it.
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    // Made on first use; it fills the cell.
    ViewPtr contentView();
    // A label in the content view, made on first use (for plain cells).
    LabelPtr textLabel();

    // Behind the content; none by default.
    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(const ViewPtr& view);
    // Shown while selected or highlighted; a light grey view by default.
    ViewPtr selectedBackgroundView();
    void setSelectedBackgroundView(const ViewPtr& view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    // Called when the table hands the cell out again for another row.
    virtual void prepareForReuse() {}

    // The line at the bottom of the cell that the table shows between rows.
    ViewPtr separatorView() const { return separator_; }

    void layoutSubviews() override;

  private:
    friend class TableView;
    void ensureStructure();
    void updateSelectionBackground(bool animated);
    void configureSeparator(bool visible, const Color& color, double leftInset);
    // Places the cell's own parts (backgrounds, content view, separator) in its bounds.
    void layoutStructure();

    std::string reuseIdentifier_;
    ViewPtr contentView_;
    LabelPtr textLabel_;
    ViewPtr backgroundView_;
    ViewPtr selectedBackgroundView_;
    ViewPtr separator_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    double separatorInset_ = 15;
};

// ---- Data source and delegate ----

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long tableViewNumberOfRowsInSection(TableView&, long /*section*/) { return 0; }
    // Null gives a plain empty cell.
    virtual TableViewCellPtr tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) {
        return nullptr;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
  public:
    // Nullopt: the table's rowHeight.
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
        return std::nullopt;
    }
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath&) {
        return true;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
};

// ---- The table ----

class TableView : public ScrollView {
  public:
    static constexpr double kRowAnimationDuration = 0.3;

    static TableViewPtr make(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain) {
        return kit::make<TableView>(frame, style);
    }
    explicit TableView(MakeKey key, const Rect& frame = {},
                       TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate);

    // 44 points by default.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    // The left inset of the separators (15 points by default).
    double separatorInset() const { return separatorInset_; }
    void setSeparatorInset(double left);

    // Above the first row and below the last one, as wide as the table, at their own heights.
    ViewPtr tableHeaderView() const { return headerView_; }
    void setTableHeaderView(const ViewPtr& view);
    ViewPtr tableFooterView() const { return footerView_; }
    void setTableFooterView(const ViewPtr& view);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on);

    // ---- Data ----
    void reloadData();
    long numberOfSections();
    long numberOfRowsInSection(long section);
    // Removes rows that the data source has already dropped: the cells in view leave with the
    // animation (over kRowAnimationDuration seconds) and the rows below move up. When the data
    // source's counts do not match the deletion, the table reloads instead.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                TableViewRowAnimation animation);

    // ---- Cells ----
    TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell of a row in view, else null.
    TableViewCellPtr cellForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCellPtr& cell) const {
        return cell ? indexPathForCell(*cell) : std::nullopt;
    }
    std::vector<TableViewCellPtr> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // In content coordinates.
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);

    // ---- Selection ----
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Neither tells the delegate.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    void contentOffsetDidChange() override;

  private:
    struct Section {
        std::vector<double> heights;
        std::vector<double> tops;  // below the header
    };

    void ensureLoaded();
    void computeGeometry();
    void layoutTable();
    void tileCells();
    void placeCell(const TableViewCellPtr& cell, const IndexPath& indexPath);
    void enqueue(const TableViewCellPtr& cell);
    double headerHeight() const;
    double rowsHeight() const;
    bool validIndexPath(const IndexPath& indexPath) const;
    void clearHighlight();

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_;
    double separatorInset_ = 15;
    ViewPtr headerView_;
    ViewPtr footerView_;
    bool allowsSelection_ = true;

    bool needsReload_ = true;
    std::vector<Section> sections_;
    std::map<IndexPath, TableViewCellPtr> visible_;
    std::map<std::string, std::vector<TableViewCellPtr>> reusePool_;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
    std::optional<int64_t> touchId_;
    bool tiling_ = false;
};

}  // namespace kit
