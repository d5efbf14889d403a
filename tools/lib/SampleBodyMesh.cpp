#include "SampleBodyMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>

namespace qvtools {
namespace {

struct Corner {
  int32_t cx, cy;
  uint8_t part = 0;
  // Another part holds the same place: the cut between them must not move.
  bool pinned = false;
  double height;
  std::array<double, 3> normal;
  std::vector<float> weights;
  bool outline = false;
  bool alive = true;
  std::vector<uint32_t> triangles;
};

struct Merge {
  double cost;
  uint32_t from, to;
  bool operator>(const Merge& o) const { return cost > o.cost; }
};

class Thinner {
 public:
  Thinner(const std::vector<bool>& cells, uint32_t n, const std::vector<float>& height, const std::vector<float>& normals,
          const std::vector<float>& weights, uint32_t weightCount, const std::vector<uint8_t>& parts, uint32_t partCount) {
    const size_t places = static_cast<size_t>(n + 1) * (n + 1);
    std::vector<int32_t> id(places * partCount, -1);
    const auto partOf = [&](size_t cell) -> uint32_t { return parts.empty() ? 0 : parts[cell]; };
    const auto filled = [&](int32_t x, int32_t y, uint32_t part) {
      if (x < 0 || y < 0 || x >= static_cast<int32_t>(n) || y >= static_cast<int32_t>(n)) return false;
      const size_t cell = static_cast<size_t>(y) * n + static_cast<size_t>(x);
      return cells[cell] && partOf(cell) == part;
    };
    const auto corner = [&](uint32_t cx, uint32_t cy, uint32_t part) {
      const size_t place = cy * (n + 1) + cx;
      int32_t& v = id[part * places + place];
      if (v < 0) {
        v = static_cast<int32_t>(corners_.size());
        Corner& c = corners_.emplace_back();
        c.cx = static_cast<int32_t>(cx);
        c.cy = static_cast<int32_t>(cy);
        c.part = static_cast<uint8_t>(part);
        c.height = height[place];
        for (size_t k = 0; k < 3; ++k) c.normal[k] = normals[3 * place + k];
        if (weightCount > 0) {
          const auto at = weights.begin() + static_cast<std::ptrdiff_t>(weightCount * (part * places + place));
          c.weights.assign(at, at + weightCount);
        }
        const auto x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
        c.outline = !(filled(x - 1, y - 1, part) && filled(x, y - 1, part) && filled(x - 1, y, part) && filled(x, y, part));
      }
      return static_cast<uint32_t>(v);
    };
    for (uint32_t row = 0; row < n; ++row)
      for (uint32_t x = 0; x < n; ++x) {
        if (!cells[row * n + x]) continue;
        const uint32_t part = partOf(row * n + x);
        const uint32_t a = corner(x, row + 1, part), b = corner(x + 1, row + 1, part), c = corner(x + 1, row, part),
                       e = corner(x, row, part);
        addTriangle({a, b, c});
        addTriangle({a, c, e});
      }
    for (size_t place = 0; place < places; ++place) {
      uint32_t holders = 0;
      for (uint32_t part = 0; part < partCount; ++part) holders += id[part * places + place] >= 0 ? 1 : 0;
      if (holders < 2) continue;
      for (uint32_t part = 0; part < partCount; ++part)
        if (id[part * places + place] >= 0) corners_[static_cast<size_t>(id[part * places + place])].pinned = true;
    }
  }

  BodySurface thin(double heightTolerance, double normalTolerance, double weightTolerance) {
    heightTolerance_ = heightTolerance;
    normalTolerance_ = normalTolerance;
    weightTolerance_ = weightTolerance;
    for (uint32_t v = 0; v < corners_.size(); ++v) offerAround(v);
    // The cheapest merge first. A merge's cost rises as merges round it go on, so each is weighed again
    // when it comes up, and put back when it now costs more.
    while (!queue_.empty()) {
      const Merge m = queue_.top();
      queue_.pop();
      if (!corners_[m.from].alive || !corners_[m.to].alive) continue;
      double cost = 0.0;
      if (!weigh(m.from, m.to, &cost)) continue;
      if (cost > m.cost + 1e-12) {
        queue_.push({cost, m.from, m.to});
        continue;
      }
      merge(m.from, m.to);
    }
    BodySurface out;
    std::vector<int32_t> index(corners_.size(), -1);
    for (size_t t = 0; t < triangles_.size(); ++t) {
      if (!triangleAlive_[t]) continue;
      for (const uint32_t v : triangles_[t]) {
        if (index[v] < 0) {
          index[v] = static_cast<int32_t>(out.corners.size());
          out.corners.emplace_back(static_cast<uint32_t>(corners_[v].cx), static_cast<uint32_t>(corners_[v].cy));
          out.parts.push_back(corners_[v].part);
        }
        out.indices.push_back(static_cast<uint32_t>(index[v]));
      }
    }
    return out;
  }

 private:
  void addTriangle(std::array<uint32_t, 3> t) {
    for (const uint32_t v : t) corners_[v].triangles.push_back(static_cast<uint32_t>(triangles_.size()));
    triangles_.push_back(t);
    triangleAlive_.push_back(true);
    inside_.emplace_back();
  }

  // Twice the triangle's area on the picture, positive when counter-clockwise seen from the front.
  int64_t area(uint32_t a, uint32_t b, uint32_t c) const {
    const Corner &p = corners_[a], &q = corners_[b], &r = corners_[c];
    // Rows run downward, so the picture's y is minus the row.
    return static_cast<int64_t>(q.cx - p.cx) * (p.cy - r.cy) - static_cast<int64_t>(p.cy - q.cy) * (r.cx - p.cx);
  }

  std::vector<uint32_t> neighbours(uint32_t v) const {
    std::vector<uint32_t> out;
    for (const uint32_t t : corners_[v].triangles) {
      if (!triangleAlive_[t]) continue;
      for (const uint32_t w : triangles_[t])
        if (w != v && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
    return out;
  }

  // The number of alive triangles holding both corners.
  int shared(uint32_t a, uint32_t b) const {
    int count = 0;
    for (const uint32_t t : corners_[a].triangles) {
      const auto& tri = triangles_[t];
      if (triangleAlive_[t] && (tri[0] == b || tri[1] == b || tri[2] == b)) ++count;
    }
    return count;
  }

  // The corners joined to `v` by an edge of the outline (an edge of one triangle only).
  std::vector<uint32_t> outlineNeighbours(uint32_t v) const {
    std::vector<uint32_t> out;
    for (const uint32_t w : neighbours(v))
      if (shared(v, w) == 1) out.push_back(w);
    return out;
  }

  bool allowed(uint32_t from, uint32_t to) const {
    if (corners_[from].pinned) return false;
    const int edgeTriangles = shared(from, to);
    if (edgeTriangles == 0) return false;
    if (corners_[from].outline) {
      // Only along a straight run of the outline, so that its shape does not change.
      const std::vector<uint32_t> ends = outlineNeighbours(from);
      if (ends.size() != 2 || (ends[0] != to && ends[1] != to) || edgeTriangles != 1) return false;
      const Corner &a = corners_[ends[0]], &m = corners_[from], &b = corners_[ends[1]];
      if (static_cast<int64_t>(a.cx - m.cx) * (b.cy - m.cy) != static_cast<int64_t>(a.cy - m.cy) * (b.cx - m.cx)) return false;
    }
    // The corners both are joined to must be those of the triangles they share, or the merge would
    // fold the surface.
    const std::vector<uint32_t> around = neighbours(to);
    int common = 0;
    for (const uint32_t w : neighbours(from))
      if (std::find(around.begin(), around.end(), w) != around.end()) ++common;
    if (common != edgeTriangles) return false;
    // No triangle may turn over or shrink to nothing.
    for (const uint32_t t : corners_[from].triangles) {
      if (!triangleAlive_[t]) continue;
      std::array<uint32_t, 3> tri = triangles_[t];
      if (tri[0] == to || tri[1] == to || tri[2] == to) continue;
      for (uint32_t& v : tri)
        if (v == from) v = to;
      if (area(tri[0], tri[1], tri[2]) <= 0) return false;
    }
    return true;
  }

  // Whether `from` may merge into `to` and, when it may, how far the surface then strays at most from
  // the heights and normals of the corners merged so far under the triangles round `from`, as a share
  // of the tolerances; `settle` receives each such corner with the triangle that then holds it.
  bool weigh(uint32_t from, uint32_t to, double* cost, std::vector<std::pair<uint32_t, uint32_t>>* settle = nullptr) const {
    if (!allowed(from, to)) return false;
    std::vector<uint32_t> points{from};
    std::vector<uint32_t> after;
    for (const uint32_t t : corners_[from].triangles) {
      if (!triangleAlive_[t]) continue;
      points.insert(points.end(), inside_[t].begin(), inside_[t].end());
      const auto& tri = triangles_[t];
      if (tri[0] != to && tri[1] != to && tri[2] != to) after.push_back(t);
    }
    double worst = 0.0;
    for (const uint32_t p : points) {
      const Corner& c = corners_[p];
      bool held = false;
      for (const uint32_t t : after) {
        std::array<uint32_t, 3> tri = triangles_[t];
        for (uint32_t& v : tri)
          if (v == from) v = to;
        // The corner's place in the triangle, on the picture.
        const Corner &a = corners_[tri[0]], &b = corners_[tri[1]], &e = corners_[tri[2]];
        const double whole = static_cast<double>(area(tri[0], tri[1], tri[2]));
        const auto part = [&](const Corner& q, const Corner& r) {
          return static_cast<double>(static_cast<int64_t>(r.cx - q.cx) * (q.cy - c.cy) - static_cast<int64_t>(q.cy - r.cy) * (c.cx - q.cx));
        };
        const double wa = part(b, e) / whole, wb = part(e, a) / whole, we = part(a, b) / whole;
        if (wa < -1e-9 || wb < -1e-9 || we < -1e-9) continue;
        worst = std::max(worst, std::fabs(c.height - (wa * a.height + wb * b.height + we * e.height)) / heightTolerance_);
        // The normal there, as the triangle's corners blend it, against the corner's own.
        double blend[3], length = 0.0, apart = 0.0;
        for (size_t k = 0; k < 3; ++k) {
          blend[k] = wa * a.normal[k] + wb * b.normal[k] + we * e.normal[k];
          length += blend[k] * blend[k];
        }
        length = std::sqrt(length);
        for (size_t k = 0; k < 3; ++k) apart += std::pow(blend[k] / std::max(length, 1e-9) - c.normal[k], 2.0);
        worst = std::max(worst, std::sqrt(apart) / normalTolerance_);
        for (size_t k = 0; k < c.weights.size(); ++k) {
          const double blended = wa * a.weights[k] + wb * b.weights[k] + we * e.weights[k];
          worst = std::max(worst, std::fabs(blended - c.weights[k]) / weightTolerance_);
        }
        if (settle != nullptr) settle->emplace_back(p, t);
        held = true;
        break;
      }
      if (!held) return false;
    }
    *cost = worst;
    return worst <= 1.0;
  }

  void merge(uint32_t from, uint32_t to) {
    double cost = 0.0;
    std::vector<std::pair<uint32_t, uint32_t>> settle;
    weigh(from, to, &cost, &settle);
    Corner& f = corners_[from];
    Corner& t = corners_[to];
    for (const uint32_t tri : f.triangles) {
      if (!triangleAlive_[tri]) continue;
      inside_[tri].clear();
      auto& v = triangles_[tri];
      if (v[0] == to || v[1] == to || v[2] == to) {
        triangleAlive_[tri] = false;
        continue;
      }
      for (uint32_t& k : v)
        if (k == from) k = to;
      t.triangles.push_back(tri);
    }
    for (const auto& [p, tri] : settle) inside_[tri].push_back(p);
    f.alive = false;
    // The corners round `to` now have other triangles round them: weigh their merges again.
    offerAround(to);
    for (const uint32_t w : neighbours(to)) offerAround(w);
  }

  void offerAround(uint32_t v) {
    for (const uint32_t w : neighbours(v)) {
      double cost = 0.0;
      if (weigh(v, w, &cost)) queue_.push({cost, v, w});
    }
  }

  std::vector<Corner> corners_;
  std::vector<std::array<uint32_t, 3>> triangles_;
  std::vector<bool> triangleAlive_;
  // The merged corners over each triangle.
  std::vector<std::vector<uint32_t>> inside_;
  double heightTolerance_ = 1.0, normalTolerance_ = 1.0, weightTolerance_ = 1.0;
  std::priority_queue<Merge, std::vector<Merge>, std::greater<Merge>> queue_;
};

}  // namespace

BodySurface thinBodySurface(const std::vector<bool>& cells, uint32_t n, const std::vector<float>& height,
                            const std::vector<float>& normals, float heightTolerance, float normalTolerance,
                            const std::vector<float>& weights, uint32_t weightCount, float weightTolerance,
                            const std::vector<uint8_t>& parts, uint32_t partCount) {
  const std::vector<uint8_t> none;
  const bool cut = partCount > 1 && parts.size() >= cells.size() &&
                   std::all_of(parts.begin(), parts.end(), [&](uint8_t p) { return p < partCount; });
  if (!cut) partCount = 1;
  if (weights.size() < static_cast<size_t>(weightCount) * (n + 1) * (n + 1) * partCount) weightCount = 0;
  Thinner thinner(cells, n, height, normals, weights, weightCount, cut ? parts : none, partCount);
  return thinner.thin(heightTolerance, normalTolerance, weightTolerance);
}

}  // namespace qvtools
