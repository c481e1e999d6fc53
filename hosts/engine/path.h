// Host-side paths for the engine: an owned PATHOBJ built figure by figure,
// in 28.4 fixed point or in floating device pixels (rounded to the nearest
// sixteenth).
#pragma once
#include <cmath>
#include <limits>
#include <utility>

#include "platform/ddi.h"

namespace rh5k::engine {

class Path {
 public:
  Path() : ppo_(EngCreatePath()) {}
  ~Path() {
    if (ppo_) EngDeletePath(ppo_);
  }
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
  Path(Path&& other) noexcept : ppo_(std::exchange(other.ppo_, nullptr)) {}
  Path& operator=(Path&& other) noexcept {
    if (this != &other) {
      if (ppo_) EngDeletePath(ppo_);
      ppo_ = std::exchange(other.ppo_, nullptr);
    }
    return *this;
  }

  PATHOBJ* get() const { return ppo_; }
  explicit operator bool() const { return ppo_ != nullptr; }

  // 28.4 fixed point.
  bool MoveTo(POINTFIX p) { return ppo_ && PATHOBJ_bMoveTo(ppo_, p); }
  bool LineTo(POINTFIX p) { return ppo_ && PATHOBJ_bPolyLineTo(ppo_, &p, 1); }
  bool BezierTo(POINTFIX c1, POINTFIX c2, POINTFIX end) {
    const POINTFIX pts[] = {c1, c2, end};
    return ppo_ && PATHOBJ_bPolyBezierTo(ppo_, pts, 3);
  }
  bool Close() { return ppo_ && PATHOBJ_bCloseFigure(ppo_); }

  // Device pixels; false for a coordinate 28.4 cannot hold.
  bool MoveTo(double x, double y) {
    POINTFIX p;
    return Fix(x, y, p) && MoveTo(p);
  }
  bool LineTo(double x, double y) {
    POINTFIX p;
    return Fix(x, y, p) && LineTo(p);
  }
  bool BezierTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    POINTFIX a, b, c;
    return Fix(x1, y1, a) && Fix(x2, y2, b) && Fix(x3, y3, c) && BezierTo(a, b, c);
  }
  // A closed rectangle figure, corners in device pixels.
  bool Rectangle(double left, double top, double right, double bottom) {
    return MoveTo(left, top) && LineTo(right, top) && LineTo(right, bottom) && LineTo(left, bottom) && Close();
  }

  static constexpr double kFixOne = 16.0;
  static bool ToFix(double v, LONG& out) {
    const double f = std::round(v * kFixOne);
    if (!(f >= double(std::numeric_limits<LONG>::min()) && f <= double(std::numeric_limits<LONG>::max()))) return false;
    out = LONG(f);
    return true;
  }

 private:
  static bool Fix(double x, double y, POINTFIX& p) { return ToFix(x, p.x) && ToFix(y, p.y); }
  PATHOBJ* ppo_;
};

}  // namespace rh5k::engine
