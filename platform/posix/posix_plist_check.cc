#include "platform/posix/posix_plist_check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace platform::posix {
namespace {

// ---- The binary form ----
//
// "bplist00", the objects, a table of their offsets, and a 32-byte trailer: 6 unused bytes, the
// size of an offset, the size of a reference, the number of objects, the root's index and where
// the offset table begins (three 8-byte big-endian numbers). Each object opens with a marker byte,
// its type in the high four bits and, for most types, a count in the low four (15: the count
// follows as an integer object).

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

std::uint64_t bigEndian(const unsigned char* at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | at[i];
  return value;
}

// What one object is made of: how many bytes of text or data it adds, and the references to the
// objects inside it.
struct ObjectShape {
  std::uint64_t bytes = 0;
  std::size_t references = 0;      // how many references follow the marker
  std::size_t firstReference = 0;  // where they begin
};

class BinaryPlist {
 public:
  BinaryPlist(std::string_view bytes, const PlistLimits& limits)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
        size_(bytes.size()),
        limits_(limits) {}

  bool withinLimits() {
    if (!readTrailer()) return false;
    return walk();
  }

 private:
  bool readTrailer() {
    if (size_ < kHeaderSize + kTrailerSize) return false;
    const unsigned char* trailer = data_ + size_ - kTrailerSize;
    offsetSize_ = trailer[6];
    referenceSize_ = trailer[7];
    const std::uint64_t objects = bigEndian(trailer + 8, 8);
    const std::uint64_t root = bigEndian(trailer + 16, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    objectsEnd_ = size_ - kTrailerSize;
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8) {
      return false;
    }
    // Each object of the table is one the library may build: more than the limit could only be
    // there to be referred to more than once.
    if (objects == 0 || objects > limits_.objects || root >= objects) return false;
    if (table < kHeaderSize || table > objectsEnd_ ||
        objects > (objectsEnd_ - table) / offsetSize_) {
      return false;
    }
    objectCount_ = static_cast<std::size_t>(objects);
    root_ = static_cast<std::size_t>(root);
    table_ = static_cast<std::size_t>(table);
    return true;
  }

  // The count of the object whose marker is at `at` (low four bits), and where what follows it
  // begins; none when it runs past the objects.
  std::optional<std::uint64_t> count(std::size_t& at) const {
    const unsigned info = data_[at] & 0x0F;
    ++at;
    if (info != 0x0F) return info;
    if (at >= objectsEnd_) return std::nullopt;
    const unsigned marker = data_[at];
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return std::nullopt;
    const std::size_t width = std::size_t{1} << (marker & 0x0F);
    ++at;
    if (width > objectsEnd_ - at) return std::nullopt;
    const std::uint64_t value = bigEndian(data_ + at, width);
    at += width;
    return value;
  }

  // Whether `units` items of `width` bytes each fit between `at` and the end of the objects.
  bool fits(std::size_t at, std::uint64_t units, std::size_t width) const {
    return at <= objectsEnd_ && units <= (objectsEnd_ - at) / width;
  }

  std::optional<ObjectShape> shapeOf(std::size_t index) const {
    const std::uint64_t offset = bigEndian(data_ + table_ + index * offsetSize_, offsetSize_);
    if (offset < kHeaderSize || offset >= objectsEnd_) return std::nullopt;
    std::size_t at = static_cast<std::size_t>(offset);
    const unsigned type = data_[at] >> 4;
    const unsigned info = data_[at] & 0x0F;
    ObjectShape shape;
    switch (type) {
      case 0x0:  // null, false, true, fill
        if (info != 0x0 && info != 0x8 && info != 0x9 && info != 0xF) return std::nullopt;
        return shape;
      case 0x1:  // integer of 2^info bytes
      case 0x2:  // real of 2^info bytes
        if (info > 4 || !fits(at + 1, std::uint64_t{1} << info, 1)) return std::nullopt;
        return shape;
      case 0x3:  // date
        if (info != 3 || !fits(at + 1, 8, 1)) return std::nullopt;
        return shape;
      case 0x8:  // UID of info + 1 bytes
        if (info > 7 || !fits(at + 1, info + 1, 1)) return std::nullopt;
        return shape;
      default: break;
    }
    const std::optional<std::uint64_t> n = count(at);
    if (!n) return std::nullopt;
    switch (type) {
      case 0x4:  // data
      case 0x5:  // ASCII text
        if (!fits(at, *n, 1)) return std::nullopt;
        shape.bytes = *n;
        return shape;
      case 0x6:  // UTF-16 text: at most three bytes of UTF-8 for each unit
        if (!fits(at, *n, 2)) return std::nullopt;
        shape.bytes = *n * 3;
        return shape;
      case 0xA:  // array
      case 0xB:  // ordered set
      case 0xC:  // set
        if (!fits(at, *n, referenceSize_)) return std::nullopt;
        shape.references = static_cast<std::size_t>(*n);
        shape.firstReference = at;
        return shape;
      case 0xD:  // dictionary: the keys' references, then the values'
        if (*n > objectsEnd_ || !fits(at, *n * 2, referenceSize_)) return std::nullopt;
        shape.references = static_cast<std::size_t>(*n * 2);
        shape.firstReference = at;
        return shape;
      default: return std::nullopt;
    }
  }

  // What is known of an object once every object inside it has been looked at.
  struct Totals {
    std::uint64_t objects = 0;  // with every reference expanded, itself included
    std::uint64_t bytes = 0;
    std::size_t height = 0;  // levels from it down to its deepest value, itself included
  };

  // One object on the path from the root: its shape and what has been added up so far.
  struct Frame {
    std::size_t index;
    ObjectShape shape;
    std::size_t next = 0;  // the next reference to follow
    Totals totals;
  };

  enum class State : unsigned char { unseen, onPath, done };

  bool add(Totals& into, const Totals& child) const {
    into.objects += child.objects;
    into.bytes += child.bytes;
    into.height = std::max(into.height, child.height + 1);
    return into.objects <= limits_.objects && into.bytes <= limits_.bytes;
  }

  // Depth first from the root with a stack of our own, each object looked at once: an object met
  // again adds what was added up for it the first time, so a reference bomb costs its size here,
  // not its expansion.
  bool walk() {
    std::vector<State> states(objectCount_, State::unseen);
    std::vector<Totals> done(objectCount_);
    std::vector<Frame> path;
    // Opens `index` below the path; false when it cannot be.
    const auto enter = [&](std::size_t index) {
      if (path.size() >= limits_.depth) return false;
      const std::optional<ObjectShape> shape = shapeOf(index);
      if (!shape) return false;
      const Frame frame{index, *shape, 0, Totals{1, shape->bytes, 1}};
      if (frame.totals.bytes > limits_.bytes) return false;
      states[index] = State::onPath;
      path.push_back(frame);
      return true;
    };
    if (!enter(root_)) return false;
    for (;;) {
      Frame& top = path.back();
      if (top.next < top.shape.references) {
        const std::size_t at = top.shape.firstReference + top.next * referenceSize_;
        ++top.next;
        const std::uint64_t child = bigEndian(data_ + at, referenceSize_);
        if (child >= objectCount_) return false;
        const auto index = static_cast<std::size_t>(child);
        switch (states[index]) {
          case State::onPath:  // a value inside itself
            return false;
          case State::done:
            if (path.size() + done[index].height > limits_.depth) return false;
            if (!add(top.totals, done[index])) return false;
            break;
          case State::unseen:
            if (!enter(index)) return false;
            break;
        }
        continue;
      }
      const Frame finished = top;
      path.pop_back();
      states[finished.index] = State::done;
      done[finished.index] = finished.totals;
      if (path.empty()) return true;
      if (!add(path.back().totals, finished.totals)) return false;
    }
  }

  const unsigned char* data_;
  std::size_t size_;
  const PlistLimits& limits_;
  std::size_t offsetSize_ = 0;
  std::size_t referenceSize_ = 0;
  std::size_t objectCount_ = 0;
  std::size_t root_ = 0;
  std::size_t table_ = 0;
  std::size_t objectsEnd_ = 0;
};

// ---- The XML form ----
//
// The library's XML reader keeps its own stack, but frees what it built recursively, so its depth
// matters too. Every value it makes opens with a '<', so their number is at most the number of
// '<' up to the end of the value at the root, where it stops reading. The depth is followed tag by
// tag, the way the library reads them: a container tag opens a level that its closing tag closes.
// Where the library would stop with an error the result is the empty dictionary anyway, so anything
// out of the ordinary is refused here rather than guessed at.

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class XmlPlist {
 public:
  XmlPlist(std::string_view text, const PlistLimits& limits) : text_(text), limits_(limits) {}

  bool withinLimits() {
    // Texts and data come out no longer than they are written (entities and base64 only shrink).
    if (text_.size() > limits_.bytes) return false;
    // The library stops reading once the first value at the root is whole: whatever follows is
    // never read.
    while (!rootDone_) {
      while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
      if (at_ == text_.size()) break;
      if (text_[at_] != '<' || !markup()) return false;
    }
    const std::string_view read = text_.substr(0, at_);
    return static_cast<std::size_t>(std::count(read.begin(), read.end(), '<')) <= limits_.objects;
  }

 private:
  bool startsWith(std::string_view prefix) const {
    return text_.substr(at_, prefix.size()) == prefix;
  }

  // Moves past the next `end`; false when there is none.
  bool skipPast(std::string_view end) {
    const std::size_t found = text_.find(end, at_);
    if (found == std::string_view::npos) return false;
    at_ = found + end.size();
    return true;
  }

  // Moves to the next of `stops` outside double quotes, as the library looks for the end of a tag;
  // false at the end of the text or inside an unclosed quote.
  bool findOutsideQuotes(std::string_view stops) {
    while (at_ < text_.size()) {
      if (text_[at_] == '"') {
        const std::size_t close = text_.find('"', at_ + 1);
        if (close == std::string_view::npos) return false;
        at_ = close + 1;
        continue;
      }
      if (stops.find(text_[at_]) != std::string_view::npos) return true;
      ++at_;
    }
    return false;
  }

  // One piece of markup in the place of a value, beginning at a '<'.
  bool markup() {
    if (startsWith("<?")) {
      at_ += 2;
      for (;;) {
        if (!findOutsideQuotes("?")) return false;
        if (startsWith("?>")) break;
        ++at_;
      }
      at_ += 2;
      return true;
    }
    if (startsWith("<!--")) {
      at_ += 4;
      return skipPast("-->");
    }
    if (startsWith("<!DOCTYPE")) {
      // Only the plain form, without declarations of its own in brackets.
      at_ += 9;
      if (!findOutsideQuotes("[>") || text_[at_] != '>') return false;
      ++at_;
      return true;
    }
    if (startsWith("<!")) return false;
    ++at_;
    const std::size_t nameStart = at_;
    while (at_ < text_.size() && !isSpace(text_[at_]) && text_[at_] != '<' && text_[at_] != '>') {
      ++at_;
    }
    std::string_view name = text_.substr(nameStart, at_ - nameStart);
    if (at_ < text_.size() && text_[at_] != '>' && !findOutsideQuotes("<>")) return false;
    if (at_ == text_.size() || text_[at_] != '>') return false;
    const bool empty = text_[at_ - 1] == '/';
    if (empty && !name.empty() && name.back() == '/') name.remove_suffix(1);
    ++at_;
    return tag(name, empty);
  }

  bool tag(std::string_view name, bool empty) {
    if (name == "plist" || name == "/plist") return !empty;
    if (name == "/dict" || name == "/array") {
      if (level_ == 0) return false;
      --level_;
      rootDone_ = level_ == 0;
      return true;
    }
    const bool container = name == "dict" || name == "array";
    const bool leaf = name == "key" || name == "string" || name == "integer" || name == "real" ||
                      name == "date" || name == "data" || name == "true" || name == "false";
    if (!container && !leaf) return false;
    if (level_ + 1 > limits_.depth) return false;
    if (container && !empty) {
      ++level_;
      return true;
    }
    rootDone_ = level_ == 0;
    return container || empty || text(name);
  }

  // The text of a leaf up to its closing tag, with comments and CDATA sections in it.
  bool text(std::string_view name) {
    for (;;) {
      const std::size_t open = text_.find('<', at_);
      if (open == std::string_view::npos) return false;
      at_ = open;
      if (startsWith("<!--")) {
        at_ += 4;
        if (!skipPast("-->")) return false;
        continue;
      }
      if (startsWith("<![CDATA[")) {
        at_ += 9;
        if (!skipPast("]]>")) return false;
        continue;
      }
      if (!startsWith("</")) return false;
      at_ += 2;
      if (!startsWith(name)) return false;
      at_ += name.size();
      while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
      if (at_ == text_.size() || text_[at_] != '>') return false;
      ++at_;
      return true;
    }
  }

  std::string_view text_;
  const PlistLimits& limits_;
  std::size_t at_ = 0;
  std::size_t level_ = 0;  // containers open around the current place
  bool rootDone_ = false;  // whether the value at the root is whole
};

}  // namespace

bool plistWithinLimits(std::string_view bytes, const PlistLimits& limits) {
  if (bytes.size() >= kHeaderSize && bytes.substr(0, kHeaderSize) == "bplist00") {
    return BinaryPlist(bytes, limits).withinLimits();
  }
  return XmlPlist(bytes, limits).withinLimits();
}

}  // namespace platform::posix
