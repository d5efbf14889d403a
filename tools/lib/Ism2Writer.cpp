/*
 * Turns an Ism2Document into the bytes of an ISM2 file in one forward pass. A block is written as
 * a fixed head, a table of zero offset words and then its children, and the table words are
 * patched as the children's positions become known. Offsets count from the start of the file.
 * Names are collected as indices while the sections are written, so the string table comes last
 * although its section entry comes first; links from binders to parameter groups are also filled
 * in at the end. The free functions at the bottom build common document pieces, and writeIsm2 is
 * the entry point.
 */
#include "Ism2Writer.h"

#include <cstring>
#include <map>
#include <tuple>

#include "ByteWriter.h"
#include "model/file/Ism2Image.h"

namespace qvtools {

namespace {

uint32_t ism2WriterBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Stores the low `size` bytes of v in the given order: 0x1234 in two bytes is 34 12 little-endian
// and 12 34 big-endian. The caller has to make sure that at + size lies within the buffer.
void put(std::vector<uint8_t>& bytes, size_t at, uint32_t v, uint32_t size, qv::Endian endian) {
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t shift = endian == qv::Endian::Little ? 8 * i : 8 * (size - 1 - i);
    bytes[at + i] = static_cast<uint8_t>(v >> shift);
  }
}

// Serves a single write(): the buffer, the strings and the pending group links are not reset
// between calls. The document and the layout are held by reference and have to outlive the object.
class Writer {
 public:
  Writer(const Ism2Document& d, Ism2Layout& layout) : d_(d), w_(d.endian), layout_(layout) {}

  std::vector<uint8_t> write();

 private:
  // Offsets in the file are 32-bit, so the output has to stay below 4 GiB.
  uint32_t pos() const { return static_cast<uint32_t>(w_.size()); }
  // Starts a block on a 4-byte boundary; returns its offset.
  uint32_t begin() {
    // A second call with nothing written in between returns the same offset, which materialList
    // relies on.
    w_.alignTo(4);
    return pos();
  }
  // Reserves `n` offset words and returns where the first one lies.
  size_t offsets(size_t n) {
    const size_t at = w_.size();
    // A word that is not patched later stays 0, as happens with the parent word of a root node.
    for (size_t i = 0; i < n; ++i) w_.u32(0);
    return at;
  }
  // `at` is a position and not a pointer, so it stays valid while the buffer grows. That allows
  // patch(word, child()), where the child is written first and its offset stored afterwards.
  void patch(size_t at, uint32_t v) { w_.patchU32(at, v); }
  // The common 12-byte start of most blocks. `size` is the length of the fixed part, these 12
  // bytes included, and is passed by hand, so a field added to a block needs its size changed as
  // well. A node, for example, has 13 more words: 12 + 52 = 64.
  void head(uint32_t kind, uint32_t size, uint32_t count) {
    w_.u32(kind);
    w_.u32(size);
    w_.u32(count);
  }
  uint32_t str(const std::string& s) {
    // Equal strings share one index, and indices follow the order of first use. No bytes are
    // written here, so a call in the middle of a record is fine, but it has to come before
    // stringTable.
    auto it = strings_.find(s);
    if (it != strings_.end()) return it->second;
    const uint32_t index = static_cast<uint32_t>(order_.size());
    strings_.emplace(s, index);
    order_.push_back(s);
    return index;
  }
  void values(uint32_t type, const std::vector<uint32_t>& v) {
    for (uint32_t x : v) {
      // The words are cut to the size of the type, so 0x12345 stored in two bytes becomes 0x2345.
      // A size other than 1, 2 or 4 writes nothing.
      const uint32_t size = ism2ValueSize(type);
      if (size == 1) w_.u8(static_cast<uint8_t>(x));
      if (size == 2) w_.u16(static_cast<uint16_t>(x));
      if (size == 4) w_.u32(x);
    }
  }

  uint32_t dataArray(const Ism2WDataArray& a);
  uint32_t transformList(const std::vector<Ism2WItem>& items);
  uint32_t binding(const Ism2WBinding& b);
  uint32_t attachment(const Ism2WAttachment& a);
  uint32_t nodeList();
  uint32_t bounds(const Ism2WBounds& b);
  uint32_t stream(const Ism2WStream& s);
  uint32_t shape(const Ism2WShape& s);
  uint32_t meshList();
  uint32_t textureList();
  uint32_t skinList();
  uint32_t animationList();
  uint32_t param(const Ism2WParam& p);
  uint32_t materialList();
  uint32_t effectList();
  uint32_t lightList();
  uint32_t stringTable();

  const Ism2Document& d_;
  ByteWriter w_;
  Ism2Layout& layout_;
  std::map<std::string, uint32_t> strings_;
  std::vector<std::string> order_;
  // Parameter groups by (material, set, group), and the binder words that name one; patched once
  // every section is written, whichever comes first.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> groupAt_;
  // Each pair is the position of a word in the output and the group whose offset belongs there.
  std::vector<std::pair<size_t, Ism2WGroupRef>> groupFix_;
};

uint32_t Writer::dataArray(const Ism2WDataArray& a) {
  const uint32_t at = begin();
  // The count is of single values, not of elements: two rows of five give 10.
  head(a.kind, 32, static_cast<uint32_t>(a.values.size()));
  w_.u32(0);
  w_.u32(a.type);
  w_.u32(a.perElement);
  w_.u32(a.alignment);
  w_.u32(0);  // stored unswapped
  // No offset to the values is stored, so a reader has to repeat this rounding. With alignment 16
  // and a block at 100, the head ends at 132 and the values begin at 144.
  if (a.alignment != 0) w_.alignTo(a.alignment);
  values(a.type, a.values);
  return at;
}

uint32_t Writer::transformList(const std::vector<Ism2WItem>& items) {
  const uint32_t at = begin();
  layout_.transformLists.push_back(at);
  head(kIsm2KindTransformList, 12, static_cast<uint32_t>(items.size()));
  const size_t table = offsets(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    patch(table + 4 * i, begin());
    w_.u32(items[i].kind);
    // An item's size includes its kind and size words: a translation with three words takes 20
    // bytes, an angle with four takes 24.
    w_.u32(static_cast<uint32_t>(8 + 4 * items[i].words.size()));
    for (uint32_t word : items[i].words) w_.u32(word);
  }
  return at;
}

// Writes the link between a shape's key and a material name, followed by its input lists.
uint32_t Writer::binding(const Ism2WBinding& b) {
  const uint32_t at = begin();
  layout_.bindings.push_back(at);
  head(kIsm2KindMaterialBinding, 24, static_cast<uint32_t>(b.inputLists.size()));
  w_.u32(b.key);
  w_.u32(str(b.material));
  w_.u32(0);
  const size_t table = offsets(b.inputLists.size());
  for (size_t i = 0; i < b.inputLists.size(); ++i) {
    patch(table + 4 * i, begin());
    // The count is of records, though a record is several words long. The records follow in place,
    // without an offset table.
    head(0, 12, static_cast<uint32_t>(b.inputLists[i].size()));
    for (const auto& record : b.inputLists[i])
      for (uint32_t word : record) w_.u32(word);
  }
  return at;
}

// The kind decides the layout. Mesh references have a key and bindings, a light reference has a
// key and no bindings, and other kinds are reduced to a bare head.
uint32_t Writer::attachment(const Ism2WAttachment& a) {
  const uint32_t at = begin();
  layout_.attachments.push_back(at);
  const bool refs = a.kind == kIsm2KindMeshRef || a.kind == kIsm2KindSkinnedMeshRef;
  if (!refs && a.kind != kIsm2KindLightRef) {
    // For these kinds the key and bindings of the description do not reach the file.
    head(a.kind, 12, 0);
    return at;
  }
  head(a.kind, 0, refs ? static_cast<uint32_t>(a.bindings.size()) : 0);
  w_.u32(a.key);
  w_.u32(0);
  // The skinned form has one word more, which moves its binding table from +20 to +24.
  if (a.kind == kIsm2KindSkinnedMeshRef) w_.u32(0);
  if (!refs) return at;
  const size_t table = offsets(a.bindings.size());
  for (size_t i = 0; i < a.bindings.size(); ++i) patch(table + 4 * i, binding(a.bindings[i]));
  return at;
}

// Writes the nodes in list order. Parent and child links can point at nodes that come later, so
// their words are remembered and filled in once every node has its offset.
uint32_t Writer::nodeList() {
  const uint32_t at = begin();
  head(kIsm2SectionNodes, 20, static_cast<uint32_t>(d_.nodes.size()));
  w_.u32(0);
  w_.u32(0);
  const size_t table = offsets(d_.nodes.size());
  std::vector<uint32_t> nodeAt(d_.nodes.size());
  std::vector<size_t> parentFix(d_.nodes.size());
  std::vector<std::pair<size_t, int32_t>> childFix;
  for (size_t i = 0; i < d_.nodes.size(); ++i) {
    const Ism2WNode& n = d_.nodes[i];
    nodeAt[i] = begin();
    layout_.nodes.push_back(nodeAt[i]);
    patch(table + 4 * i, nodeAt[i]);
    const bool childList = !n.children.empty();
    // Children share one table in a fixed order: the child list, the transform lists, the
    // attachments. The three counts in the head tell a reader where each group ends, so the order
    // of the patches below must stay the same.
    const size_t count = (childList ? 1 : 0) + n.transformLists.size() + n.attachments.size();
    head(n.kind, 64, static_cast<uint32_t>(count));
    w_.u32(str(n.name));
    w_.u32(str(n.second));
    w_.u32(0);
    w_.u32(0);
    // Remembers where the parent word lies, so it must come right before that word is written.
    parentFix[i] = w_.size();
    w_.u32(0);
    w_.u32(childList ? 1 : 0);
    w_.u32(static_cast<uint32_t>(n.transformLists.size()));
    w_.u32(static_cast<uint32_t>(n.attachments.size()));
    w_.i32(n.matrixSlot);
    w_.u32(0);
    // A negative index stands for the node's own position in the list.
    w_.i32(n.index >= 0 ? n.index : static_cast<int32_t>(i));
    w_.u32(0);  // +56 and +60 are stored unswapped
    w_.u32(0);
    const size_t children = offsets(count);
    size_t k = 0;
    if (childList) {
      patch(children + 4 * k++, begin());
      head(1, 12, static_cast<uint32_t>(n.children.size()));
      const size_t list = offsets(n.children.size());
      // d_.nodes positions go in here; they become file offsets in the last loop.
      for (size_t c = 0; c < n.children.size(); ++c) childFix.emplace_back(list + 4 * c, n.children[c]);
    }
    for (const auto& items : n.transformLists) patch(children + 4 * k++, transformList(items));
    for (const auto& a : n.attachments) patch(children + 4 * k++, attachment(a));
  }
  for (size_t i = 0; i < d_.nodes.size(); ++i) {
    const int32_t p = d_.nodes[i].parent;
    // A negative or out-of-range parent leaves the word 0, so a root has no parent offset.
    if (p >= 0 && static_cast<size_t>(p) < nodeAt.size()) patch(parentFix[i], nodeAt[p]);
  }
  for (const auto& [where, node] : childFix)
    if (node >= 0 && static_cast<size_t>(node) < nodeAt.size()) patch(where, nodeAt[node]);
  return at;
}

// Each corner is padded to four words: the minimum lies at +16 and the maximum at +32, 48 bytes in
// total.
uint32_t Writer::bounds(const Ism2WBounds& b) {
  const uint32_t at = begin();
  head(kIsm2KindBounds, 48, 0);
  w_.u32(0);
  for (float v : b.min) w_.f32(v);
  w_.u32(0);
  for (float v : b.max) w_.f32(v);
  w_.u32(0);
  return at;
}

// Writes the stream's head, one 24-byte descriptor per attribute, and then one interleaved data
// block that all the descriptors point to.
uint32_t Writer::stream(const Ism2WStream& s) {
  const uint32_t at = begin();
  layout_.streams.push_back(at);
  head(kIsm2KindVertexStream, 28, static_cast<uint32_t>(s.attributes.size()));
  w_.u32(s.kind);
  w_.u32(s.vertexCount);
  w_.u32(s.stride);
  w_.u16(s.set);
  w_.u16(0);
  const size_t table = offsets(s.attributes.size());
  std::vector<size_t> dataFix;
  for (size_t i = 0; i < s.attributes.size(); ++i) {
    const Ism2WAttribute& a = s.attributes[i];
    const uint32_t d = begin();
    layout_.attributes.push_back(d);
    patch(table + 4 * i, d);
    w_.u32(a.semantic);
    w_.u32(a.components);
    w_.u32(a.type);
    w_.u32(s.stride);
    w_.u32(a.offset);
    // The data follows the last descriptor, so its offset is not known yet and the word is patched
    // at the end.
    dataFix.push_back(w_.size());
    w_.u32(0);
  }
  // Interleaved vertex data: each attribute's components at vertex x stride + offset.
  std::vector<uint8_t> data(static_cast<size_t>(s.vertexCount) * s.stride);
  // Bytes that no attribute covers keep the zeros the buffer was created with. Where attributes
  // overlap, the later one wins.
  for (const Ism2WAttribute& a : s.attributes) {
    const uint32_t size = ism2ValueSize(a.type);
    for (size_t v = 0; v < s.vertexCount; ++v)
      for (size_t k = 0; k < a.components; ++k) {
        const size_t i = v * a.components + k;
        const size_t where = v * s.stride + a.offset + k * size;
        // For three floats at offset 0 with stride 32, component 1 of vertex 2 is value 7 and goes
        // to byte 68. Missing values leave zeros. Only the end of the whole buffer is checked, so
        // an attribute has to fit into the stride or it runs into the next vertex.
        if (i < a.values.size() && where + size <= data.size()) put(data, where, a.values[i], size, d_.endian);
      }
  }
  w_.alignTo(16);
  const uint32_t dataAt = pos();
  // This block bypasses the writer's own number functions, which is why put was given the byte
  // order.
  w_.bytes(data);
  for (size_t f : dataFix) patch(f, dataAt);
  return at;
}

uint32_t Writer::shape(const Ism2WShape& s) {
  const uint32_t at = begin();
  layout_.shapes.push_back(at);
  // The index buffer is the first child and the optional bounds the second, so the count alone
  // tells whether bounds are there.
  const uint32_t n = s.bounds ? 2 : 1;
  head(kIsm2KindShape, 28, n);
  w_.u32(s.bindingKey);
  w_.u32(0);
  w_.u32(0);
  w_.u32(0);
  const size_t table = offsets(n);
  const uint32_t ib = begin();
  layout_.indexBuffers.push_back(ib);
  patch(table, ib);
  head(kIsm2KindIndexBuffer, 20, static_cast<uint32_t>(s.indices.size()));
  w_.u32(s.indexType);
  w_.u32(s.alignment);
  // As in dataArray, the padding is not recorded apart from the alignment itself; 0 puts the
  // indices directly after the head.
  if (s.alignment != 0) w_.alignTo(s.alignment);
  values(s.indexType, s.indices);
  if (s.bounds) patch(table + 4, bounds(*s.bounds));
  return at;
}

uint32_t Writer::meshList() {
  const uint32_t at = begin();
  head(kIsm2SectionMeshes, 12, static_cast<uint32_t>(d_.meshes.size()));
  const size_t table = offsets(d_.meshes.size());
  for (size_t i = 0; i < d_.meshes.size(); ++i) {
    const Ism2WMesh& m = d_.meshes[i];
    const uint32_t mesh = begin();
    layout_.meshes.push_back(mesh);
    patch(table + 4 * i, mesh);
    // Streams and shapes have counts of their own in the head. The bounds have none and come last,
    // so they show only as one more child than those two add up to.
    const size_t count = m.streams.size() + m.shapes.size() + (m.bounds ? 1 : 0);
    head(kIsm2KindMesh, 32, static_cast<uint32_t>(count));
    w_.u32(m.key);
    w_.u32(0);
    w_.u32(0);
    w_.u32(static_cast<uint32_t>(m.streams.size()));
    w_.u32(static_cast<uint32_t>(m.shapes.size()));
    const size_t children = offsets(count);
    size_t k = 0;
    for (const auto& s : m.streams) patch(children + 4 * k++, stream(s));
    for (const auto& s : m.shapes) patch(children + 4 * k++, shape(s));
    if (m.bounds) patch(children + 4 * k++, bounds(*m.bounds));
  }
  return at;
}

uint32_t Writer::textureList() {
  const uint32_t at = begin();
  head(kIsm2SectionTextures, 12, static_cast<uint32_t>(d_.textures.size()));
  const size_t table = offsets(d_.textures.size());
  for (size_t i = 0; i < d_.textures.size(); ++i) {
    const uint32_t r = begin();
    layout_.textures.push_back(r);
    patch(table + 4 * i, r);
    // A texture record has neither a size nor a count, so it does not begin with head(): its
    // second word is already the key.
    w_.u32(kIsm2KindTexture);
    w_.u32(d_.textures[i].key);
    w_.u32(str(d_.textures[i].name));
    w_.u32(0);
    w_.u32(str(d_.textures[i].file));
    w_.u32(0);
    w_.u32(0);
    w_.u32(0);
  }
  return at;
}

uint32_t Writer::skinList() {
  const uint32_t at = begin();
  head(kIsm2SectionSkins, 20, static_cast<uint32_t>(d_.skins.size()));
  w_.u32(0);
  w_.u32(0);
  const size_t table = offsets(d_.skins.size());
  for (size_t i = 0; i < d_.skins.size(); ++i) {
    const Ism2WSkin& s = d_.skins[i];
    patch(table + 4 * i, begin());
    head(kIsm2KindSkin, 20, static_cast<uint32_t>(s.parts.size()));
    w_.u32(s.key);
    w_.u32(0);
    const size_t parts = offsets(s.parts.size());
    for (size_t j = 0; j < s.parts.size(); ++j) {
      const Ism2WSkinPart& p = s.parts[j];
      patch(parts + 4 * j, begin());
      head(kIsm2KindSkinPart, 84, static_cast<uint32_t>(p.arrays.size()));
      w_.u32(p.meshKey);
      w_.u32(0);
      // The 84 bytes of the head are 12 for the common start, 8 for the key and a zero word, and
      // 64 for the matrix of 16 floats.
      for (float v : p.matrix) w_.f32(v);
      const size_t arrays = offsets(p.arrays.size());
      for (size_t k = 0; k < p.arrays.size(); ++k) patch(arrays + 4 * k, dataArray(p.arrays[k]));
    }
  }
  return at;
}

uint32_t Writer::animationList() {
  // Needs d_.animation to be set; write() calls this only for an animation section it added itself
  // under that condition.
  const Ism2WAnimation& a = *d_.animation;
  const uint32_t at = begin();
  head(kIsm2SectionAnimations, 32, static_cast<uint32_t>(a.channels.size()));
  w_.u32(0);
  w_.f32(a.start);
  w_.f32(a.end);
  w_.f32(a.rate);
  w_.u32(0);  // stored unswapped
  const size_t table = offsets(a.channels.size());
  for (size_t i = 0; i < a.channels.size(); ++i) {
    const Ism2WChannel& c = a.channels[i];
    const uint32_t channel = begin();
    layout_.channels.push_back(channel);
    patch(table + 4 * i, channel);
    head(kIsm2KindChannel, 32, static_cast<uint32_t>(c.curves.size()));
    w_.u32(str(c.target));
    w_.u32(0);
    w_.zeros(12);  // +20 to +28 are stored unswapped
    const size_t curves = offsets(c.curves.size());
    for (size_t j = 0; j < c.curves.size(); ++j) {
      const Ism2WCurve& k = c.curves[j];
      const uint32_t curve = begin();
      layout_.curves.push_back(curve);
      patch(curves + 4 * j, curve);
      head(kIsm2KindCurve, 64, static_cast<uint32_t>(k.keys.size()));
      w_.zeros(12);
      w_.u32(k.interpolation);
      w_.u32(0);  // stored unswapped
      w_.zeros(12);
      w_.u32(k.components);
      w_.u32(k.targetType);
      w_.zeros(12);  // stored unswapped
      // A single key array follows the curve's head in place, with no offset. Other counts get an
      // offset table, so a reader has to look at the count before it interprets the bytes at +64.
      if (k.keys.size() == 1) {
        dataArray(k.keys[0]);
      } else {
        const size_t arrays = offsets(k.keys.size());
        for (size_t m = 0; m < k.keys.size(); ++m) patch(arrays + 4 * m, dataArray(k.keys[m]));
      }
    }
  }
  return at;
}

uint32_t Writer::param(const Ism2WParam& p) {
  const uint32_t at = begin();
  // Recorded before the nested parameters are written, so the layout lists a parent ahead of its
  // children, and entry 0 is the outermost one.
  layout_.params.push_back(at);
  // Nested parameters and arrays share one table, the nested ones first.
  const size_t n = p.nested.size() + p.arrays.size();
  head(kIsm2KindParam, 24, static_cast<uint32_t>(n));
  w_.u32(p.kind);
  w_.u32(p.valueCount);
  w_.u32(p.valueWord);
  const size_t table = offsets(n);
  size_t k = 0;
  for (const auto& q : p.nested) patch(table + 4 * k++, param(q));
  for (const auto& values : p.arrays) {
    // An array is bare words without a head, so its length in the file is known only through
    // valueCount; the two are not compared here.
    patch(table + 4 * k++, begin());
    for (uint32_t v : values) w_.u32(v);
  }
  return at;
}

// Writes the materials with their sets, groups and parameters, and notes where each group lies for
// the binders that refer to it.
uint32_t Writer::materialList() {
  const uint32_t at = begin();
  head(kIsm2SectionMaterials, 12, static_cast<uint32_t>(d_.materials.size()));
  const size_t table = offsets(d_.materials.size());
  for (size_t i = 0; i < d_.materials.size(); ++i) {
    const Ism2WMaterial& m = d_.materials[i];
    const uint32_t material = begin();
    layout_.materials.push_back(material);
    patch(table + 4 * i, material);
    head(kIsm2KindMaterial, 28, static_cast<uint32_t>(m.sets.size()));
    w_.u32(str(m.name));
    w_.u32(m.word16);
    w_.u32(str(m.effect));
    w_.u32(0);
    const size_t sets = offsets(m.sets.size());
    for (size_t s = 0; s < m.sets.size(); ++s) {
      patch(sets + 4 * s, begin());
      head(kIsm2KindParamSet, 12, static_cast<uint32_t>(m.sets[s].size()));
      const size_t groups = offsets(m.sets[s].size());
      for (size_t g = 0; g < m.sets[s].size(); ++g) {
        const auto& params = m.sets[s][g];
        // The key is made of list positions, not names. begin() is called again below and gives
        // the same offset, because nothing is written in between.
        groupAt_[{static_cast<uint32_t>(i), static_cast<uint32_t>(s), static_cast<uint32_t>(g)}] = begin();
        patch(groups + 4 * g, begin());
        head(kIsm2KindParamGroup, 20, static_cast<uint32_t>(params.size()));
        w_.u32(0);
        w_.u32(0);
        const size_t list = offsets(params.size());
        for (size_t p = 0; p < params.size(); ++p) patch(list + 4 * p, param(params[p]));
      }
    }
  }
  return at;
}

// Writes each effect with up to three sorts of children: an optional table, an optional state and
// the binder lists. Table and state have mostly fixed contents; only a name in the table depends
// on the effect.
uint32_t Writer::effectList() {
  const uint32_t at = begin();
  head(kIsm2SectionEffects, 12, static_cast<uint32_t>(d_.effects.size()));
  const size_t table = offsets(d_.effects.size());
  for (size_t i = 0; i < d_.effects.size(); ++i) {
    const Ism2WEffect& e = d_.effects[i];
    const uint32_t effect = begin();
    layout_.effects.push_back(effect);
    patch(table + 4 * i, effect);
    // Counts the children that come before the binder lists, and is stored next to the number of
    // lists so that a reader can split the shared table.
    const uint32_t extra = (e.withTable ? 1 : 0) + (e.withState ? 1 : 0);
    const size_t n = extra + e.binderLists.size();
    head(kIsm2KindEffect, 44, static_cast<uint32_t>(n));
    w_.u32(str(e.name));
    w_.u32(e.apply);
    w_.u32(0);
    w_.u32(0);
    w_.u32(e.withTable ? 1 : 0);
    w_.u32(0);
    w_.u32(static_cast<uint32_t>(e.binderLists.size()));
    w_.u32(extra);
    const size_t children = offsets(n);
    size_t k = 0;
    if (e.withTable) {
      const uint32_t tableAt = begin();
      patch(children + 4 * k++, tableAt);
      head(kIsm2KindEffectTable, 16, 2);
      w_.u32(0);
      const size_t parts = offsets(2);
      patch(parts, begin());
      head(kIsm2KindVariableList, 32, 2);
      w_.zeros(20);
      const size_t vars = offsets(2);
      patch(vars, begin());
      head(kIsm2KindVariableGroup, 28, 0);
      w_.zeros(16);
      patch(vars + 4, begin());
      w_.u32(str(e.name));  // a variable record named like the effect
      w_.u32(0);
      w_.u32(0);
      w_.u32(0);
      patch(parts + 4, begin());
      head(kIsm2KindValueList, 12, 1);
      const size_t records = offsets(1);
      patch(records, begin());
      w_.u32(0);
      w_.u32(2);
      w_.u32(7);
      w_.u32(9);
    }
    if (e.withState) {
      patch(children + 4 * k++, begin());
      // This record has no count word, so it is written out by hand: 4 + 4 + 12 + 4 make the
      // stated 24 bytes.
      w_.u32(kIsm2KindEffectState);
      w_.u32(24);
      w_.zeros(12);
      w_.u32(1);
    }
    for (const auto& binders : e.binderLists) {
      patch(children + 4 * k++, begin());
      head(kIsm2KindBinderList, 16, static_cast<uint32_t>(binders.size()));
      w_.u32(0);
      const size_t list = offsets(binders.size());
      for (size_t b = 0; b < binders.size(); ++b) {
        patch(list + 4 * b, begin());
        w_.u32(binders[b].kind);
        w_.u32(binders[b].valueKind);
        const Ism2WBinder& binder = binders[b];
        w_.u32(static_cast<uint32_t>(binder.words.size()));
        // Must run before the placeholder below is written, because the current size is then that
        // word's position.
        if (!binder.groups.empty()) groupFix_.emplace_back(w_.size(), binder.groups[0]);
        w_.u32(0);
        const size_t words = w_.size();
        for (uint32_t word : binder.words) w_.u32(word);
        // Longer binders are treated as rows of four words, and the third word of row k takes the
        // offset of group k. With eight words these are words 2 and 6, at bytes 8 and 24. Up to
        // four words, only the reference in the binder's head is filled in.
        if (binder.words.size() > 4)
          for (size_t k = 0; k < binder.groups.size() && 4 * k + 2 < binder.words.size(); ++k)
            groupFix_.emplace_back(words + 4 * (4 * k + 2), binder.groups[k]);
      }
    }
  }
  return at;
}

uint32_t Writer::lightList() {
  const uint32_t at = begin();
  head(kIsm2SectionLights, 12, static_cast<uint32_t>(d_.lights.size()));
  const size_t table = offsets(d_.lights.size());
  for (size_t i = 0; i < d_.lights.size(); ++i) {
    const Ism2WLight& l = d_.lights[i];
    const uint32_t light = begin();
    layout_.lights.push_back(light);
    patch(table + 4 * i, light);
    head(kIsm2KindLight, 24, static_cast<uint32_t>(l.params.size()));
    w_.u32(0);
    w_.u32(0);
    w_.u32(l.type);
    const size_t params = offsets(l.params.size());
    for (size_t p = 0; p < l.params.size(); ++p) {
      patch(params + 4 * p, begin());
      w_.u32(l.params[p].key);
      w_.u32(0);
      w_.u32(0);
      // A light parameter holds its own value count, and the values follow in place.
      w_.u32(static_cast<uint32_t>(l.params[p].values.size()));
      for (uint32_t v : l.params[p].values) w_.u32(v);
    }
  }
  return at;
}

// Has to run after everything that calls str(), since a name added later would have an index but
// no entry here.
uint32_t Writer::stringTable() {
  const uint32_t at = begin();
  head(kIsm2SectionStrings, 12, static_cast<uint32_t>(order_.size()));
  const size_t table = offsets(order_.size());
  for (size_t i = 0; i < order_.size(); ++i) {
    // Takes pos() and not begin(), so the strings are packed without padding between them.
    patch(table + 4 * i, pos());
    w_.cString(order_[i]);
  }
  return at;
}

std::vector<uint8_t> Writer::write() {
  // Fixes the first indices: string0 gets 0 and the document name 1, unless the two are equal. The
  // extra strings are next, ahead of the names found in the sections.
  str(d_.string0);
  str(d_.name);
  for (const auto& s : d_.extraStrings) str(s);

  std::vector<uint32_t> kinds;
  // Materials alone are enough for an effect section, which then has a count of 0. Clearing
  // writeEffectList leaves the section out in either case.
  const bool effects = d_.writeEffectList && (!d_.materials.empty() || !d_.effects.empty());
  // Must stay first, because the string table's offset is patched into entry[0] at the end.
  kinds.push_back(kIsm2SectionStrings);
  if (!d_.textures.empty()) kinds.push_back(kIsm2SectionTextures);
  if (!d_.nodes.empty()) kinds.push_back(kIsm2SectionNodes);
  if (!d_.meshes.empty()) kinds.push_back(kIsm2SectionMeshes);
  if (!d_.skins.empty()) kinds.push_back(kIsm2SectionSkins);
  if (!d_.materials.empty()) kinds.push_back(kIsm2SectionMaterials);
  if (effects) kinds.push_back(kIsm2SectionEffects);
  if (!d_.lights.empty()) kinds.push_back(kIsm2SectionLights);
  if (d_.animation) kinds.push_back(kIsm2SectionAnimations);
  // The extra sections have to stay at the end of the list: the loop below tells them apart by
  // position.
  for (const auto& raw : d_.extraSections) kinds.push_back(raw.kind);

  w_.bytes("ISM2", 4);
  w_.bytes(d_.version.data(), 4);
  w_.u8(d_.endian == qv::Endian::Big ? kIsm2FlagBigEndian : 0);
  w_.zeros(3);
  w_.u32(0);
  w_.u32(0);
  // The section count lies at +20, after the magic, version, flag bytes and two zero words.
  w_.u32(static_cast<uint32_t>(kinds.size()));
  w_.u32(0);
  w_.u32(0);
  layout_.sectionTable = pos();
  std::vector<size_t> entry(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    w_.u32(kinds[i]);
    // Remembers the offset word of the entry, which follows its kind.
    entry[i] = w_.size();
    w_.u32(0);
  }
  size_t raw = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    uint32_t at = 0;
    // Extra sections are switched on as 0, so one that reuses a known kind is still copied as raw
    // bytes and does not start a list writer.
    switch (i < kinds.size() - d_.extraSections.size() ? kinds[i] : 0) {
      case kIsm2SectionStrings:
        // Continues the for loop, not just the switch, so the entry is not patched with 0 here.
        continue;  // written last, once every name is known
      case kIsm2SectionTextures:
        at = textureList();
        break;
      case kIsm2SectionNodes:
        at = nodeList();
        break;
      case kIsm2SectionMeshes:
        at = meshList();
        break;
      case kIsm2SectionSkins:
        at = skinList();
        break;
      case kIsm2SectionMaterials:
        at = materialList();
        break;
      case kIsm2SectionEffects:
        at = effectList();
        break;
      case kIsm2SectionLights:
        at = lightList();
        break;
      case kIsm2SectionAnimations:
        at = animationList();
        break;
      default:
        at = begin();
        // `raw` advances once per extra section, in the same order in which their kinds were
        // added.
        w_.bytes(d_.extraSections[raw++].bytes);
        break;
    }
    patch(entry[i], at);
  }
  // Waits until every section is written, so the order of materials and effects does not matter. A
  // reference to a group that does not exist leaves the word as it was: 0 in the binder's head, or
  // the binder's own value in a row.
  for (const auto& [at, ref] : groupFix_) {
    const auto found = groupAt_.find({ref.material, ref.set, ref.group});
    if (found != groupAt_.end()) patch(at, found->second);
  }
  patch(entry[0], stringTable());
  w_.alignTo(16);
  return w_.take();
}

}  // namespace

Ism2WItem ism2Translation(float x, float y, float z) { return {kIsm2ItemTranslation, {ism2WriterBits(x), ism2WriterBits(y), ism2WriterBits(z)}}; }
Ism2WItem ism2Scale(float x, float y, float z) { return {kIsm2ItemScale, {ism2WriterBits(x), ism2WriterBits(y), ism2WriterBits(z)}}; }
// The angle is the fourth word, after three zero words; the bits are those of the value in
// degrees, with no conversion.
Ism2WItem ism2Angle(uint32_t kind, float degrees) { return {kind, {0, 0, 0, ism2WriterBits(degrees)}}; }
Ism2WItem ism2Spring(uint32_t kind, float value) { return {kind, {0, 1, ism2WriterBits(value)}}; }

Ism2WAttribute ism2FloatAttribute(uint32_t semantic, uint32_t components, uint32_t offset,
                                  const std::vector<float>& values) {
  Ism2WAttribute a;
  a.semantic = semantic;
  a.components = components;
  a.type = kIsm2TypeF32;
  a.offset = offset;
  for (float v : values) a.values.push_back(ism2WriterBits(v));
  return a;
}

// The values are a flat list of rows, and their number should be a multiple of perElement; this is
// not checked.
Ism2WDataArray ism2FloatArray(uint32_t perElement, const std::vector<float>& values) {
  Ism2WDataArray a;
  a.type = kIsm2TypeF32;
  a.perElement = perElement;
  for (float v : values) a.values.push_back(ism2WriterBits(v));
  return a;
}

// Turns points of time, x, y, z into rows that hold both ends of a segment. Points (0, 1, 2, 3)
// and (15, -1, 0.5, 0.25) give the first row 0, 1, -1, 2, 0.5, 3, 0.25. No points give a curve
// with one empty key array.
Ism2WCurve ism2LinearTranslationCurve(const std::vector<std::array<float, 4>>& points) {
  std::vector<float> rows;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& a = points[i];
    // The last point has no successor and is paired with itself, so the curve stays constant from
    // there.
    const auto& b = i + 1 < points.size() ? points[i + 1] : points[i];
    rows.insert(rows.end(), {a[0], a[1], b[1], a[2], b[2], a[3], b[3]});
  }
  // Interpolation 1 (linear), three components, target 1 (translation).
  return Ism2WCurve{1, 3, 1, {ism2FloatArray(7, rows)}};
}

// `layout` may be null, in which case the offsets go to a local that is dropped. Offsets are
// appended to the lists in it, so pass a fresh one for each document.
std::vector<uint8_t> writeIsm2(const Ism2Document& document, Ism2Layout* layout) {
  Ism2Layout scratch;
  Writer writer(document, layout ? *layout : scratch);
  return writer.write();
}

}  // namespace qvtools
