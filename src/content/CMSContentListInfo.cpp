#include "content/CMSContentListInfo.h"

#include "ui/DataConverting.h"

namespace {

const kit::Json* member(const kit::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

kit::Json valueOf(const kit::Json& object, const char* key) {
    const kit::Json* v = member(object, key);
    return v ? *v : kit::Json();
}

std::optional<std::string> textOf(const kit::Json& object, const char* key) {
    const kit::Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return v->dump();
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CMSContentListInfo> CMSContentListInfo::itemFromDictionary(const kit::Json& value) {
    if (!value.is_object()) return nullptr;
    auto item = std::make_shared<CMSContentListInfo>();
    item->setContentID(intData(value, "content_id"));
    item->setContentType(intData(value, "content_type"));
    item->setTagList(valueOf(value, "tag"));
    item->setTypeName(textOf(value, "type_str"));
    item->setTitle(textOf(value, "title"));
    item->setDesc(textOf(value, "desc"));
    item->setAuthor(textOf(value, "author"));
    item->setSource(textOf(value, "from"));
    item->setCoverImageList(valueOf(value, "cover"));
    item->setCommentStatus(intData(value, "comment_status"));
    item->setDateTime(intData(value, "publish_at"));
    item->setWapUrl(textOf(value, "web_url"));
    item->setRelationType(intData(value, "relation_type"));
    if (item->relationType() != 0) item->setContentID(intData(value, "relation_id"));
    return item;
}

CMSContentListPtr CMSContentListInfo::listFromArray(const kit::Json& value) {
    if (!value.is_array()) return nullptr;
    auto list = std::make_shared<CMSContentList>();
    for (const kit::Json& element : value) {
        if (auto item = itemFromDictionary(element)) list->push_back(std::move(item));
    }
    if (list->empty()) return nullptr;
    return list;
}

std::optional<std::string> CMSContentListInfo::firstCoverImageUrl() const {
    if (!coverImageList_.is_array() || coverImageList_.empty()) return std::nullopt;
    const kit::Json& first = coverImageList_.front();
    if (!first.is_string()) return std::nullopt;
    return first.get<std::string>();
}
