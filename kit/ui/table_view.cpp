/*
 * Shows a vertically scrolling, sectioned list. TableView asks its data source for section and row
 * counts and its delegate for per-row heights, caches each row's top and height, and places rows
 * below an optional header and above an optional footer. Only rows that overlap the visible area
 * get cells: tileCells moves rows that scroll out into a pool keyed by reuse identifier and asks
 * the data source for cells as rows appear. TableViewCell builds its background,
 * selected-background, content and separator subviews lazily. The table tracks selection and
 * highlight by index path and pushes them to cells in placeCell.
 */
#include "kit/ui/table_view.h"

#include <algorithm>
#include <set>

#include "kit/foundation/log.h"
#include "kit/ui/screen.h"

namespace kit {

namespace {

// Channel values are written on a 0–255 scale and divided by 255 for Color::rgba.
constexpr Color kSelectedBackground = Color::rgba(0xD9 / 255.0, 0xD9 / 255.0, 0xD9 / 255.0);
constexpr Color kSeparator = Color::rgba(200 / 255.0, 199 / 255.0, 204 / 255.0);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TableViewCell

TableViewCell::TableViewCell(MakeKey key, TableViewCellStyle, std::string reuseIdentifier)
    : View(key, Rect(0, 0, 320, 44)), reuseIdentifier_(std::move(reuseIdentifier)) {
    // A cell starts at 320x44 with a white background; its subview structure is not built until
    // something first needs it.
    setBackgroundColor(Color::white());
}

TableViewCell::~TableViewCell() = default;

// Builds the subview stack once, using contentView_ as the built marker. A selected background set
// earlier is kept rather than replaced. From back to front the stack is: the optional background
// view at index 0, the selected background, the content view and the separator.
void TableViewCell::ensureStructure() {
    if (contentView_) return;
    Rect b({0, 0}, bounds().size);
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = View::make(b);
        selectedBackgroundView_->setBackgroundColor(kSelectedBackground);
    }
    // This is applied even to a caller-supplied selected background, so touches always fall
    // through to the views behind it. The view starts transparent.
    selectedBackgroundView_->setUserInteractionEnabled(false);
    selectedBackgroundView_->setAlpha(0);
    contentView_ = View::make(b);
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The separator starts hidden with an empty frame; configureSeparator or layoutStructure later
    // gives it a size.
    separator_ = View::make();
    separator_->setUserInteractionEnabled(false);
    separator_->setHidden(true);
    separator_->setBackgroundColor(kSeparator);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    addSubview(selectedBackgroundView_);
    addSubview(contentView_);
    addSubview(separator_);
    // This syncs the selected background with any selection or highlight that was set before the
    // structure existed.
    updateSelectionBackground(false);
}

ViewPtr TableViewCell::contentView() {
    ensureStructure();
    return contentView_;
}

// The label is created on first request, inset 15 points on each side of the content view, with
// its width clamped at zero. For example, content of 320x44 gives a label at (15, 0, 290, 44), and
// content narrower than 30 points gives width 0.
LabelPtr TableViewCell::textLabel() {
    if (!textLabel_) {
        auto content = contentView();
        Rect b = content->bounds();
        textLabel_ = Label::make(Rect(15, 0, std::max(0.0, b.width() - 30), b.height()));
        textLabel_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        content->addSubview(textLabel_);
    }
    return textLabel_;
}

// Before the structure exists the view is only stored, and ensureStructure inserts it later.
// Afterwards it is sized to the cell and placed at index 0, behind everything else. Passing null
// just removes the old view.
void TableViewCell::setBackgroundView(const ViewPtr& view) {
    if (backgroundView_ == view) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (contentView_ && view) {
        view->setFrame(Rect({0, 0}, bounds().size));
        insertSubview(view, 0);
    }
}

ViewPtr TableViewCell::selectedBackgroundView() {
    ensureStructure();
    return selectedBackgroundView_;
}

// Null is ignored, so the selected background can be replaced but never removed. Before the
// structure exists the view is only stored, and ensureStructure styles and inserts it later.
void TableViewCell::setSelectedBackgroundView(const ViewPtr& view) {
    if (!view || view == selectedBackgroundView_) return;
    if (!contentView_) {
        selectedBackgroundView_ = view;
        return;
    }
    auto old = selectedBackgroundView_;
    selectedBackgroundView_ = view;
    view->setUserInteractionEnabled(false);
    view->setFrame(Rect({0, 0}, bounds().size));
    // The new view goes directly below the content view, taking the old view's place in the stack,
    // before the old one is removed.
    insertSubviewBelow(view, contentView_);
    if (old) old->removeFromSuperview();
    updateSelectionBackground(false);
}

// The background is refreshed only once the structure exists; otherwise ensureStructure applies
// the style when it builds the structure.
void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    if (contentView_) updateSelectionBackground(false);
}

void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    ensureStructure();
    updateSelectionBackground(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    ensureStructure();
    updateSelectionBackground(animated);
}

// The selected background is opaque when the cell is selected or highlighted and the style is not
// None, and transparent otherwise; for example, a selected cell with style None gives alpha 0.
// Changes that are not animated go through performWithoutAnimation.
void TableViewCell::updateSelectionBackground(bool animated) {
    if (!selectedBackgroundView_) return;
    double alpha =
        (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None ? 1.0
                                                                                            : 0.0;
    auto view = selectedBackgroundView_;
    if (animated) {
        View::animate(kSelectionFadeDuration, [&] { view->setAlpha(alpha); });
    } else {
        View::performWithoutAnimation([&] { view->setAlpha(alpha); });
    }
}

// The inset is stored so that layoutStructure can redraw the line later, and the separator is
// raised above any subviews added since. The line is one device pixel thick, sits at the bottom
// edge and runs from the inset to the right edge. For example, a 320x44 cell with inset 15 on a
// scale-2 screen gets (15, 43.5, 305, 0.5). Scales below 1 count as 1.
void TableViewCell::configureSeparator(bool visible, const Color& color, double leftInset) {
    ensureStructure();
    separatorInset_ = leftInset;
    separator_->setHidden(!visible);
    separator_->setBackgroundColor(color);
    bringSubviewToFront(separator_);
    Rect b({0, 0}, bounds().size);
    double line = 1.0 / std::max(1.0, Screen::main().scale());
    separator_->setFrame(
        Rect(leftInset, b.height() - line, std::max(0.0, b.width() - leftInset), line));
}

void TableViewCell::layoutSubviews() {
    ensureStructure();
    View::layoutSubviews();
    layoutStructure();
}

// Every structural subview is resized to the cell's current bounds, and the separator is rebuilt
// from the stored inset, so a cell resized after configureSeparator still has a correct line.
void TableViewCell::layoutStructure() {
    ensureStructure();
    Rect b({0, 0}, bounds().size);
    if (backgroundView_) backgroundView_->setFrame(b);
    selectedBackgroundView_->setFrame(b);
    contentView_->setFrame(b);
    double line = 1.0 / std::max(1.0, Screen::main().scale());
    separator_->setFrame(
        Rect(separatorInset_, b.height() - line, std::max(0.0, b.width() - separatorInset_), line));
}

// ---------------------------------------------------------------------------------------------
// TableView

TableView::TableView(MakeKey key, const Rect& frame, TableViewStyle style)
    : ScrollView(key, frame), style_(style), separatorColor_(kSeparator) {
    // Vertical bounce is on even when the rows are shorter than the frame.
    setAlwaysBounceVertical(true);
    setBackgroundColor(Color::white());
}

TableView::~TableView() = default;

// A new data source only marks the table stale. The reload happens on the next layoutSubviews or
// on any query that calls ensureLoaded.
void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

// Row heights come from the delegate, so once data is loaded the geometry is recomputed at once;
// before the first load the work waits for reloadData.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) {
    delegate_ = delegate;
    // The same object also receives the scroll view's delegate callbacks.
    ScrollView::setDelegate(delegate);
    if (!needsReload_) {
        computeGeometry();
        layoutTable();
    }
}

// The new height applies to rows whose height the delegate does not supply; loaded tables
// recompute immediately.
void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    if (!needsReload_) {
        computeGeometry();
        layoutTable();
    }
}

// Separator settings are pushed to visible cells at once; cells that appear later receive them in
// placeCell.
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    for (auto& [ip, cell] : visible_) placeCell(cell, ip);
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    for (auto& [ip, cell] : visible_) placeCell(cell, ip);
}

void TableView::setSeparatorInset(double left) {
    separatorInset_ = left;
    for (auto& [ip, cell] : visible_) placeCell(cell, ip);
}

// Every row is offset by the header's frame height, so changing the header lays out the whole
// table again.
void TableView::setTableHeaderView(const ViewPtr& view) {
    if (headerView_ == view) return;
    if (headerView_) headerView_->removeFromSuperview();
    headerView_ = view;
    if (view) addSubview(view);
    layoutTable();
}

void TableView::setTableFooterView(const ViewPtr& view) {
    if (footerView_ == view) return;
    if (footerView_) footerView_->removeFromSuperview();
    footerView_ = view;
    if (view) addSubview(view);
    layoutTable();
}

// Turning selection off drops any pending highlight but keeps the current selection.
void TableView::setAllowsSelection(bool on) {
    allowsSelection_ = on;
    if (!on) clearHighlight();
}

double TableView::headerHeight() const {
    return headerView_ ? headerView_->frame().height() : 0;
}

double TableView::rowsHeight() const {
    double total = 0;
    for (const auto& section : sections_) {
        for (double h : section.heights) total += h;
    }
    return total;
}

// Negative section or row values are rejected before they are cast to size_t.
bool TableView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < long(sections_.size()) && ip.row >= 0 &&
           ip.row < long(sections_[size_t(ip.section)].heights.size());
}

// Query methods call this so that a pending data source change is applied before they answer.
void TableView::ensureLoaded() {
    if (needsReload_) reloadData();
}

// Rebuilds the per-section cache of row tops and heights. Tops run on across sections, starting at
// 0 just below the header; for example, two sections of two 44-point rows give tops 0 and 44, then
// 88 and 132. Negative counts and heights are clamped to 0, and a delegate that returns no value
// leaves the row at rowHeight_. With no data source the cache stays empty.
void TableView::computeGeometry() {
    sections_.clear();
    auto ds = dataSource();
    if (!ds) return;
    auto d = delegate();
    long count = std::max(0L, ds->numberOfSectionsInTableView(*this));
    double y = 0;
    for (long s = 0; s < count; ++s) {
        Section section;
        long rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
        for (long r = 0; r < rows; ++r) {
            double h = rowHeight_;
            if (d) {
                if (auto custom = d->tableViewHeightForRowAtIndexPath(*this, IndexPath{s, r})) {
                    h = std::max(0.0, *custom);
                }
            }
            section.tops.push_back(y);
            section.heights.push_back(h);
            y += h;
        }
        sections_.push_back(std::move(section));
    }
}

void TableView::reloadData() {
    // This strong reference keeps the table alive if a callback drops its last owner during the
    // reload.
    auto keepAlive = shared_from_this();
    needsReload_ = false;
    clearHighlight();
    // Every visible cell is pooled and the selection cleared before the geometry is rebuilt, so no
    // cell or selection keeps a stale index path.
    for (auto& [ip, cell] : visible_) enqueue(cell);
    visible_.clear();
    selected_.reset();
    computeGeometry();
    layoutTable();
}

// The header sits at y 0, the rows follow it, and the footer comes after the last row; the content
// height is their sum. For example, a 50-point header, three 44-point rows and a 20-point footer
// give height 202, with the footer at y 182. Existing cells are repositioned before tileCells adds
// or removes cells.
void TableView::layoutTable() {
    double width = bounds().width();
    double header = headerHeight();
    double rows = rowsHeight();
    double footer = footerView_ ? footerView_->frame().height() : 0;
    if (headerView_) headerView_->setFrame(Rect(0, 0, width, header));
    if (footerView_) footerView_->setFrame(Rect(0, header + rows, width, footer));
    setContentSize({width, header + rows + footer});
    for (auto& [ip, cell] : visible_) placeCell(cell, ip);
    tileCells();
}

// Index paths outside the cache are skipped. The frame is full width, at the header height plus
// the row's cached top. Selection and highlight are pushed without animation, and only when the
// cell disagrees with the table. layoutStructure runs last so the cell's subviews follow its new
// frame.
void TableView::placeCell(const TableViewCellPtr& cell, const IndexPath& ip) {
    if (!validIndexPath(ip)) return;
    const Section& section = sections_[size_t(ip.section)];
    cell->setFrame(Rect(0, headerHeight() + section.tops[size_t(ip.row)], bounds().width(),
                        section.heights[size_t(ip.row)]));
    cell->configureSeparator(separatorStyle_ == TableViewCellSeparatorStyle::SingleLine,
                             separatorColor_, separatorInset_);
    bool selected = selected_ && *selected_ == ip;
    if (cell->isSelected() != selected) cell->setSelected(selected, false);
    bool highlighted = highlighted_ && *highlighted_ == ip;
    if (cell->isHighlighted() != highlighted) cell->setHighlighted(highlighted, false);
    cell->layoutStructure();
}

// A cell without a reuse identifier can never be dequeued, so it leaves the tree instead of being
// pooled.
void TableView::enqueue(const TableViewCellPtr& cell) {
    // Pooled cells stay in the tree, hidden, so that a touch that began on one is not lost when
    // it scrolls away.
    cell->setHidden(true);
    if (cell->reuseIdentifier().empty()) {
        cell->removeFromSuperview();
        return;
    }
    reusePool_[cell->reuseIdentifier()].push_back(cell);
}

// The tiling_ flag blocks re-entry from data source calls or subview changes that lay out or
// scroll the table; the Reset destructor clears it on every exit path. No tiling happens while a
// reload is pending.
void TableView::tileCells() {
    if (needsReload_ || tiling_) return;
    auto keepAlive = shared_from_this();
    tiling_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{tiling_};
    Rect visible = bounds();
    // During an animation the area also covers where the layer is currently shown, so rows moving
    // into view get cells before the animation ends.
    if (View::isAnimating()) visible = visible.unionWith(layer()->presentationLayer()->bounds());
    const double top = visible.minY(), bottom = visible.maxY();
    const double header = headerHeight();

    // A row counts as visible if it overlaps the open span between top and bottom. For example,
    // with top at 100, a row at y 56 with height 44 ends exactly at 100 and is not visible.
    auto inView = [&](const IndexPath& ip) {
        const Section& s = sections_[size_t(ip.section)];
        double y = header + s.tops[size_t(ip.row)];
        double h = s.heights[size_t(ip.row)];
        return y + h > top && y < bottom;
    };

    // Cells that left the view.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!validIndexPath(it->first) || !inView(it->first)) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource();
    for (long s = 0; s < long(sections_.size()); ++s) {
        const Section& section = sections_[size_t(s)];
        for (long r = 0; r < long(section.heights.size()); ++r) {
            IndexPath ip{s, r};
            // Tops only grow within a section, so the first row starting at or below the bottom
            // ends the scan of that section.
            if (header + section.tops[size_t(r)] >= bottom) break;
            if (!inView(ip) || visible_.count(ip)) continue;
            TableViewCellPtr cell = ds ? ds->tableViewCellForRowAtIndexPath(*this, ip) : nullptr;
            // A missing data source, or a null cell from it, falls back to a plain default cell.
            if (!cell) cell = kit::make<TableViewCell>();
            // The data source may have changed the table (a reload) while making the cell.
            if (!validIndexPath(ip) || visible_.count(ip)) continue;
            // A cell handed out of the pool (or a new one).
            auto& pool = reusePool_[cell->reuseIdentifier()];
            // Removing the cell from its identifier's pool keeps it from being both visible and
            // pooled. The operator[] above creates an empty pool entry for a new identifier.
            std::erase(pool, cell);
            cell->setHidden(false);
            View::performWithoutAnimation([&] {
                // New cells go in at index 0, behind the header, the footer and other subviews;
                // cells already in the table keep their place.
                if (cell->superview().get() != this) insertSubview(cell, 0);
                placeCell(cell, ip);
            });
            visible_[ip] = cell;
        }
    }
}

// Empty identifiers never match, because enqueue does not pool such cells. The most recently
// pooled cell is returned first, shown again and reset through prepareForReuse; it stays a subview
// of the table.
TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    if (identifier.empty()) return nullptr;
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    TableViewCellPtr cell = it->second.back();
    it->second.pop_back();
    cell->setHidden(false);
    cell->prepareForReuse();
    return cell;
}

long TableView::numberOfSections() {
    ensureLoaded();
    return long(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= long(sections_.size())) return 0;
    return long(sections_[size_t(section)].heights.size());
}

// Only visible rows have cells here, so a valid row that is off screen gives null.
TableViewCellPtr TableView::cellForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

// This does not call ensureLoaded. It scans visible cells by identity, so a pooled cell gives
// nullopt.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [ip, c] : visible_) {
        if (c.get() == &cell) return ip;
    }
    return std::nullopt;
}

std::vector<TableViewCellPtr> TableView::visibleCells() {
    ensureLoaded();
    std::vector<TableViewCellPtr> cells;
    for (const auto& [ip, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<IndexPath> paths;
    for (const auto& [ip, cell] : visible_) paths.push_back(ip);
    return paths;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    if (!validIndexPath(ip)) return {};
    const Section& s = sections_[size_t(ip.section)];
    return Rect(0, headerHeight() + s.tops[size_t(ip.row)], bounds().width(),
                s.heights[size_t(ip.row)]);
}

// The point is in the table's content coordinates, and the header height is subtracted first. Row
// spans are half-open, so with 44-point rows y = header + 44 maps to row 1. Points in the header,
// in the footer or past the last row give nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    ensureLoaded();
    double y = point.y - headerHeight();
    for (long s = 0; s < long(sections_.size()); ++s) {
        const Section& section = sections_[size_t(s)];
        for (long r = 0; r < long(section.heights.size()); ++r) {
            double top = section.tops[size_t(r)];
            if (y >= top && y < top + section.heights[size_t(r)]) return IndexPath{s, r};
        }
    }
    return std::nullopt;
}

// The old visible cell is deselected first, and an empty or invalid path clears the selection; the
// delegate is not notified.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated) {
    ensureLoaded();
    if (selected_) {
        if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(false, animated);
    }
    selected_ = ip && validIndexPath(*ip) ? ip : std::nullopt;
    if (selected_) {
        if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(true, animated);
    }
}

// The stored selection is cleared only if it matches ip, but the visible cell at ip is deselected
// either way.
void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    if (selected_ && *selected_ == ip) selected_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

// Updates the table after the data source has already removed the rows. A pending reload, or
// counts that do not match the deletion, leads to a full reload instead. Otherwise visible cells
// that survive are re-keyed to their shifted paths, and deleted cells slide out and fade while the
// other rows move up.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                       TableViewRowAnimation animation) {
    auto keepAlive = shared_from_this();
    if (needsReload_) {
        reloadData();
        return;
    }
    // The set drops invalid and duplicate paths.
    std::set<IndexPath> deleted;
    for (const auto& ip : paths) {
        if (validIndexPath(ip)) deleted.insert(ip);
    }
    // Check the data source against the deletion.
    auto ds = dataSource();
    std::vector<long> oldCounts;
    for (const auto& s : sections_) oldCounts.push_back(long(s.heights.size()));
    // The section count must be unchanged, since this call removes rows only.
    bool consistent = ds && ds->numberOfSectionsInTableView(*this) == long(sections_.size());
    // Each section must now report its old count minus its deleted rows; for example, 5 rows with
    // two deleted require the data source to report 3.
    for (long s = 0; consistent && s < long(sections_.size()); ++s) {
        long gone = long(std::count_if(deleted.begin(), deleted.end(),
                                       [s](const IndexPath& ip) { return ip.section == s; }));
        consistent = ds->tableViewNumberOfRowsInSection(*this, s) == oldCounts[size_t(s)] - gone;
    }
    if (!consistent) {
        logLine("TableView: the data source's rows do not match the deletion; reloading");
        reloadData();
        return;
    }
    // A row moves up by the number of deleted rows above it in its section; for example, deleting
    // rows 1 and 3 maps row 4 to 2 and row 2 to 1.
    auto mapRow = [&](const IndexPath& ip) {
        long before = long(std::count_if(deleted.begin(), deleted.end(), [&](const IndexPath& d) {
            return d.section == ip.section && d.row < ip.row;
        }));
        return IndexPath{ip.section, ip.row - before};
    };

    clearHighlight();
    std::vector<TableViewCellPtr> dying;
    std::map<IndexPath, TableViewCellPtr> survivors;
    for (auto& [ip, cell] : visible_) {
        if (deleted.count(ip)) {
            dying.push_back(cell);
        } else {
            survivors[mapRow(ip)] = cell;
        }
    }
    // A deleted selection is cleared; otherwise the selection follows its row to the new path.
    if (selected_) {
        selected_ =
            deleted.count(*selected_) ? std::nullopt : std::optional<IndexPath>(mapRow(*selected_));
    }
    visible_ = std::move(survivors);
    computeGeometry();

    // With no animation, or nothing on screen to animate, dying cells are pooled at once and the
    // table is laid out in one step.
    if (animation == TableViewRowAnimation::None || (dying.empty() && visible_.empty())) {
        for (auto& cell : dying) enqueue(cell);
        layoutTable();
        return;
    }
    // Dying cells go to the back so the rows moving up cover them.
    for (auto& cell : dying) sendSubviewToBack(cell);
    // The completion holds only a weak reference, so a pending animation does not keep the table
    // alive; if the table is gone, the dying cells just leave the tree.
    std::weak_ptr<TableView> weak = std::static_pointer_cast<TableView>(shared_from_this());
    View::animate(
        kRowAnimationDuration,
        [&] {
            for (auto& cell : dying) {
                Rect f = cell->frame();
                // Each dying cell moves one full height or width in the chosen direction; other
                // animation kinds only fade.
                switch (animation) {
                    case TableViewRowAnimation::Top:
                        f.origin.y -= f.height();
                        break;
                    case TableViewRowAnimation::Bottom:
                        f.origin.y += f.height();
                        break;
                    case TableViewRowAnimation::Left:
                        f.origin.x -= f.width();
                        break;
                    case TableViewRowAnimation::Right:
                        f.origin.x += f.width();
                        break;
                    default:
                        break;
                }
                cell->setFrame(f);
                cell->setAlpha(0);
            }
            // Footer and content size are updated inside the block so they move together with the
            // rows; the header does not move.
            double width = bounds().width();
            double header = headerHeight();
            double rows = rowsHeight();
            if (footerView_) {
                footerView_->setFrame(Rect(0, header + rows, width, footerView_->frame().height()));
            }
            setContentSize(
                {width, header + rows + (footerView_ ? footerView_->frame().height() : 0)});
            for (auto& [ip, cell] : visible_) placeCell(cell, ip);
        },
        [weak, dying](bool) {
            auto self = weak.lock();
            for (auto& cell : dying) {
                // Alpha is restored without animation before pooling, so a reused cell does not
                // come back transparent.
                View::performWithoutAnimation([&] { cell->setAlpha(1); });
                if (self) {
                    self->enqueue(cell);
                } else {
                    cell->removeFromSuperview();
                }
            }
        });
    // This fills rows revealed by the shrink; during the animation tileCells also takes the
    // presentation bounds into account.
    tileCells();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // A pending reload waits until there is a data source, and until then the table is not laid
    // out.
    if (needsReload_) {
        if (dataSource()) reloadData();
        return;
    }
    layoutTable();
}

// Scrolling only retiles cells; the cached geometry stays as it is.
void TableView::contentOffsetDidChange() {
    tileCells();
}

// The recorded highlight is cleared even when that row's cell is off screen.
void TableView::clearHighlight() {
    if (!highlighted_) return;
    auto ip = *highlighted_;
    highlighted_.reset();
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setHighlighted(false, false);
}

void TableView::touchesBegan(const std::vector<Touch>& touches) {
    // Only one touch is tracked at a time, and further touches are ignored while it is down.
    if (touchId_ || touches.empty()) return;
    const Touch& touch = touches.front();
    // The id is recorded before the early returns below, so touchesEnded and touchesCancelled
    // still match this touch.
    touchId_ = touch.id;
    // A touch that stops a glide only stops it.
    if (stopGlideForTouch() || !allowsSelection_ || isDragging()) return;
    auto ip = indexPathForRowAtPoint(touch.locationInView(this));
    if (!ip) return;
    // When a delegate is set, it can veto the highlight.
    if (auto d = delegate(); d && !d->tableViewShouldHighlightRowAtIndexPath(*this, *ip)) return;
    highlighted_ = ip;
    if (auto cell = cellForRowAtIndexPath(*ip)) cell->setHighlighted(true, false);
}

// Moving the finger does not clear the highlight here.
void TableView::touchesMoved(const std::vector<Touch>&) {}

// Only the tracked touch counts, and a row is selected only if the touch lifts over the same row
// it highlighted. The previous selection is deselected and reported first. Tapping the row that is
// already selected reports didSelect again without didDeselect.
void TableView::touchesEnded(const std::vector<Touch>& touches) {
    const Touch* touch = nullptr;
    for (const auto& t : touches) {
        if (touchId_ && t.id == *touchId_) touch = &t;
    }
    if (!touch) return;
    touchId_.reset();
    // Delegate callbacks below may drop the table's last owner.
    auto keepAlive = shared_from_this();
    auto highlighted = highlighted_;
    clearHighlight();
    if (!highlighted || !allowsSelection_) return;
    auto ip = indexPathForRowAtPoint(touch->locationInView(this));
    if (!ip || *ip != *highlighted) return;
    auto d = delegate();
    if (selected_ && *selected_ != *ip) {
        IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, old);
    }
    selected_ = ip;
    if (auto cell = cellForRowAtIndexPath(*ip)) cell->setSelected(true, false);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *ip);
}

// Cancelling the tracked touch drops the highlight without selecting anything.
void TableView::touchesCancelled(const std::vector<Touch>& touches) {
    for (const auto& t : touches) {
        if (touchId_ && t.id == *touchId_) {
            touchId_.reset();
            clearHighlight();
        }
    }
}

}  // namespace kit
