// The dinner-party list against what a hostile content server sends: titles far longer than a
// row shows.
#include <gtest/gtest.h>

#include "content/JGPDinnerPartyTableViewCell.h"
#include "kit/ui/render.h"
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

}  // namespace
