// Table views: cells for the rows in view only, reused by identifier as rows scroll away; heights
// per row, sections, header and footer; selection by touch with highlight (a touch that stops a
// glide selects nothing); animated deselection; animated row deletion.
#include "kit/ui/table_view.h"

#include <gtest/gtest.h>

#include <set>

#include "view_fixture.h"

namespace {

using kit::Application;
using kit::IndexPath;
using kit::Point;
using kit::Rect;
using kit::TableView;
using kit::TableViewCell;
using kit::TableViewCellPtr;
using kit::TouchPhase;

class Source : public kit::TableViewDataSource, public kit::TableViewDelegate {
  public:
    std::vector<long> rows{100};
    std::map<IndexPath, double> heights;
    std::string identifier = "Cell";
    int made = 0;
    std::vector<IndexPath> selected;
    std::vector<double> scrolls;

    long numberOfSectionsInTableView(TableView&) override { return long(rows.size()); }
    long tableViewNumberOfRowsInSection(TableView&, long s) override { return rows[size_t(s)]; }
    TableViewCellPtr tableViewCellForRowAtIndexPath(TableView& table,
                                                    const IndexPath& ip) override {
        TableViewCellPtr cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
            ++made;
        }
        cell->setTag(int(ip.section * 1000 + ip.row));
        return cell;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&,
                                                           const IndexPath& ip) override {
        auto it = heights.find(ip);
        if (it == heights.end()) return std::nullopt;
        return it->second;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        selected.push_back(ip);
    }
    void scrollViewDidScroll(kit::ScrollView& s) override {
        scrolls.push_back(s.contentOffset().y);
    }
};

class TableViewTest : public viewtest::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        window = showWindow();
        table = TableView::make(Rect(0, 0, 320, 440));
        source = std::make_shared<Source>();
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    static void touch(TouchPhase phase, Point p) { Application::shared().handleTouch(1, phase, p); }
    std::set<long> visibleRows() {
        std::set<long> rows;
        for (const auto& ip : table->indexPathsForVisibleRows()) rows.insert(ip.row);
        return rows;
    }

    kit::WindowPtr window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Source> source;
};

TEST_F(TableViewTest, CellsOnlyForRowsInViewAndReusedAsTheyScroll) {
    // 440 points of 44-point rows: rows 0 to 9.
    ASSERT_EQ(visibleRows().size(), 10u);
    EXPECT_EQ(*visibleRows().begin(), 0);
    EXPECT_EQ(source->made, 10);
    EXPECT_EQ(table->contentSize(), kit::Size(320, 4400));
    std::set<TableViewCell*> firstCells;
    for (const auto& c : table->visibleCells()) firstCells.insert(c.get());

    // Far down: every row in view has a cell, all of them reused.
    for (double y = 0; y <= 2200; y += 22) table->setContentOffset({0, y});
    EXPECT_EQ(visibleRows(), (std::set<long>{50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));
    EXPECT_LE(source->made, 11);
    for (long row : visibleRows()) {
        auto cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->tag(), row);
        EXPECT_EQ(cell->frame(), Rect(0, row * 44.0, 320, 44));
        EXPECT_FALSE(cell->isHidden());
        EXPECT_EQ(table->indexPathForCell(cell), IndexPath({0, row}));
    }
    EXPECT_TRUE(firstCells.count(table->cellForRowAtIndexPath({0, 55}).get()) ||
                firstCells.count(table->cellForRowAtIndexPath({0, 50}).get()));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
}

TEST_F(TableViewTest, CellsWithoutIdentifierAreNotReused) {
    source->identifier = "";
    table->reloadData();
    int before = source->made;
    table->setContentOffset({0, 440});
    EXPECT_EQ(source->made, before + 10);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier(""), nullptr);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Other"), nullptr);
}

TEST_F(TableViewTest, SectionsHeightsHeaderAndFooter) {
    source->rows = {2, 3};
    source->heights[{0, 1}] = 100;
    source->heights[{1, 0}] = 10;
    table->setTableHeaderView(kit::View::make(Rect(0, 0, 1, 150)));
    table->setTableFooterView(kit::View::make(Rect(0, 0, 1, 20)));
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(0, 150, 320, 44));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(0, 194, 320, 100));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect(0, 294, 320, 10));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}), Rect(0, 348, 320, 44));
    EXPECT_EQ(table->tableHeaderView()->frame(), Rect(0, 0, 320, 150));
    EXPECT_EQ(table->tableFooterView()->frame(), Rect(0, 392, 320, 20));
    EXPECT_EQ(table->contentSize().height, 412);
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 300}), IndexPath({1, 0}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 100}), std::nullopt);
    // A new header moves the rows without asking the data source.
    int made = source->made;
    table->setTableHeaderView(kit::View::make(Rect(0, 0, 1, 50)));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame(), Rect(0, 50, 320, 44));
    EXPECT_EQ(source->made, made);
}

TEST_F(TableViewTest, TapSelectsWithHighlightAndDeselectFades) {
    touch(TouchPhase::Began, {100, 100});  // row 2
    auto cell = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_DOUBLE_EQ(cell->selectedBackgroundView()->alpha(), 1);
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(source->selected, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath({0, 2}));

    table->deselectRowAtIndexPath({0, 2}, true);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    advance(TableViewCell::kSelectionFadeDuration / 2);
    double shown = cell->selectedBackgroundView()->layer()->presentationLayer()->opacity();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 1);
    advance(TableViewCell::kSelectionFadeDuration);
    EXPECT_DOUBLE_EQ(cell->selectedBackgroundView()->layer()->presentationLayer()->opacity(), 0);
}

TEST_F(TableViewTest, DragTakesTheHighlightAwayAndSelectsNothing) {
    touch(TouchPhase::Began, {100, 300});
    auto cell = table->cellForRowAtIndexPath({0, 6});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->isHighlighted());
    for (int i = 1; i <= 10; ++i) {
        advance(0.01);
        touch(TouchPhase::Moved, {100, 300.0 - 10 * i});
    }
    touch(TouchPhase::Ended, {100, 200});
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(source->selected.empty());
    EXPECT_NEAR(table->contentOffset().y, 100, 1e-6);
    EXPECT_FALSE(source->scrolls.empty());
}

TEST_F(TableViewTest, ATapThatStopsAGlideSelectsNothing) {
    touch(TouchPhase::Began, {100, 300});
    for (int i = 1; i <= 10; ++i) {
        advance(0.01);
        touch(TouchPhase::Moved, {100, 300.0 - 10 * i});
    }
    touch(TouchPhase::Ended, {100, 200});
    advance(0.1);
    ASSERT_TRUE(table->isDecelerating());
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_TRUE(source->selected.empty());
    // The next tap selects.
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(source->selected.size(), 1u);
}

TEST_F(TableViewTest, NoSelectionWhenNotAllowed) {
    table->setAllowsSelection(false);
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_TRUE(source->selected.empty());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
}

TEST_F(TableViewTest, AnimatedDeletionMovesTheRowsBelowUp) {
    source->rows = {3};
    table->reloadData();
    auto first = table->cellForRowAtIndexPath({0, 0});
    auto second = table->cellForRowAtIndexPath({0, 1});
    auto third = table->cellForRowAtIndexPath({0, 2});
    source->rows = {1};
    table->deleteRowsAtIndexPaths({{0, 0}, {0, 1}}, kit::TableViewRowAnimation::Top);
    // The survivor is row 0 at once; its move up is animated.
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), third);
    EXPECT_EQ(third->frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(table->contentSize().height, 44);
    advance(TableView::kRowAnimationDuration / 2);
    double y = third->layer()->presentationLayer()->frame().y();
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 88);
    // The deleted rows' cells leave and go back to the pool at the end.
    EXPECT_FALSE(first->isHidden());
    advance(TableView::kRowAnimationDuration);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(second->isHidden());
    EXPECT_DOUBLE_EQ(first->alpha(), 1);
    auto reused = table->dequeueReusableCellWithIdentifier("Cell");
    EXPECT_TRUE(reused == first || reused == second);
}

TEST_F(TableViewTest, DeletionThatDoesNotMatchTheDataReloads) {
    source->rows = {3};
    table->reloadData();
    source->rows = {3};  // the data source did not drop the row
    table->deleteRowsAtIndexPaths({{0, 1}}, kit::TableViewRowAnimation::Fade);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->visibleCells().size(), 3u);
}

TEST_F(TableViewTest, SeparatorsFollowTheStyle) {
    auto cell = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->separatorView()->isHidden());
    EXPECT_DOUBLE_EQ(cell->separatorView()->frame().x(), 15);
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    EXPECT_TRUE(cell->separatorView()->isHidden());
}

}  // namespace
