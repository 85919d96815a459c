// Frame and centre accessors for views: each setter changes only its own part of the frame (or of
// the centre) and keeps the rest.
//
//     FrameExtension::setWidth(*button, 50);
//     double bottom = FrameExtension::y(*view) + FrameExtension::height(*view);
#pragma once

#include "kit/graphics/geometry.h"
#include "kit/ui/view.h"

namespace FrameExtension {

double x(const kit::View& view);
void setX(kit::View& view, double x);
double y(const kit::View& view);
void setY(kit::View& view, double y);
double width(const kit::View& view);
void setWidth(kit::View& view, double width);
double height(const kit::View& view);
void setHeight(kit::View& view, double height);
kit::Point origin(const kit::View& view);
void setOrigin(kit::View& view, kit::Point origin);
kit::Size size(const kit::View& view);
void setSize(kit::View& view, kit::Size size);
double centerX(const kit::View& view);
void setCenterX(kit::View& view, double centerX);
double centerY(const kit::View& view);
void setCenterY(kit::View& view, double centerY);

}  // namespace FrameExtension
