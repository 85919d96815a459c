// Equality layout constraints: item.attribute = multiplier × item2.attribute + constant.
//
// A constraint is added to a view (its owner: the items' closest common ancestor, or one of the
// items) and is solved in the owner's layout pass (View::layoutSubviews), which sets the frames
// of the items whose translatesAutoresizingMaskIntoConstraints is off. Attributes of the owner
// and of views laid out otherwise are read, not changed. A view whose size no constraint fixes
// takes its intrinsic content size when it has one, else keeps its size; a position no constraint
// fixes stays where it is. Of constraints that contradict one another, the ones added first win.
//
// Changing the constant asks the owner for a new layout pass; inside a view animation, the frames
// that the pass then sets (layoutIfNeeded) are animated.
#pragma once

#include <memory>
#include <string>

#include "kit/foundation/make.h"

namespace kit {

class View;

enum class LayoutAttribute {
    NotAnAttribute,
    Left,
    Right,
    Top,
    Bottom,
    Leading,   // = Left (left-to-right layout)
    Trailing,  // = Right
    Width,
    Height,
    CenterX,
    CenterY,
};

class LayoutConstraint;
using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
  public:
    // `item2` null with NotAnAttribute for a constant (width = 44).
    static LayoutConstraintPtr make(const std::shared_ptr<View>& item, LayoutAttribute attribute,
                                    const std::shared_ptr<View>& item2, LayoutAttribute attribute2,
                                    double multiplier = 1, double constant = 0);
    // item.attribute = constant.
    static LayoutConstraintPtr make(const std::shared_ptr<View>& item, LayoutAttribute attribute,
                                    double constant);

    LayoutConstraint(MakeKey, const std::shared_ptr<View>& item, LayoutAttribute attribute,
                     const std::shared_ptr<View>& item2, LayoutAttribute attribute2,
                     double multiplier, double constant);

    std::shared_ptr<View> firstItem() const { return first_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    std::shared_ptr<View> secondItem() const { return second_.lock(); }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    void setConstant(double constant);

    // Whether it takes part in its owner's layout (true while added to a view).
    bool isActive() const { return !owner_.expired(); }
    // The view it is added to.
    std::shared_ptr<View> owner() const { return owner_.lock(); }

    std::string identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }

  private:
    friend class View;

    std::weak_ptr<View> first_;
    LayoutAttribute firstAttribute_;
    std::weak_ptr<View> second_;
    LayoutAttribute secondAttribute_;
    double multiplier_;
    double constant_;
    std::weak_ptr<View> owner_;
    std::string identifier_;
};

}  // namespace kit
