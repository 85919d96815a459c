#include "kit/graphics/text.h"

#include <glib.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "kit/graphics/text_internal.h"

namespace kit {

namespace {

std::string validUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::string(text);
    gchar* fixed = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

bool hasWidth(double width) {
    return std::isfinite(width) && width > 0;
}

// Builds the layout of `runs` (one run for plain text) in the style. With `colours` false the runs'
// own colours are left out, so that the whole text takes the context's source colour (shadows).
PangoLayout* buildLayout(PangoContext* context, const std::vector<TextRun>& runs,
                         const TextStyle& style, double width, bool colours) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = style.font.newPangoDescription();
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    for (const TextRun& run : runs) {
        std::string piece = validUtf8(run.text);
        guint start = guint(text.size());
        text += piece;
        guint end = guint(text.size());
        if (start == end) continue;
        if (run.fontSize && *run.fontSize > 0) {
            PangoAttribute* a = pango_attr_size_new_absolute(int(*run.fontSize * PANGO_SCALE));
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
        if (colours && run.color) {
            auto c16 = [](double v) {
                return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
            };
            PangoAttribute* fg =
                pango_attr_foreground_new(c16(run.color->r), c16(run.color->g), c16(run.color->b));
            fg->start_index = start;
            fg->end_index = end;
            pango_attr_list_insert(attrs, fg);
            PangoAttribute* alpha = pango_attr_foreground_alpha_new(
                guint16(std::max(1L, std::lround(std::clamp(run.color->a, 0.0, 1.0) * 65535))));
            alpha->start_index = start;
            alpha->end_index = end;
            pango_attr_list_insert(attrs, alpha);
        }
    }
    pango_layout_set_text(layout, text.data(), int(text.size()));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    if (hasWidth(width)) {
        pango_layout_set_width(layout, int(std::floor(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout, style.lineBreakMode == LineBreakMode::CharWrap
                                          ? PANGO_WRAP_CHAR
                                          : PANGO_WRAP_WORD_CHAR);
        switch (style.alignment) {
            case TextAlignment::Left:
                pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
                break;
            case TextAlignment::Center:
                pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
                break;
            case TextAlignment::Right:
                pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
                break;
        }
    }
    if (style.numberOfLines > 0) {
        PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
        switch (style.lineBreakMode) {
            case LineBreakMode::TruncateHead:
                mode = PANGO_ELLIPSIZE_START;
                break;
            case LineBreakMode::TruncateTail:
                mode = PANGO_ELLIPSIZE_END;
                break;
            case LineBreakMode::TruncateMiddle:
                mode = PANGO_ELLIPSIZE_MIDDLE;
                break;
            default:
                break;
        }
        if (mode != PANGO_ELLIPSIZE_NONE) {
            pango_layout_set_ellipsize(layout, mode);
            pango_layout_set_height(layout, -style.numberOfLines);
        }
    }
    return layout;
}

// The logical size of the lines that show: all of them, or the first numberOfLines.
Size visibleExtent(PangoLayout* layout, int numberOfLines) {
    if (numberOfLines > 0 && pango_layout_get_line_count(layout) > numberOfLines) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        int width = 0, bottom = 0;
        for (int i = 0; i < numberOfLines; ++i) {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            width = std::max(width, logical.width);
            bottom = logical.y + logical.height;
            if (!pango_layout_iter_next_line(iter)) break;
        }
        pango_layout_iter_free(iter);
        return {double(width) / PANGO_SCALE, double(bottom) / PANGO_SCALE};
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

bool runsEmpty(const std::vector<TextRun>& runs) {
    for (const auto& r : runs)
        if (!r.text.empty()) return false;
    return true;
}

Size measureRuns(const std::vector<TextRun>& runs, const TextStyle& style, double maxWidth) {
    if (runsEmpty(runs)) return {};
    TextStyle measuring = style;
    measuring.alignment = TextAlignment::Left;
    PangoLayout* layout = buildLayout(detail::measuringContext(), runs, measuring, maxWidth, false);
    Size s = visibleExtent(layout, style.numberOfLines);
    g_object_unref(layout);
    return {std::ceil(s.width - 1e-6), std::ceil(s.height - 1e-6)};
}

void drawRuns(cairo_t* cr, const std::vector<TextRun>& runs, const Rect& rect,
              const TextStyle& style, VerticalAlignment vertical) {
    if (runsEmpty(runs)) return;
    cairo_save(cr);
    cairo_new_path(cr);
    PangoContext* context = pango_cairo_create_context(cr);
    detail::configureContext(context);

    PangoLayout* layout = buildLayout(context, runs, style, rect.width(), true);
    Size visible = visibleExtent(layout, style.numberOfLines);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    bool cut = visible.height < double(logical.height) / PANGO_SCALE - 1e-6;

    double x = rect.x();
    double y = rect.y();
    if (vertical == VerticalAlignment::Center) y += (rect.height() - visible.height) / 2;

    auto show = [&](PangoLayout* l, double dx, double dy) {
        cairo_save(cr);
        if (cut) {
            cairo_rectangle(cr, x + dx - 1e5, y + dy, 2e5 + std::max(0.0, rect.width()),
                            visible.height);
            cairo_clip(cr);
        }
        cairo_move_to(cr, x + dx, y + dy);
        pango_cairo_show_layout(cr, l);
        cairo_restore(cr);
    };

    if (style.shadow && !style.shadow->color.isClear()) {
        PangoLayout* shadow = buildLayout(context, runs, style, rect.width(), false);
        style.shadow->color.setSource(cr);
        show(shadow, style.shadow->offset.width, style.shadow->offset.height);
        g_object_unref(shadow);
    }
    style.color.setSource(cr);
    show(layout, 0, 0);

    g_object_unref(layout);
    g_object_unref(context);
    cairo_restore(cr);
}

bool startsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() &&
           strncasecmp(s.data() + at, prefix.data(), prefix.size()) == 0;
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

struct RunStyle {
    std::optional<double> fontSize;
    std::optional<Color> color;
    friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// Reads the attributes of a font tag starting after "<font"; returns the index after '>' or npos
// when the tag never closes.
size_t parseFontTag(std::string_view s, size_t i, RunStyle& style) {
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i >= s.size()) return std::string_view::npos;
        if (s[i] == '>') return i + 1;
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '>') return i + 2;
        size_t nameStart = i;
        while (i < s.size() && !isSpace(s[i]) && s[i] != '=' && s[i] != '>') ++i;
        std::string name(s.substr(nameStart, i - nameStart));
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        while (i < s.size() && isSpace(s[i])) ++i;
        std::string value;
        if (i < s.size() && s[i] == '=') {
            ++i;
            while (i < s.size() && isSpace(s[i])) ++i;
            if (i < s.size() && (s[i] == '\'' || s[i] == '"')) {
                char quote = s[i++];
                size_t end = s.find(quote, i);
                if (end == std::string_view::npos) return std::string_view::npos;
                value = std::string(s.substr(i, end - i));
                i = end + 1;
            } else {
                size_t start = i;
                while (i < s.size() && !isSpace(s[i]) && s[i] != '>') ++i;
                value = std::string(s.substr(start, i - start));
            }
        } else if (name.empty()) {
            ++i;  // a stray character
            continue;
        }
        if (name == "size") {
            char* end = nullptr;
            double size = std::strtod(value.c_str(), &end);
            if (end != value.c_str() && size > 0 && std::isfinite(size)) {
                style.fontSize = std::clamp(size, kMinMarkupFontSize, kMaxMarkupFontSize);
            }
        } else if (name == "color") {
            Color c = colorWithHexString(value);
            if (!c.isClear()) style.color = c;
        }
    }
    return std::string_view::npos;
}

}  // namespace

Size measureText(std::string_view text, const Font& font, double maxWidth, int numberOfLines,
                 LineBreakMode mode) {
    TextStyle style;
    style.font = font;
    style.numberOfLines = numberOfLines;
    style.lineBreakMode = mode;
    return measureText(text, style, maxWidth);
}

Size measureText(std::string_view text, const TextStyle& style, double maxWidth) {
    return measureRuns({TextRun{std::string(text), {}, {}}}, style, maxWidth);
}

void drawText(cairo_t* cr, std::string_view text, const Rect& rect, const TextStyle& style,
              VerticalAlignment vertical) {
    drawRuns(cr, {TextRun{std::string(text), {}, {}}}, rect, style, vertical);
}

RichText RichText::parse(std::string_view s) {
    std::vector<TextRun> runs;
    std::vector<RunStyle> stack{RunStyle{}};
    std::string pending;
    RunStyle pendingStyle;
    auto flush = [&] {
        if (pending.empty()) return;
        if (!runs.empty() && runs.back().fontSize == pendingStyle.fontSize &&
            runs.back().color == pendingStyle.color) {
            runs.back().text += pending;
        } else {
            runs.push_back(TextRun{pending, pendingStyle.fontSize, pendingStyle.color});
        }
        pending.clear();
    };
    auto append = [&](std::string_view text) {
        if (stack.back() != pendingStyle) {
            flush();
            pendingStyle = stack.back();
        }
        pending += text;
    };

    size_t i = 0;
    while (i < s.size()) {
        size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) {
            append(s.substr(i));
            break;
        }
        if (lt > i) append(s.substr(i, lt - i));
        i = lt;
        if (startsWithNoCase(s, i, "<font") &&
            (i + 5 == s.size() || isSpace(s[i + 5]) || s[i + 5] == '>' || s[i + 5] == '/')) {
            RunStyle style = stack.back();
            size_t end = parseFontTag(s, i + 5, style);
            if (end != std::string_view::npos) {
                bool selfClosing = s[end - 2] == '/';
                if (!selfClosing) stack.push_back(style);
                i = end;
                continue;
            }
        } else if (startsWithNoCase(s, i, "</font")) {
            size_t j = i + 6;
            while (j < s.size() && isSpace(s[j])) ++j;
            if (j < s.size() && s[j] == '>') {
                if (stack.size() > 1) stack.pop_back();
                i = j + 1;
                continue;
            }
        }
        append("<");
        ++i;
    }
    flush();
    return RichText(std::move(runs));
}

std::string RichText::plainText() const {
    std::string out;
    for (const auto& r : runs_) out += r.text;
    return out;
}

Size RichText::measure(const TextStyle& style, double maxWidth) const {
    return measureRuns(runs_, style, maxWidth);
}

void RichText::draw(cairo_t* cr, const Rect& rect, const TextStyle& style,
                    VerticalAlignment vertical) const {
    drawRuns(cr, runs_, rect, style, vertical);
}

}  // namespace kit
