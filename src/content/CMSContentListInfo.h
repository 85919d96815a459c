// One article of the dinner-party feed, as the content server describes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/json.h"

class CMSContentListInfo;
// A page of the feed, in reply order; a null pointer stands for nil.
using CMSContentList = std::vector<std::shared_ptr<CMSContentListInfo>>;
using CMSContentListPtr = std::shared_ptr<const CMSContentList>;

class CMSContentListInfo {
  public:
    // None when the value is not a JSON object. Numbers go through intData; "tag" and "cover"
    // are kept as the reply gives them; a text field takes a text (its first 512 bytes at most,
    // cut between two characters) and a number or a boolean as its JSON text, and is none for
    // anything else; an address ("web_url") longer than 4,096 bytes is none. When
    // "relation_type" is not 0, the id is "relation_id" instead of "content_id".
    static std::shared_ptr<CMSContentListInfo> itemFromDictionary(const kit::Json& value);
    // The items of an array in reply order, elements that are not objects skipped; null when the
    // value is not an array or yields no item.
    static CMSContentListPtr listFromArray(const kit::Json& value);

    int64_t contentID() const { return contentID_; }
    void setContentID(int64_t v) { contentID_ = v; }
    int64_t contentType() const { return contentType_; }
    void setContentType(int64_t v) { contentType_ = v; }
    const kit::Json& tagList() const { return tagList_; }
    void setTagList(kit::Json v) { tagList_ = std::move(v); }
    const std::optional<std::string>& typeName() const { return typeName_; }
    void setTypeName(std::optional<std::string> v) { typeName_ = std::move(v); }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
    const std::optional<std::string>& desc() const { return desc_; }
    void setDesc(std::optional<std::string> v) { desc_ = std::move(v); }
    const std::optional<std::string>& author() const { return author_; }
    void setAuthor(std::optional<std::string> v) { author_ = std::move(v); }
    const std::optional<std::string>& source() const { return source_; }
    void setSource(std::optional<std::string> v) { source_ = std::move(v); }
    // The picture addresses ("cover"); null when missing.
    const kit::Json& coverImageList() const { return coverImageList_; }
    void setCoverImageList(kit::Json v) { coverImageList_ = std::move(v); }
    int64_t commentStatus() const { return commentStatus_; }
    void setCommentStatus(int64_t v) { commentStatus_ = v; }
    int64_t dateTime() const { return dateTime_; }
    void setDateTime(int64_t v) { dateTime_ = v; }
    const std::optional<std::string>& wapUrl() const { return wapUrl_; }
    void setWapUrl(std::optional<std::string> v) { wapUrl_ = std::move(v); }
    int64_t relationType() const { return relationType_; }
    void setRelationType(int64_t v) { relationType_ = v; }

    // The first picture address when it is a text of at most 4,096 bytes; none otherwise.
    std::optional<std::string> firstCoverImageUrl() const;

  private:
    int64_t contentID_ = 0;
    int64_t contentType_ = 0;
    kit::Json tagList_;
    std::optional<std::string> typeName_;
    std::optional<std::string> title_;
    std::optional<std::string> desc_;
    std::optional<std::string> author_;
    std::optional<std::string> source_;
    kit::Json coverImageList_;
    int64_t commentStatus_ = 0;
    int64_t dateTime_ = 0;
    std::optional<std::string> wapUrl_;
    int64_t relationType_ = 0;
};
