/*
 * Reads and writes single parts of a view's frame or centre. Each setter copies the current frame
 * or centre, changes one field and writes the whole value back through setFrame or setCenter, so
 * the other fields keep the values they had at the moment of the call. The centre functions work
 * on the view's centre, not on its frame origin.
 */
#include "ui/FrameExtension.h"

namespace FrameExtension {

double x(const kit::View& view) {
    return view.frame().origin.x;
}

void setX(kit::View& view, double x) {
    kit::Rect frame = view.frame();
    frame.origin.x = x;
    view.setFrame(frame);
}

double y(const kit::View& view) {
    return view.frame().origin.y;
}

void setY(kit::View& view, double y) {
    kit::Rect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

double width(const kit::View& view) {
    return view.frame().size.width;
}

// The origin stays put, so the view grows or shrinks from its left edge: a frame at x 10 with
// width 100, set to width 50, then spans 10 to 60.
void setWidth(kit::View& view, double width) {
    kit::Rect frame = view.frame();
    frame.size.width = width;
    view.setFrame(frame);
}

double height(const kit::View& view) {
    return view.frame().size.height;
}

void setHeight(kit::View& view, double height) {
    kit::Rect frame = view.frame();
    frame.size.height = height;
    view.setFrame(frame);
}

kit::Point origin(const kit::View& view) {
    return view.frame().origin;
}

void setOrigin(kit::View& view, kit::Point origin) {
    kit::Rect frame = view.frame();
    frame.origin = origin;
    view.setFrame(frame);
}

kit::Size size(const kit::View& view) {
    return view.frame().size;
}

void setSize(kit::View& view, kit::Size size) {
    kit::Rect frame = view.frame();
    frame.size = size;
    view.setFrame(frame);
}

double centerX(const kit::View& view) {
    return view.center().x;
}

// Only the centre's x changes, so the view moves sideways and keeps its size and its centre y.
void setCenterX(kit::View& view, double centerX) {
    kit::Point center = view.center();
    center.x = centerX;
    view.setCenter(center);
}

double centerY(const kit::View& view) {
    return view.center().y;
}

void setCenterY(kit::View& view, double centerY) {
    kit::Point center = view.center();
    center.y = centerY;
    view.setCenter(center);
}

}  // namespace FrameExtension
