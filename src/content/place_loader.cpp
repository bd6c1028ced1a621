#include "content/place_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/place_builder.h"
#include "platform/io/saved_file.h"

using nlohmann::json;
using platform::Vec3;

namespace content {

namespace {

// Bounds no real place comes near (assets/places/README.md lists them). Past them a number is a
// slip of the keyboard or breaks the physics: a box of 3e38 overflows its bounding box.
constexpr double kMaxCoordinate = 100000;  // scene units, each way, for positions and origins
constexpr double kMinSize = 0.001;         // scene units, for sizes of primitives and gates
constexpr double kMaxSize = 100000;
constexpr double kMaxAngle = 360;          // degrees, each way
constexpr long long kMaxOrder = 1000000;
// A place's name and a race's number are shown in lists and make up the race's best-time key,
// the name of its ghost file and what a replay keeps of it.
constexpr std::size_t kMaxNameCharacters = 100;
// The shipped places are 10 kB each: a place file is never near this, and a bigger one is read by
// no one.
constexpr std::uintmax_t kMaxFileBytes = kMaxPlaceFileBytes;

/// What a number stands for, and so the bounds it must keep.
enum class Quantity { Coordinate, Angle, Size };

/// A fault at a field; caught at the file's level and turned into the message.
struct FieldError {
  std::string field;
  std::string problem;
};

std::string Join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string Index(const std::string& path, std::size_t i) { return fmt::format("{}[{}]", path, i); }

/// The characters of UTF-8 text (the JSON reader takes no other).
std::size_t Characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

/// The text with every byte that is not part of well-formed UTF-8, and every control character
/// but the line break, written as \xNN: a message goes to a terminal, which such bytes can upset.
std::string Printable(const std::string& text) {
  std::string out;
  auto escape = [&](unsigned char b) { out += fmt::format("\\x{:02X}", b); };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole && length > 1) {
      // No overlong forms, surrogates or code points past U+10FFFF.
      std::uint32_t code = b & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      whole = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (!whole) {
      escape(b);
      ++i;
    } else if (length == 1 && ((b < 0x20 && b != '\n') || b == 0x7F)) {
      escape(b);
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

[[noreturn]] void Fail(const std::string& field, std::string problem) { throw FieldError{field, std::move(problem)}; }

/// A JSON object being read: knows its path, and refuses fields it does not expect, so a
/// misspelt optional field is reported instead of silently left at its default.
class ObjectReader {
 public:
  ObjectReader(const json& value, std::string path, std::initializer_list<std::string_view> allowed)
      : ObjectReader(value, std::move(path), std::vector<std::string_view>(allowed)) {}
  ObjectReader(const json& value, std::string path, const std::vector<std::string_view>& allowed)
      : value_(value), path_(std::move(path)) {
    if (!value_.is_object()) Fail(path_.empty() ? "(top level)" : path_, "expected an object");
    for (const auto& [key, unused] : value_.items()) {
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) Fail(Join(path_, key), "unknown field");
    }
  }

  bool Has(std::string_view key) const { return value_.contains(key); }
  std::string Path(std::string_view key) const { return Join(path_, key); }

  const json& Required(std::string_view key) const {
    const auto it = value_.find(key);
    if (it == value_.end()) Fail(Path(key), "missing");
    return *it;
  }

  std::string String(std::string_view key) const {
    const json& v = Required(key);
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) Fail(Path(key), "expected a non-empty text");
    return v.get<std::string>();
  }
  /// A non-empty text of at most kMaxNameCharacters.
  std::string Name(std::string_view key) const {
    std::string text = String(key);
    if (Characters(text) > kMaxNameCharacters) {
      Fail(Path(key), fmt::format("expected at most {} characters, not {}", kMaxNameCharacters, Characters(text)));
    }
    return text;
  }

  bool Bool(std::string_view key, bool fallback) const {
    if (!Has(key)) return fallback;
    const json& v = value_.at(key);
    if (!v.is_boolean()) Fail(Path(key), "expected true or false");
    return v.get<bool>();
  }

  int Order(std::string_view key, int fallback) const {
    if (!Has(key)) return fallback;
    const json& v = value_.at(key);
    if (!v.is_number_integer()) Fail(Path(key), "expected a whole number");
    // Read as its own kind: an unsigned number past 2^63 would read as a negative signed one.
    const bool inRange = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxOrder)
                                                : v.get<std::int64_t>() >= -kMaxOrder && v.get<std::int64_t>() <= kMaxOrder;
    if (!inRange) Fail(Path(key), fmt::format("expected a whole number from {} to {}", -kMaxOrder, kMaxOrder));
    return v.get<int>();
  }

  float Size(std::string_view key) const { return SizeValue(Required(key), Path(key)); }
  float Size(std::string_view key, float fallback) const { return Has(key) ? Size(key) : fallback; }
  Vec3 Sizes(std::string_view key) const { return VectorValue(Required(key), Path(key), Quantity::Size); }

  Vec3 Position(std::string_view key) const { return VectorValue(Required(key), Path(key), Quantity::Coordinate); }
  Vec3 Position(std::string_view key, const Vec3& fallback) const { return Has(key) ? Position(key) : fallback; }
  /// "position", and "rotation" (none by default).
  PlaceData::Pose Pose() const {
    const Vec3 rotation = Has("rotation") ? VectorValue(value_.at("rotation"), Path("rotation"), Quantity::Angle)
                                          : Vec3(0, 0, 0);
    return {Position("position"), rotation};
  }

  platform::Color Color(std::string_view key) const {
    const json& v = Required(key);
    const bool shape = v.is_array() && (v.size() == 3 || v.size() == 4);
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; shape && i < v.size(); ++i) {
      if (!v[i].is_number() || v[i].get<double>() < 0 || v[i].get<double>() > 1) {
        Fail(Path(key), "expected 3 or 4 numbers from 0 to 1");
      }
      c[i] = v[i].get<float>();
    }
    if (!shape) Fail(Path(key), "expected 3 or 4 numbers from 0 to 1");
    return {c[0], c[1], c[2], c[3]};
  }
  platform::Color Color(std::string_view key, const platform::Color& fallback) const {
    return Has(key) ? Color(key) : fallback;
  }

  /// One of the listed words; its position in the list.
  template <typename Kind, std::size_t N>
  Kind Choice(std::string_view key, const PlaceData::KindWord<Kind> (&kinds)[N]) const {
    const json& v = Required(key);
    if (v.is_string()) {
      for (const PlaceData::KindWord<Kind>& line : kinds) {
        if (line.word == v.get_ref<const std::string&>()) return line.kind;
      }
    }
    std::string list;
    for (const PlaceData::KindWord<Kind>& line : kinds) list += (list.empty() ? "\"" : ", \"") + std::string(line.word) + "\"";
    Fail(Path(key), "expected one of " + list);
  }

  /// An array field; `required` arrays must hold at least one element.
  const json* Array(std::string_view key, bool required) const {
    if (!Has(key)) {
      if (required) Fail(Path(key), "missing");
      return nullptr;
    }
    const json& v = value_.at(key);
    if (!v.is_array()) Fail(Path(key), "expected a list");
    if (required && v.empty()) Fail(Path(key), "expected at least one entry");
    return &v;
  }

 private:
  /// The number when it is one and keeps the quantity's bounds.
  static std::optional<float> Bounded(const json& v, Quantity quantity) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    const double lo = quantity == Quantity::Size ? kMinSize : quantity == Quantity::Angle ? -kMaxAngle : -kMaxCoordinate;
    const double hi = quantity == Quantity::Size ? kMaxSize : quantity == Quantity::Angle ? kMaxAngle : kMaxCoordinate;
    if (!(d >= lo && d <= hi)) return std::nullopt;
    return static_cast<float>(d);
  }

  static float SizeValue(const json& v, const std::string& path) {
    if (!v.is_number() || !(v.get<double>() > 0)) Fail(path, "expected a positive number");
    const std::optional<float> f = Bounded(v, Quantity::Size);
    if (!f) Fail(path, fmt::format("expected a number from {} to {}", kMinSize, kMaxSize));
    return *f;
  }

  static Vec3 VectorValue(const json& v, const std::string& path, Quantity quantity) {
    const bool positive = quantity == Quantity::Size;
    const char* shape = positive ? "expected 3 positive numbers" : "expected 3 numbers";
    if (!v.is_array() || v.size() != 3) Fail(path, shape);
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
      if (!v[i].is_number() || (positive && !(v[i].get<double>() > 0))) Fail(path, shape);
      const std::optional<float> f = Bounded(v[i], quantity);
      if (!f) {
        if (quantity == Quantity::Angle) Fail(path, fmt::format("expected 3 angles from {} to {}", -kMaxAngle, kMaxAngle));
        if (positive) Fail(path, fmt::format("expected 3 numbers from {} to {}", kMinSize, kMaxSize));
        Fail(path, fmt::format("expected 3 numbers from {} to {}", -kMaxCoordinate, kMaxCoordinate));
      }
      out[i] = *f;
    }
    return out;
  }

  const json& value_;
  std::string path_;
};

PlaceData::Pose ReadPose(const json& value, const std::string& path) {
  return ObjectReader(value, path, {"position", "rotation"}).Pose();
}

PlaceData::Primitive ReadPrimitive(const json& value, const std::string& path) {
  const ObjectReader r(value, path, {"name", "shape", "position", "rotation", "size", "color", "solid", "soft"});
  PlaceData::Primitive p;
  p.kind = r.Choice("shape", PlaceData::Primitive::kKinds);
  p.name = r.Has("name") ? r.String("name") : std::string();
  p.pose = r.Pose();
  p.size = r.Sizes("size");
  p.color = r.Color("color");
  p.solid = r.Bool("solid", true);
  p.soft = r.Bool("soft", false);
  // An obstacle collides as what it looks like, and a sphere's collider is a ball.
  if (p.kind == PlaceData::Primitive::Kind::Sphere && p.solid && (p.size.x != p.size.y || p.size.y != p.size.z)) {
    Fail(r.Path("size"), "a solid sphere is a ball: give three equal diameters, or make it \"solid\": false");
  }
  return p;
}

std::vector<PlaceData::Primitive> ReadScenery(const ObjectReader& r) {
  std::vector<PlaceData::Primitive> scenery;
  if (const json* list = r.Array("scenery", false)) {
    for (std::size_t i = 0; i < list->size(); ++i) scenery.push_back(ReadPrimitive((*list)[i], Index(r.Path("scenery"), i)));
  }
  return scenery;
}

// Bounds of a ladder: a tower of more openings than this is no gate a course is flown through.
constexpr int kMaxLadderOpenings = 6;

PlaceData::Gate ReadGate(const json& value, const std::string& path) {
  using Kind = PlaceData::Gate::Kind;
  // The kind first: it decides which fields the gate may have.
  Kind kind = Kind::Upright;
  if (value.is_object() && value.contains("kind")) {
    kind = ObjectReader(value, path, {"kind", "position", "rotation", "width", "height", "thickness", "color", "posts",
                                      "openings", "opening", "side", "reach"})
               .Choice("kind", PlaceData::Gate::kKinds);
  }
  const bool sided = kind == Kind::Flag || kind == Kind::Pylon;
  std::vector<std::string_view> allowed = {"kind", "position", "rotation", "height", "color"};
  if (!sided) allowed.insert(allowed.end(), {"width", "thickness", "posts"});
  if (kind == Kind::Ladder) allowed.insert(allowed.end(), {"openings", "opening"});
  if (sided) allowed.insert(allowed.end(), {"side", "reach"});
  const ObjectReader r(value, path, allowed);
  PlaceData::Gate g;
  g.kind = kind;
  g.pose = r.Pose();
  g.height = r.Size("height");
  g.color = r.Color("color", g.color);
  if (sided) {
    g.side = r.Choice("side", PlaceData::Gate::kSides);
    g.reach = r.Size("reach", g.reach);
    g.width = 0.6f;  // the banner's width
    g.posts = false;
  } else {
    g.width = r.Size("width");
    g.thickness = r.Size("thickness", g.thickness);
    g.posts = r.Bool("posts", g.posts);
  }
  if (kind == Kind::Arch && g.height < g.width / 2) {
    Fail(r.Path("height"), "an arch is at least half as high as it is wide (its top is a half circle)");
  }
  if (sided && (g.pose.rotation.x != 0 || g.pose.rotation.z != 0)) {
    Fail(r.Path("rotation"), "a flag or a pylon stands upright: give only its heading, [0, y, 0]");
  }
  if (kind == Kind::Dive && (g.pose.rotation.x != 0 || g.pose.rotation.z != 0)) {
    Fail(r.Path("rotation"), "a dive gate lies flat: give only its heading, [0, y, 0]");
  }
  if (kind == Kind::Ladder) {
    r.Required("openings");
    r.Required("opening");
    g.openings = r.Order("openings", 0);
    if (g.openings < 2 || g.openings > kMaxLadderOpenings) {
      Fail(r.Path("openings"), fmt::format("expected a whole number from 2 to {}", kMaxLadderOpenings));
    }
    g.opening = r.Order("opening", 0);
    if (g.opening < 1 || g.opening > g.openings) {
      Fail(r.Path("opening"), fmt::format("expected the opening that counts, from 1 (the lowest) to {}", g.openings));
    }
  }
  return g;
}

// Above the race's time limit no run could earn the medal.
constexpr double kMaxMedalSeconds = 1800;

MedalTimes ReadMedals(const json& value, const std::string& path) {
  const ObjectReader r(value, path, {"gold", "silver", "bronze"});
  auto seconds = [&r](std::string_view key) {
    const json& v = r.Required(key);
    if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > kMaxMedalSeconds) {
      Fail(r.Path(key), fmt::format("expected seconds above 0, at most {}", kMaxMedalSeconds));
    }
    return v.get<float>();
  };
  MedalTimes medals{seconds("gold"), seconds("silver"), seconds("bronze")};
  if (!(medals.gold < medals.silver)) Fail(r.Path("silver"), "expected more seconds than gold");
  if (!(medals.silver < medals.bronze)) Fail(r.Path("bronze"), "expected more seconds than silver");
  return medals;
}

std::string ReadNumber(const ObjectReader& r) {
  const json& v = r.Required("number");
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (!v.is_string() || v.get_ref<const std::string&>().empty()) {
    Fail(r.Path("number"), "expected a non-empty text or a whole number from 0");
  }
  return r.Name("number");
}

PlaceData::Track ReadTrack(const json& value, const std::string& path) {
  const ObjectReader r(value, path, {"kind", "number", "shown", "start", "gates", "scenery", "medals"});
  PlaceData::Track t;
  t.kind = r.Choice("kind", PlaceData::Track::kKinds);
  t.number = ReadNumber(r);
  t.shown = r.Bool("shown", true);
  // A placeholder cannot be started, so it needs no start marker; every other kind does.
  if (t.kind != PlaceData::Track::Kind::Placeholder || r.Has("start")) {
    t.start = ReadPose(r.Required("start"), r.Path("start"));
  }
  if (t.kind == PlaceData::Track::Kind::Circuit) {
    const json& gates = *r.Array("gates", true);
    for (std::size_t i = 0; i < gates.size(); ++i) t.gates.push_back(ReadGate(gates[i], Index(r.Path("gates"), i)));
    if (r.Has("medals")) t.medals = ReadMedals(r.Required("medals"), r.Path("medals"));
  } else if (r.Has("gates")) {
    Fail(r.Path("gates"), "only a circuit track has gates");
  } else if (r.Has("medals")) {
    Fail(r.Path("medals"), "only a circuit track has medal times");
  }
  t.scenery = ReadScenery(r);
  return t;
}

PlaceData ReadPlace(const json& root) {
  const ObjectReader r(root, "", {"name", "order", "origin", "menuCamera", "scenery", "tracks"});
  PlaceData place;
  place.name = r.Name("name");
  place.order = r.Order("order", 0);
  place.origin = r.Position("origin", Vec3(0, 0, 0));
  {
    const ObjectReader cam(r.Required("menuCamera"), "menuCamera", {"position", "rotation", "shown"});
    place.menuCamera = cam.Pose();
    place.menuCameraShown = cam.Bool("shown", true);
  }
  place.scenery = ReadScenery(r);
  const json& tracks = *r.Array("tracks", true);
  // Two races of one number in one place would share a best-time key.
  std::map<std::string, std::size_t> circuitNumbers;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::string path = Index("tracks", i);
    place.tracks.push_back(ReadTrack(tracks[i], path));
    const PlaceData::Track& t = place.tracks.back();
    if (t.kind != PlaceData::Track::Kind::Circuit) continue;
    const auto [it, added] = circuitNumbers.emplace(t.number, i);
    if (!added) Fail(path + ".number", fmt::format("circuit race \"{}\" is already tracks[{}]", t.number, it->second));
  }
  return place;
}

/// The ground area a place covers (x and z), rotations ignored: every part counts as a square
/// of its largest extent, which only errs on the large side.
struct GroundArea {
  float minX = FLT_MAX, maxX = -FLT_MAX, minZ = FLT_MAX, maxZ = -FLT_MAX;
  void Add(const Vec3& centre, float reach) {
    minX = std::min(minX, centre.x - reach);
    maxX = std::max(maxX, centre.x + reach);
    minZ = std::min(minZ, centre.z - reach);
    maxZ = std::max(maxZ, centre.z + reach);
  }
  bool Overlaps(const GroundArea& o) const {
    return minX <= maxX && o.minX <= o.maxX && minX < o.maxX && o.minX < maxX && minZ < o.maxZ && o.minZ < maxZ;
  }
};

GroundArea FootprintOf(const PlaceData& place) {
  GroundArea area;
  auto addScenery = [&](const std::vector<PlaceData::Primitive>& scenery) {
    for (const PlaceData::Primitive& p : scenery) {
      area.Add(place.origin + p.pose.position, 0.5f * std::max({p.size.x, p.size.y, p.size.z}));
    }
  };
  addScenery(place.scenery);
  for (const PlaceData::Track& t : place.tracks) {
    addScenery(t.scenery);
    for (const PlaceData::Gate& g : t.gates) area.Add(place.origin + g.pose.position, 0.5f * (g.width + g.height));
    if (t.start) area.Add(place.origin + t.start->position, 0.5f);
  }
  return area;
}

/// Refuses a key given twice in one object while the text is parsed: the parser would keep the
/// last one silently, and the first may be the one the author meant. It keeps where the parser
/// is (the key being read in each open object, the element count in each open list) and builds
/// the path of a field only to name it, so memory grows with the depth, not with its square.
class DuplicateKeyCheck {
 public:
  bool operator()(int, json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        CountElement();
        levels_.push_back({true, objects_.size()});
        objects_.emplace_back();
        break;
      case json::parse_event_t::array_start:
        CountElement();
        levels_.push_back({false, 0});
        break;
      case json::parse_event_t::object_end:
        objects_.pop_back();
        levels_.pop_back();
        break;
      case json::parse_event_t::array_end:
        levels_.pop_back();
        break;
      case json::parse_event_t::key: {
        OpenObject& object = objects_.back();
        object.key = parsed.get<std::string>();
        if (!object.keys.insert(object.key).second) Fail(Join(PathOfOpen(levels_.size() - 1), object.key), "given more than once");
        break;
      }
      case json::parse_event_t::value:
        CountElement();
        break;
    }
    return true;
  }

 private:
  struct Level {
    bool isObject;
    /// An object's entry in objects_, or how many elements of a list have begun.
    std::size_t index;
  };
  struct OpenObject {
    std::string key;
    std::set<std::string> keys;
  };

  /// A value begins: in a list, it is the next element.
  void CountElement() {
    if (!levels_.empty() && !levels_.back().isObject) ++levels_.back().index;
  }

  /// The path of the object or list open at this depth (0: the top level).
  std::string PathOfOpen(std::size_t depth) const {
    // Appended in place: a path of many levels is still built in one pass.
    std::string path;
    for (std::size_t i = 0; i < depth; ++i) {
      const Level& level = levels_[i];
      if (!level.isObject) {
        path += fmt::format("[{}]", level.index - 1);
        continue;
      }
      if (!path.empty()) path += '.';
      path += objects_[level.index].key;
    }
    return path;
  }

  std::vector<Level> levels_;
  std::vector<OpenObject> objects_;
};

std::string FileMessage(const std::string& source, const std::string& text) {
  return fmt::format("place file {}: {}", source, text);
}

}  // namespace

namespace {

PlaceLoadResult ParseOne(std::string_view text, const std::string& source) {
  PlaceLoadResult result;
  try {
    json root;
    try {
      root = json::parse(text, DuplicateKeyCheck());
    } catch (const json::exception& e) {
      result.error = FileMessage(source, std::string("invalid JSON: ") + e.what());
      return result;
    }
    result.places.push_back(ReadPlace(root));
  } catch (const FieldError& e) {
    result.error = FileMessage(source, e.field + ": " + e.problem);
    return result;
  }
  result.templates.push_back(PlaceTemplate(result.places.back()));
  return result;
}

}  // namespace

std::string TrackNameFault(std::string_view name) {
  constexpr std::size_t kMaxName = 40;
  if (name.empty() || name.size() > kMaxName) return fmt::format("a track's name has 1 to {} characters", kMaxName);
  auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!plain(name.front())) return "a track's name begins with a letter or a digit";
  for (char c : name) {
    if (!plain(c) && c != ' ' && c != '-' && c != '_') {
      return "a track's name has only letters, digits, spaces, '-' and '_'";
    }
  }
  return {};
}

TrackFileResult ParseTrackFile(std::string_view text, const std::string& source) {
  TrackFileResult result;
  try {
    json root;
    try {
      root = json::parse(text, DuplicateKeyCheck());
    } catch (const json::exception& e) {
      result.error = fmt::format("track file {}: invalid JSON: {}", source, e.what());
      return result;
    }
    const ObjectReader r(root, "", {"place", "name", "track"});
    result.place = r.String("place");
    result.name = r.String("name");
    if (const std::string why = TrackNameFault(result.name); !why.empty()) Fail("name", why);
    result.track = ReadTrack(r.Required("track"), "track");
    if (result.track.kind == PlaceData::Track::Kind::Placeholder) Fail("track.kind", "a pilot's track is a circuit or free flight");
    if (result.track.kind == PlaceData::Track::Kind::Circuit && result.track.gates.size() < 2) {
      Fail("track.gates", "a race needs at least two gates");
    }
    result.track.ownName = result.name;
  } catch (const FieldError& e) {
    result.error = fmt::format("track file {}: {}: {}", source, e.field, e.problem);
  }
  return result;
}

namespace {

/// A float as the file shows it: to a ten-thousandth, so 0.45 reads 0.45 and not 0.449999988.
double Short(float v) { return std::round(static_cast<double>(v) * 10000) / 10000; }
json Triple(const Vec3& v) { return {Short(v.x), Short(v.y), Short(v.z)}; }

json PoseJson(const PlaceData::Pose& pose) {
  json out = {{"position", Triple(pose.position)}};
  if (pose.rotation != Vec3(0, 0, 0)) out["rotation"] = Triple(pose.rotation);
  return out;
}

json GateJson(const PlaceData::Gate& g) {
  using Kind = PlaceData::Gate::Kind;
  json out = json::object();
  if (g.kind != Kind::Upright) out["kind"] = std::string(PlaceData::Find(PlaceData::Gate::kKinds, g.kind).word);
  out.update(PoseJson(g.pose));
  out["height"] = Short(g.height);
  out["color"] = {Short(g.color.r), Short(g.color.g), Short(g.color.b), Short(g.color.a)};
  if (g.kind == Kind::Flag || g.kind == Kind::Pylon) {
    out["side"] = std::string(PlaceData::Find(PlaceData::Gate::kSides, g.side).word);
    out["reach"] = Short(g.reach);
    return out;
  }
  out["width"] = Short(g.width);
  out["thickness"] = Short(g.thickness);
  out["posts"] = g.posts;
  if (g.kind == Kind::Ladder) {
    out["openings"] = g.openings;
    out["opening"] = g.opening;
  }
  return out;
}

}  // namespace

std::string TrackFileText(const std::string& place, const std::string& name, const PlaceData::Track& track) {
  json t = {{"kind", std::string(PlaceData::Find(PlaceData::Track::kKinds, track.kind).word)}, {"number", track.number}};
  if (track.start) t["start"] = PoseJson(*track.start);
  if (track.kind == PlaceData::Track::Kind::Circuit) {
    json gates = json::array();
    for (const PlaceData::Gate& g : track.gates) gates.push_back(GateJson(g));
    t["gates"] = std::move(gates);
    if (track.medals) {
      t["medals"] = {{"gold", Short(track.medals->gold)}, {"silver", Short(track.medals->silver)}, {"bronze", Short(track.medals->bronze)}};
    }
  }
  const json file = {{"place", place}, {"name", name}, {"track", std::move(t)}};
  return file.dump(2) + "\n";
}

namespace {

PlaceLoadResult LoadAll(const std::filesystem::path& folder) {
  PlaceLoadResult result;
  const std::string folderName = folder.string();
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A folder is no place file, whatever its name (an error here is caught when it is read).
    std::error_code kindError;
    if (it->path().extension() == ".json" && !it->is_directory(kindError)) files.push_back(it->path());
  }
  if (ec) {
    result.error = fmt::format("place folder {}: cannot be read: {}", folderName, ec.message());
    return result;
  }
  if (files.empty()) {
    result.error = fmt::format("place folder {}: holds no place file (*.json)", folderName);
    return result;
  }
  std::sort(files.begin(), files.end());

  struct Loaded {
    PlaceData place;
    std::string source;
  };
  std::vector<Loaded> loaded;
  for (const std::filesystem::path& file : files) {
    const std::string source = file.string();
    // Only regular files, each of a bounded size: a pipe or a device in the folder (or a link to
    // one) would block the start or never end.
    std::string problem;
    const std::optional<platform::SavedFile::Bytes> bytes = platform::SavedFile::Read(file, kMaxFileBytes, problem);
    if (!bytes) {
      if (problem.rfind(source + " ", 0) == 0) problem.erase(0, source.size() + 1);
      result.error = FileMessage(source, problem.empty() ? "cannot be read (it is gone)" : problem);
      return result;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    PlaceLoadResult one = ParseOne(text, source);
    if (!one.Ok()) {
      result.error = std::move(one.error);
      return result;
    }
    for (const Loaded& earlier : loaded) {
      if (earlier.place.name == one.places.front().name) {
        result.error = FileMessage(source, fmt::format("name: place \"{}\" is also in {}", earlier.place.name,
                                                       earlier.source));
        return result;
      }
    }
    loaded.push_back({std::move(one.places.front()), source});
  }
  // Stable: places of equal order keep the order of their file names.
  std::stable_sort(loaded.begin(), loaded.end(),
                   [](const Loaded& a, const Loaded& b) { return a.place.order < b.place.order; });

  // The main menu opens on the first place and finds its camera marker by name over the whole
  // scene, so the first place, and only it, shows one.
  std::string shownBy;
  for (const Loaded& l : loaded) {
    if (l.place.menuCameraShown) shownBy += (shownBy.empty() ? "" : ", ") + l.source;
  }
  if (!loaded.front().place.menuCameraShown || shownBy != loaded.front().source) {
    result.error = fmt::format(
        "place folder {}: only the first place ({}) may show its menu camera marker (menuCamera.shown); "
        "shown by: {}",
        folderName, loaded.front().source, shownBy.empty() ? "none" : shownBy);
    return result;
  }

  // Every place sits at the area's pose, so places share one space: each needs its own spot.
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (FootprintOf(loaded[i].place).Overlaps(FootprintOf(loaded[j].place))) {
        result.error = FileMessage(loaded[i].source,
                                   fmt::format("origin: the place overlaps place \"{}\" of {}; move its origin",
                                               loaded[j].place.name, loaded[j].source));
        return result;
      }
    }
  }

  for (Loaded& l : loaded) {
    result.templates.push_back(PlaceTemplate(l.place));
    result.places.push_back(std::move(l.place));
  }
  return result;
}

}  // namespace

PlaceLoadResult ParsePlace(std::string_view text, const std::string& source) {
  PlaceLoadResult result = ParseOne(text, source);
  result.error = Printable(result.error);
  return result;
}

PlaceLoadResult LoadPlaces(const std::filesystem::path& folder) {
  PlaceLoadResult result = LoadAll(folder);
  result.error = Printable(result.error);
  return result;
}

}  // namespace content
