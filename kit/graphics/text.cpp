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

// The most device pixels a side of a text drawn through a bitmap (drawnThroughBitmap).
constexpr int kLargestTextBitmap = 4096;

// A box of whole device pixels.
struct PixelBox {
    int x0, y0, x1, y1;
};

void drawRuns(cairo_t* cr, const std::vector<TextRun>& runs, const Rect& rect,
              const TextStyle& style, VerticalAlignment vertical);

// Glyphs drawn into a recording may not show as they show drawn onto a bitmap. A bitmap draws
// each glyph at the nearest whole pixel and measures it there; a recording measures it where it
// lies exactly, and a clip of the recording, or of a bitmap it is replayed onto (the edge of a
// frame), is cut down to that box when the glyphs are replayed: a glyph moved across it loses its
// edge row or column. So on a recording under a clip the text is drawn onto a bitmap of the device
// pixels beneath its ink, painted under the clip: the glyphs then lie where a bitmap draws them.
// False, having drawn nothing, when the text is drawn directly (on a bitmap; on a recording
// without a clip, which is only measured; when `cr` is turned or skewed, or the text too large).
bool drawnThroughBitmap(cairo_t* cr, const std::vector<TextRun>& runs, const Rect& rect,
                        const TextStyle& style, VerticalAlignment vertical, const Rect& ink) {
    if (cairo_surface_get_type(cairo_get_group_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) return false;
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    if (!std::isfinite(cx0) || !std::isfinite(cy0) || !std::isfinite(cx1) || !std::isfinite(cy1))
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || ink.isEmpty()) return false;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    // The ink in device space, with pixels to spare for the rounding of each glyph's place.
    double x0 = ink.minX(), y0 = ink.minY(), x1 = ink.maxX(), y1 = ink.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    // Only what the clip lets show.
    const PixelBox box{int(std::max(std::floor(x0) - 2, std::floor(cx0))),
                       int(std::max(std::floor(y0) - 2, std::floor(cy0))),
                       int(std::min(std::ceil(x1) + 2, std::ceil(cx1))),
                       int(std::min(std::ceil(y1) + 2, std::ceil(cy1)))};
    const int width = box.x1 - box.x0, height = box.y1 - box.y0;
    if (width <= 0 || height <= 0) return true;  // nothing of it shows
    if (width > kLargestTextBitmap || height > kLargestTextBitmap) return false;
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* pc = cairo_create(pixels);
    m.x0 -= box.x0;
    m.y0 -= box.y0;
    cairo_set_matrix(pc, &m);
    drawRuns(pc, runs, rect, style, vertical);
    cairo_destroy(pc);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, pixels, box.x0, box.y0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pixels);
    return true;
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
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    bool cut = visible.height < double(logical.height) / PANGO_SCALE - 1e-6;

    double x = rect.x();
    double y = rect.y();
    if (vertical == VerticalAlignment::Center) y += (rect.height() - visible.height) / 2;

    const bool shadowed = style.shadow && !style.shadow->color.isClear();
    Rect inked(x + double(ink.x) / PANGO_SCALE, y + double(ink.y) / PANGO_SCALE,
               double(ink.width) / PANGO_SCALE, double(ink.height) / PANGO_SCALE);
    if (shadowed)
        inked = inked.unionWith(inked.offset(style.shadow->offset.width, style.shadow->offset.height));
    if (drawnThroughBitmap(cr, runs, rect, style, vertical, inked)) {
        g_object_unref(layout);
        g_object_unref(context);
        cairo_restore(cr);
        return;
    }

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

    if (shadowed) {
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
