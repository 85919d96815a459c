// A layer filled with a linear gradient between two points given in unit coordinates of its bounds
// (top centre to bottom centre by default), rounded like its background.
#pragma once

#include <memory>
#include <vector>

#include "kit/ui/layer.h"

namespace kit {

class GradientLayer;
using GradientLayerPtr = std::shared_ptr<GradientLayer>;

class GradientLayer : public Layer {
  public:
    static GradientLayerPtr make() { return kit::make<GradientLayer>(); }
    using Layer::Layer;

    const std::vector<Color>& colors() const { return g_.colors; }
    void setColors(std::vector<Color> colors);
    // One stop per colour, rising from 0 to 1; evenly spaced when empty or of another count.
    const std::vector<double>& locations() const { return g_.locations; }
    void setLocations(std::vector<double> locations);
    Point startPoint() const { return g_.startPoint; }
    void setStartPoint(Point p);
    Point endPoint() const { return g_.endPoint; }
    void setEndPoint(Point p);

    void drawContent(cairo_t* cr) const override;

  protected:
    LayerPtr makePresentationCopy() const override;

  private:
    struct GradientProperties {
        std::vector<Color> colors;
        std::vector<double> locations;
        Point startPoint{0.5, 0};
        Point endPoint{0.5, 1};
    };
    GradientProperties g_;
};

}  // namespace kit
