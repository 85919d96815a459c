// Equality constraints and their solution in the owner's layout pass.
//
// Each view that constraints place has four unknowns in the owner's coordinate space: the left
// edge, the width, the top edge and the height of its alignment rectangle (its centre and bounds
// size, ignoring its transform). Every attribute is a linear expression of them, so the
// constraints form a linear system, solved by Gauss-Jordan elimination one equation at a time:
// constraints in the order they were added (an equation that contradicts or repeats earlier ones
// is dropped), then intrinsic sizes, then the current sizes and positions for whatever is still
// free.
#include "kit/ui/constraint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "kit/ui/view.h"

namespace kit {

LayoutConstraintPtr LayoutConstraint::make(const std::shared_ptr<View>& item,
                                           LayoutAttribute attribute,
                                           const std::shared_ptr<View>& item2,
                                           LayoutAttribute attribute2, double multiplier,
                                           double constant) {
    return kit::make<LayoutConstraint>(item, attribute, item2, attribute2, multiplier, constant);
}

LayoutConstraintPtr LayoutConstraint::make(const std::shared_ptr<View>& item,
                                           LayoutAttribute attribute, double constant) {
    return make(item, attribute, nullptr, LayoutAttribute::NotAnAttribute, 1, constant);
}

LayoutConstraint::LayoutConstraint(MakeKey, const std::shared_ptr<View>& item,
                                   LayoutAttribute attribute, const std::shared_ptr<View>& item2,
                                   LayoutAttribute attribute2, double multiplier, double constant)
    : first_(item),
      firstAttribute_(attribute),
      second_(item2),
      secondAttribute_(attribute2),
      multiplier_(multiplier),
      constant_(constant) {}

void LayoutConstraint::setConstant(double constant) {
    if (constant_ == constant) return;
    constant_ = constant;
    if (auto owner = owner_.lock()) owner->setNeedsLayout();
}

// ---- Adding to views ----

void View::addConstraint(const LayoutConstraintPtr& constraint) {
    if (!constraint) return;
    if (auto old = constraint->owner(); old && old.get() != this) old->removeConstraint(constraint);
    if (std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end()) {
        constraints_.push_back(constraint);
    }
    constraint->owner_ = self();
    setNeedsLayout();
}

void View::addConstraints(const std::vector<LayoutConstraintPtr>& constraints) {
    for (const LayoutConstraintPtr& c : constraints) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraintPtr& constraint) {
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    if (it == constraints_.end()) return;
    constraints_.erase(it);
    constraint->owner_.reset();
    setNeedsLayout();
}

// ---- Solving ----

namespace {

// A linear expression: sum of coefficient × unknown, plus a constant.
struct Expr {
    std::map<int, double> terms;
    double constant = 0;

    void add(const Expr& other, double factor) {
        for (const auto& [var, coef] : other.terms) terms[var] += coef * factor;
        constant += other.constant * factor;
    }
};

// The alignment rectangle of a view in its superview's coordinates: its centre and bounds size,
// without its transform.
Rect alignmentRect(const View& v) {
    const Size s = v.bounds().size;
    const Point c = v.center();
    return Rect{c.x - s.width / 2, c.y - s.height / 2, s.width, s.height};
}

// Incremental Gauss-Jordan elimination. Rows are kept fully reduced: each pivot variable appears
// in its own row only.
class Solver {
  public:
    explicit Solver(int vars) : vars_(vars), pivotRow_(size_t(vars), -1) {}

    // Adds coefs · x = rhs; false when it adds nothing (repeats or contradicts earlier rows).
    bool add(std::vector<double> coefs, double rhs) {
        for (size_t r = 0; r < rows_.size(); ++r) {
            const double f = coefs[size_t(pivots_[r])];
            if (f == 0) continue;
            for (int j = 0; j < vars_; ++j) coefs[size_t(j)] -= f * rows_[r][size_t(j)];
            rhs -= f * rhs_[r];
        }
        int pivot = -1;
        double best = 1e-9;
        for (int j = 0; j < vars_; ++j) {
            if (std::fabs(coefs[size_t(j)]) > best) {
                best = std::fabs(coefs[size_t(j)]);
                pivot = j;
            }
        }
        if (pivot < 0) return false;
        const double p = coefs[size_t(pivot)];
        for (double& c : coefs) c /= p;
        rhs /= p;
        coefs[size_t(pivot)] = 1;
        for (size_t r = 0; r < rows_.size(); ++r) {
            const double f = rows_[r][size_t(pivot)];
            if (f == 0) continue;
            for (int j = 0; j < vars_; ++j) rows_[r][size_t(j)] -= f * coefs[size_t(j)];
            rhs_[r] -= f * rhs;
        }
        pivotRow_[size_t(pivot)] = int(rows_.size());
        rows_.push_back(std::move(coefs));
        rhs_.push_back(rhs);
        pivots_.push_back(pivot);
        return true;
    }

    bool isDetermined(int var) const {
        // A variable is fixed when its row has no other free variable in it.
        const int r = pivotRow_[size_t(var)];
        if (r < 0) return false;
        for (int j = 0; j < vars_; ++j) {
            if (j != var && rows_[size_t(r)][size_t(j)] != 0 && pivotRow_[size_t(j)] < 0) {
                return false;
            }
        }
        return true;
    }

    // Once every variable has a pivot.
    double value(int var) const {
        const int r = pivotRow_[size_t(var)];
        return r < 0 ? 0 : rhs_[size_t(r)];
    }

    int vars() const { return vars_; }

  private:
    int vars_;
    std::vector<std::vector<double>> rows_;
    std::vector<double> rhs_;
    std::vector<int> pivots_;
    std::vector<int> pivotRow_;
};

}  // namespace

void View::solveConstraints() {
    if (constraints_.empty()) return;

    // The views placed here: items other than this view, beneath it, laid out by constraints.
    std::vector<View*> placed;
    std::map<const View*, int> index;
    auto isPlaced = [&](const View* v) { return index.count(v) != 0; };
    std::vector<LayoutConstraintPtr> active;
    for (const LayoutConstraintPtr& c : constraints_) {
        ViewPtr a = c->firstItem();
        if (!a) continue;
        ViewPtr b = c->secondItem();
        bool usable = a->isDescendantOfView(this) &&
                      (c->secondAttribute() == LayoutAttribute::NotAnAttribute ||
                       (b && b->isDescendantOfView(this)));
        if (!usable) continue;
        active.push_back(c);
        for (View* v : {a.get(), b.get()}) {
            if (v && v != this && !v->translatesAutoresizing_ && !isPlaced(v)) {
                index[v] = int(placed.size());
                placed.push_back(v);
            }
        }
    }
    if (placed.empty()) return;

    // Unknowns of placed view i: 4i left, 4i+1 width, 4i+2 top, 4i+3 height (owner space).
    const int nVars = int(placed.size()) * 4;

    // The offset from a view's coordinates to this view's (untransformed), as an expression
    // (placed ancestors contribute their unknown edges).
    auto originOf = [&](auto&& self, const View* v, bool horizontal) -> Expr {
        Expr e;
        if (v == this || !v) return e;
        const Rect b = v->bounds();
        e.constant -= horizontal ? b.origin.x : b.origin.y;
        auto it = index.find(v);
        if (it != index.end()) {
            // Its unknown edge is already in this view's space.
            e.terms[it->second * 4 + (horizontal ? 0 : 2)] += 1;
            return e;
        }
        const Rect r = alignmentRect(*v);
        e.constant += horizontal ? r.origin.x : r.origin.y;
        ViewPtr s = v->superview();
        e.add(self(self, s.get(), horizontal), 1);
        return e;
    };

    auto attributeOf = [&](const View* v, LayoutAttribute attr) -> Expr {
        Expr e;
        if (!v || attr == LayoutAttribute::NotAnAttribute) return e;
        bool horizontal = true;
        double edge = 0, size = 0;  // value = edge·(left/top) + size·(width/height)
        switch (attr) {
            case LayoutAttribute::Left:
            case LayoutAttribute::Leading:
                edge = 1;
                break;
            case LayoutAttribute::Right:
            case LayoutAttribute::Trailing:
                edge = 1;
                size = 1;
                break;
            case LayoutAttribute::CenterX:
                edge = 1;
                size = 0.5;
                break;
            case LayoutAttribute::Width:
                size = 1;
                break;
            case LayoutAttribute::Top:
                horizontal = false;
                edge = 1;
                break;
            case LayoutAttribute::Bottom:
                horizontal = false;
                edge = 1;
                size = 1;
                break;
            case LayoutAttribute::CenterY:
                horizontal = false;
                edge = 1;
                size = 0.5;
                break;
            case LayoutAttribute::Height:
                horizontal = false;
                size = 1;
                break;
            case LayoutAttribute::NotAnAttribute:
                break;
        }
        auto it = index.find(v);
        if (it != index.end()) {
            const int base = it->second * 4 + (horizontal ? 0 : 2);
            if (edge != 0) e.terms[base] += edge;
            if (size != 0) e.terms[base + 1] += size;
            return e;
        }
        // A view whose frame is known: its rectangle in this view's coordinates.
        Rect r;
        Expr origin;
        if (v == this) {
            r = bounds();
        } else {
            r = alignmentRect(*v);
            ViewPtr s = v->superview();
            origin = originOf(originOf, s.get(), horizontal);
        }
        const double o = horizontal ? r.origin.x : r.origin.y;
        const double s = horizontal ? r.size.width : r.size.height;
        e.constant = edge * o + size * s;
        if (edge != 0) e.add(origin, edge);
        return e;
    };

    Solver solver(nVars);
    auto addExpr = [&](const Expr& lhs, double rhs) {
        std::vector<double> coefs(size_t(nVars), 0);
        bool any = false;
        for (const auto& [var, coef] : lhs.terms) {
            coefs[size_t(var)] += coef;
            any = any || coef != 0;
        }
        if (!any) return false;
        return solver.add(std::move(coefs), rhs - lhs.constant);
    };

    for (const LayoutConstraintPtr& c : active) {
        ViewPtr a = c->firstItem();
        ViewPtr b = c->secondItem();
        Expr e = attributeOf(a.get(), c->firstAttribute());
        if (c->secondAttribute() != LayoutAttribute::NotAnAttribute) {
            e.add(attributeOf(b.get(), c->secondAttribute()), -c->multiplier());
        }
        addExpr(e, c->constant());
    }

    // Free sizes: the intrinsic size, else the current size; then free positions stay.
    auto fix = [&](int var, double value) {
        Expr e;
        e.terms[var] = 1;
        if (!solver.isDetermined(var)) addExpr(e, value);
    };
    for (size_t i = 0; i < placed.size(); ++i) {
        const Size intrinsic = placed[i]->intrinsicContentSize();
        if (intrinsic.width >= 0) fix(int(i) * 4 + 1, intrinsic.width);
        if (intrinsic.height >= 0) fix(int(i) * 4 + 3, intrinsic.height);
    }
    std::vector<Rect> current(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        const Rect r = alignmentRect(*placed[i]);
        ViewPtr s = placed[i]->superview();
        // Current origin in this view's space; placed ancestors count with their current place.
        Point o = r.origin;
        for (const View* v = s.get(); v && v != this;) {
            const Rect b = v->bounds();
            const Rect ar = alignmentRect(*v);
            o.x += ar.origin.x - b.origin.x;
            o.y += ar.origin.y - b.origin.y;
            ViewPtr up = v->superview();
            v = up.get();
        }
        current[i] = Rect{o, r.size};
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        fix(int(i) * 4 + 1, current[i].size.width);
        fix(int(i) * 4 + 3, current[i].size.height);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        fix(int(i) * 4 + 0, current[i].origin.x);
        fix(int(i) * 4 + 2, current[i].origin.y);
    }

    // Frames, outermost first, so that each view's superview is in place when it is placed.
    std::vector<size_t> order(placed.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto depth = [&](const View* v) {
        int d = 0;
        for (ViewPtr s = v->superview(); s && s.get() != this; s = s->superview()) ++d;
        return d;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return depth(placed[x]) < depth(placed[y]); });
    for (size_t i : order) {
        View* v = placed[i];
        const int base = int(i) * 4;
        const double x = solver.value(base), w = std::max(0.0, solver.value(base + 1));
        const double y = solver.value(base + 2), h = std::max(0.0, solver.value(base + 3));
        // From this view's space to the superview's.
        ViewPtr s = v->superview();
        Expr ox = originOf(originOf, s.get(), true);
        Expr oy = originOf(originOf, s.get(), false);
        double offX = ox.constant, offY = oy.constant;
        for (const auto& [var, coef] : ox.terms) offX += coef * solver.value(var);
        for (const auto& [var, coef] : oy.terms) offY += coef * solver.value(var);
        const Rect b = v->bounds();
        v->setBounds(Rect{b.origin, Size{w, h}});
        v->setCenter(Point{x - offX + w / 2, y - offY + h / 2});
    }
}

}  // namespace kit
