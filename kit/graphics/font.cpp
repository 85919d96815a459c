#include "kit/graphics/font.h"

#include <fontconfig/fontconfig.h>

#include "kit/foundation/runloop.h"
#include "kit/graphics/text_internal.h"

namespace kit {

namespace detail {

void configureContext(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted metrics keep text widths the same at every scale, so a label measured in points
    // draws into the size it asked for.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    // Han characters shared by Chinese and Japanese take their Simplified Chinese forms.
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
}

PangoContext* measuringContext() {
    struct Holder {
        PangoContext* context = nullptr;
        ~Holder() {
            if (context) g_object_unref(context);
        }
    };
    thread_local Holder holder;
    if (!holder.context) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        holder.context = pango_font_map_create_context(map);
        configureContext(holder.context);
    }
    return holder.context;
}

}  // namespace detail

PangoFontDescription* Font::newPangoDescription() const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family_.c_str());
    pango_font_description_set_absolute_size(d, pointSize_ * PANGO_SCALE);
    pango_font_description_set_weight(d, bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

namespace {
struct Metrics {
    double ascent = 0, descent = 0, height = 0;
};

Metrics metricsOf(const Font& font) {
    PangoFontDescription* d = font.newPangoDescription();
    PangoContext* context = detail::measuringContext();
    PangoFontMetrics* m =
        pango_context_get_metrics(context, d, pango_context_get_language(context));
    Metrics out;
    out.ascent = double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    out.descent = double(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    out.height = double(pango_font_metrics_get_height(m)) / PANGO_SCALE;
    if (out.height <= 0) out.height = out.ascent + out.descent;
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    return out;
}
}  // namespace

double Font::ascender() const {
    return metricsOf(*this).ascent;
}
double Font::descender() const {
    return metricsOf(*this).descent;
}
double Font::lineHeight() const {
    return metricsOf(*this).height;
}

void prepareFonts() {
    // Only what all threads share: the configuration and the lists of the system's fonts (text
    // measured here would fill this thread's own font caches, which the main thread never uses).
    dispatch::global().async([] {
        FcInit();
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result)) {
            FcFontSetDestroy(fonts);
        }
        FcPatternDestroy(pattern);
    });
}

}  // namespace kit
