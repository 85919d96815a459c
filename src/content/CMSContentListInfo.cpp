#include "content/CMSContentListInfo.h"

#include "kit/foundation/utf8.h"
#include "ui/DataConverting.h"

namespace {

// A row shows two lines of the title; the article page, one. Longer texts are cut here, so that
// no text of a server's makes a row cost more to lay out than a long title.
constexpr std::size_t kMaxTextBytes = 512;
// Addresses longer than this are not used at all: cut, they would lead somewhere else.
constexpr std::size_t kMaxAddressBytes = 4096;

const kit::Json* member(const kit::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

kit::Json valueOf(const kit::Json& object, const char* key) {
    const kit::Json* v = member(object, key);
    return v ? *v : kit::Json();
}

// A text as it is, a number or a boolean as its JSON text; none for anything else.
std::optional<std::string> textValue(const kit::Json* value) {
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || value->is_boolean()) return value->dump();
    return std::nullopt;
}

// A text field, cut to kMaxTextBytes.
std::optional<std::string> textOf(const kit::Json& object, const char* key) {
    const kit::Json* value = member(object, key);
    if (value && value->is_string())
        return std::string(kit::utf8Prefix(value->get_ref<const std::string&>(), kMaxTextBytes));
    return textValue(value);
}

// An address field; none when it is longer than kMaxAddressBytes.
std::optional<std::string> addressOf(const kit::Json* value) {
    std::optional<std::string> address = textValue(value);
    if (address && address->size() > kMaxAddressBytes) return std::nullopt;
    return address;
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
    item->setWapUrl(addressOf(member(value, "web_url")));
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
    return addressOf(&first);
}
