// The dinner-party list against what a hostile content server sends: titles far longer than a
// row shows, and thumbnails whose headers claim a huge size.
#include <gtest/gtest.h>

#include "content/JGPDinnerPartyTableViewCell.h"
#include "feed_fixture.h"
#include "kit/graphics/picture_budget.h"
#include "kit/ui/render.h"
#include "support/fake_server.h"
#include "support/hostile_pictures.h"
#include "ui/Addition.h"

namespace {

// A long title is laid out once when its row is given it, and the label keeps only what its two
// lines show and a character more; it shows as the whole title would, the same lines and the
// same ellipsis.
TEST(DinnerPartyCellTitle, ALongTitleShowsAsTheWholeOne) {
    registerJGPDinnerPartyTableViewCellNib();
    auto table = kit::TableView::make({0, 0, 320, 480});
    auto cell = dequeOrCreateInTable<JGPDinnerPartyTableViewCell>(*table);
    ASSERT_TRUE(cell);
    std::string cjk, words;
    for (int i = 0; i < 120; ++i) cjk += "宴";
    for (int i = 0; i < 30; ++i) words += "party games " + std::to_string(i * 7919) + " ";
    const std::string longWord = "A" + std::string(200, 'w') + " end";
    for (const std::string& title :
         {cjk, words, longWord, std::string("饭局开场三分钟"), words.substr(0, 40)}) {
        auto item = std::make_shared<CMSContentListInfo>();
        item->setTitle(title);
        cell->setContentInfo(item);
        const kit::LabelPtr label = cell->titleLabel();
        const std::string& shown = label->text();
        EXPECT_EQ(shown, title.substr(0, shown.size()));
        if (title.size() > 60)
            EXPECT_LT(shown.size(), title.size()) << title;
        else
            EXPECT_EQ(shown, title);

        auto whole = kit::Label::make(label->frame());
        whole->setFont(label->font());
        whole->setTextColor(label->textColor());
        whole->setNumberOfLines(label->numberOfLines());
        whole->setLineBreakMode(label->lineBreakMode());
        whole->setShadowColor(label->shadowColor());
        whole->setShadowOffset(label->shadowOffset());
        whole->setText(title);
        const kit::ImagePtr drawn = kit::renderLayer(*label->layer(), 2, false);
        const kit::ImagePtr expected = kit::renderLayer(*whole->layer(), 2, false);
        ASSERT_TRUE(drawn && expected);
        int differing = 0;
        for (int y = 0; y < drawn->pixelHeight(); ++y)
            for (int x = 0; x < drawn->pixelWidth(); ++x)
                differing += drawn->colorAtPixel(x, y) != expected->colorAtPixel(x, y);
        EXPECT_EQ(differing, 0) << title;
    }
}

class HostileFeedTest : public feedtest::FeedFixture {};

// Thumbnails whose headers claim 8,000 x 8,000 pixels (a few kilobytes each) are decoded no larger
// than their rows show them: a square picture fills the 94 x 70 point thumbnail 94 x 94 points
// large, 188 x 188 pixels at the screen's scale of 2.
TEST_F(HostileFeedTest, ThumbnailsClaimingAHugeSizeAreDecodedAtTheSizeTheyAreShown) {
    const auto jpeg = pgtest::claimingSize(
        kit::Image::imageWithColor(kit::Color::white())->jpegData(0.9), 8000, 8000);
    const std::pair<const char*, std::string> pictures[] = {
        {"png", pgtest::twoColourPng(8000, 8000, 0x336699, 0xe6b31a)},
        {"interlaced", pgtest::twoColourPng(8000, 8000, 0x336699, 0xe6b31a, true)},
        {"jpeg", std::string(jpeg.begin(), jpeg.end())},
        {"svg", pgtest::oneColourSvg(8000, 8000, "#336699")},
    };
    pgtest::FakeServer server;
    ASSERT_TRUE(server.start());
    kit::BuildSettings::overrideForTesting("kContentApiBaseUrl", server.contentBaseUrl());
    kit::Json list = kit::Json::array();
    for (const auto& [name, bytes] : pictures) {
        const std::string path = std::string("/pictures/") + name;
        server.script(path, pgtest::FakeReply::bytes(bytes, "image/*"));
        list.push_back({{"title", std::string(1 << 20, 'x')}, {"cover", {server.url(path)}}});
    }
    server.script("/cms/v1/content/list", pgtest::FakeReply::success({{"list", list}}));
    auto feed = openList();
    ASSERT_TRUE(feed);
    auto thumbnail = [&](long row) -> kit::ImagePtr {
        auto cell = std::dynamic_pointer_cast<JGPDinnerPartyTableViewCell>(
            feed->contentTableView()->cellForRowAtIndexPath({0, row}));
        return cell ? cell->thumbImageView()->image() : nullptr;
    };
    ASSERT_TRUE(answered([&] {
        for (long row = 0; row < long(std::size(pictures)); ++row)
            if (!thumbnail(row)) return false;
        return true;
    }));
    for (long row = 0; row < long(std::size(pictures)); ++row) {
        const kit::ImagePtr image = thumbnail(row);
        EXPECT_EQ(image->pixelWidth(), 188) << pictures[row].first;
        EXPECT_EQ(image->pixelHeight(), 188) << pictures[row].first;
        EXPECT_EQ(image->size(), kit::Size(8000, 8000)) << pictures[row].first;
    }
    const kit::PictureBudget& budget = kit::PictureBudget::shared();
    EXPECT_LE(budget.used(), budget.limit());
}

}  // namespace

