// The development server's sample articles: our own short texts about dinner parties and their
// games, with a picture drawn from a colour pair and a motif.
#pragma once

#include <string>
#include <vector>

namespace devserver {

struct SampleArticle {
    const char* title;
    const char* desc;
    const char* author;
    const char* source;
    const char* typeName;
    std::vector<const char*> tags;
    std::vector<const char*> paragraphs;
    const char* colorTop;  // the picture's gradient
    const char* colorBottom;
    int motif;  // 0 die, 1 glass, 2 bowl, 3 sparkle
    bool hasCover = true;
};

const std::vector<SampleArticle>& sampleArticles();

// The picture of an article as SVG text (240 x 180).
std::string samplePictureSvg(const SampleArticle& article, int number);

}  // namespace devserver
