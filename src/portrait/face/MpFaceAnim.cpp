// The faceanim text: a replacement for a face's expressions and animation rectangle, one value a line
// (lines end in CR, LF or both; empty lines are skipped). An optional header "faceanim:V" (1..4) gives
// the version; without it the text is version 0 with 16 expressions.

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "portrait/face/MpFace.h"

namespace mp_face_anim {

constexpr int32_t kMaxVersion = 4;
constexpr int32_t kVersionlessCount = 16;
// An expression of the text takes at least 18 lines: no text holds more than this many.
constexpr int32_t kMaxCount = 1 << 20;

class Lines {
 public:
  Lines(const char* text, size_t size) : text_(text), size_(size) {}
  // The next non-empty line, or false at the end.
  bool next(std::string& out) {
    while (pos_ < size_ && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
    if (pos_ >= size_ || text_[pos_] == '\0') return false;
    const size_t start = pos_;
    while (pos_ < size_ && text_[pos_] != '\r' && text_[pos_] != '\n' && text_[pos_] != '\0') ++pos_;
    out.assign(text_ + start, pos_ - start);
    return true;
  }

 private:
  const char* text_;
  size_t size_;
  size_t pos_ = 0;
};

// Numbers as scanf reads them: leading blanks, an optional sign, then the longest valid number.
const char* skipBlanks(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p;
}

// A number after blanks; from_chars takes no leading '+', the texts may carry one.
template <typename T>
bool scanNumber(const char*& p, const char* end, T& out) {
  p = skipBlanks(p, end);
  if (p < end && *p == '+') ++p;
  const auto r = std::from_chars(p, end, out);
  if (r.ec != std::errc()) return false;
  p = r.ptr;
  return true;
}

bool scanInt(const char*& p, const char* end, int32_t& out) { return scanNumber(p, end, out); }
bool scanFloat(const char*& p, const char* end, float& out) { return scanNumber(p, end, out); }

bool lineInt(Lines& lines, int32_t& out) {
  std::string line;
  if (!lines.next(line)) return false;
  const char* p = line.data();
  return scanInt(p, line.data() + line.size(), out);
}

bool lineFloat(Lines& lines, float& out) {
  std::string line;
  if (!lines.next(line)) return false;
  const char* p = line.data();
  return scanFloat(p, line.data() + line.size(), out);
}

int32_t remapMask(int32_t mask) {
  switch (mask) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 2;
    default: return 0;
  }
}

struct Parsed {
  int32_t count = 0;
  float rect[8] = {};
  std::vector<MpExpr> expr;
};

bool fail(const char* format, int32_t a = 0, int32_t b = 0) {
  mpRefuseData(format, a, b);
  return false;
}

bool parse(const char* text, size_t size, Parsed& out) {
  Lines lines(text, size);
  std::string line;
  // The header is optional: without it the first line is already the first rectangle value.
  Lines probe = lines;
  int32_t version = 0;
  if (probe.next(line) && line.rfind("faceanim:", 0) == 0) {
    const char* p = line.data() + 9;
    if (!scanInt(p, line.data() + line.size(), version)) return fail("faceanim: the header has no version");
    if (version < 1 || version > kMaxVersion) return fail("faceanim: version %d outside 1..4", version);
    lines = probe;
  }
  out.count = kVersionlessCount;
  if (version >= 1) {
    if (!lineInt(lines, out.count)) return fail("faceanim: no expression count");
    if (out.count < 1 || out.count > kMaxCount) return fail("faceanim: expression count %d", out.count);
    if (out.count < kMpExprMin) return fail("faceanim: %d expressions, at least %d needed", out.count, kMpExprMin);
    if (version <= 2 && out.count < 16) return fail("faceanim: version %d needs 16 expressions, not %d", version, out.count);
  }
  // lBtm.y, rBtm.y, lTop.y, rTop.y, lBtm.x, rBtm.x, lTop.x, rTop.x into rTop, lTop, rBtm, lBtm (x, y).
  constexpr int32_t kSlot[8] = {7, 5, 3, 1, 6, 4, 2, 0};
  for (int32_t i = 0; i < 8; ++i)
    if (!lineFloat(lines, out.rect[kSlot[i]])) return fail("faceanim: rectangle value %d missing", i);
  const float* q = out.rect;
  if (!(q[3] > q[7]) || !(q[1] > q[5]) || !(q[0] > q[2]) || !(q[4] > q[6]))
    return fail("faceanim: the rectangle's corners are out of order");
  out.expr.assign(static_cast<size_t>(out.count), MpExpr{});
  for (int32_t e = 0; e < out.count; ++e) {
    MpExpr& x = out.expr[static_cast<size_t>(e)];
    if (version >= 2 && !lines.next(line)) return fail("faceanim: expression %d has no name", e);
    if (!lineFloat(lines, x.factor)) return fail("faceanim: expression %d has no factor", e);
    x.iType = e == 4 ? INTERPOLATE_OFF : INTERPOLATE_NORMAL;
    for (int32_t k = 0; k < kMpExprPoints; ++k) {
      MpCtrlPoint& c = x.ctrlPoint[k];
      if (!lines.next(line)) return fail("faceanim: expression %d point %d missing", e, k);
      const char* p = line.data();
      const char* end = p + line.size();
      float* values[7] = {&c.x, &c.y, &c.dx, &c.dy, &c.fx, &c.fy, &c.angle};
      bool ok = scanInt(p, end, c.mask);
      for (float* v : values) ok = ok && scanFloat(p, end, *v);
      if (!ok) return fail("faceanim: expression %d point %d is not 8 numbers", e, k);
      if (!(c.fx > 0.0f) || !(c.fy > 0.0f)) return fail("faceanim: expression %d point %d has a radius not above 0", e, k);
      if (version <= 3) c.mask = remapMask(c.mask);
    }
  }
  return true;
}

}  // namespace mp_face_anim

using namespace mp_face_anim;

int32_t mpLoadFaceAnimConfig(MpFace* face, const char* text, size_t size) {
  if (face == nullptr || text == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  if (face->meshBlock != nullptr) return -1;
  // A prepared face's controllers and render state are sized by the old count.
  if (face->idle.phase != nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  Parsed parsed;
  if (!parse(text, size, parsed)) return 0;
  const int32_t n = parsed.count;
  auto* expr = static_cast<MpExpr*>(mpAllocZero(n, sizeof(MpExpr)));
  auto* effects = static_cast<MpExprEffect*>(mpAllocZero(static_cast<int64_t>(n) * kMpEffectsPerExpr, sizeof(MpExprEffect)));
  auto* work = static_cast<float*>(mpAllocZero(n, 4));
  auto** disp = static_cast<float**>(mpAllocZero(face->exprDispNum > 0 ? face->exprDispNum : 1, sizeof(float*)));
  bool ok = expr != nullptr && effects != nullptr && work != nullptr && disp != nullptr;
  // The new tables keep each old table's vertex count.
  for (int32_t i = 0; ok && i < face->exprDispNum; ++i) {
    disp[i] = static_cast<float*>(mpAllocZero(static_cast<int64_t>(face->exprDispVertices[i]) * n * 2, 4));
    ok = disp[i] != nullptr;
  }
  if (!ok) {
    mpFree(expr);
    mpFree(effects);
    mpFree(work);
    if (disp != nullptr)
      for (int32_t i = 0; i < face->exprDispNum; ++i) mpFree(disp[i]);
    mpFree(disp);
    mpSetError(MP_ERR_MEMORY);
    return 0;
  }
  std::memcpy(expr, parsed.expr.data(), sizeof(MpExpr) * static_cast<size_t>(n));
  const float one = 1.0f;
  for (int32_t i = 0; i < n * kMpEffectsPerExpr; ++i) {
    effects[i] = MpExprEffect{0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, {}};
    std::memcpy(&effects[i].kept[0], &one, 4);
    std::memcpy(&effects[i].kept[1], &one, 4);
  }
  mpFree(face->expr);
  mpFree(face->exprEffect);
  mpFree(face->exprWork);
  for (int32_t i = 0; i < face->exprDispNum; ++i) mpFree(face->exprDisp[i]);
  mpFree(face->exprDisp);
  for (int32_t i = 0; i < face->exprMaskNum; ++i) mpFree(face->exprMask[i]);
  mpFree(face->exprMask);
  face->exprMask = nullptr;
  face->exprMaskNum = 0;
  face->expr = expr;
  face->exprEffect = effects;
  face->exprWork = work;
  face->exprDisp = disp;
  face->numExpr = n;
  std::memcpy(face->animRect, parsed.rect, sizeof face->animRect);
  return 1;
}
