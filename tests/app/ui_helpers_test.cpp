// Frame accessors and table cells loaded from nibs.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "kit/ui/nib.h"
#include "kit/ui/table_view.h"
#include "ui/Addition.h"
#include "ui/FrameExtension.h"

// Cells of the app's kind, each with a nib of its class name.
class JGPSampleCell : public kit::TableViewCell {
  public:
    using kit::TableViewCell::TableViewCell;
};
class JGPSampleSubCell : public JGPSampleCell {
  public:
    using JGPSampleCell::JGPSampleCell;
};
class JGPCellWithBrokenNib : public kit::TableViewCell {
  public:
    using kit::TableViewCell::TableViewCell;
};
class JGPCellWithoutNib : public kit::TableViewCell {
  public:
    using kit::TableViewCell::TableViewCell;
};

namespace {

using namespace FrameExtension;

TEST(FrameExtensionTest, EachSetterChangesOnlyItsOwnPart) {
    struct Case {
        const char* name;
        void (*change)(kit::View&);
        kit::Rect frame;
    };
    const Case cases[] = {
        {"x", [](kit::View& v) { setX(v, 5); }, {5, 20, 30, 40}},
        {"y", [](kit::View& v) { setY(v, 5); }, {10, 5, 30, 40}},
        {"width", [](kit::View& v) { setWidth(v, 50); }, {10, 20, 50, 40}},
        {"height", [](kit::View& v) { setHeight(v, 50); }, {10, 20, 30, 50}},
        {"origin",
         [](kit::View& v) {
             setOrigin(v, {1, 2});
         },
         {1, 2, 30, 40}},
        {"size",
         [](kit::View& v) {
             setSize(v, {3, 4});
         },
         {10, 20, 3, 4}},
        {"centerX", [](kit::View& v) { setCenterX(v, 100); }, {85, 20, 30, 40}},
        {"centerY", [](kit::View& v) { setCenterY(v, 5); }, {10, -15, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = kit::View::make({10, 20, 30, 40});
        c.change(*view);
        EXPECT_EQ(view->frame(), c.frame);
    }

    auto view = kit::View::make({10, 20, 30, 40});
    EXPECT_EQ(x(*view), 10);
    EXPECT_EQ(y(*view), 20);
    EXPECT_EQ(width(*view), 30);
    EXPECT_EQ(height(*view), 40);
    EXPECT_EQ(origin(*view), (kit::Point{10, 20}));
    EXPECT_EQ(size(*view), (kit::Size{30, 40}));
    EXPECT_EQ(centerX(*view), 25);
    EXPECT_EQ(centerY(*view), 40);
}

class CellLoadingTest : public apptest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        auto& nibs = kit::NibRegistry::shared();
        // A label first, then the cell (the loader takes the first object of the class).
        nibs.registerNib("JGPSampleCell", [this](const std::shared_ptr<kit::Responder>&) {
            ++loads_;
            return kit::NibRegistry::Objects{kit::View::make(), kit::make<JGPSampleCell>()};
        });
        nibs.registerNib("JGPSampleSubCell", [](const std::shared_ptr<kit::Responder>&) {
            return kit::NibRegistry::Objects{kit::make<JGPSampleSubCell>()};
        });
        nibs.registerNib("JGPCellWithBrokenNib", [](const std::shared_ptr<kit::Responder>&) {
            return kit::NibRegistry::Objects{kit::make<JGPSampleCell>()};
        });
    }
    void TearDown() override {
        for (const char* name : {"JGPSampleCell", "JGPSampleSubCell", "JGPCellWithBrokenNib"}) {
            kit::NibRegistry::shared().unregisterNib(name);
        }
        AppFixture::TearDown();
    }

    int loads_ = 0;
};

TEST_F(CellLoadingTest, NamesComeFromTheClass) {
    EXPECT_EQ(cellID<JGPSampleCell>(), "JGPSampleCell");
    EXPECT_EQ(nibName<JGPSampleSubCell>(), "JGPSampleSubCell");
}

TEST_F(CellLoadingTest, LoadsTheFirstCellOfTheClassWithItsIdentifier) {
    auto cell = loadCellOfType<JGPSampleCell>("JGPSampleCell", "row");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "row");

    // A subclass counts as the class.
    auto sub = loadCellOfType<JGPSampleCell>("JGPSampleSubCell", "sub");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(std::dynamic_pointer_cast<JGPSampleSubCell>(sub));
}

TEST_F(CellLoadingTest, ReusesTheTablesCellBeforeLoadingTheNib) {
    auto table = kit::TableView::make({0, 0, 320, 480});
    auto first = dequeOrCreateInTable<JGPSampleCell>(*table);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "JGPSampleCell");
    EXPECT_EQ(loads_, 1);

    // Table data with one row whose cell leaves the view goes to the pool.
    struct Source : kit::TableViewDataSource {
        kit::TableViewCellPtr cell;
        long rows = 1;
        long tableViewNumberOfRowsInSection(kit::TableView&, long) override { return rows; }
        kit::TableViewCellPtr tableViewCellForRowAtIndexPath(kit::TableView&,
                                                             const kit::IndexPath&) override {
            return cell;
        }
    };
    auto source = std::make_shared<Source>();
    source->cell = first;
    table->setDataSource(source);
    table->layoutIfNeeded();
    source->rows = 0;
    source->cell = nullptr;
    table->reloadData();
    table->layoutIfNeeded();

    auto again = dequeOrCreateInTable<JGPSampleCell>(*table);
    EXPECT_EQ(again, first);
    EXPECT_EQ(loads_, 1);
}

TEST_F(CellLoadingTest, NibWithoutACellOfTheClassThrowsWrongNibFormat) {
    struct Case {
        const char* nib;
        bool registered;
    };
    for (const Case& c : {Case{"JGPCellWithBrokenNib", true}, Case{"JGPCellWithoutNib", false}}) {
        SCOPED_TRACE(c.nib);
        try {
            if (c.registered) {
                dequeOrCreateInTable<JGPCellWithBrokenNib>(*kit::TableView::make());
            } else {
                dequeOrCreateInTable<JGPCellWithoutNib>(*kit::TableView::make());
            }
            ADD_FAILURE() << "no exception";
        } catch (const WrongNibFormat& e) {
            EXPECT_STREQ(e.name(), "WrongNibFormat");
            EXPECT_EQ(e.reason(), std::string("Nib for '") + c.nib +
                                      "' must contain one TableViewCell, and its class must be '" +
                                      c.nib + "'");
        }
    }
}

}  // namespace
